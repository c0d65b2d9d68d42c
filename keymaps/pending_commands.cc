// Commands whose code is not in the library yet: each rings the bell and
// refuses.  Weak, so the real command of the same name replaces it.
#include "core/core.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

// Defines a command with the common signature that ignores its arguments, rings the bell and
// returns -1. The weak attribute, a GCC and Clang extension, lets a strong definition of the same
// name elsewhere in the link take its place instead of causing a duplicate-symbol error.
#define PENDING_COMMAND(name) \
    __attribute__((weak)) int name(int count, int key) \
    { \
        (void)count; \
        (void)key; \
        ring_bell(); \
        return -1; \
    }

PENDING_COMMAND(cmd_complete)
PENDING_COMMAND(cmd_dump_functions)
PENDING_COMMAND(cmd_dump_macros)
PENDING_COMMAND(cmd_dump_variables)
PENDING_COMMAND(cmd_insert_completions)
PENDING_COMMAND(cmd_menu_complete)
PENDING_COMMAND(cmd_possible_completions)
PENDING_COMMAND(cmd_vi_append_eol)
PENDING_COMMAND(cmd_vi_append_mode)
PENDING_COMMAND(cmd_vi_arg_digit)
PENDING_COMMAND(cmd_vi_back_to_indent)
PENDING_COMMAND(cmd_vi_bWord)
PENDING_COMMAND(cmd_vi_bracktype)
PENDING_COMMAND(cmd_vi_bword)
PENDING_COMMAND(cmd_vi_change_case)
PENDING_COMMAND(cmd_vi_change_char)
PENDING_COMMAND(cmd_vi_change_to)
PENDING_COMMAND(cmd_vi_char_search)
PENDING_COMMAND(cmd_vi_column)
PENDING_COMMAND(cmd_vi_complete)
PENDING_COMMAND(cmd_vi_delete)
PENDING_COMMAND(cmd_vi_delete_to)
PENDING_COMMAND(cmd_vi_eWord)
PENDING_COMMAND(cmd_vi_end_word)
PENDING_COMMAND(cmd_vi_eof_maybe)
PENDING_COMMAND(cmd_vi_eword)
PENDING_COMMAND(cmd_vi_fWord)
PENDING_COMMAND(cmd_vi_fetch_history)
PENDING_COMMAND(cmd_vi_first_print)
PENDING_COMMAND(cmd_vi_fword)
PENDING_COMMAND(cmd_vi_goto_mark)
PENDING_COMMAND(cmd_vi_insert_beg)
PENDING_COMMAND(cmd_vi_match)
PENDING_COMMAND(cmd_vi_next_word)
PENDING_COMMAND(cmd_vi_overstrike)
PENDING_COMMAND(cmd_vi_overstrike_delete)
PENDING_COMMAND(cmd_vi_prev_word)
PENDING_COMMAND(cmd_vi_put)
PENDING_COMMAND(cmd_vi_redo)
PENDING_COMMAND(cmd_vi_replace)
PENDING_COMMAND(cmd_vi_search)
PENDING_COMMAND(cmd_vi_search_again)
PENDING_COMMAND(cmd_vi_set_mark)
PENDING_COMMAND(cmd_vi_subst)
PENDING_COMMAND(cmd_vi_tilde_expand)
PENDING_COMMAND(cmd_vi_yank_arg)
PENDING_COMMAND(cmd_vi_yank_to)
