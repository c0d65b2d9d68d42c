// Display: prompt expansion, the redisplay engine, row updates and
// messages in the prompt's place.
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
extern int prompt_head_width;        // visible bytes of prompt_head (newlines count)
extern int prompt_tail_last_hidden;  // index of the last byte of the latest hidden run

char *expand_prompt_segment(const char *text, int length, int *width, int *last_hidden);

// ---- Redisplay engine -------------------------------------------------------

extern const char *active_prompt;  // the prompt or message shown before the line
extern int cursor_row;
extern int cursor_col;
extern int screen_is_current;
extern int forced_redraw;
extern long redisplay_count;       // number of redisplays run, for measurement

extern char *wanted_image;
extern char *shown_image;
extern int image_capacity;
extern int *wanted_row_starts;
extern int *shown_row_starts;
extern int row_table_capacity;
extern int shown_last_row;
extern int wanted_hidden_count;
extern int shown_hidden_count;
extern int shown_first_row_width;
extern int scroll_margin;
extern int display_one_row_form;    // the line is shown on one row that scrolls sideways
extern int wanted_row0_hidden;      // hidden bytes in the row-0 text being drawn
extern int wanted_row0_prompt_end;  // where the prompt ends in that text
extern int screen_prompt_end;       // where the prompt ends in row 0 as the screen shows it
extern int display_lowest_row;      // lowest row of the line the cursor has reached
extern int shown_image_last_row;    // last row of the shown image, drawn or not

int display_top_row(void);

void finish_display(void);
void rub_out_at_end(int count);
void clear_whole_screen(void);
void display_cleanup(void);
// Clears the rows the line occupies (by the size in force when it was
// drawn) and leaves the cursor at the start of its top row, with nothing
// counted as shown: the first step of drawing the line for a new size.
void display_erase_for_resize(void);

// ---- Row update and cursor motion ---------------------------------------------

void update_row(char *old_text, const char *new_text, int row, int old_length,
                int new_length, int last_row);
void move_cursor_to_column(int col, const char *text);
void move_cursor_to_row(int row);
void clear_to_end_of_row(int count);
void write_spaces(int count);
void insert_screen_chars(const char *text, int count);
void delete_screen_chars(int count);
void carriage_return(void);

// ---- Messages -------------------------------------------------------------------

#define MESSAGE_BUFFER_SIZE 128
extern char message_buffer[MESSAGE_BUFFER_SIZE];

void save_prompt_state(void);
void restore_prompt_state(void);
char *build_search_prompt(int c);

#endif
