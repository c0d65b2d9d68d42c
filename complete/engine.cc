// The completion engine: finding the word before the point, collecting and
// filtering its matches, quoting them so the host's own parser reads back
// the same name, and the four completion commands.
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "bind/bind.h"
#include "complete/complete.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

int last_completion_changed_line = 0;

// Menu completion keeps its matches between consecutive presses.
static char **menu_matches = nullptr;
static int menu_count = 0;
static int menu_index = 0;
static char *menu_typed_text = nullptr;
static int menu_start = 0;
static int menu_end = 0;
static char menu_quote_char = 0;
static int menu_delimiter = 0;

// Whether c is one of the bytes of set; the NUL ending a set never is.
static int in_set(int c, const char *set)
{
    return set != nullptr && c != '\0' && strchr(set, c) != nullptr;
}

const char *first_char_in_set(const char *text, const char *set)
{
    if (text == nullptr || set == nullptr) return nullptr;
    for (; *text != '\0'; text++)
        if (in_set(*text, set)) return text;
    return nullptr;
}

// The quote still open at the end of text[0..length), by the rules that
// locate the word: a backslash takes the character after it, and a quote
// character opens a stretch that the same character closes.  0 for none.
static int quote_open_in(const char *text, int length)
{
    int open = 0;
    for (int i = 0; i < length; i++) {
        int c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            i++;
        } else if (open != 0) {
            if (c == open) open = 0;
        } else if (in_set(c, qr_completer_quote_characters)) {
            open = c;
        }
    }
    return open;
}

// ---- Locating the word -------------------------------------------------------------

int locate_completion_word(int *quote_flags, int *delimiter)
{
    int end = qr_point;
    int flags = 0;
    int quote_char = 0;
    *delimiter = 0;

    if (qr_completer_quote_characters != nullptr) {
        for (int i = 0; i < end; i++) {
            int c = static_cast<unsigned char>(qr_line_buffer[i]);
            if (c == '\\') {
                i++;
                flags |= QUOTED_BACKSLASH;
                continue;
            }
            if (quote_char != 0) {
                if (c == quote_char) {
                    quote_char = 0;
                    qr_point = end;
                }
            } else if (in_set(c, qr_completer_quote_characters)) {
                quote_char = c;
                qr_point = i + 1;
                if (c == '\'') flags |= QUOTED_SINGLE;
                else if (c == '"') flags |= QUOTED_DOUBLE;
            }
        }
    }

    if (quote_char == 0 && qr_point == end) {
        while (qr_point > 0) {
            qr_point--;
            int c = static_cast<unsigned char>(qr_line_buffer[qr_point]);
            if (!in_set(c, qr_completer_word_break_characters)) continue;
            if (qr_char_is_quoted_p != nullptr && flags != 0 && qr_char_is_quoted_p(qr_line_buffer, qr_point))
                continue;
            break;
        }
    }

    if (qr_point < end) {
        int c = static_cast<unsigned char>(qr_line_buffer[qr_point]);
        int is_break = in_set(c, qr_completer_word_break_characters) &&
                       !(qr_char_is_quoted_p != nullptr && flags != 0 && qr_char_is_quoted_p(qr_line_buffer, qr_point));
        if (is_break) {
            if (in_set(c, qr_basic_quote_characters) && end - qr_point - 1 > 1) *delimiter = c;
            if (!in_set(c, qr_special_prefixes)) qr_point++;
        }
    }

    *quote_flags = flags;
    return quote_char;
}

// ---- Collecting and filtering ------------------------------------------------------------

char **collect_matches(const char *text, int start, int end, qr_completion_generator generator,
                       int quote_flags, int quote_char)
{
    if (qr_attempted_completion_function != nullptr) {
        char **list = qr_attempted_completion_function(text, start, end);
        if (list != nullptr || qr_attempted_completion_over) {
            qr_attempted_completion_over = 0;
            return list;
        }
    }
    char *dequoted = nullptr;
    if (quote_flags != 0 && generator == filename_completion_function && qr_filename_dequoting_function != nullptr)
        dequoted = qr_filename_dequoting_function(const_cast<char *>(text), quote_char);
    char **list = completion_matches(dequoted != nullptr ? dequoted : text, generator);
    free(dequoted);
    return list;
}

