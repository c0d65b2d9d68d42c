// The listing of completion candidates below the line: a question first for
// a long list, then the names in columns with their file-type characters,
// then the prompt and the line drawn again below.
//
// Names come from outside (anyone can create a file), so nothing of a name
// reaches the terminal as a control.  In UTF-8 a name is shown a character
// at a time: a control byte as ^X, an invalid byte and an encoded C1
// control in the line's octal form, everything else as itself in its own
// width.  Out of UTF-8 bytes 0..31 and 127 print as ^X and bytes 128..159
// in octal, except inside a well-formed multibyte character while eight-bit
// output is on.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bind/bind.h"
#include "complete/complete.h"
#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/funmap.h"
#include "terminal/terminal.h"

// ---- Display form of a name ----------------------------------------------------------

// Writes the octal form of a byte when print is set; it takes 4 columns.
static int listing_put_octal(int c, int print)
{
    if (print) {
        output_char('\\');
        output_char('0' + ((c >> 6) & 7));
        output_char('0' + ((c >> 3) & 7));
        output_char('0' + (c & 7));
    }
    return 4;
}

// Writes bytes as they are when print is set.
static void listing_put_bytes(const char *text, int n, int print)
{
    if (print) output_chars(text, n);
}

// Walks the display form of a name; writes it when print is set.  Returns
// the number of columns it takes.
static int listing_put_name(const char *name, int print)
{
    int length = static_cast<int>(strlen(name));
    int columns = 0;
    for (int i = 0; i < length;) {
        int c = static_cast<unsigned char>(name[i]);
        int next = char_next(name, length, i);
        if (c < 32 || c == 127) {
            if (print) {
                output_char('^');
                output_char(c == 127 ? '?' : c + 64);
            }
            columns += 2;
        } else if (utf8_mode) {
            int width = char_width(name + i, next - i);
            if (width < 0) {
                for (int k = i; k < next; k++) columns += listing_put_octal(static_cast<unsigned char>(name[k]), print);
            } else {
                listing_put_bytes(name + i, next - i, print);
                columns += width;
            }
        } else {
            // A well-formed, printable multibyte character is kept whole
            // for a terminal that shows eight-bit text.
            int cp = -1;
            int n = c >= 128 && output_meta ? utf8_decode(name + i, length - i, &cp) : 1;
            if (n > 1 && cp >= 0xA0) {
                listing_put_bytes(name + i, n, print);
                columns += n;
                next = i + n;
            } else if (c >= 128 && c < 160) {
                columns += listing_put_octal(c, print);
            } else {
                listing_put_bytes(name + i, 1, print);
                columns++;
            }
        }
        i = next;
    }
    return columns;
}

int match_display_width(const char *shown)
{
    return listing_put_name(shown, 0);
}

const char *match_display_part(const char *match)
{
    if (!qr_filename_completion_desired) return match;
    const char *slash = strrchr(match, '/');
    return slash != nullptr ? slash + 1 : match;
}

int file_type_char(const char *path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return '/';
    if (S_ISCHR(info.st_mode)) return '%';
    if (S_ISSOCK(info.st_mode)) return '=';
    if (S_ISREG(info.st_mode) && access(path, X_OK) == 0) return '*';
    return 0;
}

// The path to look up for a candidate's type character, newly allocated.
static char *listing_type_path(const char *shown, const char *full)
{
    if (shown == full) return tilde_expand(full);
    // Everything before the slash that precedes the shown part.
    char *dir = xstrndup(full, static_cast<size_t>(shown - full) - 1);
    char *expanded = tilde_expand(dir);
    free(dir);
    // The hook frees what it replaces and hands back a malloc'ed string.
    if (qr_directory_completion_hook != nullptr) qr_directory_completion_hook(&expanded);
    if (expanded == nullptr) expanded = xstrdup("");
    size_t d = strlen(expanded), s = strlen(shown);
    char *path = static_cast<char *>(xmalloc(d + s + 2));
    memcpy(path, expanded, d);
    path[d] = '/';
    memcpy(path + d + 1, shown, s + 1);
    free(expanded);
    return path;
}

