// Row updates and cursor motion: the operations through which the redisplay
// changes the screen.  Each one keeps cursor_row and cursor_col exact after
// every byte it sends, because every later decision depends on them.
//
// Capabilities sent from here: "cr", "up", "ce", "IC", "im", "ic", "ei",
// "DC", "dc" (plus "le" through backspace_cursor), and, only where they
// cost fewer bytes than the plain motions, "UP", "RI" and "ch".
#include <string.h>
#include <termcap.h>

#include "bind/settings.h"
#include "display/display.h"
#include "display/engine.h"
#include "terminal/terminal.h"

// True when the string is present and not empty.
static int display_has(const char *capability)
{
    return capability != nullptr && capability[0] != '\0';
}

// The cursor's screen column: on rows that hold prompt bytes the hidden
// ones are counted in cursor_col but take no room.
static int display_physical_column(void)
{
    return cursor_col - display_screen_hidden(cursor_row);
}

// Bytes a capability string costs on the wire (its padding is not counted).
static int display_cost(const char *capability)
{
    return capability != nullptr ? static_cast<int>(strlen(capability)) : 0;
}

// The parameterised capability with its count put in, or null without it.
static const char *display_with_count(const char *capability, int count)
{
    if (!display_has(capability)) return nullptr;
    return tgoto(capability, 0, count);
}

// A parameterised capability with count put in (as tgoto puts it: row 0
// and column count, or both count for first_too).  Remembered: weighing
// the ways to change a row asks for the same few again and again, and
// filling in a capability is dear.  The string lasts until the next call.
static const char *display_counted(const char *capability, int count, int first_too)
{
    struct memo {
        const char *capability;
        int count;
        int first_too;
        char text[48];
    };
    static memo memos[64];
    memo *slot = &memos[(static_cast<unsigned>(count) * 7u + (first_too ? 3u : 0u)) & 63u];
    if (slot->capability == capability && slot->count == count && slot->first_too == first_too) return slot->text;
    const char *filled = tgoto(capability, first_too ? count : 0, count);
    if (filled == nullptr || strlen(filled) >= sizeof slot->text) return filled;
    strcpy(slot->text, filled);
    slot->capability = capability;
    slot->count = count;
    slot->first_too = first_too;
    return slot->text;
}

// Bytes a parameterised capability costs with count put in.
static int display_count_cost(const char *capability, int count, int first_too)
{
    if (!display_has(capability)) return 0;
    return display_cost(display_counted(capability, count, first_too));
}

void carriage_return(void)
{
    if (term_carriage_return != nullptr) {
        cells_plain_for_motion();
        output_capability(term_carriage_return);
        cursor_col = 0;
    }
}

void write_spaces(int count)
{
    if (count <= 0) return;
    // Blanks are plain, whatever was written before them.
    cells_plain();
    static const char spaces[] = "                                ";
    int left = count;
    while (left > 0) {
        int chunk = left < 32 ? left : 32;
        output_chars(spaces, chunk);
        left -= chunk;
    }
    cursor_col += count;
}

void clear_to_end_of_row(int count)
{
    // A terminal may clear in the attributes in force.
    cells_plain();
    if (term_clear_eol != nullptr)
        output_capability(term_clear_eol);
    else if (count != 0)
        write_spaces(count);
}

void insert_screen_chars(const display_cell *cells, int count)
{
    // The columns opened may take the attributes in force.
    cells_plain();
    if (term_insert_chars != nullptr) {
        output_capability(display_counted(term_insert_chars, count, 0));
        cells_write(cells, count);
        return;
    }
    if (display_has(term_insert_mode_begin)) output_capability(term_insert_mode_begin);
    if (display_has(term_insert_char))
        for (int i = 0; i < count; i++) output_capability(term_insert_char);
    cells_write(cells, count);
    if (display_has(term_insert_mode_end)) output_capability(term_insert_mode_end);
}

