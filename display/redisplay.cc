// The redisplay engine: lays out the image of what the screen should show
// (prompt's last line plus the display form of the line buffer), compares
// the rows in view with what the screen shows, and sends only the changes.
//
// The image is kept from one redisplay to the next and laid out again only
// from the first line byte that changed: the rows before it stand.  What
// the screen shows is kept only for the rows on it, so that the cost of a
// key does not grow with the length of the line.
//
// Capabilities sent from here: "cr" and "cl"; rows change through the
// row-update operations.
#include <limits.h>
#include <string.h>

#include "bind/settings.h"
#include "core/chars.h"
#include "core/common.h"
#include "core/editor_state.h"
#include "display/cells.h"
#include "display/display.h"
#include "display/engine.h"
#include "services/services.h"
#include "terminal/terminal.h"

void (*qr_redisplay_function)(void) = qr_redisplay;

const char *active_prompt = nullptr;
int cursor_row = 0;
int cursor_col = 0;
int screen_is_current = 0;
long redisplay_count = 0;

int shown_last_row = 0;
int display_one_row_form = 0;
int display_lowest_row = 0;
int drawn_row_hidden = 0;
int drawn_prompt_end = 0;

// Raised by a forced update: the prompt's earlier lines are printed again
// and the rows are drawn even when a command said the screen is current.
static int forced_redraw = 0;

// ---- The wanted image, laid out from the prompt and the line ----
// Indexes into the images are cells: one per screen column, plus one per
// hidden prompt byte and one for the end of each row's text.
static display_cell *wanted_image = nullptr;
static int image_capacity = 0;
static int *wanted_row_starts = nullptr;  // image index where each row begins
static int *wanted_row_hidden = nullptr;  // hidden prompt bytes in each row
static int row_table_capacity = 0;
static int wanted_last_row = 0;
static int wanted_end = 0;            // length of the image
static int wanted_prompt_end = 0;     // image index where the prompt ends
static int wanted_hidden_count = 0;   // hidden bytes of the whole prompt

// What the layout was made from.  A change of any of it lays the image out
// again from the start; a change of the line only from its first changed byte.
static int layout_valid = 0;
static char *laid_line = nullptr;       // the line's bytes as laid out
static int *laid_index = nullptr;       // image index of the character holding each, and of the end
static unsigned char *laid_flags = nullptr;   // LAID_ flags of each byte
static int laid_capacity = 0;
static int laid_index_capacity = 0;
static int laid_flags_capacity = 0;
static int laid_line_end = 0;          // the line's length when it was laid out
static int laid_length = 0;
// Flags of each byte of the line as laid out.  A character's first byte
// also keeps the columns it takes (plus two; zero when not kept), so that
// laying the same text out again can take its ends and widths from here.
#define LAID_JOINED 1         // part of a character laid into the cell before it
#define LAID_START 2          // a character begins at this byte
#define LAID_COLUMNS_SHIFT 2
#define LAID_COLUMNS_MAX 61
static char *laid_prompt = nullptr;     // marker and prompt bytes as laid out
static char *laid_prompt_map = nullptr; // their hidden flags
static int laid_prompt_capacity = 0;
static int laid_map_capacity = 0;
static int laid_prompt_length = 0;
static int laid_width = 0;
static int laid_output_meta = 0;
static int laid_text_mode = 0;
static int laid_utf8 = 0;
static int laid_multi_row = 0;
static int layout_multi_row = 0;   // the form the layout is for
static int layout_text_mode = 0;   // how the line's characters are laid out
static int layout_partial = 0;     // laid out only as far as the screen needed

// The styles the colouring hook gave the line's bytes, and the text it
// gave them for; styles_active while the line laid out is coloured.
static unsigned char *line_styles = nullptr;
static unsigned char *earlier_styles = nullptr;
static int styles_capacity = 0;
static int earlier_capacity = 0;
static char *styled_text = nullptr;
static int styled_capacity = 0;
static int styled_length = -1;
static int styles_active = 0;
static int earlier_styles_length = 0;


// ---- What the screen shows ----
// The rows of the line on the screen, copied from the image when drawn:
// rows shown_first_kept to shown_kept_last, with their starts in this copy
// (shown_row_starts is indexed by row number).  In the one-row form it
// holds the one visible window, scroll marks included.
static display_cell *shown_image = nullptr;
static int shown_capacity = 0;
static int *shown_row_starts = nullptr;
static int shown_first_kept = 0;
static int shown_kept_last = 0;
static int *screen_row_hidden = nullptr;      // hidden bytes of each row on the screen
static int *screen_row_prompt_end = nullptr;  // where the prompt ends in it
static int screen_rows_marked = 0;            // rows below this hold zeros in both
static int shown_first_row_width = 0;
static int scroll_margin = 0;
static int shown_image_last_row = 0;          // last row of the image drawn, in view or not
static int shown_marked = 0;                  // the screen shows the modified-line mark
// The kept rows are exactly rows of the image as laid out before the last
// layout (nothing wrote over them since), and that layout left the image
// unchanged before index image_unchanged_before: such rows need no update.
static int shown_rows_are_image = 0;
static int image_unchanged_before = 0;

// The one-row form's window with its marks, built before it is drawn.
static display_cell *window_text = nullptr;
static int window_capacity = 0;

#define DISPLAY_FIRST_CAPACITY 1024
#define DISPLAY_FIRST_ROWS 256
// The most cells the wanted image is laid out to.  A line is at most
// LINE_MAX_BYTES and a byte can take up to eight cells (a tab), so the
// image of the longest lines would not fit an int; past this many cells
// the rest of the line is not laid out (a terminal could never show it
// anyway), and every index and size of the display stays within an int.
#define DISPLAY_MAX_CELLS (1 << 30)
int display_cell_limit = DISPLAY_MAX_CELLS;

// The number of columns a row holds; never less than one.
static int display_width(void)
{
    return screen_width > 0 ? screen_width : 1;
}

// The width the layout in progress is made for (read once per layout).
static int layout_width = 1;

// Grows an array of elements of size bytes to hold at least need of them,
// keeping its contents.  Sizes are worked out in 64 bits, and need never
// comes near INT_MAX (see DISPLAY_MAX_CELLS), so nothing can overflow.
static void *display_grow(void *buffer, int *capacity, long long need, size_t size)
{
    if (need <= *capacity) return buffer;
    long long next = *capacity > 0 ? *capacity : DISPLAY_FIRST_CAPACITY;
    while (next < need) next *= 2;
    if (next > INT_MAX) next = INT_MAX;
    buffer = xrealloc(buffer, static_cast<size_t>(next) * size);
    *capacity = static_cast<int>(next);
    return buffer;
}

// Grows a byte buffer to hold at least need bytes, keeping its contents.
static void display_grow_bytes(char **buffer, int *capacity, long long need)
{
    *buffer = static_cast<char *>(display_grow(*buffer, capacity, need, 1));
}

// Grows an image to hold at least need cells, keeping its contents.
static void display_grow_cells(display_cell **cells, int *capacity, long long need)
{
    *cells = static_cast<display_cell *>(display_grow(*cells, capacity, need, sizeof(display_cell)));
}

