// Key binding and customisation: binding operations, the key-sequence
// notation, the init file and its variables.
#ifndef QUOREL_BIND_BIND_H
#define QUOREL_BIND_BIND_H

#include "core/common.h"

// ---- Settings driven by the init file's variables --------------------------

extern int completion_ignore_case;
extern int convert_meta;
extern int enable_keypad;
extern int expand_tilde;
extern int horizontal_scroll_mode;
extern int input_meta;
extern int mark_directories;
extern int mark_modified_lines;
extern int output_meta;
extern int print_completions_horizontally;
extern int show_all_if_ambiguous;
extern int visible_stats;
extern int bell_style;        // 0 none, 1 audible, 2 visible
extern char *comment_begin;   // owned; null means "#"

// ---- Binding --------------------------------------------------------------

// Binds keyseq (escape notation) to function in current_keymap unless the
// sequence is already bound to something other than do-lowercase-version.
void bind_if_unbound(const char *keyseq, command_fn function);

// ---- Init file ------------------------------------------------------------

extern unsigned char init_skipping;
void select_mode_keymap(void);

#endif
