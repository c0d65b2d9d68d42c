// The set-up and the between-input reset every fuzz target shares.
#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "core/chars.h"
#include "core/core.h"
#include "core/history_nav.h"
#include "display/display.h"
#include "history/history.h"
#include "search/search.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"
#include "vi/vi_state.h"

namespace {

// A keymap reachable from the built-in ones when set-up ended (the built-in
// keymaps, and those set-up bound into them, such as the cursor keys'), with
// a copy of every slot as it was then; a macro slot keeps a copy of its text,
// since a binding over it frees the string.
struct saved_keymap {
    qr_keymap map;
    std::vector<key_binding> slots;
    std::vector<std::string> macros;
};

struct saved_state {
    std::vector<saved_keymap> keymaps;
    std::vector<int> booleans;  // in the order of boolean_variables
    int bell_style;
    char *comment_begin;  // owned copy, or null
    int completion_query_items;
    qr_completion_generator completion_generator;
    int editing_mode;
    qr_keymap keymap;
    int utf8_mode;
};

saved_state saved;
bool set_up_done = false;

// 1 when map was reachable when set-up ended.
bool is_saved(qr_keymap map)
{
    for (const saved_keymap &kept : saved.keymaps)
        if (kept.map == map) return true;
    return false;
}

// Gathers a keymap made by a binding and everything reached from it.  A
// set, so that a keymap linked from two slots is freed once.
void gather_made_keymaps(qr_keymap map, std::set<qr_keymap> *made, std::set<char *> *macros)
{
    if (map == nullptr || is_saved(map) || !made->insert(map).second) return;
    for (int i = 0; i < keymap_size; i++) {
        if (map[i].kind == BIND_KEYMAP)
            gather_made_keymaps(map[i].target.keymap, made, macros);
        else if (map[i].kind == BIND_MACRO)
            macros->insert(map[i].target.macro);
    }
}

// Puts every changed slot of the saved keymaps back, freeing the keymaps
// and macro strings the input's bindings made.
void restore_keymaps(void)
{
    std::set<qr_keymap> made;
    std::set<char *> macros;
    for (saved_keymap &kept : saved.keymaps) {
        for (int i = 0; i < keymap_size; i++) {
            key_binding *slot = &kept.map[i];
            const key_binding *was = &kept.slots[i];
            if (slot->kind == was->kind &&
                (was->kind == BIND_MACRO ? kept.macros[i] == slot->target.macro
                                         : slot->target.macro == was->target.macro))
                continue;
            if (slot->kind == BIND_KEYMAP)
                gather_made_keymaps(slot->target.keymap, &made, &macros);
            else if (slot->kind == BIND_MACRO)
                macros.insert(slot->target.macro);
            *slot = *was;
            if (was->kind == BIND_MACRO) slot->target.macro = xstrdup(kept.macros[i].c_str());
        }
    }
    for (qr_keymap map : made) free(map);
    for (char *macro : macros) free(macro);
}

// Saves map and every keymap reached from it that is not saved yet.
void save_keymap_tree(qr_keymap map)
{
    if (map == nullptr || is_saved(map)) return;
    saved_keymap kept{map, std::vector<key_binding>(map, map + keymap_size), std::vector<std::string>(keymap_size)};
    for (int i = 0; i < keymap_size; i++)
        if (map[i].kind == BIND_MACRO) kept.macros[i] = map[i].target.macro;
    saved.keymaps.push_back(kept);
    for (int i = 0; i < keymap_size; i++)
        if (map[i].kind == BIND_KEYMAP) save_keymap_tree(map[i].target.keymap);
}

void remember_state(void)
{
    for (const keymap_name *entry = keymap_names; entry->name != nullptr; entry++) save_keymap_tree(entry->map);
    for (const boolean_variable *entry = boolean_variables; entry->name != nullptr; entry++)
        saved.booleans.push_back(*entry->setting);
    saved.bell_style = bell_style;
    saved.comment_begin = comment_begin != nullptr ? strdup(comment_begin) : nullptr;
    saved.completion_query_items = qr_completion_query_items;
    saved.completion_generator = qr_completion_entry_function;
    saved.editing_mode = editing_mode;
    saved.keymap = current_keymap;
    saved.utf8_mode = utf8_mode;
}

void restore_variables(void)
{
    size_t i = 0;
    for (const boolean_variable *entry = boolean_variables; entry->name != nullptr; entry++)
        *entry->setting = saved.booleans[i++];
    bell_style = saved.bell_style;
    free(comment_begin);
    comment_begin = saved.comment_begin != nullptr ? xstrdup(saved.comment_begin) : nullptr;
    qr_completion_query_items = saved.completion_query_items;
    qr_completion_entry_function = saved.completion_generator;
}

// Empties the type-ahead ring and moves both of its ends back to the first
// slot.  Where the ring's ends stand decides whether a run of keys wraps
// past the last slot, and so which paths its code takes: left where the
// last input put them, they would make an input's path depend on how many
// keys the inputs before it read.  qr_stuff_char returns the new end, so a
// key put in and taken out again steps both ends on by one slot.
void reset_type_ahead(void)
{
    int key;
    while (type_ahead_pop(&key)) {
    }
    while (qr_stuff_char('x') != 0) type_ahead_pop(&key);
    type_ahead_pop(&key);
}

// The words completion offers unless a target chooses its own generator:
// without one, completion lists the current directory, which the fuzzer
// fills with its own files as it runs.
char *fixed_word_generator(const char *text, int state)
{
    static const char *const words[] = {"alpha", "alphabet", "a b", "caf\xc3\xa9", "x\"y", nullptr};
    static int next;
    return fuzz_next_word(words, &next, text, state);
}

}  // namespace