void delete_screen_chars(int count)
{
    if (count > screen_width) return;
    cells_plain();
    // The one-character form when it is shorter than the counted one.
    if (display_has(term_delete_chars) &&
        !(display_has(term_delete_char) &&
          count * display_cost(term_delete_char) <= display_count_cost(term_delete_chars, count, 1))) {
        tputs(display_counted(term_delete_chars, count, 1), count, output_char);
    } else if (display_has(term_delete_char)) {
        for (int i = 0; i < count; i++) output_capability(term_delete_char);
    }
}

// The first row of the line still on the screen.  Going down past the
// screen's last row scrolls the terminal, and rows that scroll off the top
// cannot be reached again: once the cursor has been down to the line's row
// R, the screen's last row holds R or a row below it, so every row above
// R - (height - 1) is gone.
int display_top_row(void)
{
    if (screen_height <= 0) return 0;
    int top = display_lowest_row - (screen_height - 1);
    return top > 0 ? top : 0;
}

void move_cursor_to_row(int row)
{
    // A row that has scrolled away cannot be reached; the cursor stays where
    // it is rather than land on some other row while the record says it did.
    if (cursor_row == row || row < display_top_row()) return;
    // Going down may scroll, and a terminal may fill the row it brings in
    // with the background in force: attributes are always off for it.
    if (row > cursor_row)
        cells_plain();
    else
        cells_plain_for_motion();
    if (row > cursor_row) {
        // A newline keeps the column on a terminal that does not return
        // the carriage with it; from the first column none is needed.
        int at_left = display_physical_column() == 0;
        for (int k = row - cursor_row; k > 0; k--) output_char('\n');
        if (!at_left) output_capability(term_carriage_return);
        cursor_col = 0;
        if (row > display_lowest_row) display_lowest_row = row;
    } else {
        int k = cursor_row - row;
        const char *several = display_with_count(term_cursor_up_n, k);
        if (several != nullptr && (!display_has(term_cursor_up) || display_cost(several) < k * display_cost(term_cursor_up)))
            output_capability(several);
        else if (display_has(term_cursor_up))
            for (; k > 0; k--) output_capability(term_cursor_up);
        // Going up keeps the screen column; cursor_col counts the hidden
        // prompt bytes of the row it is on.
        cursor_col += display_screen_hidden(row) - display_screen_hidden(cursor_row);
    }
    cursor_row = row;
}

// Moves the cursor to col with "RI" or "ch" when one of them, alone or
// after a carriage return, costs fewer bytes than the plain motion would
// (rewriting the bytes passed over, backspacing, or returning and
// rewriting).  Called only where every hidden byte of the row lies behind
// both the cursor and col, so the screen columns are exact.  Returns 1
// when it moved the cursor.
static int display_move_by_capability(int col)
{
    int hidden = display_screen_hidden(cursor_row);
    int target = col - hidden;
    int cr = display_cost(term_carriage_return);
    int plain;
    if (col + 1 < cursor_col - col)
        plain = cr + col;
    else if (cursor_col < col)
        plain = col - cursor_col;
    else
        plain = (cursor_col - col) * (display_has(term_cursor_left) ? display_cost(term_cursor_left) : 1);

    int best = plain;
    int choice = 0;  // 0 plain, 1 "RI" from here, 2 "cr" and "RI", 3 "ch"
    if (cursor_col < col && display_has(term_cursor_right_n)) {
        int cost = display_count_cost(term_cursor_right_n, col - cursor_col, 0);
        if (cost < best) best = cost, choice = 1;
    }
    if (target > 0 && display_has(term_cursor_right_n) && term_carriage_return != nullptr) {
        int cost = cr + display_count_cost(term_cursor_right_n, target, 0);
        if (cost < best) best = cost, choice = 2;
    }
    if (target >= 0 && display_has(term_column_address)) {
        int cost = display_count_cost(term_column_address, target, 0);
        if (cost < best) best = cost, choice = 3;
    }
    if (choice == 0) return 0;
    cells_plain_for_motion();
    if (choice == 1) output_capability(display_with_count(term_cursor_right_n, col - cursor_col));
    if (choice == 2) {
        output_capability(term_carriage_return);
        output_capability(display_with_count(term_cursor_right_n, target));
    }
    if (choice == 3) output_capability(display_with_count(term_column_address, target));
    cursor_col = col;
    return 1;
}

