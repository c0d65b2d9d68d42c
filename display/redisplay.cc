// The redisplay engine: builds the image of what the screen should show
// (prompt's last line plus the display form of the line buffer), compares it
// row by row with the image of what it shows, and sends only the changes.
//
// Capabilities sent from here: "cr" and "cl"; rows change through the
// row-update operations.
#include <string.h>

#include "bind/settings.h"
#include "core/core.h"
#include "display/display.h"
#include "services/services.h"
#include "terminal/terminal.h"

void (*qr_redisplay_function)(void) = qr_redisplay;

const char *active_prompt = nullptr;
int cursor_row = 0;
int cursor_col = 0;
int screen_is_current = 0;
int forced_redraw = 0;
long redisplay_count = 0;

char *wanted_image = nullptr;
char *shown_image = nullptr;
int image_capacity = 0;
int *wanted_row_starts = nullptr;
int *shown_row_starts = nullptr;
int row_table_capacity = 0;
int shown_last_row = 0;
int wanted_hidden_count = 0;
int shown_hidden_count = 0;
int shown_first_row_width = 0;
int scroll_margin = 0;
int display_one_row_form = 0;
int wanted_row0_hidden = 0;
int wanted_row0_prompt_end = 0;
int screen_prompt_end = 0;
int display_lowest_row = 0;
int shown_image_last_row = 0;

// Whether the shown and the wanted image begin with the modified-line mark.
static int shown_marked = 0;

#define DISPLAY_FIRST_CAPACITY 1024
#define DISPLAY_FIRST_ROWS 256

// Grows both images to hold at least need bytes, keeping their contents.
static void display_grow_images(int need)
{
    if (need <= image_capacity) return;
    int capacity = image_capacity;
    while (capacity < need) capacity *= 2;
    wanted_image = static_cast<char *>(xrealloc(wanted_image, static_cast<size_t>(capacity)));
    shown_image = static_cast<char *>(xrealloc(shown_image, static_cast<size_t>(capacity)));
    image_capacity = capacity;
}

// Grows both row tables to hold at least need entries: the images swap,
// so the tables must always be the same size.
static void display_grow_rows(int need)
{
    if (need <= row_table_capacity) return;
    int capacity = row_table_capacity;
    while (capacity < need) capacity *= 2;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(int);
    wanted_row_starts = static_cast<int *>(xrealloc(wanted_row_starts, bytes));
    shown_row_starts = static_cast<int *>(xrealloc(shown_row_starts, bytes));
    row_table_capacity = capacity;
}

// Allocates the images and row tables at the first redisplay.  The two
// images start different so that the first comparison draws everything.
static void display_allocate(void)
{
    image_capacity = DISPLAY_FIRST_CAPACITY;
    wanted_image = static_cast<char *>(xmalloc(DISPLAY_FIRST_CAPACITY));
    shown_image = static_cast<char *>(xmalloc(DISPLAY_FIRST_CAPACITY));
    memset(shown_image, 0, DISPLAY_FIRST_CAPACITY);
    memset(wanted_image, 1, DISPLAY_FIRST_CAPACITY);
    row_table_capacity = DISPLAY_FIRST_ROWS;
    wanted_row_starts = static_cast<int *>(xmalloc(DISPLAY_FIRST_ROWS * sizeof(int)));
    shown_row_starts = static_cast<int *>(xmalloc(DISPLAY_FIRST_ROWS * sizeof(int)));
    memset(wanted_row_starts, 0, DISPLAY_FIRST_ROWS * sizeof(int));
    memset(shown_row_starts, 0, DISPLAY_FIRST_ROWS * sizeof(int));
}

// The state of building one wanted image.
struct display_builder {
    int out;   // fill index
    int row;   // current row
    int col;   // screen columns used on the current row
};

// Starts a new wanted row at image index start.
static void display_begin_row(display_builder *b, int start)
{
    b->row++;
    display_grow_rows(b->row + 2);
    wanted_row_starts[b->row] = start;
}

// Appends one byte that takes one column; a full row ends right after it.
static void display_put_column(display_builder *b, int c)
{
    wanted_image[b->out++] = static_cast<char>(c);
    if (++b->col >= screen_width) {
        display_begin_row(b, b->out);
        b->col = 0;
    }
}

