// Display: prompt expansion, the redisplay engine, row updates and
// messages in the prompt's place.  This header is what the rest of the
// library sees; the engine's own working state stays in display/engine.h.
#ifndef QUOREL_DISPLAY_DISPLAY_H
#define QUOREL_DISPLAY_DISPLAY_H

#include "core/common.h"

// ---- Prompt expansion -------------------------------------------------------

// Marker bytes a host puts around runs of prompt bytes that take no columns.
#define PROMPT_HIDDEN_BEGIN 0x01
#define PROMPT_HIDDEN_END 0x02

extern char *prompt_tail;            // last line of the prompt, markers removed
extern char *prompt_head;            // lines before it, null when none
extern int prompt_tail_width;        // visible columns of prompt_tail
extern int prompt_head_width;        // visible columns of prompt_head (newlines count one)
extern int prompt_tail_last_hidden;  // index of the last byte of the latest hidden run
// One byte per byte of prompt_tail, 1 where it takes no column, then
// PROMPT_MAP_END; null when every byte of the tail is visible.  The end mark
// lets the display check that a map still belongs to the tail it sees.
extern char *prompt_tail_hidden;
#define PROMPT_MAP_END 2

char *expand_prompt_segment(const char *text, int length, int *width, int *last_hidden, char **hidden_map);

// ---- Redisplay engine -------------------------------------------------------

extern const char *active_prompt;  // the prompt or message shown before the line
extern int cursor_row;
extern int cursor_col;
extern int screen_is_current;
extern long redisplay_count;       // number of redisplays run, for measurement

void finish_display(void);
void rub_out_at_end(int count);
void clear_whole_screen(void);
void display_cleanup(void);
// Clears the rows the line occupies (by the size in force when it was
// drawn) and leaves the cursor at the start of its top row, with nothing
// counted as shown: the first step of drawing the line for a new size.
void display_erase_for_resize(void);

// The image index shown in the first column of the one-row form (0 in the
// multi-row form), and the number of entries the row tables hold now.
// The last screen row the line takes (rows counted from the line's first);
// a plain read, so a signal handler may call it too.
int display_last_row(void);
int display_scroll_margin(void);
int display_row_capacity(void);

// ---- Text shown after the line ---------------------------------------------------

// Sets the text shown after the line's end, in the suggestion's style, while
// the cursor is at the end: never part of the line, never in undo.  The text
// is copied; null or a length of 0 shows none.  Takes effect at the next
// redisplay.
void display_set_suggestion(const char *text, int length);
// The text set last (not NUL-terminated) and its length; 0 when none.
const char *display_suggestion(int *length);

// ---- Row update and cursor motion ---------------------------------------------

// Moves the cursor to col on its row; text is a row of plain bytes, one a
// column, under the cursor's path (rewritten to move right).  The engine
// itself moves over rows of cells (display/engine.h).
void move_cursor_to_column(int col, const char *text);
void move_cursor_to_row(int row);
void clear_to_end_of_row(int count);
void write_spaces(int count);
void delete_screen_chars(int count);
void carriage_return(void);

// ---- Messages -------------------------------------------------------------------

#define MESSAGE_BUFFER_SIZE 128
extern char message_buffer[MESSAGE_BUFFER_SIZE];

void save_prompt_state(void);
void restore_prompt_state(void);
char *build_search_prompt(int c);

#endif
