// What the redisplay engine and the row-update operations share, and
// nothing else in the library sees: where the cursor may go, which form is
// in use, and the hidden prompt bytes of each row.
#ifndef QUOREL_DISPLAY_ENGINE_H
#define QUOREL_DISPLAY_ENGINE_H

#include "display/cells.h"

extern int shown_last_row;        // last row of the line on the screen
extern int display_one_row_form;  // the line is shown on one row that scrolls sideways
extern int display_lowest_row;    // lowest row of the line the cursor has reached

// The row being drawn by update_row: the hidden prompt bytes in its new
// text and the offset in it where the prompt ends (0 when it holds none).
extern int drawn_row_hidden;
extern int drawn_prompt_end;

// The most cells the wanted image is laid out to (the rest of a longer
// line is not shown); lowered only by tests that reach it.
extern int display_cell_limit;

// The first row of the line still on the screen.
int display_top_row(void);
// Hidden prompt bytes in a row's text as the screen shows it now.
int display_screen_hidden(int row);
// Offset in a row's text, as the screen shows it, where the prompt ends.
int display_screen_prompt_end(int row);

// Brings one screen row from the cells it shows (old_text, at most
// old_length of them) to the cells it should show (new_text, new_length),
// row being its number and last_row the last row of the line.  Leaves the
// cursor after the last cell written.  The shown row may be written into
// (its first character when the cursor came down onto it).
void update_row(display_cell *old_text, const display_cell *new_text, int row, int old_length, int new_length,
                int last_row);
// Moves the cursor to column col of its row; text is the row's cells as
// the screen shows them, rewritten to move right.
void display_move_to_column(int col, const display_cell *text);
// Opens room for count columns at the cursor and writes count cells there.
void insert_screen_chars(const display_cell *cells, int count);

#endif
