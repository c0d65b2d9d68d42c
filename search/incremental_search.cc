// Incremental search: after every key the history line holding the text
// typed so far is shown, with the cursor at the match and the search text in
// the prompt's place.  The lines are only looked at while the search runs;
// the line found is loaded from the history properly (with its undo list
// and the history position on it) when the search ends, so a search never
// changes an entry.
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "core/history_nav.h"
#include "display/display.h"
#include "history/history.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "search/search.h"
#include "services/services.h"
#include "terminal/terminal.h"

// The search string grows by this many bytes at a time.
enum { ISEARCH_STRING_STEP = 128 };

static const char isearch_reverse_label[] = "(reverse-i-search)`";
static const char isearch_forward_label[] = "(i-search)`";
static const char isearch_failed_reverse_label[] = "(failed reverse-i-search)`";
static const char isearch_failed_forward_label[] = "(failed i-search)`";
static const char isearch_prompt_end[] = "': ";
static const char isearch_cut_mark[] = "...";

// reverse-search-history: searches towards older lines as the user types.
int cmd_reverse_search_history(int count, int key)
{
    (void)key;
    return incremental_search(-count);
}

// forward-search-history: searches towards newer lines as the user types.
int cmd_forward_search_history(int count, int key)
{
    (void)key;
    return incremental_search(count);
}

// Builds the search prompt in buffer: whether the search failed, the
// direction, the string and the closing quote, within size bytes.
void isearch_format_prompt(char *buffer, size_t size, const char *string, int reverse, int failed)
{
    const char *label = failed ? (reverse ? isearch_failed_reverse_label : isearch_failed_forward_label)
                               : (reverse ? isearch_reverse_label : isearch_forward_label);
    size_t label_length = strlen(label);
    size_t end_length = sizeof isearch_prompt_end - 1;
    size_t length = strlen(string);
    // What the string may take of the buffer, the terminating NUL kept.
    size_t room = size - 1 - label_length - end_length;

    size_t at = 0;
    memcpy(buffer, label, label_length);
    at += label_length;
    if (length <= room) {
        memcpy(buffer + at, string, length);
        at += length;
    } else {
        // The end of the string is what the user is typing: it stays in
        // view, and the mark says that the front was cut.
        size_t mark_length = sizeof isearch_cut_mark - 1;
        size_t keep = room - mark_length;
        // The cut falls between characters, never inside one.
        int from = static_cast<int>(length - keep);
        int whole = char_start(string, static_cast<int>(length), from);
        if (whole < from) whole = char_next(string, static_cast<int>(length), whole);
        keep = length - static_cast<size_t>(whole);
        memcpy(buffer + at, isearch_cut_mark, mark_length);
        at += mark_length;
        memcpy(buffer + at, string + length - keep, keep);
        at += keep;
    }
    memcpy(buffer + at, isearch_prompt_end, end_length);
    at += end_length;
    buffer[at] = '\0';
}

// Shows the search prompt in the prompt's place.
void show_search_prompt(const char *string, int reverse, int failed)
{
    char text[MESSAGE_BUFFER_SIZE];
    isearch_format_prompt(text, sizeof text, string, reverse, failed);
    qr_message("%s", text);
    qr_redisplay_function();
}

// Shows the prompt for the search as it stands.
static void isearch_show_prompt(const isearch_state *state)
{
    show_search_prompt(state->string, state->direction < 0, state->failed);
}

const char *isearch_line(const isearch_state *state, int index)
{
    if (index == state->line_count - 1) return state->typed_line;
    // The entries are read from the list where they stand, not from a copy
    // made at the start: a search over a long history then costs only the
    // lines it looks at.  A list that a host's hook shortened meanwhile
    // leaves empty lines behind, never a stale pointer.
    if (index < 0 || index >= history_length || history_array == nullptr) return "";
    const history_entry *entry = history_array[index];
    return entry != nullptr && entry->line != nullptr ? entry->line : "";
}

// Makes line index the one being searched, its match position at match.
static void isearch_set_line(isearch_state *state, int index, int match)
{
    state->index = index;
    state->text = isearch_line(state, index);
    state->text_length = static_cast<int>(strlen(state->text));
    state->match = match;
}