// Appends the display form of one line byte.  Every form is counted a
// column at a time, so a form wider than the whole row still breaks into
// rows that are never wider than the screen.
static void display_put_byte(display_builder *b, int c, int multi_row)
{
    if (c >= 128 && !output_meta) {
        display_put_column(b, '\\');
        display_put_column(b, '0' + ((c >> 6) & 7));
        display_put_column(b, '0' + ((c >> 3) & 7));
        display_put_column(b, '0' + (c & 7));
    } else if (c == '\t') {
        int n = ((b->out | 7) + 1) - b->out;
        for (int i = 0; i < n; i++) display_put_column(b, ' ');
    } else if (c == '\n' && multi_row) {
        wanted_image[b->out++] = '\0';
        display_begin_row(b, b->out);
        b->col = 0;
    } else if (c < 32 || c == 127) {
        display_put_column(b, '^');
        display_put_column(b, c == 127 ? '?' : c + 64);
    } else {
        display_put_column(b, c);
    }
}

// Appends text of the given length to the wanted image, growing it first.
static void display_append(display_builder *b, const char *text, int length)
{
    display_grow_images(b->out + length + 9);
    memcpy(wanted_image + b->out, text, static_cast<size_t>(length));
    b->out += length;
}

// Writes the lines of the prompt (or of the message in its place) that
// come before the line's own row.
static void display_write_head(void)
{
    if (active_prompt == qr_prompt || prompt_tail != nullptr) {
        if (prompt_head != nullptr) {
            output_chars(prompt_head, static_cast<int>(strlen(prompt_head)));
            // The head ends in a newline; the row below starts at the left.
            carriage_return();
        }
        return;
    }
    const char *newline = strrchr(active_prompt, '\n');
    if (newline == nullptr) return;
    output_chars(active_prompt, static_cast<int>(newline - active_prompt) + 1);
    if (newline == active_prompt || newline[-1] != '\r') carriage_return();
}

// Puts the prompt (or the message shown in its place) into the wanted
// image, writing its earlier lines first when a full redraw is pending.
static void display_put_prompt(display_builder *b)
{
    if (forced_redraw) display_write_head();
    if (active_prompt == qr_prompt || prompt_tail != nullptr) {
        int length = prompt_tail ? static_cast<int>(strlen(prompt_tail)) : 0;
        if (length) display_append(b, prompt_tail, length);
        wanted_hidden_count = length - prompt_tail_width;
        if (wanted_hidden_count < 0) wanted_hidden_count = 0;
        return;
    }

    const char *newline = strrchr(active_prompt, '\n');
    const char *line = newline ? newline + 1 : active_prompt;
    display_append(b, line, static_cast<int>(strlen(line)));
    wanted_hidden_count = 0;
}

// Splits a prompt line at least as wide as the screen into rows: row 0
// holds every hidden byte and screen_width visible columns, each later row
// screen_width columns.
static void display_prompt_rows(display_builder *b)
{
    b->col = b->out - wanted_hidden_count;
    int next = screen_width + wanted_hidden_count;
    while (b->col >= screen_width) {
        display_begin_row(b, next < b->out ? next : b->out);
        next += screen_width;
        b->col -= screen_width;
    }
}

// The wanted image's rows and the cursor's place in it.
struct display_layout {
    int end;          // length of the image
    int last_row;     // last wanted row
    int cursor_index; // image index of the point
    int cursor_row;   // row that holds it
    int prompt_end;   // image index where the prompt ends
};

// Builds the wanted image and its row table from the prompt and the line.
static void display_build(display_layout *layout, int multi_row)
{
    display_builder b = {0, 0, 0};
    wanted_row_starts[0] = 0;

    int marked = mark_modified_lines && current_history() != nullptr && undo_list != nullptr;
    if (marked) wanted_image[b.out++] = '*';
    if (marked != shown_marked) screen_is_current = 0;
    shown_marked = marked;

    display_put_prompt(&b);
    layout->prompt_end = b.out;
    display_prompt_rows(&b);

    layout->cursor_index = -1;
    layout->cursor_row = 0;
    for (int i = 0; i < qr_end; i++) {
        display_grow_images(b.out + 9);
        if (i == qr_point) {
            layout->cursor_index = b.out;
            layout->cursor_row = b.row;
        }
        display_put_byte(&b, static_cast<unsigned char>(qr_line_buffer[i]), multi_row);
    }
    // Room for the NUL, and the image always ends there even when a row
    // began right after the last byte.
    display_grow_images(b.out + 9);
    wanted_image[b.out] = '\0';
    layout->end = b.out;
    if (layout->cursor_index < 0) {
        layout->cursor_index = b.out;
        layout->cursor_row = b.row;
    }
    layout->last_row = b.row;
    display_grow_rows(b.row + 2);
    wanted_row_starts[b.row + 1] = b.out;
}