// Grows every row table to hold at least need entries; new screen entries
// are zero (nothing hidden on rows never drawn).
static void display_grow_rows(int need)
{
    if (need <= row_table_capacity) return;
    long long capacity = row_table_capacity > 0 ? row_table_capacity : DISPLAY_FIRST_ROWS;
    while (capacity < need) capacity *= 2;
    if (capacity > INT_MAX) capacity = INT_MAX;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(int);
    wanted_row_starts = static_cast<int *>(xrealloc(wanted_row_starts, bytes));
    wanted_row_hidden = static_cast<int *>(xrealloc(wanted_row_hidden, bytes));
    shown_row_starts = static_cast<int *>(xrealloc(shown_row_starts, bytes));
    screen_row_hidden = static_cast<int *>(xrealloc(screen_row_hidden, bytes));
    screen_row_prompt_end = static_cast<int *>(xrealloc(screen_row_prompt_end, bytes));
    size_t old = static_cast<size_t>(row_table_capacity);
    size_t added = (static_cast<size_t>(capacity) - old) * sizeof(int);
    memset(wanted_row_starts + old, 0, added);
    memset(wanted_row_hidden + old, 0, added);
    memset(shown_row_starts + old, 0, added);
    memset(screen_row_hidden + old, 0, added);
    memset(screen_row_prompt_end + old, 0, added);
    row_table_capacity = static_cast<int>(capacity);
}

// Allocates the images and row tables at the first redisplay.
static void display_allocate(void)
{
    display_grow_cells(&wanted_image, &image_capacity, DISPLAY_FIRST_CAPACITY);
    display_grow_cells(&shown_image, &shown_capacity, DISPLAY_FIRST_CAPACITY);
    memset(shown_image, 0, DISPLAY_FIRST_CAPACITY * sizeof(display_cell));
    display_grow_rows(DISPLAY_FIRST_ROWS);
}

int display_scroll_margin(void)
{
    return scroll_margin;
}

int display_row_capacity(void)
{
    return row_table_capacity;
}

int display_screen_hidden(int row)
{
    if (row < 0 || row >= screen_rows_marked) return 0;
    return screen_row_hidden[row];
}

int display_screen_prompt_end(int row)
{
    if (row < 0 || row >= screen_rows_marked) return 0;
    return screen_row_prompt_end[row];
}

// Records what a row of the screen now holds of the prompt.
static void display_set_screen_row(int row, int hidden, int prompt_end)
{
    if (row < 0) return;
    if (row >= screen_rows_marked) {
        if (hidden == 0 && prompt_end == 0) return;
        display_grow_rows(row + 2);
        for (int r = screen_rows_marked; r < row; r++) screen_row_hidden[r] = screen_row_prompt_end[r] = 0;
        screen_rows_marked = row + 1;
    }
    screen_row_hidden[row] = hidden;
    screen_row_prompt_end[row] = prompt_end;
}

// Forgets what the screen holds of the prompt on every row.
static void display_clear_screen_rows(void)
{
    for (int r = 0; r < screen_rows_marked; r++) screen_row_hidden[r] = screen_row_prompt_end[r] = 0;
    screen_rows_marked = 0;
}

// ---- Laying out the image ------------------------------------------------------

// How the line's characters are laid out: 1 for UTF-8 characters (the
// locale's text, with "output-meta" on so that its bytes may be sent), 0
// for one byte a character, bytes from 128 as themselves with
// "output-meta" and in octal without.
static int display_text_mode(void)
{
    return utf8_mode && output_meta ? 1 : 0;
}

// The state of laying out the wanted image.
struct display_builder {
    int out;       // fill index
    int row;       // current row
    int col;       // screen columns used on the current row
    int joinable;  // first cell of the last character, which a zero-width one may join; -1 for none
    int joinable_start;  // the offset in source where that character's bytes begin
    const char *source;  // the text the characters come from (the line as laid out)
    int source_flag;     // CELL_IN_LINE, or CELL_IN_SUGGESTION for the text after it
    int style;           // the style of the character being placed
};

// Starts a new wanted row at image index start.
static void display_begin_row(display_builder *b, int start)
{
    b->row++;
    display_grow_rows(b->row + 2);
    wanted_row_starts[b->row] = start;
    wanted_row_hidden[b->row] = 0;
}

// Appends a cell that takes one column; a full row ends right after it.
static inline void display_put_cell(display_builder *b, display_cell cell)
{
    wanted_image[b->out++] = cell;
    if (++b->col >= layout_width) {
        display_begin_row(b, b->out);
        b->col = 0;
    }
}

// Appends a byte in octal notation: a backslash and three digits.
static void display_put_octal(display_builder *b, int c)
{
    display_put_cell(b, cell_of_byte('\\', CELL_TEXT, b->style));
    display_put_cell(b, cell_of_byte('0' + ((c >> 6) & 7), CELL_TEXT, b->style));
    display_put_cell(b, cell_of_byte('0' + ((c >> 3) & 7), CELL_TEXT, b->style));
    display_put_cell(b, cell_of_byte('0' + (c & 7), CELL_TEXT, b->style));
}

// Appends a character of columns columns held in cell: its first cell,
// then one for each later column.  In the multi-row form a character that
// does not fit in what is left of the row goes whole to the next one, and
// blanks fill the columns it leaves: the terminal would leave them as
// they were, so they are written.
static void display_put_wide(display_builder *b, display_cell cell, int columns, int multi_row)
{
    if (multi_row && b->col + columns > layout_width)
        while (b->col != 0) display_put_cell(b, cell_of_byte(' ', CELL_TEXT, 0));
    display_put_cell(b, cell);
    cell.kind = CELL_WIDE;
    for (int k = 1; k < columns; k++) display_put_cell(b, cell);
}

// Appends a character of no width: into the cell of the line character
// before it on the same row, which is how a terminal shows it; with none
// there (at the start of a row, after a notation, or when that cell is
// full) in a cell of its own after a blank, so that it is never lost and a
// terminal never joins it to something else.  Returns 1 when it joined.
static int display_put_zero_width(display_builder *b, int i, int next)
{
    int lead = b->joinable;
    if (lead >= 0 && lead >= wanted_row_starts[b->row] && next - b->joinable_start <= CELL_MAX_BYTES) {
        display_cell cell = cell_of_text(b->source, b->joinable_start, next - b->joinable_start, b->source_flag,
                                         wanted_image[lead].style);
        cell.flags = static_cast<uint8_t>(cell.flags | (wanted_image[lead].flags & CELL_SPACE_BASE));
        wanted_image[lead] = cell;
        cell.kind = CELL_WIDE;
        for (int k = lead + 1; k < b->out; k++) wanted_image[k] = cell;
        return 1;
    }
    display_cell cell = cell_of_text(b->source, i, next - i, b->source_flag, b->style);
    cell.flags = static_cast<uint8_t>(cell.flags | CELL_SPACE_BASE);
    b->joinable = b->out;
    b->joinable_start = i;
    display_put_cell(b, cell);
    return 0;
}