int filter_matches(const char *text, char ***list, int filenames)
{
    if (qr_ignore_completion_duplicates) {
        char **unique = drop_duplicate_matches(*list);
        free(*list);
        *list = unique;
    }
    if (qr_ignore_some_completions_function != nullptr && filenames) {
        char **matches = *list;
        int n = match_list_length(matches);
        qr_ignore_some_completions_function(matches);
        if (matches[0] == nullptr) {
            free_match_list(matches);
            ring_bell();
            *list = nullptr;
            return 0;
        }
        int m = match_list_length(matches);
        if (m > 1 && m < n) {
            char *old_first = matches[0];
            set_common_prefix(matches, m - 1, text);
            free(old_first);
        }
    }
    return 1;
}

// ---- Quoting ---------------------------------------------------------------------------

// Bytes that a double-quoted stretch of a POSIX shell does not take as
// they stand; each needs a backslash in front.
static int needs_escape_in_double_quotes(int c)
{
    return c == '"' || c == '\\' || c == '$' || c == '`';
}

// Whether c is the history expansion character, which history_expand would
// act on inside a quoted stretch too (inside single quotes unless
// history_quotes_inhibit_expansion is set).
static int is_expansion_char_in(int c, int quote)
{
    if (history_expansion_char == 0 || c != static_cast<unsigned char>(history_expansion_char)) return 0;
    return quote == '"' || (quote == '\'' && !history_quotes_inhibit_expansion);
}

// Whether c cannot stand as it is inside a stretch quoted with quote.
static int needs_escape_in(int c, int quote)
{
    if (is_expansion_char_in(c, quote)) return 1;
    if (quote == '"') return needs_escape_in_double_quotes(c);
    return quote == '\'' && c == '\'';
}

// The text written so that it stays inside the quote: inside double quotes
// a backslash before what they would interpret, inside single quotes each
// single quote as '\'' (close, escaped quote, open again).  The history
// expansion character is written outside the quotes with a backslash
// (close, \!, open again), which a shell reads as the character itself and
// history_expand leaves alone.  Any other quote character leaves the text
// as it is.
static char *escape_for_quote(const char *text, int quote, int with_opening_quote)
{
    size_t n = strlen(text);
    char *out = static_cast<char *>(xmalloc(n * 4 + 2));
    size_t k = 0;
    // Where the quoted stretch now being written began: an opening quote of
    // our own at a stretch still empty is dropped rather than closed.
    size_t stretch = SIZE_MAX;
    if (with_opening_quote) {
        out[k++] = static_cast<char>(quote);
        stretch = k;
    }
    for (size_t i = 0; i < n; i++) {
        int c = static_cast<unsigned char>(text[i]);
        if (is_expansion_char_in(c, quote)) {
            if (stretch == k)
                k--;  // nothing quoted yet: no empty pair
            else
                out[k++] = static_cast<char>(quote);
            out[k++] = '\\';
            out[k++] = static_cast<char>(c);
            out[k++] = static_cast<char>(quote);
            stretch = k;
        } else if (quote == '"' && needs_escape_in_double_quotes(c)) {
            out[k++] = '\\';
            out[k++] = static_cast<char>(c);
        } else if (quote == '\'' && c == '\'') {
            memcpy(out + k, "'\\''", 4);
            k += 4;
        } else {
            out[k++] = static_cast<char>(c);
        }
    }
    out[k] = '\0';
    return out;
}

char *default_filename_quoter(char *text, int match_kind, char *quote_char)
{
    (void)match_kind;
    int open = qr_completer_quote_characters != nullptr ? static_cast<unsigned char>(qr_completer_quote_characters[0]) : 0;
    if (quote_char != nullptr) *quote_char = static_cast<char>(open);
    if (open == 0) return xstrdup(text);
    return escape_for_quote(text, open, 1);
}

char *quoted_replacement(char *match, int match_kind, char *quote_char)
{
    if (match == nullptr) return match;
    if (qr_completer_quote_characters == nullptr || !qr_filename_completion_desired || !qr_filename_quoting_desired)
        return match;
    int open = quote_char != nullptr ? static_cast<unsigned char>(*quote_char) : 0;
    if (open != 0) {
        // The user opened the quote already: with the library's own quoting
        // the name is still escaped for it, so a quote inside the name cannot
        // close it early.  A host's quoting function keeps its own rules.
        if (qr_filename_quoting_function == default_filename_quoter && match_kind != 0) {
            for (const char *p = match; *p != '\0'; p++)
                if (needs_escape_in(static_cast<unsigned char>(*p), open)) return escape_for_quote(match, open, 0);
        }
        return match;
    }
    if (qr_filename_quote_characters == nullptr || first_char_in_set(match, qr_filename_quote_characters) == nullptr)
        return match;
    if (match_kind == 0 || qr_filename_quoting_function == nullptr) return match;
    return qr_filename_quoting_function(match, match_kind, quote_char);
}