// The rows the line needs have scrolled off the top of the screen, and a
// terminal cannot bring back what it scrolled away: start the line again on
// a cleared screen (or below everything, without a clear capability), with
// the screen's first row standing for the line's row top.
static void display_start_again(int top)
{
    if (term_clear_screen != nullptr && term_clear_screen[0] != '\0') {
        output_capability(term_clear_screen);
    } else {
        move_cursor_to_row(display_lowest_row);
        output_char('\n');
        output_capability(term_carriage_return);
    }
    cursor_row = top;
    cursor_col = 0;
    display_lowest_row = top;
    shown_last_row = -1;  // every row compares as empty
    shown_hidden_count = 0;
    shown_first_row_width = 0;
    screen_prompt_end = 0;
    if (top == 0) display_write_head();
}

// Brings the screen up to date in the multi-row form.  A line taller than
// the screen shows the rows that fit: its last rows, or, when the point is
// above them, the rows from the point's row down.
static void display_update_rows(const display_layout *layout)
{
    static char empty_row[1] = {0};
    int height = screen_height > 0 ? screen_height : layout->last_row + 1;
    int top = layout->last_row - (height - 1);
    if (top < 0) top = 0;
    if (layout->cursor_row < top) top = layout->cursor_row;
    int bottom = top + height - 1 < layout->last_row ? top + height - 1 : layout->last_row;
    if (top < display_top_row()) display_start_again(top);
    // Rows above the window that are still on the screen are brought up to
    // date too: they stay in view when the rows below do not scroll them
    // away (an empty last row is never reached).
    if (display_top_row() < top) top = display_top_row();

    int old_hidden = shown_hidden_count;
    wanted_row0_hidden = wanted_hidden_count;
    wanted_row0_prompt_end = layout->prompt_end;

    for (int r = top; r <= bottom; r++) {
        char *old_text = empty_row;
        int old_length = 0;
        if (r <= shown_last_row) {
            old_text = shown_image + shown_row_starts[r];
            old_length = shown_row_starts[r + 1] - shown_row_starts[r];
        }
        empty_row[0] = '\0';
        update_row(old_text, wanted_image + wanted_row_starts[r], r, old_length,
                   wanted_row_starts[r + 1] - wanted_row_starts[r], bottom);
        if (r != 0) continue;

        // Row 0 now shows the wanted prompt.
        shown_hidden_count = wanted_hidden_count;
        screen_prompt_end = layout->prompt_end;
        int visible = layout->end - wanted_hidden_count;
        if (layout->last_row == 0 && cursor_col == layout->end && wanted_hidden_count != old_hidden &&
            visible < shown_first_row_width)
            clear_to_end_of_row(shown_first_row_width - visible);
        shown_first_row_width = layout->last_row > 0 ? wanted_row_starts[1] - wanted_hidden_count : visible;
    }

    // Rows the line no longer uses.  A row the cursor never went down to
    // holds nothing, and going there to clear it would scroll the screen.
    for (int r = bottom + 1; r <= shown_last_row && r <= display_lowest_row; r++) {
        const char *text = shown_image + shown_row_starts[r];
        move_cursor_to_row(r);
        move_cursor_to_column(0, text);
        if (r == shown_last_row) {
            // The shown image may go on below the rows that were in view.
            int length = static_cast<int>(strlen(text));
            clear_to_end_of_row(length < screen_width ? length : screen_width);
        } else
            clear_to_end_of_row(screen_width);
    }
    // Rows below the window are not on the screen: the next redisplay finds
    // them empty and draws them when they come into view.
    shown_last_row = bottom;

    if (cursor_row != layout->cursor_row) {
        move_cursor_to_row(layout->cursor_row);
        if (layout->cursor_row == 0 && wanted_hidden_count != 0) cursor_col += wanted_hidden_count;
    }
    int row_start = wanted_row_starts[layout->cursor_row];
    move_cursor_to_column(layout->cursor_index - row_start, wanted_image + row_start);
}

