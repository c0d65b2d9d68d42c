// The line-editing core: editor state shared by the commands, the command
// loop and dispatch, and the line-buffer primitives.
#ifndef QUOREL_CORE_CORE_H
#define QUOREL_CORE_CORE_H

#include <stdio.h>

#include "core/common.h"

// ---- Editor state (command loop) ----------------------------------------

extern int editing_mode;          // 1 emacs, 0 vi
extern int numeric_arg;           // magnitude of the argument being built
extern int arg_sign;              // +1 or -1
extern int explicit_arg;          // the user typed digits or a lone minus
extern command_fn previous_command;
extern int keys_in_sequence;      // keys read for the current key sequence
extern int last_command_was_kill; // the previous command added to the kill ring
extern int prompt_visible_length; // width of the current prompt
extern FILE *output_stream;       // qr_outstream for the current line
extern int library_initialized;

#define EMACS_EDITING 1
#define VI_EDITING 0

void first_time_initialize(void);
void begin_line(void);
int process_one_key(void);
int command_loop(void);
char *finish_line(int end_of_input);
int dispatch_key(int key, qr_keymap map);
void reset_numeric_arg(void);
int numeric_arg_loop(void);
[[noreturn]] void abort_to_top_level_jump(void);
// Returns to the start of the current loop step; outside a loop step it does
// the clean-up part only and returns to its caller.
void abort_to_top_level(void);

// The count a command receives, numeric_arg times arg_sign, without
// overflow: the magnitude saturates at INT_MAX.
int current_count(void);

// ---- Line buffer ----------------------------------------------------------

extern int line_buffer_size;

void reset_line(void);
void ensure_line_capacity(int length);
void clamp_point_and_mark(int also_mark);
void replace_region(const char *text, int start, int end);

// Point movement by a count that can never wrap: the result is clamped to
// 0..qr_end however large the count.
int point_plus(int point, int count);

#endif
