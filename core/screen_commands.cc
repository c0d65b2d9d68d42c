// The two commands that redraw: the current line in place, or the whole
// screen with the line at its top.
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

// redraw-current-line: draws the line again on the rows it occupies.
int cmd_redraw_current_line(int count, int key)
{
    (void)count;
    (void)key;
    // Go back to the line's first row and draw the line again from there.
    // cursor_col counts from the start of the cursor's row, so the row works
    // out as 0 unless the column has run past the screen's width.
    int n = cursor_col - screen_width;
    if (active_prompt == qr_prompt) n -= prompt_visible_length;
    int row = n > 0 && screen_width > 0 ? n / screen_width + 1 : 0;

    move_cursor_to_row(row);
    move_cursor_to_column(0, "");
    clear_to_end_of_row(0);
    qr_forced_update_display();
    screen_is_current = 1;
    return 0;
}

// clear-screen: clears the screen and draws the line at the top.
int cmd_clear_screen(int count, int key)
{
    if (explicit_arg) return cmd_redraw_current_line(count, key);
    clear_whole_screen();
    qr_forced_update_display();
    screen_is_current = 1;
    return 0;
}