// Chooses the sideways scroll of the one-row form: the index of the image
// byte shown in the first column, keeping the cursor in view.
static int display_choose_margin(const display_layout *layout)
{
    int p = layout->cursor_index;
    int third = screen_width / 3 > 1 ? screen_width / 3 : 1;
    int prompt_length = layout->prompt_end;
    int s = scroll_margin ? p - scroll_margin : p - wanted_hidden_count;
    int m;
    int adjust = 1;

    if (s > screen_width - 2) {
        m = p - 2 * third;
        if (m < 0) m = 0;
    } else if (p - wanted_hidden_count < screen_width - 2) {
        m = 0;
        adjust = 0;
    } else if (s < 1) {
        m = third * ((p - 1) / third);
    } else {
        m = scroll_margin;
        adjust = 0;
    }
    // On a very narrow screen the rules above can leave the cursor past the
    // right edge; it must stay on one of the row's columns.
    int visible_from_m = m == 0 ? p - wanted_hidden_count : p - m;
    if (visible_from_m > screen_width - 1) {
        m = p - (screen_width - 1);
        if (m < 0) m = 0;
        adjust = 1;
    }
    if (m > p) m = p;
    if (m < 0) m = 0;
    // The margin never falls inside a prompt with hidden bytes.
    if (adjust && wanted_hidden_count != 0 && m > 0 && m < prompt_length) m = prompt_length;
    return m;
}

// Brings the screen up to date in the one-row form.
static void display_update_one_row(const display_layout *layout)
{
    cursor_row = 0;
    int m = display_choose_margin(layout);
    int h = m == 0 ? wanted_hidden_count : 0;

    // The mark goes on a byte of the line, never on the image's terminator.
    if (m > 0 && m < layout->end) wanted_image[m] = '<';
    int right_edge = m + screen_width + h;
    if (right_edge < layout->end) wanted_image[right_edge - 1] = '>';

    if (!screen_is_current || forced_redraw || m != scroll_margin) {
        forced_redraw = 0;
        int old_hidden = shown_hidden_count;
        wanted_row0_hidden = h;
        wanted_row0_prompt_end = m == 0 ? layout->prompt_end : 0;
        update_row(shown_image + scroll_margin, wanted_image + m, 0, screen_width + shown_hidden_count,
                   screen_width + h, 0);
        shown_hidden_count = h;
        screen_prompt_end = wanted_row0_prompt_end;
        int shown_now = layout->end - m - h;
        if (shown_now > screen_width) shown_now = screen_width;
        int t = cursor_col - h;
        if (h != old_hidden && cursor_col == layout->end - m && t < shown_first_row_width)
            clear_to_end_of_row(shown_first_row_width - t);
        shown_first_row_width = shown_now;
        move_cursor_to_column(layout->cursor_index - m, wanted_image + m);
        scroll_margin = m;
    }
}

void qr_redisplay(void)
{
    redisplay_count++;
    if (!terminal_echo) return;
    if (active_prompt == nullptr) active_prompt = "";
    if (wanted_image == nullptr) {
        display_allocate();
        qr_on_new_line();
    }

    int multi_row = !horizontal_scroll_mode && term_cursor_up != nullptr && term_cursor_up[0] != '\0';
    display_one_row_form = !multi_row;

    display_layout layout;
    display_build(&layout, multi_row);

    if (multi_row) {
        if (!screen_is_current || forced_redraw) {
            forced_redraw = 0;
            display_update_rows(&layout);
        } else {
            int bottom = display_top_row() + (screen_height > 0 ? screen_height - 1 : layout.last_row);
            shown_last_row = layout.last_row < bottom ? layout.last_row : bottom;
            screen_prompt_end = layout.prompt_end;
        }
    } else {
        display_update_one_row(&layout);
    }

    if (output_stream) fflush(output_stream);
    if (qr_outstream && qr_outstream != output_stream) fflush(qr_outstream);

    char *image = shown_image;
    shown_image = wanted_image;
    wanted_image = image;
    int *rows = shown_row_starts;
    shown_row_starts = wanted_row_starts;
    wanted_row_starts = rows;
    screen_is_current = 0;
    shown_image_last_row = multi_row ? layout.last_row : 0;
    shown_hidden_count = display_one_row_form && scroll_margin != 0 ? 0 : wanted_hidden_count;
}

int qr_on_new_line(void)
{
    if (shown_image) shown_image[0] = '\0';
    cursor_row = 0;
    cursor_col = 0;
    scroll_margin = 0;
    shown_last_row = 0;
    if (shown_row_starts) {
        shown_row_starts[0] = 0;
        shown_row_starts[1] = 0;
    }
    shown_hidden_count = 0;
    shown_first_row_width = 0;
    screen_prompt_end = 0;
    shown_marked = 0;
    display_lowest_row = 0;
    shown_image_last_row = 0;
    return 0;
}

