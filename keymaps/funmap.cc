// The command-name table: every bindable command under its name, in the
// order the built-in commands were added, then the host's.
#include <stdlib.h>
#include <string.h>

#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"

// The growable array of pointers to heap-allocated entries. It stays null until the first add, and
// after each add it is ended by a null pointer, so readers can walk it without the count.
command_name_entry **funmap = nullptr;
// The number of entries, which is also the index of the terminating null.
static int command_name_count = 0;
// Slots allocated in funmap. It grows 64 at a time and is always at least two more than the count
// once anything has been added.
static int command_name_capacity = 0;
// Set once the built-in names are in, so that repeated initialisation does not add them a second
// time.
static int command_names_loaded = 0;

// The built-in commands in table order, ended by a null name.
static const command_name_entry default_command_names[] = {
    {"abort", cmd_abort},
    {"accept-line", cmd_accept_line},
    {"arrow-key-prefix", cmd_arrow_key_prefix},
    {"backward-char", cmd_backward_char},
    {"backward-delete-char", cmd_backward_delete_char},
    {"backward-kill-line", cmd_backward_kill_line},
    {"backward-kill-word", cmd_backward_kill_word},
    {"backward-word", cmd_backward_word},
    {"beginning-of-history", cmd_beginning_of_history},
    {"beginning-of-line", cmd_beginning_of_line},
    {"bracketed-paste-begin", cmd_bracketed_paste_begin},
    {"call-last-kbd-macro", cmd_call_last_kbd_macro},
    {"capitalize-word", cmd_capitalize_word},
    {"character-search", cmd_character_search},
    {"character-search-backward", cmd_character_search_backward},
    {"clear-screen", cmd_clear_screen},
    {"complete", cmd_complete},
    {"copy-backward-word", cmd_copy_backward_word},
    {"copy-forward-word", cmd_copy_forward_word},
    {"copy-region-as-kill", cmd_copy_region_as_kill},
    {"delete-char", cmd_delete_char},
    {"delete-horizontal-space", cmd_delete_horizontal_space},
    {"digit-argument", cmd_digit_argument},
    {"do-lowercase-version", cmd_do_lowercase_version},
    {"downcase-word", cmd_downcase_word},
    {"dump-functions", cmd_dump_functions},
    {"dump-macros", cmd_dump_macros},
    {"dump-variables", cmd_dump_variables},
    {"emacs-editing-mode", cmd_emacs_editing_mode},
    {"end-kbd-macro", cmd_end_kbd_macro},
    {"end-of-history", cmd_end_of_history},
    {"end-of-line", cmd_end_of_line},
    {"exchange-point-and-mark", cmd_exchange_point_and_mark},
    {"forward-char", cmd_forward_char},
    {"forward-search-history", cmd_forward_search_history},
    {"forward-word", cmd_forward_word},
    {"history-search-backward", cmd_history_search_backward},
    {"history-search-forward", cmd_history_search_forward},
    {"insert-comment", cmd_insert_comment},
    {"insert-completions", cmd_insert_completions},
    {"kill-whole-line", cmd_kill_whole_line},
    {"kill-line", cmd_kill_line},
    {"kill-region", cmd_kill_region},
    {"kill-word", cmd_kill_word},
    {"menu-complete", cmd_menu_complete},
    {"next-history", cmd_next_history},
    {"non-incremental-forward-search-history", cmd_non_incremental_forward_search_history},
    {"non-incremental-reverse-search-history", cmd_non_incremental_reverse_search_history},
    {"non-incremental-forward-search-history-again", cmd_non_incremental_forward_search_history_again},
    {"non-incremental-reverse-search-history-again", cmd_non_incremental_reverse_search_history_again},
    {"possible-completions", cmd_possible_completions},
    {"previous-history", cmd_previous_history},
    {"quoted-insert", cmd_quoted_insert},
    {"re-read-init-file", cmd_re_read_init_file},
    {"redraw-current-line", cmd_redraw_current_line},
    {"reverse-search-history", cmd_reverse_search_history},
    {"revert-line", cmd_revert_line},
    {"self-insert", cmd_self_insert},
    {"set-mark", cmd_set_mark},
    {"start-kbd-macro", cmd_start_kbd_macro},
    {"tab-insert", cmd_tab_insert},
    {"tilde-expand", cmd_tilde_expand},
    {"transpose-chars", cmd_transpose_chars},
    {"transpose-words", cmd_transpose_words},
    {"tty-status", cmd_tty_status},
    {"undo", cmd_undo},
    {"universal-argument", cmd_universal_argument},
    {"unix-line-discard", cmd_unix_line_discard},
    {"unix-word-rubout", cmd_unix_word_rubout},
    {"upcase-word", cmd_upcase_word},
    {"yank", cmd_yank},
    {"yank-last-arg", cmd_yank_last_arg},
    {"yank-nth-arg", cmd_yank_nth_arg},
    {"yank-pop", cmd_yank_pop},
    {"vi-append-eol", cmd_vi_append_eol},
    {"vi-append-mode", cmd_vi_append_mode},
    {"vi-arg-digit", cmd_vi_arg_digit},
    {"vi-back-to-indent", cmd_vi_back_to_indent},
    {"vi-bWord", cmd_vi_bWord},
    {"vi-bracktype", cmd_vi_bracktype},
    {"vi-bword", cmd_vi_bword},
    {"vi-change-case", cmd_vi_change_case},
    {"vi-change-char", cmd_vi_change_char},
    {"vi-change-to", cmd_vi_change_to},
    {"vi-char-search", cmd_vi_char_search},
    {"vi-column", cmd_vi_column},
    {"vi-complete", cmd_vi_complete},
    {"vi-delete", cmd_vi_delete},
    {"vi-delete-to", cmd_vi_delete_to},
    {"vi-eWord", cmd_vi_eWord},
    {"vi-editing-mode", cmd_vi_editing_mode},
    {"vi-end-word", cmd_vi_end_word},
    {"vi-eof-maybe", cmd_vi_eof_maybe},
    {"vi-eword", cmd_vi_eword},
    {"vi-fWord", cmd_vi_fWord},
    {"vi-fetch-history", cmd_vi_fetch_history},
    {"vi-first-print", cmd_vi_first_print},
    {"vi-fword", cmd_vi_fword},
    {"vi-goto-mark", cmd_vi_goto_mark},
    {"vi-insert-beg", cmd_vi_insert_beg},
    {"vi-insertion-mode", cmd_vi_insertion_mode},
    {"vi-match", cmd_vi_match},
    {"vi-movement-mode", cmd_vi_movement_mode},
    {"vi-next-word", cmd_vi_next_word},
    {"vi-overstrike", cmd_vi_overstrike},
    {"vi-overstrike-delete", cmd_vi_overstrike_delete},
    {"vi-prev-word", cmd_vi_prev_word},
    {"vi-put", cmd_vi_put},
    {"vi-redo", cmd_vi_redo},
    {"vi-replace", cmd_vi_replace},
    {"vi-search", cmd_vi_search},
    {"vi-search-again", cmd_vi_search_again},
    {"vi-set-mark", cmd_vi_set_mark},
    {"vi-subst", cmd_vi_subst},
    {"vi-tilde-expand", cmd_vi_tilde_expand},
    {"vi-yank-arg", cmd_vi_yank_arg},
    {"vi-yank-to", cmd_vi_yank_to},
    {nullptr, nullptr},
};