// Moves to col, returning first when that is cheaper than going back or
// forward from where the cursor is; rewrite(from, to) writes the row's
// columns from..to-1 again.  Shared by the two forms of row text.
template <typename Rewrite> static void display_move_within_row(int col, Rewrite rewrite)
{
    int physical = display_physical_column();

    // Inside the prompt an index does not say where the cursor is when
    // hidden bytes lie around it; starting again from the left edge and
    // rewriting the prompt's bytes is exact.  At the prompt's end or past
    // it every hidden byte lies behind, and ordinary motion is exact.
    int screen_end = display_screen_prompt_end(cursor_row);
    int guard = screen_end > drawn_prompt_end ? screen_end : drawn_prompt_end;
    int inside_prompt = (display_screen_hidden(cursor_row) > 0 || drawn_row_hidden > 0) &&
                        (cursor_col < guard || col < guard);
    // Even the cursor's own index says nothing there: after it came up from
    // the row below, it counts every hidden byte of the row, wherever they
    // lie.  Only the row's start is certain.
    if (cursor_col == col && (!inside_prompt || col == 0)) return;

    int hanging = term_autowrap && physical == screen_width;
    if (!inside_prompt && !hanging && col > 0 && (display_has(term_cursor_right_n) || display_has(term_column_address)) &&
        display_move_by_capability(col))
        return;

    if (col == 0 || col + 1 < cursor_col - col || inside_prompt || hanging) {
        cells_plain_for_motion();
        output_capability(term_carriage_return);
        cursor_col = 0;
    }
    if (cursor_col < col) {
        rewrite(cursor_col, col);
    } else if (cursor_col > col) {
        cells_plain_for_motion();
        backspace_cursor(cursor_col - col);
    }
    cursor_col = col;
}

void move_cursor_to_column(int col, const char *text)
{
    // The text of callers outside the display is plain.
    cells_plain();
    display_move_within_row(col, [text](int from, int to) { output_chars(text + from, to - from); });
}

void display_move_to_column(int col, const display_cell *text)
{
    display_move_within_row(col, [text](int from, int to) {
        // Writing starts on a character's first column: a cursor left in
        // the middle of a wide one steps back to it first.
        while (from > 0 && text[from].kind == CELL_WIDE) {
            cells_plain_for_motion();
            backspace_cursor(1);
            from--;
        }
        cells_write(text + from, to - from);
    });
}

// Writes the first character of text (all its cells) where the cursor
// hangs past the right edge of the row above, which brings the cursor down
// onto this row, and makes the shown row old say so.
static void display_write_first_char(display_cell *old_text, const display_cell *new_text, int old_length,
                                     int new_length)
{
    int count = 1;
    if (new_length > 0 && new_text[0].kind != CELL_END) {
        while (count < new_length && new_text[count].kind == CELL_WIDE) count++;
        cells_write(new_text, count);
    } else {
        cells_plain();
        output_char(' ');
    }
    cursor_col = count;
    cursor_row++;
    if (cursor_row > display_lowest_row) display_lowest_row = cursor_row;
    if (old_length <= 0 || old_text[0].kind == CELL_END || new_length <= 0 || new_text[0].kind == CELL_END) return;
    int k = 0;
    for (; k < count && k < old_length && old_text[k].kind != CELL_END; k++) old_text[k] = new_text[k];
    // A wide character of the old row that lost its first columns shows
    // something no image holds.
    for (; k < old_length && old_text[k].kind == CELL_WIDE; k++) old_text[k].kind = CELL_BROKEN;
}

