// What the redisplay engine and the row-update operations share, and
// nothing else in the library sees: where the cursor may go, which form is
// in use, and the hidden prompt bytes of each row.
#ifndef QUOREL_DISPLAY_ENGINE_H
#define QUOREL_DISPLAY_ENGINE_H

extern int shown_last_row;        // last row of the line on the screen
extern int display_one_row_form;  // the line is shown on one row that scrolls sideways
extern int display_lowest_row;    // lowest row of the line the cursor has reached

// The row being drawn by update_row: the hidden prompt bytes in its new
// text and the offset in it where the prompt ends (0 when it holds none).
extern int drawn_row_hidden;
extern int drawn_prompt_end;

// The first row of the line still on the screen.
int display_top_row(void);
// Hidden prompt bytes in a row's text as the screen shows it now.
int display_screen_hidden(int row);
// Offset in a row's text, as the screen shows it, where the prompt ends.
int display_screen_prompt_end(int row);

#endif