// Appends without checking for an existing name, so adding a name twice leaves two entries. The
// name pointer is stored as given, so it must outlive the table. String literals, as in
// default_command_names, meet that rule.
void funmap_add(const char *name, command_fn function)
{
    // Growing while two or fewer spare slots remain keeps room for both the new entry and the null
    // after it. On the first call, capacity 0 <= 0 + 2 gives 64 slots. When the count reaches 62,
    // 64 <= 64 grows the array to 128.
    if (command_name_capacity <= command_name_count + 2) {
        command_name_capacity += 64;
        funmap = static_cast<command_name_entry **>(
            xrealloc(funmap, command_name_capacity * sizeof(command_name_entry *)));
    }
    // Each entry is its own allocation, so reallocating funmap moves only the pointers, and an
    // entry pointer held elsewhere stays valid.
    command_name_entry *entry = static_cast<command_name_entry *>(xmalloc(sizeof(command_name_entry)));
    entry->name = name;
    entry->function = function;
    funmap[command_name_count++] = entry;
    funmap[command_name_count] = nullptr;
}

// Loads the built-in commands in table order, only on the first call. Entries a host adds with
// funmap_add before this first call come before the built-ins; entries added after it come after
// them.
void qr_initialize_funmap(void)
{
    if (command_names_loaded) return;
    // The null name in the last row of default_command_names ends the loop.
    for (const command_name_entry *e = default_command_names; e->name != nullptr; e++)
        funmap_add(e->name, e->function);
    command_names_loaded = 1;
}

// Counts entries only, not the terminating null.
int funmap_count(void)
{
    return command_name_count;
}

// Includes the spare slots, so it is at least the count plus two once the table is non-empty.
int funmap_capacity(void)
{
    return command_name_capacity;
}

// qsort passes pointers to the array elements, hence the double dereference. Two strings that
// differ in their first byte are ordered by that byte read as signed char; otherwise strcmp
// decides. With a signed char, a leading byte of 128 or more counts as negative, so a name
// starting with 0xC3 (-61) sorts before one starting with 'a' (97).
int compare_string_pointers(const void *a, const void *b)
{
    const char *s1 = *static_cast<const char *const *>(a);
    const char *s2 = *static_cast<const char *const *>(b);
    int d = static_cast<signed char>(s1[0]) - static_cast<signed char>(s2[0]);
    return d != 0 ? d : strcmp(s1, s2);
}

// Initialises the table first, so the built-in names are always included. The caller frees the
// returned array but not the strings, which still belong to the table's entries.
const char **funmap_sorted_names(void)
{
    qr_initialize_funmap();
    const char **names = nullptr;
    int size = 0;
    int n = 0;
    // The null check covers a table that has never had an entry, in which case names stays null
    // and null is returned.
    for (int i = 0; funmap != nullptr && funmap[i] != nullptr; i++) {
        // Keeps room for the next name and the null after it. At n = 19, 21 > 20 grows the array
        // from 20 to 40 slots.
        if (n + 2 > size) {
            size += 20;
            names = static_cast<const char **>(xrealloc(names, size * sizeof(const char *)));
        }
        names[n++] = funmap[i]->name;
        names[n] = nullptr;
    }
    // Sorting only n elements leaves the terminating null in place at the end.
    if (names != nullptr) qsort(names, n, sizeof(const char *), compare_string_pointers);
    return names;
}