// Bytes that writing count cells sends.
static int display_cells_cost(const display_cell *cells, int count)
{
    int cost = 0;
    for (int i = 0; i < count; i++)
        if (cells[i].kind == CELL_TEXT || cells[i].kind == CELL_HIDDEN)
            cost += cells[i].length + ((cells[i].flags & CELL_SPACE_BASE) ? 1 : 0);
    return cost;
}

// Bytes that opening count columns costs, or -1 when the terminal cannot.
static int display_insert_cost(int count)
{
    if (!term_can_insert) return -1;
    if (term_insert_chars != nullptr) return display_count_cost(term_insert_chars, count, 0);
    return display_cost(term_insert_mode_begin) + count * display_cost(term_insert_char) +
           display_cost(term_insert_mode_end);
}

// Bytes that deleting count columns costs, or -1 when the terminal cannot.
static int display_delete_cost(int count)
{
    if (count > screen_width) return -1;
    int best = -1;
    if (display_has(term_delete_chars)) best = display_count_cost(term_delete_chars, count, 1);
    if (display_has(term_delete_char) && (best < 0 || count * display_cost(term_delete_char) < best))
        best = count * display_cost(term_delete_char);
    return best;
}

// Bytes that moving right on the row from col to target costs at best.
static int display_right_cost(int col, int target, const display_cell *text)
{
    int best = display_cells_cost(text + col, target - col);
    if (display_has(term_cursor_right_n)) {
        int cost = display_count_cost(term_cursor_right_n, target - col, 0);
        if (cost < best) best = cost;
    }
    if (display_has(term_column_address)) {
        int cost = display_count_cost(term_column_address, target, 0);
        if (cost < best) best = cost;
    }
    return best;
}

// The number of cells, up to count, that a and b begin with alike.  Cells
// with the same eight bytes are alike, so whole stretches are compared at
// once, and cell by cell only where they differ.
static int display_same_cells(const display_cell *a, const display_cell *b, int count)
{
    if (count > 0 && memcmp(a, b, static_cast<size_t>(count) * sizeof(display_cell)) == 0 &&
        a[0].kind != CELL_BROKEN)
        return count;
    int k = 0;
    while (k < count && cells_equal(&a[k], &b[k])) k++;
    return k;
}

// A row whose cells from first on moved along by a few columns, the ones at
// its end falling off the edge or coming in from the row below (a key in the
// middle of a line over many rows does that to every row after it): instead
// of writing the row again from first, the terminal inserts or deletes the
// columns and only the cells that came in are written, when that costs less.
// The cursor stands at first.  Returns 1 when the row was brought over.
static int display_shift_row(const display_cell *old_text, const display_cell *new_text, int first, int old_end,
                             int new_end, int hidden)
{
    // Cells pushed past the row's last column by an insertion must fall off
    // the terminal's edge; without automatic margins that edge is one
    // column further, where nothing of the line may show.  Indexes count
    // the hidden prompt bytes before first, columns do not.
    int edge = (term_autowrap ? screen_width : screen_width + 1) + hidden;
    int rewrite = display_cells_cost(new_text + first, new_end - first);
    const int most = 16;
    for (int shift = 1; shift <= most; shift++) {
        // Inserted: the old cells from first on stand shift columns later.
        if (first + shift <= new_end && (old_end + shift <= new_end || new_end >= edge)) {
            int same = new_end - first - shift;
            if (same > old_end - first) same = old_end - first;
            int k = display_same_cells(old_text + first, new_text + first + shift, same);
            int splits = 0;
            if (term_insert_chars == nullptr && display_has(term_insert_mode_begin))
                for (int c = first + 1; c < first + shift && !splits; c++) splits = new_text[c].kind == CELL_WIDE;
            int insert = k == same && first + shift + same == new_end && !splits ? display_insert_cost(shift) : -1;
            if (insert >= 0 && new_text[first + shift].kind != CELL_WIDE) {
                int cost = insert + display_cells_cost(new_text + first, shift);
                if (cost < rewrite) {
                    insert_screen_chars(new_text + first, shift);
                    cursor_col += shift;
                    return 1;
                }
            }
        }
        // Deleted: the old cells from first + shift on stand at first, and
        // none of them is left past the new row's end.
        if (first + shift <= old_end && old_end - shift <= new_end) {
            int same = old_end - first - shift;
            if (same > new_end - first) same = new_end - first;
            int k = display_same_cells(old_text + first + shift, new_text + first, same);
            int remove = k == same ? display_delete_cost(shift) : -1;
            if (remove >= 0 && old_text[first + shift].kind != CELL_WIDE) {
                int at = first + same;
                int cost = remove + display_right_cost(first, at, new_text) +
                           display_cells_cost(new_text + at, new_end - at);
                if (cost < rewrite) {
                    delete_screen_chars(shift);
                    display_move_to_column(at, new_text);
                    if (new_end > at) {
                        cells_write(new_text + at, new_end - at);
                        cursor_col = new_end;
                    }
                    return 1;
                }
            }
        }
    }
    return 0;
}