// ---- Inserting -------------------------------------------------------------------------

void insert_completion(char *match, int start, int match_kind, char *quote_char)
{
    char old_quote = quote_char != nullptr ? *quote_char : 0;
    char *r = quoted_replacement(match, match_kind, quote_char);
    if (r == nullptr) return;
    char now = quote_char != nullptr ? *quote_char : 0;
    // Escaped for a quote the user opened, the text has no opening quote of
    // its own: a quote it begins with closes the user's.
    int escaped_for_open_quote = old_quote != 0 && r != match && qr_filename_quoting_function == default_filename_quoter;
    if (now != 0 && start > 0 && qr_line_buffer[start - 1] == now && r[0] == now && !escaped_for_open_quote) {
        start--;  // the name brings its own opening quote
    } else if (now != old_quote && start > 0 && qr_line_buffer[start - 1] == old_quote && r[0] != old_quote) {
        start--;  // the quoting chose another quote: the typed one goes
    }
    replace_region(r, start, qr_point - 1);
    if (r != match) free(r);
}

int append_after_completion(const char *match, int delimiter, int quote_char)
{
    char suffix[4];
    int n = 0;
    // The quote is closed unless the line already closes it.  The character
    // before the point may be a quote that the quoting escaped (a name that
    // ends with one), so the line is read by the quoting rules rather than
    // by that character alone.
    if (quote_char != 0 && qr_point != 0) {
        int needs_closing = qr_completer_quote_characters != nullptr
                                ? quote_open_in(qr_line_buffer, qr_point) == quote_char
                                : qr_line_buffer[qr_point - 1] != quote_char;
        if (needs_closing) suffix[n++] = static_cast<char>(quote_char);
    }
    if (delimiter != 0)
        suffix[n++] = static_cast<char>(delimiter);
    else if (qr_completion_append_character != 0)
        suffix[n++] = static_cast<char>(qr_completion_append_character);
    suffix[n] = '\0';

    if (qr_filename_completion_desired) {
        char *path = tilde_expand(match);
        struct stat info;
        int is_dir = path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
        free(path);
        if (is_dir) {
            if (mark_directories && qr_line_buffer[qr_point] != '/') qr_insert_text("/");
            return n + 1;
        }
    }
    if (qr_point == qr_end && n > 0) qr_insert_text(suffix);
    return n + 1;
}

// Inserts one name of insert-completions as a word of its own: inside a
// pair of the quote the user typed (escaped for it), or quoted as a single
// completion would be, with the quote the quoting opened closed again.
static void insert_one_of_all(char *match, int typed_quote)
{
    char quote = static_cast<char>(typed_quote);
    char *r = quoted_replacement(match, ONE_MATCH, &quote);
    if (typed_quote != 0) {
        char mark[2] = {static_cast<char>(typed_quote), '\0'};
        qr_insert_text(mark);
        qr_insert_text(r);
        qr_insert_text(mark);
    } else {
        qr_insert_text(r);
        int open = qr_completer_quote_characters != nullptr ? quote_open_in(r, static_cast<int>(strlen(r))) : 0;
        if (open != 0) {
            char mark[2] = {static_cast<char>(open), '\0'};
            qr_insert_text(mark);
        }
    }
    qr_insert_text(" ");
    if (r != match) free(r);
}

void insert_all_completions(char **list, int start, char *quote_char)
{
    qr_begin_undo_group();
    // A quote typed before the word goes: one quote around all the names
    // would make them one word, so each name gets its own.
    int typed_quote = 0;
    if (quote_char != nullptr && *quote_char != 0 && start > 0 && qr_line_buffer[start - 1] == *quote_char) {
        typed_quote = static_cast<unsigned char>(*quote_char);
        start--;
    }
    qr_delete_text(start, qr_point);
    qr_point = start;
    if (list[1] == nullptr) {
        insert_one_of_all(list[0], typed_quote);
    } else {
        for (int i = 1; list[i] != nullptr; i++) insert_one_of_all(list[i], typed_quote);
    }
    qr_end_undo_group();
}

// ---- The engine ---------------------------------------------------------------------------

// The generator completion uses: the host's, else file names.
static qr_completion_generator completion_generator(void)
{
    return qr_completion_entry_function != nullptr ? qr_completion_entry_function : filename_completion_function;
}

// What a completion holds while its listing asks its question.  Control-G
// there returns to top level straight past qr_complete_internal, so the
// list and the line copy are kept here and released by the next completion.
static char **completion_list_held = nullptr;
static char *completion_copy_held = nullptr;