// Appends the display form of the character b->source[i..next), in the
// style b->style.  Every form is counted a column at a time, so a form
// wider than the whole row still breaks into rows that are never wider
// than the screen.  Returns 1 when the character joined the cell before it.
static int display_put_char(display_builder *b, int i, int next, int multi_row, int text_mode, int *columns_out)
{
    const char *text = b->source;
    int style = b->style;
    int c = static_cast<unsigned char>(text[i]);
    int n = next - i;
    if (n == 1 && (c < 0x80 || !text_mode)) {
        if (c >= 128 && !output_meta) {
            b->joinable = -1;
            display_put_octal(b, c);
        } else if (c == '\t') {
            b->joinable = -1;
            int spaces = ((b->out | 7) + 1) - b->out;
            for (int k = 0; k < spaces; k++) display_put_cell(b, cell_of_byte(' ', CELL_TEXT, style));
        } else if (c == '\n' && multi_row) {
            b->joinable = -1;
            wanted_image[b->out++] = display_cell{0, 0, CELL_END, 0, 0};
            display_begin_row(b, b->out);
            b->col = 0;
        } else if (c < 32 || c == 127) {
            b->joinable = -1;
            display_put_cell(b, cell_of_byte('^', CELL_TEXT, style));
            display_put_cell(b, cell_of_byte(c == 127 ? '?' : c + 64, CELL_TEXT, style));
        } else {
            b->joinable = b->out;
            b->joinable_start = i;
            display_put_cell(b, cell_of_byte(c, CELL_TEXT, style));
        }
        return 0;
    }
    int columns = *columns_out;
    if (columns < -1) *columns_out = columns = cells_char_columns(text + i, n);
    if (columns == 0 && n <= CELL_MAX_BYTES) return display_put_zero_width(b, i, next);
    b->joinable = -1;
    if (columns <= 0 || columns > layout_width || n > CELL_MAX_BYTES) {
        // A control character, an invalid byte, or a character wider than
        // the whole row: each byte in octal, as bytes that are not text are.
        for (int k = i; k < next; k++) display_put_octal(b, static_cast<unsigned char>(text[k]));
        return 0;
    }
    display_put_wide(b, cell_of_text(text, i, n, b->source_flag, style), columns, multi_row);
    // The blanks before a character that went to the next row are not its own.
    b->joinable = b->out - columns;
    b->joinable_start = i;
    return 0;
}

// Appends one visible cell of the prompt; rows break before it when the
// row is full, so that hidden bytes right after a full row stay on it.
static void display_put_prompt_visible(display_builder *b, display_cell cell)
{
    if (b->col >= display_width()) {
        display_begin_row(b, b->out);
        b->col = 0;
    }
    wanted_image[b->out++] = cell;
    b->col++;
}

// Appends the prompt part of the image, from laid_prompt and its hidden
// flags.  Rows break by visible columns: hidden bytes take none, and those
// right after a full row stay on it, so that a control sequence is never
// split between two rows.  The prompt's bytes are written as they are,
// except in UTF-8 that a byte which is not part of a character shows in
// octal, as in the line, and a character of no width gets a blank to
// stand on.
static void display_put_prompt(display_builder *b, int length)
{
    const char *text = laid_prompt;
    const char *map = laid_prompt_map;
    int width = display_width();
    int i = 0;
    while (i < length) {
        if (map[i]) {
            wanted_image[b->out++] = cell_of_byte(static_cast<unsigned char>(text[i]), CELL_HIDDEN, 0);
            wanted_row_hidden[b->row]++;
            i++;
            continue;
        }
        int run = i + 1;
        while (run < length && !map[run]) run++;
        int columns;
        int next = cells_prompt_char(text, run, i, &columns);
        int n = next - i;
        if (n == 1 && columns == 1) {
            display_put_prompt_visible(b, cell_of_byte(static_cast<unsigned char>(text[i]), CELL_TEXT, 0));
            i = next;
            continue;
        }
        if (columns < 0 || columns > width) {
            for (int k = i; k < next; k++) {
                int byte = static_cast<unsigned char>(text[k]);
                display_put_prompt_visible(b, cell_of_byte('\\', CELL_TEXT, 0));
                display_put_prompt_visible(b, cell_of_byte('0' + ((byte >> 6) & 7), CELL_TEXT, 0));
                display_put_prompt_visible(b, cell_of_byte('0' + ((byte >> 3) & 7), CELL_TEXT, 0));
                display_put_prompt_visible(b, cell_of_byte('0' + (byte & 7), CELL_TEXT, 0));
            }
            i = next;
            continue;
        }
        display_cell cell = cell_of_text(text, i, n, CELL_IN_PROMPT, 0);
        if (columns == 0) {
            cell.flags = static_cast<uint8_t>(cell.flags | CELL_SPACE_BASE);
            columns = 1;
        }
        if (b->col >= width) {
            display_begin_row(b, b->out);
            b->col = 0;
        }
        if (b->col + columns > width)
            while (b->col < width) display_put_prompt_visible(b, cell_of_byte(' ', CELL_TEXT, 0));
        display_put_prompt_visible(b, cell);
        cell.kind = CELL_WIDE;
        for (int k = 1; k < columns; k++) display_put_prompt_visible(b, cell);
        i = next;
    }
    if (b->col >= width) {
        display_begin_row(b, b->out);
        b->col = 0;
    }
}