// Sets a search up on the current line: the lines to walk, an empty string,
// the start remembered as the line last found.
void isearch_begin(isearch_state *state, int direction)
{
    memset(state, 0, sizeof *state);
    state->start_point = qr_point;
    state->start_index = where_history();

    // The entries, oldest first, then the line being typed.
    int entries = history_length > 0 && history_list() != nullptr ? history_length : 0;
    if (state->start_index > entries) state->start_index = entries;
    state->line_count = entries + 1;
    if (state->start_index < entries) {
        // Browsing: the typed line waits in saved_edit_line.
        state->typed_line = saved_edit_line != nullptr && saved_edit_line->line != nullptr ? saved_edit_line->line : "";
    } else {
        state->typed_copy = xstrdup(qr_line_buffer);
        state->typed_line = state->typed_copy;
    }
    int erase = 0, kill = 0;
    if (get_tty_special_chars(&erase, &kill) == 0) state->erase_key = erase;

    state->string_size = ISEARCH_STRING_STEP;
    state->steps = static_cast<isearch_step *>(xmalloc(sizeof(isearch_step) * state->string_size));
    state->string = static_cast<char *>(xmalloc(state->string_size));
    state->string[0] = '\0';
    state->string_length = 0;
    state->direction = direction < 0 ? -1 : 1;

    int point = qr_point < 0 ? 0 : qr_point;
    isearch_set_line(state, state->start_index, 0);
    state->match = point > state->text_length ? state->text_length : point;
    state->last_found_index = state->start_index;
    state->last_found_match = state->match;
    state->isearch_last_found_line = nullptr;
    state->failed_after_append = 0;
}

// Frees the typed line's copy, the search string and its steps.
void isearch_release(isearch_state *state)
{
    free(state->typed_copy);
    free(state->string);
    free(state->steps);
    state->typed_copy = nullptr;
    state->typed_line = nullptr;
    state->string = nullptr;
    state->steps = nullptr;
}

// The position at which string (k bytes, k > 0) occurs in text: the
// highest at or below from going backwards, the lowest at or above it
// going forwards; -1 when there is none.
static int isearch_find_in_text(const char *text, int length, const char *string, int k,
                                int from, int direction)
{
    if (k > length) return -1;
    const int last = length - k;
    const char first = string[0];
    if (direction < 0) {
        if (from > last) from = last;
        if (from < 0) return -1;
        int end = from + 1;  // candidates lie in [0, end)
        while (end > 0) {
            const char *p = static_cast<const char *>(memrchr(text, first, end));
            if (p == nullptr) return -1;
            if (memcmp(p, string, k) == 0) return static_cast<int>(p - text);
            end = static_cast<int>(p - text);
        }
        return -1;
    }
    if (from < 0) from = 0;
    int pos = from;
    while (pos <= last) {
        const char *p = static_cast<const char *>(memchr(text + pos, first, last - pos + 1));
        if (p == nullptr) return -1;
        pos = static_cast<int>(p - text);
        if (memcmp(p, string, k) == 0) return pos;
        pos++;
    }
    return -1;
}

// Shows the line the search stands on (the one last found) with the point
// at the match, and the prompt.
static void isearch_show_found(isearch_state *state)
{
    ensure_line_capacity(state->text_length);
    memcpy(qr_line_buffer, state->text, state->text_length + 1);
    qr_point = state->match;
    qr_end = state->text_length;
    isearch_show_prompt(state);
}

// Searches from the current line and match position in the search
// direction.  A find shows the line; a failure rings the bell and goes back
// to the line last found.  Returns 1 when something was found.
static int isearch_search(isearch_state *state)
{
    const int k = state->string_length;
    const char *last = state->isearch_last_found_line;
    const size_t last_length = last != nullptr ? strlen(last) : 0;

    int pos = isearch_find_in_text(state->text, state->text_length, state->string, k,
                                   state->match, state->direction);
    while (pos < 0) {
        int i = state->index;
        const char *text = nullptr;
        size_t length = 0;
        // The entries are read straight from the list, the typed line (and
        // any entry a host's hook took away meanwhile) through isearch_line.
        int entries = state->line_count - 1;
        if (history_array == nullptr) entries = 0;
        else if (history_length < entries) entries = history_length;
        for (;;) {
            i += state->direction;
            if (i < 0 || i >= state->line_count) break;
            const history_entry *entry = i < entries ? history_array[i] : nullptr;
            text = entry != nullptr && entry->line != nullptr ? entry->line : isearch_line(state, i);
            // Most lines do not hold the string at all, and one pass over
            // the line says so; only a line that does is measured and
            // searched from the end.
            const char *hit = k == 1 ? strchr(text, state->string[0]) : strstr(text, state->string);
            if (hit == nullptr) continue;
            length = strlen(text);
            // The text just found is passed over, so that a run of equal
            // lines does not make "again" seem to stand still.
            if (last != nullptr && length == last_length && memcmp(text, last, length) == 0) continue;
            break;
        }
        if (i < 0 || i >= state->line_count) {
            ring_bell();
            // The line, its text and the match position go back together;
            // the line shown stays, and the prompt says the search failed.
            isearch_set_line(state, state->last_found_index, state->last_found_match);
            state->failed = 1;
            isearch_show_prompt(state);
            return 0;
        }
        state->index = i;
        state->text = text;
        state->text_length = static_cast<int>(length);
        state->match = state->direction < 0 ? state->text_length - k : 0;
        pos = isearch_find_in_text(state->text, state->text_length, state->string, k,
                                   state->match, state->direction);
    }

    state->match = pos;
    state->isearch_last_found_line = state->text;
    state->last_found_index = state->index;
    state->last_found_match = pos;
    state->failed = 0;
    isearch_show_found(state);
    return 1;
}