// Releases what an aborted completion left behind.
static void completion_release_held(void)
{
    free_match_list(completion_list_held);
    completion_list_held = nullptr;
    free(completion_copy_held);
    completion_copy_held = nullptr;
}

// The matches of a press of the complete command that found several and
// changed nothing, kept for the listing that the next press asks for:
// reading and sorting a big directory again would double the cost of the
// pair.  They serve only that listing, on the same line and point, from
// the same generator and hooks; any other completion drops them.
typedef struct completion_kept_matches {
    char **list;
    char *line;
    int point;
    qr_completion_generator generator;
    qr_completion_word_list_fn attempted;
    qr_completion_filter_fn filter;
    int filename_desired;
} completion_kept_matches;
static completion_kept_matches completion_kept = {};

// Drops the kept matches.
static void completion_drop_kept(void)
{
    free_match_list(completion_kept.list);
    free(completion_kept.line);
    completion_kept = completion_kept_matches{};
}

// Keeps list (owned from now on) for the listing the next press may ask for.
static void completion_keep(char **list, qr_completion_generator generator)
{
    completion_drop_kept();
    completion_kept.list = list;
    completion_kept.line = xstrdup(qr_line_buffer);
    completion_kept.point = qr_point;
    completion_kept.generator = generator;
    completion_kept.attempted = qr_attempted_completion_function;
    completion_kept.filter = qr_ignore_some_completions_function;
    completion_kept.filename_desired = qr_filename_completion_desired;
}

// The kept matches when this completion is the listing they were kept for
// (the caller owns them then), else null; they are dropped either way.
static char **completion_take_kept(int what_to_do, qr_completion_generator generator)
{
    char **list = nullptr;
    if (completion_kept.list != nullptr && what_to_do == QR_COMPLETE_LIST && previous_command == cmd_complete &&
        qr_point == completion_kept.point && strcmp(qr_line_buffer, completion_kept.line) == 0 &&
        generator == completion_kept.generator && qr_attempted_completion_function == completion_kept.attempted &&
        qr_ignore_some_completions_function == completion_kept.filter) {
        list = completion_kept.list;
        qr_filename_completion_desired = completion_kept.filename_desired;
        completion_kept.list = nullptr;
    }
    completion_drop_kept();
    return list;
}

int qr_complete_internal(int what_to_do)
{
    completion_release_held();
    // Before the first line there is no line, so no word to complete.
    if (qr_line_buffer == nullptr) return 0;
    // Until it is known to have changed the line, this press changed
    // nothing: a press that finds no match must not leave what an earlier
    // line's completion did to decide what the next press does.
    last_completion_changed_line = 0;
    qr_filename_completion_desired = 0;
    qr_filename_quoting_desired = 1;
    qr_completion_type = what_to_do;
    qr_completion_generator generator = completion_generator();
    char **kept = completion_take_kept(what_to_do, generator);
    if (kept != nullptr) {
        // The second press lists what the first one found, already sorted.
        completion_list_held = kept;
        list_matches(kept);
        last_completion_changed_line = 0;
        completion_release_held();
        return 0;
    }
    char *before = qr_line_buffer != nullptr ? xstrdup(qr_line_buffer) : nullptr;

    int end = qr_point;
    int quote_flags = 0, delimiter = 0;
    char quote_char = 0;
    if (qr_point != 0) quote_char = static_cast<char>(locate_completion_word(&quote_flags, &delimiter));
    int start = qr_point;
    qr_point = end;
    char *text = qr_copy_text(start, end);

    char **list = collect_matches(text, start, end, generator, quote_flags, static_cast<unsigned char>(quote_char));
    if (list != nullptr && list[0] == nullptr) {
        // A host list without even entry 0 holds no match.
        free(list);
        list = nullptr;
    }
    if (list == nullptr) {
        ring_bell();
        free(before);
        free(text);
        return 0;
    }
    if (!filter_matches(text, &list, generator == filename_completion_function)) {
        free(before);
        free(text);
        return 0;
    }
    free(text);
    completion_list_held = list;
    completion_copy_held = before;

    switch (what_to_do) {
    case QR_COMPLETE_TAB:
    case QR_COMPLETE_LIST_AT_ONCE:
        if (list[0][0] != '\0')
            insert_completion(list[0], start, list[1] == nullptr ? ONE_MATCH : MANY_MATCHES, &quote_char);
        if (list[1] != nullptr) {
            if (what_to_do == QR_COMPLETE_LIST_AT_ONCE)
                list_matches(list);
            else if (editing_mode == EMACS_EDITING)
                ring_bell();
        } else {
            append_after_completion(list[0], delimiter, static_cast<unsigned char>(quote_char));
        }
        break;
    case QR_COMPLETE_ALL:
        insert_all_completions(list, start, &quote_char);
        break;
    case QR_COMPLETE_LIST:
        list_matches(list);
        break;
    default:
        fprintf(stderr, "\r\nquorel: bad value %d for what_to_do in qr_complete\n", what_to_do);
        ring_bell();
        completion_release_held();
        return 1;
    }

    if (before != nullptr) last_completion_changed_line = strcmp(before, qr_line_buffer) != 0;
    if (what_to_do == QR_COMPLETE_TAB && list[1] != nullptr && !last_completion_changed_line) {
        completion_keep(list, generator);
        completion_list_held = nullptr;
    }
    completion_release_held();
    return 0;
}