int print_match_name(const char *shown, const char *full)
{
    int columns = listing_put_name(shown, 1);
    if (qr_filename_completion_desired && visible_stats) {
        char *path = listing_type_path(shown, full);
        int type = file_type_char(path);
        free(path);
        if (type != 0) {
            output_char(type);
            columns++;
        }
    }
    return columns;
}

// The stream the line is drawn on.
static FILE *terminal_stream(void)
{
    if (output_stream != nullptr) return output_stream;
    return qr_outstream != nullptr ? qr_outstream : stdout;
}

// ---- The question ----------------------------------------------------------------------

int ask_yes_no(void)
{
    for (;;) {
        int c = qr_read_key();
        // At the end of input nobody is left to answer.
        if (c == -1) return 0;
        if (c == 'y' || c == 'Y' || c == ' ') return 1;
        if (c == 'n' || c == 'N' || c == DEL_KEY) return 0;
        if (c == ctrl_key('g')) {
            // The question keeps its row; the line is drawn afresh below it
            // when the command loop takes over again.
            line_question = nullptr;
            output_newline();
            qr_on_new_line();
            abort_to_top_level();
            return 0;
        }
        ring_bell();
    }
}

// ---- The listing ------------------------------------------------------------------------

// Spaces up to a column width after a name that took used columns.
static void listing_pad(int used, int width)
{
    static const char blanks[] = "                                ";
    int n = width - used;
    while (n > 0) {
        int k = n < 32 ? n : 32;
        output_chars(blanks, k);
        n -= k;
    }
}

// Prints candidate i of the list and returns its columns.
static int listing_print_candidate(char **list, int i)
{
    return print_match_name(match_display_part(list[i]), list[i]);
}

void list_matches(char **list)
{
    move_cursor_to_row(display_last_row());

    if (list[1] == nullptr) {
        output_newline();
        print_match_name(match_display_part(list[0]), list[0]);
    } else {
        int n = 0;
        int widest = 0;
        for (int i = 1; list[i] != nullptr; i++) {
            n++;
            int w = match_display_width(match_display_part(list[i]));
            if (w > widest) widest = w;
        }

        int show = 1;
        if (n >= qr_completion_query_items) {
            // Static: the terminal glue reads it from signal-driven redraws.
            static char question[64];
            snprintf(question, sizeof question, "Display all %d possibilities? (y or n)", n);
            output_newline();
            fputs(question, terminal_stream());
            fflush(terminal_stream());
            // Until it is answered, the question is what the terminal shows.
            line_question = question;
            show = ask_yes_no();
            line_question = nullptr;
        }

        if (show) {
            int width = widest + 2;
            int columns = screen_width / width;
            if (columns != 1 && columns * width == screen_width) columns--;
            if (columns < 1) columns = 1;
            int rows = (n + columns - 1) / columns;

            if (!qr_ignore_completion_duplicates) qsort(list + 1, n, sizeof(char *), compare_string_pointers);

            output_newline();
            if (!print_completions_horizontally) {
                for (int i = 1; i <= rows; i++) {
                    for (int j = 0; j < columns; j++) {
                        long index = i + static_cast<long>(j) * rows;
                        if (index > n) break;
                        int used = listing_print_candidate(list, static_cast<int>(index));
                        if (j < columns - 1 && index + rows <= n) listing_pad(used, width);
                    }
                    output_newline();
                }
            } else {
                for (int i = 1; i <= n; i++) {
                    int used = listing_print_candidate(list, i);
                    if (i < n) {
                        // One column means one name a row, like the vertical form.
                        if (i % columns == 0)
                            output_newline();
                        else
                            listing_pad(used, width);
                    }
                }
                output_newline();
            }
            qr_forced_update_display();
            screen_is_current = 1;
            return;
        }
    }
    output_newline();
    qr_forced_update_display();
    screen_is_current = 1;
}