void update_row(display_cell *old_text, const display_cell *new_text, int row, int old_length, int new_length,
                int last_row)
{
    int one_row = display_one_row_form;

    // The cursor hangs past the right edge of the row above: writing the
    // row's first character brings it down without relying on how the
    // terminal treats motion in that state.
    if (display_physical_column() == screen_width && term_autowrap && !one_row && cursor_row == row - 1) {
        display_write_first_char(old_text, new_text, old_length, new_length);
        int written = cursor_col;
        // A row that was empty gets the rest of its cells right after the
        // first: going back to write them all again would only cost bytes.
        if (old_length <= 0 || old_text[0].kind == CELL_END) {
            int new_end = cells_length(new_text, new_length);
            if (new_end > written) {
                cells_write(new_text + written, new_end - written);
                cursor_col = new_end;
            }
            return;
        }
    }

    // First difference.  Bounded by both lengths: rows are stretches of one
    // image, so the cells past a row's limit belong to the next row.
    int first = 0;
    while (first < old_length && first < new_length && old_text[first].kind != CELL_END &&
           cells_equal(&old_text[first], &new_text[first]))
        first++;
    // Never half a character: a difference in a later column of a wide
    // character is a difference from its first.
    while (first > 0 && ((first < old_length && old_text[first].kind == CELL_WIDE) ||
                         (first < new_length && new_text[first].kind == CELL_WIDE)))
        first--;

    int h = drawn_row_hidden;
    int old_hidden = display_screen_hidden(row);

    // Never start writing inside the prompt's hidden bytes: a control
    // sequence split there would reach the terminal half.
    if ((old_hidden > 0 || h > 0) && first > 0 &&
        (first < display_screen_prompt_end(row) || first < drawn_prompt_end))
        first = 0;

    int old_end = first + cells_length(old_text + first, old_length - first);
    int new_end = first + cells_length(new_text + first, new_length - first);
    if (first == old_end && first == new_end) return;

    // Last match: the common tail both rows end with.  A tail of nothing
    // but spaces is rewritten rather than kept.  The tail never reaches
    // back into a prompt with hidden bytes: a hidden byte that equals a
    // visible one would pass for screen text, and the columns counted from
    // the middles would no longer be the screen's.
    int old_floor = old_hidden > 0 ? display_screen_prompt_end(row) : 0;
    int new_floor = h > 0 ? drawn_prompt_end : 0;
    int old_last = old_end - 1;
    int new_last = new_end - 1;
    int only_spaces = 1;
    int stopped = 0;
    while (old_last > first && new_last > first) {
        if (old_last < old_floor || new_last < new_floor || !cells_equal(&old_text[old_last], &new_text[new_last])) {
            stopped = 1;
            break;
        }
        const display_cell *cell = &old_text[old_last];
        if (cell->kind != CELL_TEXT || cell->length != 1 || cell_bytes(cell)[0] != ' ' || cell->style != 0)
            only_spaces = 0;
        old_last--;
        new_last--;
    }
    if (!stopped && (old_last < old_floor || new_last < new_floor)) stopped = 1;
    if (only_spaces) {
        old_last = old_end;
        new_last = new_end;
    } else if (stopped || !cells_equal(&old_text[old_last], &new_text[new_last])) {
        if (old_last < old_end) old_last++;
        if (new_last < new_end) new_last++;
    }
    // The common tail starts on a character's first column; its later
    // columns match only along with it.
    while (old_last < old_end && new_last < new_end && old_text[old_last].kind == CELL_WIDE) {
        old_last++;
        new_last++;
    }

    if (cursor_row != row) move_cursor_to_row(row);

    display_move_to_column(first, old_text);

    // Growth in screen columns: hidden bytes in either middle take none.
    int d = (new_last - first) - (old_last - first);
    if (old_hidden != h) d += old_hidden - h;
    int n = new_end - first;

    // No common tail: the row may have moved along as a whole.  Hidden
    // prompt bytes do not move with the columns, so rows with any from
    // first on are left to the plain ways.
    if (old_last == old_end && new_last == new_end && n > 0 && h == old_hidden && (h == 0 || first >= drawn_prompt_end) &&
        (old_hidden == 0 || first >= display_screen_prompt_end(row)) &&
        display_shift_row(old_text, new_text, first, old_end, new_end, h))
        return;

    if (d > 0) {
        int adds_lines = row >= shown_last_row && last_row > shown_last_row;
        // Inserting opens d columns for d bytes, which is wrong when some of
        // those bytes are the prompt's hidden ones; such a change is written.
        int hidden_in_middle = h > 0 && first < drawn_prompt_end;
        int middle = new_last - first;
        // The terminal opens d columns, filled with the first d cells from
        // the difference on.  Those reach past the middle when the common
        // tail began inside hidden bytes; they never reach past the new
        // row's end.
        int insert = d < n ? d : n;
        // In insert mode each character written pushes the rest along, by
        // its own width on some terminals and by one column on others: the
        // cells written that way hold no wide character.
        int splits = 0;
        if (term_insert_chars == nullptr && display_has(term_insert_mode_begin))
            for (int k = first + 1; k <= first + insert && k < new_length && !splits; k++)
                splits = new_text[k].kind == CELL_WIDE;
        if (term_can_insert && (2 * n >= d || term_insert_chars != nullptr) && (!term_autowrap || !adds_lines) &&
            !hidden_in_middle && !splits) {
            if (old_last < old_end) {
                insert_screen_chars(new_text + first, insert);
                cursor_col += insert;
            } else {
                cells_write(new_text + first, insert);
                cursor_col += insert;
            }
            if (middle - insert > 0) {
                cells_write(new_text + first + insert, middle - insert);
                cursor_col += middle - insert;
            }
        } else {
            cells_write(new_text + first, n);
            cursor_col += n;
        }
        return;
    }

    if ((display_has(term_delete_char) || display_has(term_delete_chars)) && 2 * n >= -d) {
        if (d != 0) delete_screen_chars(-d);
        int middle = new_last - first;
        if (middle > 0) {
            cells_write(new_text + first, middle);
            cursor_col += middle;
        }
        return;
    }

    if (n > 0) {
        cells_write(new_text + first, n);
        cursor_col += n;
    }
    // Columns of the old row left beyond the new one, counted on the screen.
    int k = (old_end - old_hidden) - (new_end - h);
    if (k <= 0) return;
    if (term_autowrap && row < last_row)
        write_spaces(k);
    else
        clear_to_end_of_row(k);
}
