// Every built-in command function.  The table of command names binds each
// name to the function named cmd_ plus the name with '-' turned into '_'.
#ifndef QUOREL_KEYMAPS_COMMANDS_H
#define QUOREL_KEYMAPS_COMMANDS_H

// Expands one command name into its prototype: every command takes a repeat count and the key that
// invoked it, and returns an int.
#define QR_COMMAND(name) int name(int count, int key);
// Applying this list to a macro X yields X(name) once for each command, so one macro turns the
// whole list into declarations. The name table in funmap.cc is written out by hand rather than
// built from this list, so a command added here gets no bindable name until it is also added to
// default_command_names there.
#define QR_ALL_COMMANDS(X) \
    X(cmd_abort) X(cmd_accept_line) X(cmd_arrow_key_prefix) X(cmd_backward_char) \
    X(cmd_backward_delete_char) X(cmd_backward_kill_line) X(cmd_backward_kill_word) \
    X(cmd_backward_word) X(cmd_beginning_of_history) X(cmd_beginning_of_line) \
    X(cmd_bracketed_paste_begin) \
    X(cmd_call_last_kbd_macro) X(cmd_capitalize_word) X(cmd_character_search) \
    X(cmd_character_search_backward) X(cmd_clear_screen) X(cmd_complete) \
    X(cmd_copy_backward_word) X(cmd_copy_forward_word) X(cmd_copy_region_as_kill) \
    X(cmd_delete_char) X(cmd_delete_horizontal_space) X(cmd_digit_argument) \
    X(cmd_do_lowercase_version) X(cmd_downcase_word) X(cmd_dump_functions) \
    X(cmd_dump_macros) X(cmd_dump_variables) X(cmd_emacs_editing_mode) \
    X(cmd_end_kbd_macro) X(cmd_end_of_history) X(cmd_end_of_line) \
    X(cmd_exchange_point_and_mark) X(cmd_forward_char) X(cmd_forward_search_history) \
    X(cmd_forward_word) X(cmd_history_search_backward) X(cmd_history_search_forward) \
    X(cmd_insert_comment) X(cmd_insert_completions) X(cmd_kill_whole_line) \
    X(cmd_kill_line) X(cmd_kill_region) X(cmd_kill_word) X(cmd_menu_complete) \
    X(cmd_next_history) X(cmd_non_incremental_forward_search_history) \
    X(cmd_non_incremental_reverse_search_history) \
    X(cmd_non_incremental_forward_search_history_again) \
    X(cmd_non_incremental_reverse_search_history_again) X(cmd_possible_completions) \
    X(cmd_previous_history) X(cmd_quoted_insert) X(cmd_re_read_init_file) \
    X(cmd_redraw_current_line) X(cmd_reverse_search_history) X(cmd_revert_line) \
    X(cmd_self_insert) X(cmd_set_mark) X(cmd_start_kbd_macro) X(cmd_tab_insert) \
    X(cmd_tilde_expand) X(cmd_transpose_chars) X(cmd_transpose_words) X(cmd_tty_status) \
    X(cmd_undo) X(cmd_universal_argument) X(cmd_unix_line_discard) \
    X(cmd_unix_word_rubout) X(cmd_upcase_word) X(cmd_yank) X(cmd_yank_last_arg) \
    X(cmd_yank_nth_arg) X(cmd_yank_pop) X(cmd_vi_append_eol) X(cmd_vi_append_mode) \
    X(cmd_vi_arg_digit) X(cmd_vi_back_to_indent) X(cmd_vi_bWord) X(cmd_vi_bracktype) \
    X(cmd_vi_bword) X(cmd_vi_change_case) X(cmd_vi_change_char) X(cmd_vi_change_to) \
    X(cmd_vi_char_search) X(cmd_vi_column) X(cmd_vi_complete) X(cmd_vi_delete) \
    X(cmd_vi_delete_to) X(cmd_vi_eWord) X(cmd_vi_editing_mode) X(cmd_vi_end_word) \
    X(cmd_vi_eof_maybe) X(cmd_vi_eword) X(cmd_vi_fWord) X(cmd_vi_fetch_history) \
    X(cmd_vi_first_print) X(cmd_vi_fword) X(cmd_vi_goto_mark) X(cmd_vi_insert_beg) \
    X(cmd_vi_insertion_mode) X(cmd_vi_match) X(cmd_vi_movement_mode) X(cmd_vi_next_word) \
    X(cmd_vi_overstrike) X(cmd_vi_overstrike_delete) X(cmd_vi_prev_word) X(cmd_vi_put) \
    X(cmd_vi_redo) X(cmd_vi_replace) X(cmd_vi_search) X(cmd_vi_search_again) \
    X(cmd_vi_set_mark) X(cmd_vi_subst) X(cmd_vi_tilde_expand) X(cmd_vi_yank_arg) \
    X(cmd_vi_yank_to)

QR_ALL_COMMANDS(QR_COMMAND)

// Vi's undo key: "undo" with the same count and key; it has no command name.
int vi_undo_command(int count, int key);

#endif