// True when the keys after an ESC have already arrived, so that the ESC
// begins a key sequence rather than standing alone.
static int isearch_more_keys_waiting(void)
{
    return type_ahead_available() || keyboard_key_waiting();
}

// Hands a key back to the command loop to run on the line found.
static void isearch_hand_back(int key)
{
    // The pending key cannot carry 0, which means "none" there; the
    // type-ahead ring can.
    if (key == 0)
        type_ahead_unget(0);
    else
        set_pending_key(key);
}

// Appends length bytes (a typed character, or a paste) to the search
// string, growing it in steps.  Every byte remembers the search as it stood
// before the text came, and where the text began, so that taking back to
// any character boundary inside it finds a step.
static void isearch_append_text(isearch_state *state, const char *text, int length)
{
    if (state->string_length + length + 2 >= state->string_size) {
        int wanted = state->string_length + length + 2;
        state->string_size = (wanted / ISEARCH_STRING_STEP + 1) * ISEARCH_STRING_STEP;
        state->string = static_cast<char *>(xrealloc(state->string, state->string_size));
        state->steps = static_cast<isearch_step *>(
            xrealloc(state->steps, sizeof(isearch_step) * static_cast<size_t>(state->string_size)));
    }
    for (int i = 0; i < length; i++) {
        isearch_step *step = &state->steps[state->string_length + i];
        step->found_index = state->last_found_index;
        step->found_match = state->last_found_match;
        step->found_line = state->isearch_last_found_line;
        step->failed = state->failed;
        step->failed_after_append = state->failed_after_append;
        step->added_at = state->string_length;
    }
    memcpy(state->string + state->string_length, text, length);
    state->string_length += length;
    state->string[state->string_length] = '\0';
}

// Backspace: the last character of the string goes, and the search goes
// back to where it stood before that character was typed: the match of the
// shorter string, or the start when none is left.  Inside text that came
// at once (a paste) the shorter string was never searched for: it is
// searched for from where the search stood before that text.  With an
// empty string there is nothing to take back.
static void isearch_take_back(isearch_state *state)
{
    if (state->string_length == 0) {
        ring_bell();
        return;
    }
    int keep = char_prev(state->string, state->string_length);
    const isearch_step &step = state->steps[keep];
    state->string_length = keep;
    state->string[keep] = '\0';
    state->last_found_index = step.found_index;
    state->last_found_match = step.found_match;
    state->isearch_last_found_line = step.found_line;
    state->failed = step.failed;
    state->failed_after_append = step.failed_after_append;
    isearch_set_line(state, step.found_index, step.found_match);
    if (step.added_at != keep && !state->failed_after_append) {
        state->failed_after_append = !isearch_search(state);
        return;
    }
    isearch_show_found(state);
}

