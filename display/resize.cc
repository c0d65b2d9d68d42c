// Taking the drawn line off the screen when the window changes size, so
// that it can be drawn again from scratch for the new width.
#include "display/display.h"
#include "display/engine.h"
#include "terminal/terminal.h"

// Clears every row of the line the screen still shows, using the old size,
// and leaves the cursor at the start of the line's top row with the display
// told that nothing is shown there.  A terminal that keeps its rows on a
// resize (cutting or padding them rather than re-wrapping) still has the
// cursor on the same row of the line, so the line's top row is that many
// rows up.
void display_erase_for_resize(void)
{
    if (!terminal_echo) return;
    cells_plain();
    int top = display_top_row();
    int bottom = display_lowest_row > shown_last_row ? display_lowest_row : shown_last_row;
    if (term_cursor_up == nullptr || term_cursor_up[0] == '\0') {
        // Without a way up only the cursor's row can be cleared.
        top = bottom = cursor_row;
    } else {
        if (cursor_row < top) top = cursor_row;
        for (int k = cursor_row - top; k > 0; k--) output_capability(term_cursor_up);
    }
    output_capability(term_carriage_return);
    for (int r = top; r <= bottom; r++) {
        if (r > top) output_newline();
        output_capability(term_carriage_return);
        clear_to_end_of_row(screen_width);
    }
    if (term_cursor_up != nullptr && term_cursor_up[0] != '\0')
        for (int k = bottom - top; k > 0; k--) output_capability(term_cursor_up);
    output_capability(term_carriage_return);
    qr_on_new_line();
}
