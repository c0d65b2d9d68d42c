// Display: prompt expansion, the redisplay engine, row updates and
// messages in the prompt's place.
#ifndef QUOREL_DISPLAY_DISPLAY_H
#define QUOREL_DISPLAY_DISPLAY_H

#include "core/common.h"

extern const char *active_prompt;  // the prompt or message shown before the line
extern int cursor_row;
extern int cursor_col;
extern int screen_is_current;
extern long redisplay_count;       // number of redisplays run, for measurement

void finish_display(void);
void rub_out_at_end(int count);
void clear_whole_screen(void);
void display_cleanup(void);

void save_prompt_state(void);
void restore_prompt_state(void);

#endif