char *fuzz_next_word(const char *const *words, int *next, const char *text, int state)
{
    if (state == 0) *next = 0;
    size_t length = strlen(text);
    while (words[*next] != nullptr) {
        const char *word = words[(*next)++];
        if (strncmp(word, text, length) == 0) return xstrdup(word);
    }
    return nullptr;
}

void fuzz_set_up(const char *terminal, int columns, int lines, void (*set_up)(void))
{
    if (set_up_done) return;
    set_up_done = true;
    char size[16];
    setenv("TERM", terminal, 1);
    snprintf(size, sizeof size, "%d", columns);
    setenv("COLUMNS", size, 1);
    snprintf(size, sizeof size, "%d", lines);
    setenv("LINES", size, 1);
    setenv("INPUTRC", "/nonexistent/quorel-fuzz-inputrc", 1);
    qr_outstream = fopen("/dev/null", "w");
    qr_instream = fopen("/dev/null", "r");
    if (qr_outstream == nullptr || qr_instream == nullptr) abort();
    qr_initialize();
    // The display allocates its images at its first redisplay: made here,
    // so that no input is the first to draw and takes paths no other can.
    qr_redisplay_function();
    qr_completion_entry_function = fixed_word_generator;
    if (set_up != nullptr) set_up();
    remember_state();
}

void fuzz_reset_editor(void)
{
    // The line and what hangs on it.
    reset_line();
    qr_mark = 0;
    qr_done = 0;
    free_undo_list();
    undo_group_depth = 0;
    undo_in_progress = 0;

    for (int i = 0; i < kill_ring_count; i++) free(kill_ring[i]);
    free(kill_ring);
    kill_ring = nullptr;
    kill_ring_count = 0;
    kill_ring_current = 0;

    macro_cancel_all();
    reset_numeric_arg();
    previous_command = nullptr;
    last_command_was_kill = 0;
    qr_pending_input = 0;
    reset_type_ahead();
    // Nothing counted as shown: a completion listing or a redisplay of the
    // last input would otherwise be what the next one's display compares
    // with.  No redisplay here (this also puts the prompt back in place of
    // a message): the reset would draw the last input's line, by paths
    // that depend on it.
    display_set_suggestion(nullptr, 0);
    qr_reset_line_state();
    screen_is_current = 0;

    restore_keymaps();
    restore_variables();
    editing_mode = saved.editing_mode;
    current_keymap = saved.keymap;
    utf8_mode = saved.utf8_mode;
    vi_reset_redo();
    vi_reset_marks();
    vi_forget_char_search();
    completion_forget();
    free(repeat_text);
    repeat_text = nullptr;
    repeat_text_size = 0;
    // Whether an insertion kept its text outlives the line (so that "."
    // repeats it on the next one); with the text gone, so goes the flag.
    repeat_text_kept = 0;
    insertion_entry_key = 0;
    change_group_open = 0;
    overstrike_count = 0;
    repeating = 0;
    insertion_entry_key = 0;
    init_skipping = 0;
    conditional_depth = 0;
    free(conditional_stack);
    conditional_stack = nullptr;
    conditional_capacity = 0;
}

void fuzz_reset_history(void)
{
    // The undo lists the editor parked in entries; the line's own list, when
    // an entry shares it, is the editor reset's to free.
    history_entry **list = history_list();
    for (int i = 0; list != nullptr && i < history_length; i++) {
        if (list[i]->data != undo_list) history_nav_free_parked_undo(list[i]->data);
        list[i]->data = nullptr;
    }
    // The put-aside line goes with its parked undo list.
    start_history_use();
    clear_history();
    unstifle_history();
    history_base = 1;
    using_history();
    history_expand_forget();

    free(last_search_string);
    last_search_string = nullptr;
    last_search_position = 0;
    free(prefix_search_last_match);
    prefix_search_last_match = nullptr;
}