int qr_forced_update_display(void)
{
    // Marking the screen empty makes every row compare as new.
    qr_on_new_line();
    forced_redraw = 1;
    qr_redisplay_function();
    return 0;
}

int qr_reset_line_state(void)
{
    qr_on_new_line();
    active_prompt = qr_prompt ? qr_prompt : "";
    forced_redraw = 1;
    return 0;
}

void finish_display(void)
{
    // Rows of a tall line below the part on the screen are written out, so
    // that the accepted line stands whole above the cursor.
    if (shown_image && !display_one_row_form) {
        for (int r = shown_last_row + 1; r <= shown_image_last_row; r++) {
            const char *text = shown_image + shown_row_starts[r];
            int length = shown_row_starts[r + 1] - shown_row_starts[r];
            const void *nul = length > 0 ? memchr(text, '\0', static_cast<size_t>(length)) : nullptr;
            if (nul) length = static_cast<int>(static_cast<const char *>(nul) - text);
            if (length < 0) length = 0;
            if (cursor_row == r - 1 && term_autowrap && cursor_col == screen_width && length > 0) {
                // The cursor hangs past the full row above: the first byte
                // brings it down.
                output_char(static_cast<unsigned char>(text[0]));
                cursor_row = r;
                cursor_col = 1;
                if (r > display_lowest_row) display_lowest_row = r;
            } else {
                move_cursor_to_row(r);
                move_cursor_to_column(0, text);
            }
            if (length > cursor_col) output_chars(text + cursor_col, length - cursor_col);
            if (length > cursor_col) cursor_col = length;
            shown_last_row = r;
        }
    }
    int row_above_full = 0;
    // A last row that is empty exists only because the row above it is
    // full (or ends in a newline): the fresh line is that row itself, wherever
    // the point was, so the newline is sent from the row above.
    if (shown_last_row > 0 && shown_image && shown_image[shown_row_starts[shown_last_row]] == '\0') {
        shown_last_row--;
        row_above_full = 1;
    }
    move_cursor_to_row(shown_last_row);
    if (row_above_full && term_autowrap &&
        shown_row_starts[shown_last_row + 1] - shown_row_starts[shown_last_row] == screen_width) {
        const char *text = shown_image + shown_row_starts[shown_last_row];
        move_cursor_to_column(screen_width - 1, text);
        clear_to_end_of_row(0);
        output_char(static_cast<unsigned char>(text[screen_width - 1]));
        cursor_col = screen_width;
    }
    shown_last_row = 0;
    output_newline();
    if (output_stream) fflush(output_stream);
    screen_is_current = 1;
}

void rub_out_at_end(int count)
{
    if (count <= 0) return;
    // Only a form that lies wholly on the cursor's row can be erased in
    // place; anything else is left to the next redisplay.
    int row_start = display_one_row_form ? scroll_margin
                                         : (shown_row_starts ? shown_row_starts[cursor_row] : 0);
    int floor = cursor_row == 0 ? (display_one_row_form && scroll_margin ? 0 : screen_prompt_end) : 0;
    if (count > cursor_col - floor || shown_image == nullptr) return;
    // The erase works only where the cursor stands at the end of the shown
    // line; a command that moved the point without a redisplay leaves it
    // elsewhere.
    if (!display_one_row_form && (cursor_row != shown_last_row ||
                                  row_start + cursor_col != shown_row_starts[shown_last_row + 1]))
        return;
    if (display_one_row_form && shown_image[row_start + cursor_col] != '\0') return;

    backspace_cursor(count);
    for (int i = 0; i < count; i++) output_char(' ');
    backspace_cursor(count);
    cursor_col -= count;
    for (int i = 0; i < count; i++) shown_image[row_start + cursor_col + i] = '\0';
    if (cursor_row == 0) shown_first_row_width -= count;
    screen_is_current = 1;
}

void clear_whole_screen(void)
{
    if (term_clear_screen != nullptr)
        output_capability(term_clear_screen);
    else
        output_newline();
}

void display_cleanup(void)
{
    if (!terminal_echo) return;
    move_cursor_to_row(shown_last_row);
    shown_last_row = 0;
    if (qr_outstream) fflush(qr_outstream);
    restart_output();
}