// Writes the lines of the prompt (or of the message in its place) that
// come before the line's own row.
static void display_write_head(void)
{
    cells_plain();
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

// The prompt part of the image as it should be now: the modified-line
// mark, then the prompt's last line (or the message's) with the hidden
// flags of its bytes, gathered in the layout's scratch buffers.  Returns
// its length; *map_out always has one flag per byte.
static int display_gather_prompt(int marked, char **text_out, char **map_out, int *hidden_out)
{
    static char *text = nullptr;
    static char *map = nullptr;
    static int capacity = 0;
    static int map_capacity = 0;
    const char *line;
    const char *line_map = nullptr;
    int length;
    int expanded = active_prompt == qr_prompt || prompt_tail != nullptr;
    if (expanded) {
        line = prompt_tail ? prompt_tail : "";
        length = static_cast<int>(strlen(line));
        if (prompt_tail_hidden != nullptr) {
            // Code that puts a tail of its own in place may leave the map of
            // another behind: use it only when its length is the tail's.
            int n = 0;
            while (n < length && prompt_tail_hidden[n] != PROMPT_MAP_END) n++;
            if (n == length && prompt_tail_hidden[length] == PROMPT_MAP_END) line_map = prompt_tail_hidden;
        }
    } else {
        const char *newline = strrchr(active_prompt, '\n');
        line = newline ? newline + 1 : active_prompt;
        length = static_cast<int>(strlen(line));
    }
    int total = length + marked;
    display_grow_bytes(&text, &capacity, total + 1LL);
    display_grow_bytes(&map, &map_capacity, total + 1LL);
    int at = 0;
    if (marked) {
        text[at] = '*';
        map[at++] = 0;
    }
    memcpy(text + at, line, static_cast<size_t>(length));
    int hidden = 0;
    if (line_map != nullptr) {
        for (int i = 0; i < length; i++) {
            map[at + i] = line_map[i] != 0;
            hidden += line_map[i] != 0;
        }
    } else if (expanded && !utf8_mode && length > prompt_tail_width) {
        // A tail set without its map: its hidden bytes are taken to lead
        // it.  (Its width counts bytes only out of UTF-8.)
        int lead = length - prompt_tail_width;
        for (int i = 0; i < length; i++) map[at + i] = i < lead;
        hidden = lead;
    } else {
        memset(map + at, 0, static_cast<size_t>(length));
    }
    *text_out = text;
    *map_out = map;
    *hidden_out = hidden;
    return total;
}

// The index of the first byte where the line differs from the one laid
// out, or the shorter length when one is the start of the other.
static int display_first_change(void)
{
    int common = laid_length < qr_end ? laid_length : qr_end;
    int i = 0;
    // Large stretches first, then smaller ones, then bytes.
    static const int blocks[] = {4096, 64, 8};
    for (int block : blocks)
        while (i + block <= common && memcmp(laid_line + i, qr_line_buffer + i, static_cast<size_t>(block)) == 0)
            i += block;
    while (i < common && laid_line[i] == qr_line_buffer[i]) i++;
    return i;
}

// Where laying out may start again for a change at byte from: a character
// boundary of both the line laid out and the line now, at or before from,
// and never a character laid into the cell before it (that cell holds its
// bytes).  One character more is laid out again, because the one before a
// change may have had a character of no width joined to it.
static int display_restart_point(int from)
{
    // One byte a character: nothing joins, and the byte itself is a boundary.
    if (!layout_text_mode) return from;
    int q = from;
    {
        for (;;) {
            int now = char_start(qr_line_buffer, qr_end, q);
            int before = char_start(laid_line, laid_length, q);
            int earliest = now < before ? now : before;
            if (earliest == q) break;
            q = earliest;
        }
    }
    if (q > 0) q = char_prev(laid_line, q);
    while (q > 0 && (laid_flags[q] & LAID_JOINED)) q = char_prev(laid_line, q);
    return q;
}

// The row of the wanted image that holds image index at.
static int display_row_of(int at)
{
    int low = 0, high = wanted_last_row;
    while (low < high) {
        int middle = low + (high - low + 1) / 2;
        if (wanted_row_starts[middle] <= at)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// A builder standing where the line's character at from begins in the
// image laid out now.
static display_builder display_builder_at(int from)
{
    display_builder b;
    b.out = laid_index[from];
    b.row = display_row_of(b.out);
    b.col = b.out - wanted_row_starts[b.row] - wanted_row_hidden[b.row];
    b.joinable = -1;
    b.joinable_start = 0;
    b.source = laid_line;
    b.source_flag = CELL_IN_LINE;
    b.style = 0;
    return b;
}

// What the layout before this one knew about the line's characters: where
// each began and how many columns it took.  Text that is laid out again,
// after a change or past it, is the same text, and finding where its
// characters end (the grapheme-cluster rules) is most of the cost of laying
// it out; so for each character the earlier answer is taken when the bytes
// of that character and of the one after it are the same as they were.
// From a character boundary, where the next one lies depends on nothing
// but those bytes.
struct display_earlier {
    int usable;          // the earlier layout was made with the same character rules
    int length;          // the bytes it laid out
    int line_end;        // the length of the line it laid out
    int delta;           // how much longer the line is now
    int change;          // the first byte that changed
    // After an insertion the earlier bytes are read behind where the new
    // text is laid out, which overwrites them: a copy of them is read.
    const char *copy_bytes;
    const unsigned char *copy_flags;
    int copy_base, copy_end;
    int verified;        // bytes of the line now before this are known to be the same
    int verified_shift;  // as the earlier bytes this far from them
};

// Where the character at byte i (a boundary of the line now) ends, when
// the earlier layout knew it: returns that end and sets *columns (or
// leaves it when not kept); -1 when unknown.
static int display_earlier_char(display_earlier *e, int i, int *columns)
{
    if (!e->usable) return -1;
    int j = i < e->change ? i : i - e->delta;
    if (j < 0) return -1;
    // The earlier bytes and flags around j, read where they still are.
    const char *bytes = laid_line;
    const unsigned char *flags = laid_flags;
    int limit = e->length;
    if (e->copy_bytes != nullptr) {
        if (j >= e->copy_base) {
            bytes = e->copy_bytes - e->copy_base;
            flags = e->copy_flags - e->copy_base;
            limit = e->copy_end;
        } else {
            limit = e->copy_base;
        }
    }
    if (j >= limit || !(flags[j] & LAID_START)) return -1;
    int end = j + 1;
    while (end < limit && !(flags[end] & LAID_START)) end++;
    // Whether the character ends at end was decided by its own bytes and
    // the code point after it (at most four bytes): those must be the same
    // now.  Where the earlier line ended within them, the line now must end
    // at the same place.
    int need = end + 4;
    if (need > limit) {
        if (limit != e->length || e->length != e->line_end || i + (limit - j) != qr_end) return -1;
        need = limit;
    }
    int length = need - j;
    if (i + length > qr_end) return -1;
    if (e->verified_shift != j - i || e->verified < i + length) {
        // Compared a stretch at a time, so that most characters need no
        // comparison of their own.
        int block = length < 512 ? 512 : length;
        if (j + block > limit) block = limit - j;
        if (i + block > qr_end) block = qr_end - i;
        if (block > length && memcmp(qr_line_buffer + i, bytes + j, static_cast<size_t>(block)) == 0) {
            e->verified = i + block;
        } else if (memcmp(qr_line_buffer + i, bytes + j, static_cast<size_t>(length)) == 0) {
            e->verified = i + length;
        } else {
            return -1;
        }
        e->verified_shift = j - i;
    }
    int kept = flags[j] >> LAID_COLUMNS_SHIFT;
    if (kept != 0) *columns = kept - 2;
    return i + (end - j);
}

// Ends the wanted image where the builder stands: the end cell, the last
// row, and the start of the row after it.
static void display_finish_image(const display_builder &b)
{
    if (b.out + 1 > image_capacity) display_grow_cells(&wanted_image, &image_capacity, b.out + 1LL);
    wanted_image[b.out] = display_cell{0, 0, CELL_END, 0, 0};
    wanted_end = b.out;
    wanted_last_row = b.row;
    display_grow_rows(b.row + 2);
    wanted_row_starts[b.row + 1] = b.out;
}

// Lays out the line's characters from index from on, the builder standing
// where the image of that character begins.  Only what the screen needs
// is laid out: once the point is laid out, laying out stops as soon as the
// image holds row_margin rows below the point's row and index_margin cells
// past the point's image index; the rest waits until it is needed
// (display_lay_out_more).  With until_row not negative the point plays no
// part: laying out stops once the image has rows past until_row.  change
// is the first byte that changed since the layout before (for taking the
// characters' ends from it).
static void display_lay_out(display_builder b, int from, int until_row, int row_margin, int index_margin, int change)
{
    long long need = static_cast<long long>(qr_end) + 1;
    // What the earlier layout knew, before anything is overwritten.
    display_earlier earlier = {};
    static char *copy_bytes = nullptr;
    static unsigned char *copy_flags = nullptr;
    static int copy_capacity = 0, copy_flags_capacity = 0;
    earlier.usable = layout_text_mode && laid_length > from;
    earlier.length = laid_length;
    earlier.line_end = laid_line_end;
    earlier.delta = qr_end - laid_line_end;
    earlier.change = change;
    if (earlier.usable && earlier.delta > 0) {
        // Laying out again from from overwrites the earlier layout there
        // before the bytes it finds again further on (an insertion moved
        // them) are read: those are read from a copy, which reaches as far
        // as a screen of text is likely to need.
        long long cells = static_cast<long long>(display_width()) * (screen_height > 0 ? screen_height + 2 : 2);
        long long want = 2 * cells + 1024 + earlier.delta;
        int base = from;
        int end = laid_length - base < want ? laid_length : base + static_cast<int>(want);
        display_grow_bytes(&copy_bytes, &copy_capacity, end - base);
        copy_flags = static_cast<unsigned char *>(display_grow(copy_flags, &copy_flags_capacity, end - base, 1));
        memcpy(copy_bytes, laid_line + base, static_cast<size_t>(end - base));
        memcpy(copy_flags, laid_flags + base, static_cast<size_t>(end - base));
        earlier.copy_bytes = copy_bytes;
        earlier.copy_flags = copy_flags;
        earlier.copy_base = base;
        earlier.copy_end = end;
    }

    display_grow_bytes(&laid_line, &laid_capacity, need);
    laid_index = static_cast<int *>(display_grow(laid_index, &laid_index_capacity, need, sizeof(int)));
    laid_flags = static_cast<unsigned char *>(display_grow(laid_flags, &laid_flags_capacity, need, 1));
    cell_line_source = laid_line;
    b.source = laid_line;
    b.source_flag = CELL_IN_LINE;
    const unsigned char *styles = styles_active ? line_styles : nullptr;

    int through = qr_point < 0 ? 0 : (qr_point > qr_end ? qr_end : qr_point);
    long stop_row = -1, stop_index = -1;
    if (until_row >= 0) {
        through = -1;
        stop_row = until_row;
    } else if (through < from) {
        int at = laid_index[through];
        stop_row = static_cast<long>(display_row_of(at)) + row_margin;
        stop_index = static_cast<long>(at) + index_margin;
    }
    int multi_row = layout_multi_row;
    int text_mode = layout_text_mode;
    // Room for the largest form of one character: a tab's eight cells, four
    // for each byte in octal, or a wide character and the blanks before it.
    int room = display_width() + 4 * (CELL_MAX_BYTES + 1) + 16;
    int width = display_width();
    const char *line = qr_line_buffer;
    int i = from;
    while (i < qr_end) {
        int c = static_cast<unsigned char>(line[i]);
        // Plain text, one byte and one column a character, takes the
        // short way (a byte of ASCII is a character of its own unless a
        // byte from 128 up follows it).
        int plain = c >= 32 && c != 127 && (!text_mode ? c < 128 || output_meta
                                                       : c < 128 && (i + 1 == qr_end ||
                                                                     static_cast<unsigned char>(line[i + 1]) < 128));
        int columns = -2;
        int next = i + 1;
        if (!plain && text_mode) {
            next = display_earlier_char(&earlier, i, &columns);
            if (next < 0) next = char_next(line, qr_end, i);
        }
        if (through >= i && through < next) {
            stop_row = static_cast<long>(b.row) + row_margin;
            stop_index = static_cast<long>(b.out) + index_margin;
        } else if (stop_row >= 0 && b.row > stop_row && b.out > stop_index) {
            break;
        }
        if (b.out >= display_cell_limit) break;
        if (b.out + room > image_capacity) display_grow_cells(&wanted_image, &image_capacity, static_cast<long long>(b.out) + room);
        laid_index[i] = b.out;
        if (plain) {
            laid_flags[i] = LAID_START | (3 << LAID_COLUMNS_SHIFT);
            laid_line[i] = static_cast<char>(c);
            b.joinable = b.out;
            b.joinable_start = i;
            wanted_image[b.out++] = cell_of_byte(c, CELL_TEXT, styles ? styles[i] : 0);
            if (++b.col >= width) {
                display_begin_row(&b, b.out);
                b.col = 0;
            }
            i++;
            continue;
        }
        for (int k = i; k < next; k++) laid_line[k] = line[k];
        int at = b.out;
        b.style = styles ? styles[i] : 0;
        int joined = display_put_char(&b, i, next, multi_row, text_mode, &columns);
        unsigned char flags = joined ? LAID_JOINED : 0;
        laid_index[i] = at;
        laid_flags[i] = static_cast<unsigned char>(
            flags | LAID_START |
            (columns >= -1 && columns <= LAID_COLUMNS_MAX ? (columns + 2) << LAID_COLUMNS_SHIFT : 0));
        for (int k = i + 1; k < next; k++) {
            laid_index[k] = at;
            laid_flags[k] = flags;
        }
        i = next;
    }
    laid_index[i] = b.out;
    laid_flags[i] = LAID_START;
    laid_length = i;
    laid_line_end = qr_end;
    layout_partial = i < qr_end;
    display_finish_image(b);
}

// ---- Colour and the text after the line -------------------------------------------

// Asks the colouring hook for the line's styles when the text changed since
// it was last asked (a motion of the point alone does not ask), and returns
// the first byte whose style may differ from what the layout used: 0 when
// everything may, qr_end or more when nothing does.
static int display_update_styles(void)
{
    if (qr_colour_hook == nullptr) {
        if (!styles_active) return INT_MAX;
        styles_active = 0;
        styled_length = -1;
        return 0;
    }
    if (styles_active && styled_length == qr_end &&
        memcmp(styled_text, qr_line_buffer, static_cast<size_t>(qr_end)) == 0)
        return INT_MAX;
    // The styles of the text before, to tell where the new ones differ.
    unsigned char *swap = earlier_styles;
    earlier_styles = line_styles;
    line_styles = swap;
    int swap_capacity = earlier_capacity;
    earlier_capacity = styles_capacity;
    styles_capacity = swap_capacity;
    earlier_styles_length = styles_active ? styled_length : 0;

    long long need = static_cast<long long>(qr_end) + 1;
    line_styles = static_cast<unsigned char *>(display_grow(line_styles, &styles_capacity, need, 1));
    memset(line_styles, 0, static_cast<size_t>(qr_end) + 1);
    display_grow_bytes(&styled_text, &styled_capacity, need);
    memcpy(styled_text, qr_line_buffer, static_cast<size_t>(qr_end));
    // The hook sees a copy, ended by a NUL for a hook that reads it as a string.
    styled_text[qr_end] = '\0';
    styled_length = qr_end;
    int was_active = styles_active;
    styles_active = 1;
    int point = qr_point < 0 ? 0 : (qr_point > qr_end ? qr_end : qr_point);
    qr_colour_hook(styled_text, qr_end, point, line_styles);
    if (!was_active) return 0;
    int common = earlier_styles_length < qr_end ? earlier_styles_length : qr_end;
    int i = 0;
    while (i < common && line_styles[i] == earlier_styles[i]) i++;
    return i;
}

// Appends the text shown after the line (display_suggestion) when the point
// is at the line's end: its characters laid out as the line's are, in the
// suggestion's style, on as many rows as the screen has (never more, so
// that it cannot scroll the line away; a line taller than the screen keeps
// it to the line's last row).
static void display_put_suggestion(int multi_row)
{
    int length;
    const char *text = display_suggestion(&length);
    int point = qr_point < 0 ? 0 : (qr_point > qr_end ? qr_end : qr_point);
    if (text == nullptr || length <= 0 || layout_partial || point != qr_end || laid_length != qr_end) return;
    cell_suggestion_source = text;
    display_builder b = display_builder_at(laid_length);
    b.source = text;
    b.source_flag = CELL_IN_SUGGESTION;
    b.style = SUGGESTION_STYLE;
    int end_row = b.row;
    int last_row = screen_height > 0 && screen_height - 1 > end_row ? screen_height - 1 : end_row;
    int room = layout_width + 4 * (CELL_MAX_BYTES + 1) + 16;
    int text_mode = layout_text_mode;
    for (int i = 0; i < length;) {
        int next = text_mode ? char_next(text, length, i) : i + 1;
        int mark = b.out, row = b.row, col = b.col;
        if (b.out + room > image_capacity)
            display_grow_cells(&wanted_image, &image_capacity, static_cast<long long>(b.out) + room);
        int columns = -2;
        display_put_char(&b, i, next, multi_row, text_mode, &columns);
        // A character that would reach a row past the last one is not shown.
        if (b.row > last_row && !(b.row == last_row + 1 && b.col == 0 && b.out > mark)) {
            b.out = mark;
            b.row = row;
            b.col = col;
            break;
        }
        if (b.out >= display_cell_limit) break;
        i = next;
    }
    // A row begun after the last cell holds nothing: it is not the line's.
    if (b.row > end_row && b.col == 0 && wanted_row_starts[b.row] == b.out) b.row--;
    display_finish_image(b);
}

// Lays the wanted image out: from the start when the prompt, the settings
// or the form changed, else from the first line byte that changed.
static void display_layout(int multi_row)
{
    int marked = mark_modified_lines && current_history() != nullptr && undo_list != nullptr;
    if (marked != shown_marked) screen_is_current = 0;
    shown_marked = marked;

    char *prompt;
    char *map;
    int hidden;
    int prompt_length = display_gather_prompt(marked, &prompt, &map, &hidden);
    int text_mode = display_text_mode();

    layout_width = display_width();
    int same = layout_valid && prompt_length == laid_prompt_length && laid_width == display_width() &&
               laid_output_meta == (output_meta != 0) && laid_multi_row == multi_row &&
               laid_text_mode == text_mode && laid_utf8 == (utf8_mode != 0) &&
               memcmp(prompt, laid_prompt, static_cast<size_t>(prompt_length)) == 0 &&
               memcmp(map, laid_prompt_map, static_cast<size_t>(prompt_length)) == 0;

    display_builder b;
    int from;
    int change;
    // A layout made with other character rules tells nothing about where
    // characters end now.
    if (!layout_valid || laid_text_mode != text_mode || laid_utf8 != (utf8_mode != 0)) laid_length = 0;
    layout_multi_row = multi_row;
    layout_text_mode = text_mode;
    if (!same) {
        display_grow_bytes(&laid_prompt, &laid_prompt_capacity, prompt_length + 1LL);
        display_grow_bytes(&laid_prompt_map, &laid_map_capacity, prompt_length + 1LL);
        memcpy(laid_prompt, prompt, static_cast<size_t>(prompt_length));
        memcpy(laid_prompt_map, map, static_cast<size_t>(prompt_length));
        cell_prompt_source = laid_prompt;
        laid_prompt_length = prompt_length;
        laid_width = display_width();
        laid_output_meta = output_meta != 0;
        laid_multi_row = multi_row;
        laid_text_mode = text_mode;
        laid_utf8 = utf8_mode != 0;
        layout_valid = 1;

        // Each prompt byte takes at most four cells (octal), and a wide
        // character moved to the next row leaves fewer blanks than its width.
        display_grow_cells(&wanted_image, &image_capacity, 8LL * prompt_length + 16);
        // Laid out from the start: no long cell so far.
        cells_long_made = 0;
        b = {0, 0, 0, -1, 0, laid_line, CELL_IN_LINE, 0};
        wanted_row_starts[0] = 0;
        wanted_row_hidden[0] = 0;
        display_put_prompt(&b, prompt_length);
        wanted_prompt_end = b.out;
        wanted_hidden_count = hidden;
        from = 0;
        change = display_first_change();
        display_update_styles();
        image_unchanged_before = 0;
    } else {
        change = display_first_change();
        int restyled = display_update_styles();
        from = display_restart_point(restyled < change ? restyled : change);
        b = display_builder_at(from);
        image_unchanged_before = b.out;
    }

    int row_margin = 1 << 29;
    int index_margin = 0;
    if (!multi_row) {
        // The window reaches at most a screen width and the prompt's hidden
        // bytes past the point; one cell more tells whether the line goes on.
        row_margin = -1;
        index_margin = display_width() + wanted_hidden_count + 2;
    } else if (screen_height > 0) {
        row_margin = screen_height;
    }
    display_lay_out(b, from, -1, row_margin, index_margin, change);
    display_put_suggestion(multi_row);
}

// Lays out the rest of a layout that stopped short, as far as row
// until_row (all of it for a very large row).
static void display_lay_out_more(int until_row)
{
    if (!layout_valid || !layout_partial || wanted_last_row > until_row) return;
    if (wanted_end >= display_cell_limit) return;
    // Going on from where laying out stopped would not join a character of
    // no width at that point to the cell before it: start one character
    // earlier, as after a change.
    int from = display_restart_point(laid_length);
    layout_width = laid_width;
    display_lay_out(display_builder_at(from), from, until_row, 0, 0, laid_length);
}

// The wanted image's rows and the cursor's place in it.
struct display_place {
    int cursor_index;  // image index of the point
    int cursor_row;    // row that holds it
};

// Where the point stands in the wanted image.
static display_place display_cursor_place(void)
{
    display_place place;
    int point = qr_point < 0 ? 0 : (qr_point > qr_end ? qr_end : qr_point);
    // Past a layout that stopped at its limit the cursor stands at its end.
    if (point > laid_length) point = laid_length;
    place.cursor_index = laid_index[point];
    place.cursor_row = display_row_of(place.cursor_index);
    return place;
}

// Offset in wanted row r where the prompt ends (0 when the row holds none).
static int display_wanted_prompt_end(int r)
{
    int start = wanted_row_starts[r];
    if (start >= wanted_prompt_end) return 0;
    int end = wanted_row_starts[r + 1];
    return (wanted_prompt_end < end ? wanted_prompt_end : end) - start;
}

// Keeps a copy of wanted rows first to last as what the screen shows.
static void display_keep_rows(int first, int last)
{
    if (first < 0) first = 0;
    if (last < first) {
        shown_first_kept = 0;
        shown_kept_last = -1;
        return;
    }
    int from = wanted_row_starts[first];
    int length = wanted_row_starts[last + 1] - from;
    display_grow_cells(&shown_image, &shown_capacity, length + 1LL);
    cells_store_reset();
    cells_copy_to_store(shown_image, wanted_image + from, length, 1);
    shown_image[length] = display_cell{0, 0, CELL_END, 0, 0};
    display_grow_rows(last + 2);
    for (int r = first; r <= last + 1; r++) shown_row_starts[r] = wanted_row_starts[r] - from;
    shown_first_kept = first;
    shown_kept_last = last;
    for (int r = first; r <= last; r++) display_set_screen_row(r, wanted_row_hidden[r], display_wanted_prompt_end(r));
}

// The text and length of row r as the screen shows it; an empty row when
// the screen holds nothing there that was kept.
static display_cell *display_shown_row(int r, int *length)
{
    static display_cell empty_row[1];
    empty_row[0] = display_cell{0, 0, CELL_END, 0, 0};
    if (r > shown_last_row || r < shown_first_kept || r > shown_kept_last) {
        *length = 0;
        return empty_row;
    }
    *length = shown_row_starts[r + 1] - shown_row_starts[r];
    return shown_image + shown_row_starts[r];
}

// The rows the line needs have scrolled off the top of the screen, and a
// terminal cannot bring back what it scrolled away: start the line again on
// a cleared screen (or below everything, without a clear capability), with
// the screen's first row standing for the line's row top.
static void display_start_again(int top)
{
    cells_plain();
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
    shown_rows_are_image = 0;
    display_clear_screen_rows();
    shown_first_row_width = 0;
    if (top == 0) display_write_head();
}

// Brings the screen up to date in the multi-row form.  A line taller than
// the screen shows the rows that fit: its last rows, or, when the point is
// above them, the rows from the point's row down.
static void display_update_rows(const display_place *place)
{
    int last_row = wanted_last_row;
    int height = screen_height > 0 ? screen_height : last_row + 1;
    int top = last_row - (height - 1);
    if (top < 0) top = 0;
    if (place->cursor_row < top) top = place->cursor_row;
    int bottom = top + height - 1 < last_row ? top + height - 1 : last_row;
    if (top < display_top_row()) display_start_again(top);
    // Rows above the window that are still on the screen are brought up to
    // date too: they stay in view when the rows below do not scroll them
    // away (an empty last row is never reached).
    if (display_top_row() < top) top = display_top_row();

    for (int r = top; r <= bottom; r++) {
        // A row wholly before the first change, shown as it was laid out,
        // is the same row: nothing to compare.
        if (shown_rows_are_image && r != 0 && r <= shown_last_row && r >= shown_first_kept && r <= shown_kept_last &&
            wanted_row_starts[r + 1] <= image_unchanged_before &&
            wanted_row_starts[r + 1] - wanted_row_starts[r] == shown_row_starts[r + 1] - shown_row_starts[r])
            continue;
        int old_length;
        display_cell *old_text = display_shown_row(r, &old_length);
        int old_hidden = display_screen_hidden(r);
        if (r > shown_last_row) display_set_screen_row(r, 0, 0);
        drawn_row_hidden = wanted_row_hidden[r];
        drawn_prompt_end = display_wanted_prompt_end(r);
        update_row(old_text, wanted_image + wanted_row_starts[r], r, old_length,
                   wanted_row_starts[r + 1] - wanted_row_starts[r], bottom);
        // The row now shows the wanted prompt bytes.
        display_set_screen_row(r, drawn_row_hidden, drawn_prompt_end);
        drawn_row_hidden = 0;
        drawn_prompt_end = 0;
        if (r != 0) continue;

        int visible = wanted_end - wanted_row_hidden[0];
        if (last_row == 0 && cursor_col == wanted_end && wanted_row_hidden[0] != old_hidden &&
            visible < shown_first_row_width)
            clear_to_end_of_row(shown_first_row_width - visible);
        shown_first_row_width = last_row > 0 ? wanted_row_starts[1] - wanted_row_hidden[0] : visible;
    }

    // Rows the line no longer uses.  A row the cursor never went down to
    // holds nothing, and going there to clear it would scroll the screen.
    for (int r = bottom + 1; r <= shown_last_row && r <= display_lowest_row; r++) {
        int length;
        const display_cell *text = display_shown_row(r, &length);
        if (r < shown_first_kept || r > shown_kept_last) length = display_width();
        move_cursor_to_row(r);
        display_move_to_column(0, text);
        if (r == shown_last_row) {
            int visible = length - display_screen_hidden(r);
            clear_to_end_of_row(visible < display_width() ? visible : display_width());
        } else
            clear_to_end_of_row(display_width());
        display_set_screen_row(r, 0, 0);
    }
    // Rows below the window are not on the screen: the next redisplay finds
    // them empty and draws them when they come into view.
    shown_last_row = bottom;
    display_keep_rows(top < display_top_row() ? top : display_top_row(), bottom);
    shown_rows_are_image = 1;

    if (cursor_row != place->cursor_row) move_cursor_to_row(place->cursor_row);
    int row_start = wanted_row_starts[place->cursor_row];
    display_move_to_column(place->cursor_index - row_start, wanted_image + row_start);
}

// Chooses the sideways scroll of the one-row form: the index of the image
// byte shown in the first column, keeping the cursor in view.
static int display_choose_margin(const display_place *place, int kept)
{
    int width = display_width();
    int p = place->cursor_index;
    int third = width / 3 > 1 ? width / 3 : 1;
    int prompt_length = wanted_prompt_end;
    int s = kept ? p - kept : p - wanted_hidden_count;
    int m;
    int adjust = 1;
    // The character under the cursor is seen whole: a wide one needs its
    // later columns in view too, before the column kept for the mark.
    int extra = 0;
    while (p + 1 + extra < wanted_end && wanted_image[p + 1 + extra].kind == CELL_WIDE) extra++;

    if (s > width - 2 - extra) {
        m = p - 2 * third;
        if (m < 0) m = 0;
    } else if (p - wanted_hidden_count < width - 2 - extra) {
        m = 0;
        adjust = 0;
    } else if (s < 1) {
        m = third * ((p - 1) / third);
    } else {
        m = kept;
        adjust = 0;
        // A margin kept from a screen that showed other prompt bytes (a
        // message in the prompt's place) can fall among the prompt's hidden
        // bytes, and the row would start inside a control sequence: choose
        // as for a fresh line instead.
        if (wanted_hidden_count != 0 && m > 0 && m < prompt_length) return display_choose_margin(place, 0);
    }
    // On a very narrow screen the rules above can leave the cursor past the
    // right edge; it must stay on one of the row's columns.
    int visible_from_m = m == 0 ? p - wanted_hidden_count : p - m;
    if (visible_from_m > width - 1) {
        m = p - (width - 1);
        if (m < 0) m = 0;
        adjust = 1;
    }
    // A wide character at the cursor stays clear of the column of the right
    // mark, where a narrow screen leaves room for it.
    if (extra > 0 && width - 2 - extra >= 1 && (m == 0 ? p - wanted_hidden_count : p - m) > width - 2 - extra) {
        m = p - (width - 2 - extra);
        adjust = 1;
    }
    if (m > p) m = p;
    if (m < 0) m = 0;
    // The margin never falls inside a prompt with hidden bytes.
    if (adjust && wanted_hidden_count != 0 && m > 0 && m < prompt_length) m = prompt_length;
    return m;
}

// Brings the screen up to date in the one-row form.
static void display_update_one_row(const display_place *place)
{
    int width = display_width();
    cursor_row = 0;
    int m = display_choose_margin(place, scroll_margin);
    // From the left edge the window holds the hidden bytes of the first
    // screen width of columns; from a margin past the prompt, none.
    int h = m == 0 ? wanted_row_hidden[0] : 0;
    int length = width + h;
    if (m + length > wanted_end) length = wanted_end - m;
    if (length < 0) length = 0;
    display_grow_cells(&window_text, &window_capacity, length + 1LL);
    memcpy(window_text, wanted_image + m, static_cast<size_t>(length) * sizeof(display_cell));
    window_text[length] = display_cell{0, 0, CELL_END, 0, 0};
    // The marks go on cells of the line, never on the image's end.  A wide
    // character cut by the window's edge or by a mark shows as blanks: a
    // terminal cannot show half of one.
    display_cell blank = cell_of_byte(' ', CELL_TEXT, 0);
    if (m > 0 && length > 0) {
        window_text[0] = cell_of_byte('<', CELL_TEXT, 0);
        for (int k = 1; k < length && window_text[k].kind == CELL_WIDE; k++) window_text[k] = blank;
    }
    int right_edge = m + width + h;
    if (right_edge < wanted_end && length > 0) {
        int k = length - 1;
        if (window_text[k].kind == CELL_WIDE) {
            for (k--; k >= 0 && window_text[k].kind == CELL_WIDE; k--) window_text[k] = blank;
            if (k >= 0 && !(k == 0 && m > 0) && window_text[k].kind == CELL_TEXT) window_text[k] = blank;
        }
        window_text[length - 1] = cell_of_byte('>', CELL_TEXT, 0);
    }

    if (!screen_is_current || forced_redraw || m != scroll_margin) {
        forced_redraw = 0;
        int old_hidden = display_screen_hidden(0);
        int old_length;
        display_cell *old_text = display_shown_row(0, &old_length);
        drawn_row_hidden = h;
        drawn_prompt_end = m == 0 ? (wanted_prompt_end < length ? wanted_prompt_end : length) : 0;
        update_row(old_text, window_text, 0, old_length, length, 0);
        display_set_screen_row(0, drawn_row_hidden, drawn_prompt_end);
        drawn_row_hidden = 0;
        drawn_prompt_end = 0;
        int shown_now = wanted_end - m - h;
        if (shown_now > width) shown_now = width;
        int t = cursor_col - h;
        if (h != old_hidden && cursor_col == wanted_end - m && t < shown_first_row_width)
            clear_to_end_of_row(shown_first_row_width - t);
        shown_first_row_width = shown_now;
        display_move_to_column(place->cursor_index - m, window_text);
        scroll_margin = m;
    }

    // The screen now shows the window, marks and all.
    display_grow_cells(&shown_image, &shown_capacity, length + 1LL);
    cells_store_reset();
    cells_copy_to_store(shown_image, window_text, length + 1, 0);
    shown_row_starts[0] = 0;
    shown_row_starts[1] = length;
    shown_first_kept = 0;
    shown_kept_last = 0;
    shown_last_row = 0;
    display_set_screen_row(0, h, m == 0 ? (wanted_prompt_end < length ? wanted_prompt_end : length) : 0);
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

    if (forced_redraw) display_write_head();
    display_layout(multi_row);
    display_place place = display_cursor_place();

    if (multi_row) {
        if (!screen_is_current || forced_redraw) {
            forced_redraw = 0;
            display_update_rows(&place);
        } else {
            // A command drew the change itself: record the new rows.
            if (screen_height > 0) display_lay_out_more(display_top_row() + screen_height);
            int bottom = display_top_row() + (screen_height > 0 ? screen_height - 1 : wanted_last_row);
            shown_last_row = wanted_last_row < bottom ? wanted_last_row : bottom;
            display_keep_rows(display_top_row(), shown_last_row);
            shown_rows_are_image = 1;
        }
        shown_image_last_row = wanted_last_row;
    } else {
        display_update_one_row(&place);
        shown_image_last_row = 0;
        shown_rows_are_image = 0;
    }

    // What follows on the terminal (the host's output, a listing) is plain.
    cells_plain();
    if (output_stream) fflush(output_stream);
    if (qr_outstream && qr_outstream != output_stream) fflush(qr_outstream);
    screen_is_current = 0;
}

int qr_on_new_line(void)
{
    if (shown_image) shown_image[0] = display_cell{0, 0, CELL_END, 0, 0};
    cursor_row = 0;
    cursor_col = 0;
    scroll_margin = 0;
    shown_last_row = 0;
    if (shown_row_starts) {
        shown_row_starts[0] = 0;
        shown_row_starts[1] = 0;
    }
    shown_first_kept = 0;
    shown_kept_last = 0;
    if (screen_row_hidden) display_clear_screen_rows();
    shown_first_row_width = 0;
    shown_marked = 0;
    display_lowest_row = 0;
    shown_image_last_row = 0;
    // A new line is laid out from its start.
    layout_valid = 0;
    shown_rows_are_image = 0;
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

// Length of wanted row r up to its end (a newline's end cell).
static int display_wanted_row_length(int r)
{
    return cells_length(wanted_image + wanted_row_starts[r], wanted_row_starts[r + 1] - wanted_row_starts[r]);
}

// The number of cells the character whose first cell is at cells takes,
// within limit.
static int display_char_cells(const display_cell *cells, int limit)
{
    int n = 1;
    while (n < limit && cells[n].kind == CELL_WIDE) n++;
    return n;
}

void finish_display(void)
{
    // The image is the line as the last redisplay laid it out; its rows
    // below the part on the screen are written out, so that the accepted
    // line stands whole above the cursor.
    int have_image = wanted_image != nullptr && layout_valid && !display_one_row_form;
    if (have_image && layout_partial) {
        display_lay_out_more(1 << 30);
        shown_image_last_row = wanted_last_row;
    }
    if (have_image) {
        for (int r = shown_last_row + 1; r <= shown_image_last_row; r++) {
            const display_cell *text = wanted_image + wanted_row_starts[r];
            int length = display_wanted_row_length(r);
            if (cursor_row == r - 1 && term_autowrap && cursor_col - display_screen_hidden(r - 1) == screen_width &&
                length > 0) {
                // The cursor hangs past the full row above: the first
                // character brings it down.
                int first = display_char_cells(text, length);
                cells_write(text, first);
                cursor_row = r;
                cursor_col = first;
                if (r > display_lowest_row) display_lowest_row = r;
            } else {
                move_cursor_to_row(r);
                display_move_to_column(0, text);
            }
            if (length > cursor_col) cells_write(text + cursor_col, length - cursor_col);
            if (length > cursor_col) cursor_col = length;
            display_set_screen_row(r, wanted_row_hidden[r], display_wanted_prompt_end(r));
            shown_last_row = r;
        }
    }
    int row_above_full = 0;
    // A last row that is empty exists only because the row above it is
    // full (or ends in a newline): the fresh line is that row itself, wherever
    // the point was, so the newline is sent from the row above.
    if (have_image && shown_last_row > 0 && shown_last_row <= wanted_last_row &&
        wanted_image[wanted_row_starts[shown_last_row]].kind == CELL_END) {
        shown_last_row--;
        row_above_full = 1;
    }
    move_cursor_to_row(shown_last_row);
    if (row_above_full && term_autowrap &&
        wanted_row_starts[shown_last_row + 1] - wanted_row_starts[shown_last_row] -
                wanted_row_hidden[shown_last_row] == screen_width) {
        // Write the row's last visible character again; hidden prompt bytes
        // after it take no column and are left alone.
        int start = wanted_row_starts[shown_last_row];
        int last = wanted_row_starts[shown_last_row + 1] - 1;
        while (last > start && wanted_image[last].kind == CELL_HIDDEN) last--;
        int lead = last;
        while (lead > start && wanted_image[lead].kind == CELL_WIDE) lead--;
        const display_cell *text = wanted_image + start;
        display_move_to_column(lead - start, text);
        clear_to_end_of_row(0);
        cells_write(wanted_image + lead, last + 1 - lead);
        cursor_col = wanted_row_starts[shown_last_row + 1] - start;
    }
    shown_last_row = 0;
    cells_plain();
    output_newline();
    if (output_stream) fflush(output_stream);
    screen_is_current = 1;
}

void rub_out_at_end(int count)
{
    if (count <= 0 || shown_image == nullptr) return;
    // Only a form that lies wholly on the cursor's row can be erased in
    // place; anything else is left to the next redisplay.
    if (cursor_row < shown_first_kept || cursor_row > shown_kept_last) return;
    int row_start = shown_row_starts[cursor_row];
    int floor = display_screen_prompt_end(cursor_row);
    if (count > cursor_col - floor) return;
    // The erase works only where the cursor stands at the end of the shown
    // line; a command that moved the point without a redisplay leaves it
    // elsewhere.
    if (!display_one_row_form && (cursor_row != shown_last_row ||
                                  row_start + cursor_col != shown_row_starts[shown_last_row + 1]))
        return;
    if (display_one_row_form && shown_image[row_start + cursor_col].kind != CELL_END) return;
    // The columns erased must be the whole of what the characters deleted
    // at the end showed, and nothing else: as the last layout put them.
    if (!layout_valid || layout_partial || qr_end < 0 || qr_end >= laid_length || (laid_flags[qr_end] & LAID_JOINED) ||
        (layout_text_mode && !char_is_boundary(laid_line, laid_length, qr_end)) ||
        wanted_end - laid_index[qr_end] != count)
        return;
    if (shown_image[row_start + cursor_col - count].kind != CELL_TEXT) return;

    cells_plain();
    backspace_cursor(count);
    write_spaces(count);
    backspace_cursor(count);
    cursor_col -= 2 * count;
    for (int i = 0; i < count; i++) shown_image[row_start + cursor_col + i] = display_cell{0, 0, CELL_END, 0, 0};
    shown_rows_are_image = 0;
    if (cursor_row == 0) shown_first_row_width -= count;
    // With a colouring hook the text left may change colour too: the
    // redisplay that follows compares as usual (and finds nothing else to
    // write when nothing did).
    screen_is_current = qr_colour_hook == nullptr;
}

void clear_whole_screen(void)
{
    cells_plain();
    if (term_clear_screen != nullptr)
        output_capability(term_clear_screen);
    else
        output_newline();
}

void display_cleanup(void)
{
    if (!terminal_echo) return;
    cells_plain();
    move_cursor_to_row(shown_last_row);
    shown_last_row = 0;
    if (qr_outstream) fflush(qr_outstream);
    restart_output();
}

int display_last_row(void)
{
    return shown_last_row;
}