// Acts on one key of the search; tells whether the search goes on, is
// accepted or is given up.
int isearch_handle_key(isearch_state *state, int key)
{
    // End of input (or anything that is not a key) gives up the search;
    // the command loop then sees the end of input itself.
    if (key < 0 || key > 255) return ISEARCH_ABORT;

    enum { ACT_NONE, ACT_AGAIN, ACT_REVERSE } action = ACT_NONE;
    const key_binding *slot = &current_keymap[key];
    if (slot->kind == BIND_FUNCTION) {
        if (slot->target.function == cmd_reverse_search_history)
            action = state->direction < 0 ? ACT_AGAIN : ACT_REVERSE;
        else if (slot->target.function == cmd_forward_search_history)
            action = state->direction > 0 ? ACT_AGAIN : ACT_REVERSE;
    }

    if (action == ACT_NONE) {
        if (key == ESC_KEY) {
            // A paste is search text, all of it, searched for once.
            if (paste_start_follows()) {
                int length = 0;
                char *text = paste_read_text(&length);
                isearch_append_text(state, text, length);
                free(text);
                if (length > 0) {
                    if (state->failed_after_append)
                        ring_bell();
                    else
                        state->failed_after_append = !isearch_search(state);
                }
                return ISEARCH_CONTINUE;
            }
            if (isearch_more_keys_waiting()) isearch_hand_back(key);
            return ISEARCH_ACCEPT;
        }
        if (key == '\n') return ISEARCH_ACCEPT;
        if (key == ctrl_key('g')) return ISEARCH_ABORT;
        if (key == DEL_KEY || (state->erase_key != 0 && key == state->erase_key)) {
            isearch_take_back(state);
            return ISEARCH_CONTINUE;
        }
        // In UTF-8 bytes 128..255 are text, and a character's first byte
        // brings the rest of it.
        if (key < 32 || key == DEL_KEY || (key > DEL_KEY && !utf8_mode)) {
            isearch_hand_back(key);
            return ISEARCH_ACCEPT;
        }

        char character[8];
        character[0] = static_cast<char>(key);
        int n = complete_character_keys(character, 1, 0);
        isearch_append_text(state, character, n);
        if (state->failed_after_append) {
            ring_bell();
            isearch_show_prompt(state);
            return ISEARCH_CONTINUE;
        }
        state->failed_after_append = !isearch_search(state);
        return ISEARCH_CONTINUE;
    }

    state->failed_after_append = 0;
    if (action == ACT_REVERSE) {
        state->direction = -state->direction;
        if (state->string_length == 0)
            isearch_show_prompt(state);
        else
            isearch_search(state);
        return ISEARCH_CONTINUE;
    }

    if (state->string_length == 0) return ISEARCH_CONTINUE;
    // The next match is looked for a character on, never inside the one
    // matched.
    if (state->direction < 0) {
        state->match = state->match > 0 ? char_prev(state->text, state->match) : -1;
    } else if (state->match >= state->text_length) {
        ring_bell();
    } else {
        state->match = char_next(state->text, state->text_length, state->match);
    }
    isearch_search(state);
    return ISEARCH_CONTINUE;
}

// Puts the text the search started from back into the line buffer.
static void isearch_put_back_start_line(const isearch_state *state)
{
    const char *text = isearch_line(state, state->start_index);
    int length = static_cast<int>(strlen(text));
    ensure_line_capacity(length);
    memmove(qr_line_buffer, text, length + 1);
    qr_end = length;
    qr_point = state->start_point < 0 ? 0 : state->start_point;
    if (qr_point > qr_end) qr_point = qr_end;
}

// Ends the search on the line last found, loading it from the history.
static void isearch_accept(isearch_state *state)
{
    // The buffer holds a copy of the line found; the move through the
    // history below must start from the line the search started on.
    isearch_put_back_start_line(state);
    restore_prompt_state();

    int start = state->start_index;
    int found = state->last_found_index;
    if (found < start)
        cmd_previous_history(start - found, 0);
    else if (found > start)
        cmd_next_history(found - start, 0);

    int match = state->last_found_match;
    qr_point = match < 0 || match > qr_end ? qr_end : match;
    qr_clear_message();
    isearch_release(state);
}

// Gives up: the line as it was, the history position unchanged.
static void isearch_abort(isearch_state *state)
{
    isearch_put_back_start_line(state);
    restore_prompt_state();
    qr_clear_message();
    isearch_release(state);
}

// Runs a whole incremental search, key by key, towards older lines for a
// negative direction.
int incremental_search(int direction)
{
    // A recalled line that was edited keeps its edits in its entry, which
    // is where the search reads it from.
    sync_history_entry();

    isearch_state state;
    isearch_begin(&state, direction);
    save_prompt_state();
    show_search_prompt(state.string, state.direction < 0);

    for (;;) {
        int key = qr_read_key();
        int outcome = isearch_handle_key(&state, key);
        if (outcome == ISEARCH_ACCEPT) {
            isearch_accept(&state);
            break;
        }
        if (outcome == ISEARCH_ABORT) {
            isearch_abort(&state);
            break;
        }
    }
    return 0;
}
