// The non-incremental search, which reads a whole search text in the line
// first and remembers it for the next search, and the prefix search, which
// walks to the history lines that begin with the text before the point.
//
// One rule keeps the line and the history position in step: a line loaded
// with an entry's undo list is loaded with the position on that entry, and
// the line being typed comes back only with the position past the newest
// entry.  Accepting or moving later stores the line into the entry at the
// position, so a line shown anywhere else would be written into the wrong
// entry.
#include <string.h>

#include "core/core.h"
#include "core/history_nav.h"
#include "display/display.h"
#include "history/history.h"
#include "keymaps/commands.h"
#include "search/search.h"
#include "services/services.h"
#include "terminal/terminal.h"

char *last_search_string = nullptr;
int last_search_position = 0;
char *prefix_search_last_match = nullptr;

// non-incremental-reverse-search-history: reads a text, then finds the
// nearest older line holding it.
int cmd_non_incremental_reverse_search_history(int count, int key)
{
    (void)count;
    read_search_string(-1, key == '/' ? '/' : ':');
    return 0;
}

// non-incremental-forward-search-history: reads a text, then finds the
// nearest newer line holding it.
int cmd_non_incremental_forward_search_history(int count, int key)
{
    (void)count;
    read_search_string(1, key == '?' ? '?' : ':');
    return 0;
}

// Keeps the line the user is on where a search can come back to it: the
// typed line put aside, a recalled entry's edits stored in the entry.
static void search_keep_start_line(void)
{
    save_edit_line();
    sync_history_entry();
}

// Brings back the line the search started from: the entry at the history
// position, or past the newest entry the typed line put aside.
static void search_back_to_start_line(void)
{
    history_entry *entry = current_history();
    if (entry != nullptr)
        load_history_line(entry);
    else
        restore_edit_line();
}

// Repeats the last non-incremental search in a direction; refuses without one.
static int search_again(int direction)
{
    if (last_search_string == nullptr) {
        ring_bell();
        return -1;
    }
    search_keep_start_line();
    do_history_search(last_search_string, direction);
    return 0;
}

// non-incremental-reverse-search-history-again: the last text, towards older lines.
int cmd_non_incremental_reverse_search_history_again(int count, int key)
{
    (void)count;
    (void)key;
    return search_again(-1);
}

// non-incremental-forward-search-history-again: the last text, towards newer lines.
int cmd_non_incremental_forward_search_history_again(int count, int key)
{
    (void)count;
    (void)key;
    return search_again(1);
}

// True for the keys that do more than insert themselves in the search
// text's input.
static int search_input_special_key(int key)
{
    return key == 0 || key == '\n' || key == '\r' || key == ctrl_key('c') || key == ctrl_key('g') ||
           key == ctrl_key('h') || key == DEL_KEY || key == ctrl_key('u') || key == ctrl_key('w');
}

// Inserts key into the search text, with the ordinary keys that have
// already arrived after it: a pasted text costs one insertion and one
// redisplay per burst, and ends exactly where the same keys typed one by
// one would end it, whatever the keymap would have made of them.
static void search_input_insert(int key)
{
    // Room for the bytes that complete a character cut at the burst's end.
    char text[TYPE_AHEAD_SIZE + 4];
    int n = 0;
    text[n++] = static_cast<char>(key);
    if (!macro_is_replaying()) {
        // The ring first, then bytes already waiting, one at a time, so
        // that nothing past the last key taken is read.
        int next;
        int waiting = 0;
        while (n < TYPE_AHEAD_SIZE &&
               (type_ahead_pop(&next) || terminal_read_waiting_byte(&next, &waiting))) {
            if (search_input_special_key(next)) {
                type_ahead_unget(next);
                break;
            }
            text[n++] = static_cast<char>(next);
        }
    }
    // The search text never holds half a character, however the keys of
    // one arrived.
    n = complete_character_keys(text, n, 0);
    text[n] = '\0';
    qr_insert_text(text);
}

// Leaves the search text's input: its own undo records go, the line the
// search started from comes back with the point given.
static void search_input_cancel(int point, int bell)
{
    free_undo_list();
    search_back_to_start_line();
    restore_prompt_state();
    qr_clear_message();
    qr_point = point < 0 ? 0 : (point > qr_end ? qr_end : point);
    if (bell) ring_bell();
}

