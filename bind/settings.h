// The settings that the init file's variables drive, read across the
// library (display, terminal, completion).  Kept apart from the binding
// interface so that lower layers can read a setting without seeing the
// binding code.
#ifndef QUOREL_BIND_SETTINGS_H
#define QUOREL_BIND_SETTINGS_H

extern int completion_ignore_case;
extern int convert_meta;
extern int enable_bracketed_paste;
extern int enable_keypad;
extern int expand_tilde;
extern int history_suggestions;  // show the newest matching history line after the line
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

#endif