// ---- Commands ------------------------------------------------------------------------------

int cmd_complete(int count, int key)
{
    if (qr_inhibit_completion) return cmd_self_insert(count, key);
    if (previous_command == cmd_complete && !last_completion_changed_line)
        qr_complete_internal(QR_COMPLETE_LIST);
    else if (show_all_if_ambiguous)
        qr_complete_internal(QR_COMPLETE_LIST_AT_ONCE);
    else
        qr_complete_internal(QR_COMPLETE_TAB);
    return 0;
}

int cmd_possible_completions(int count, int key)
{
    (void)count;
    (void)key;
    qr_complete_internal(QR_COMPLETE_LIST);
    return 0;
}

int cmd_insert_completions(int count, int key)
{
    (void)count;
    (void)key;
    qr_complete_internal(QR_COMPLETE_ALL);
    return 0;
}

// Forgets the candidates of an earlier run of menu completion.
static void menu_reset(void)
{
    free_match_list(menu_matches);
    menu_matches = nullptr;
    free(menu_typed_text);
    menu_typed_text = nullptr;
    menu_index = 0;
    menu_count = 0;
}

void completion_forget(void)
{
    completion_release_held();
    completion_drop_kept();
    menu_reset();
}

int cmd_menu_complete(int count, int key)
{
    (void)key;
    if (previous_command != cmd_menu_complete) {
        menu_reset();
        qr_filename_completion_desired = 0;
        qr_filename_quoting_desired = 1;
        qr_completion_type = QR_COMPLETE_MENU;
        qr_completion_generator generator = completion_generator();

        menu_end = qr_point;
        int quote_flags = 0;
        menu_delimiter = 0;
        menu_quote_char = 0;
        if (qr_point != 0) menu_quote_char = static_cast<char>(locate_completion_word(&quote_flags, &menu_delimiter));
        menu_start = qr_point;
        qr_point = menu_end;
        menu_typed_text = qr_copy_text(menu_start, menu_end);

        menu_matches = collect_matches(menu_typed_text, menu_start, menu_end, generator, quote_flags,
                                       static_cast<unsigned char>(menu_quote_char));
        if (menu_matches != nullptr && menu_matches[0] == nullptr) {
            free(menu_matches);
            menu_matches = nullptr;
        }
        if (menu_matches == nullptr ||
            !filter_matches(menu_typed_text, &menu_matches, generator == filename_completion_function)) {
            if (menu_matches == nullptr) ring_bell();
            menu_reset();
            last_completion_changed_line = 0;
            return 0;
        }
        menu_count = match_list_length(menu_matches);
    }
    if (menu_matches == nullptr || menu_count == 0) {
        ring_bell();
        menu_reset();
        last_completion_changed_line = 0;
        return 0;
    }

    // Stepping by the count modulo the list, in long arithmetic so that the
    // most negative count cannot overflow.
    long index = (static_cast<long>(menu_index) + count % menu_count) % menu_count;
    if (index < 0) index += menu_count;
    menu_index = static_cast<int>(index);

    // The word always runs from menu_start to the point, whatever the
    // previous press inserted.
    char quote = menu_quote_char;
    if (menu_matches[1] != nullptr && menu_index == 0) {
        ring_bell();
        insert_completion(menu_typed_text, menu_start, MANY_MATCHES, &quote);
    } else {
        insert_completion(menu_matches[menu_index], menu_start, ONE_MATCH, &quote);
        append_after_completion(menu_matches[menu_index], menu_delimiter, static_cast<unsigned char>(quote));
    }
    last_completion_changed_line = 1;
    return 0;
}