// Reads the search text in the emptied line after a one-character prompt,
// then searches for it (or for the remembered text when none was typed).
void read_search_string(int direction, int prompt_char)
{
    search_keep_start_line();
    int point = qr_point;
    // The line's undo list now lives in its entry or in the line put aside;
    // the search text gets a list of its own, dropped when it is read.
    undo_list = nullptr;
    qr_line_buffer[0] = '\0';
    qr_point = qr_end = 0;

    char *prompt = build_search_prompt(prompt_char);
    qr_message("%s", prompt);
    free(prompt);

    for (;;) {
        int key = qr_read_key();
        if (key < 0 || key > 255) {
            // End of input: the search is off, and the command loop then
            // ends the line by its usual rule.
            search_input_cancel(point, 0);
            return;
        }
        if (key == 0 || key == '\n' || key == '\r') break;
        if (key == ctrl_key('c') || key == ctrl_key('g')) {
            search_input_cancel(point, 1);
            return;
        }
        if (key == ctrl_key('h') || key == DEL_KEY) {
            if (qr_end == 0) {
                search_input_cancel(point, 0);
                return;
            }
            cmd_backward_delete_char(1, key);
        } else if (key == ctrl_key('u')) {
            cmd_unix_line_discard(1, key);
        } else if (key == ctrl_key('w')) {
            cmd_unix_word_rubout(1, key);
        } else if (key == ESC_KEY && paste_start_follows()) {
            // A paste is search text as a whole, its newlines included.
            int length = 0;
            char *text = paste_read_text(&length);
            paste_insert(text, 0);
            free(text);
        } else {
            search_input_insert(key);
        }
        qr_redisplay_function();
    }

    if (qr_end == 0) {
        // Nothing typed: the last text again, from where it stopped.
        if (last_search_string == nullptr) {
            // Nothing to search for: the line comes back rather than being
            // left empty, which would lose it.
            search_input_cancel(point, 1);
            return;
        }
    } else {
        last_search_position = where_history();
        free(last_search_string);
        last_search_string = xstrdup(qr_line_buffer);
    }
    free_undo_list();
    restore_prompt_state();
    do_history_search(last_search_string, direction);
}

// Shows entry i as the result of a non-incremental search.  In vi editing
// the position goes to the entry and the entry is loaded; in emacs editing
// the position stays past the newest entry and the text found becomes the
// typed line's text, as one change that undo takes back.
static void search_show_found(int i)
{
    history_entry **list = history_list();
    if (editing_mode == VI_EDITING) {
        history_set_pos(i);
        load_history_line(list[i]);
        qr_point = 0;
        return;
    }

    // The entry's text is copied before anything can change the list.
    char *text = xstrdup(list[i]->line != nullptr ? list[i]->line : "");
    using_history();
    restore_edit_line();
    if (strcmp(text, qr_line_buffer) != 0) {
        qr_begin_undo_group();
        qr_delete_text(0, qr_end);
        qr_point = 0;
        qr_insert_text(text);
        qr_end_undo_group();
    }
    free(text);
    qr_point = 0;
}

// Searches from one entry beyond the last position found and shows the
// entry found; without one, the line the search began from comes back.
void do_history_search(const char *text, int direction)
{
    if (text == nullptr || *text == '\0' || last_search_position < 0) {
        search_back_to_start_line();
        qr_clear_message();
        ring_bell();
        return;
    }
    int i = search_from_position(text, last_search_position + direction, direction);
    if (i < 0) {
        search_back_to_start_line();
        qr_clear_message();
        qr_point = 0;
        ring_bell();
        return;
    }
    last_search_position = i;
    search_show_found(i);
    qr_clear_message();
}

// The index of the entry holding text (at its start when text begins with
// '^') from position on, or -1; the history position is left as it was.
int search_from_position(const char *text, int position, int direction)
{
    int saved = where_history();
    history_set_pos(position);
    int found;
    if (text[0] == '^')
        found = history_search_prefix(text + 1, direction);
    else
        found = history_search_substring(text, direction);
    int result = found < 0 ? -1 : where_history();
    history_set_pos(saved);
    return result;
}

// Starts a prefix search, forgetting the entry passed over unless the same
// command ran just before.
static int prefix_search_command(int count, int direction, command_fn self)
{
    if (count == 0) return 0;
    if (previous_command != self) {
        free(prefix_search_last_match);
        prefix_search_last_match = nullptr;
    }
    if (count < 0) return prefix_search(negated_count(count), -direction);
    return prefix_search(count, direction);
}

// history-search-backward: the previous line that begins with the text before the point.
int cmd_history_search_backward(int count, int key)
{
    (void)key;
    return prefix_search_command(count, -1, cmd_history_search_backward);
}

// history-search-forward: the next line that begins with the text before the point.
int cmd_history_search_forward(int count, int key)
{
    (void)key;
    return prefix_search_command(count, 1, cmd_history_search_forward);
}

// Walks count matching entries in a direction, matching the text before
// the point; returns 1 (with the typed line back) when none is left.
int prefix_search(int count, int direction)
{
    search_keep_start_line();

    const int point = qr_point < 0 ? 0 : (qr_point > qr_end ? qr_end : qr_point);
    int good = -1;
    history_entry *entry = nullptr;
    while (count > 0) {
        entry = direction < 0 ? previous_history() : next_history();
        if (entry == nullptr) break;
        const char *line = entry->line != nullptr ? entry->line : "";
        if (point > 0) {
            if (line[0] != qr_line_buffer[0] || strncmp(line, qr_line_buffer, point) != 0) continue;
            if (prefix_search_last_match != nullptr && strcmp(line, prefix_search_last_match) == 0)
                continue;
        }
        if (direction < 0) good = where_history();
        // A copy: the entry may be replaced (and its text freed) before the
        // next press compares against it.
        free(prefix_search_last_match);
        prefix_search_last_match = xstrdup(line);
        count--;
    }

    if (entry == nullptr) {
        if (direction < 0 && good >= 0) {
            history_set_pos(good);
            entry = current_history();
        } else {
            // Nothing (more) matches: back to the line being typed.
            using_history();
            restore_edit_line();
            ring_bell();
            return 1;
        }
    }

    load_history_line(entry);
    qr_point = point > qr_end ? qr_end : point;
    return 0;
}
