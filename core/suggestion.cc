// Suggestions from history: while the point is at the end of the line, the
// rest of the newest history line that starts with it is shown after the
// cursor, and the user may take it (or its next words) with the keys that
// would otherwise move there.
//
// The suggestion is never part of the line.  It lives here and in the
// display's copy; the line buffer, the undo list and the returned line see
// only what the user takes, and taking is an ordinary insertion.
#include <limits.h>
#include <string.h>

#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "keymaps/keymaps.h"
#include "terminal/terminal.h"

char *(*qr_suggestion_hook)(const char *line, int length) = nullptr;

// The whole suggested line (allocated with malloc, NUL-terminated) and its
// length; it starts with the first typed_length bytes of the line.
static char *suggested_line = nullptr;
static int suggested_length = 0;
static int typed_length = 0;
// 1 while suggested_line holds a suggestion for the line as last seen.
static int suggestion_live = 0;
// 1 when the last refresh gave the display a suggestion to draw.
static int suggestion_drawn = 0;
// 1 from the start of a command to the refresh after it.
static int suggestion_hidden = 0;

// A text the history had no suggestion for (allocated, not NUL-terminated),
// with the index's generation then: no longer line that starts with it can
// have one either, so typing on after it needs no lookup.
static char *fruitless_text = nullptr;
static int fruitless_length = 0;
static int fruitless_capacity = 0;
static unsigned long fruitless_generation = 0;
static int fruitless_known = 0;

// True when the history is known to have nothing for the line as it stands.
static int suggestion_known_fruitless(void)
{
    return fruitless_known && fruitless_generation == suggestion_index_generation() && qr_end >= fruitless_length &&
           memcmp(fruitless_text, qr_line_buffer, static_cast<size_t>(fruitless_length)) == 0;
}

// Remembers that the history has nothing for the line as it stands.
static void suggestion_note_fruitless(void)
{
    if (qr_end > fruitless_capacity) {
        fruitless_capacity = qr_end + qr_end / 2 + 16;
        free(fruitless_text);
        fruitless_text = static_cast<char *>(xmalloc(static_cast<size_t>(fruitless_capacity)));
    }
    memcpy(fruitless_text, qr_line_buffer, static_cast<size_t>(qr_end));
    fruitless_length = qr_end;
    fruitless_generation = suggestion_index_generation();
    fruitless_known = 1;
}

// Forgets the suggestion.
static void suggestion_forget(void)
{
    free(suggested_line);
    suggested_line = nullptr;
    suggested_length = 0;
    typed_length = 0;
    suggestion_live = 0;
}

// Takes line (length bytes, allocated with malloc) as the suggestion when it
// begins with the line being typed and goes on past it; frees it otherwise.
static void suggestion_adopt(char *line, int length)
{
    if (line == nullptr) return;
    if (length <= qr_end || memcmp(line, qr_line_buffer, static_cast<size_t>(qr_end)) != 0) {
        free(line);
        return;
    }
    suggested_line = line;
    suggested_length = length;
    typed_length = qr_end;
    suggestion_live = 1;
}

// Asks the host's hook, or else the history, for a suggestion for the line.
static void suggestion_find(void)
{
    suggestion_forget();
    if (qr_suggestion_hook != nullptr) {
        char *line = qr_suggestion_hook(qr_line_buffer, qr_end);
        if (line == nullptr) return;
        size_t length = strlen(line);
        // Beyond what an int counts, nothing could be shown or taken.
        if (length > static_cast<size_t>(INT_MAX - 1)) {
            free(line);
            return;
        }
        suggestion_adopt(line, static_cast<int>(length));
        return;
    }
    if (suggestion_known_fruitless()) return;
    const history_entry *entry = suggestion_index_newest(qr_line_buffer, qr_end);
    if (entry == nullptr) {
        suggestion_note_fruitless();
        return;
    }
    size_t length = strlen(entry->line);
    if (length > static_cast<size_t>(INT_MAX - 1)) return;
    suggestion_adopt(xstrndup(entry->line, length), static_cast<int>(length));
}

// True when a suggestion belongs after the line as it now stands.
static int suggestion_wanted(void)
{
    if (!history_suggestions || !terminal_echo || qr_done) return 0;
    if (qr_line_buffer == nullptr || qr_end <= 0 || qr_point != qr_end) return 0;
    // vi command mode edits the line in place; nothing is typed at its end.
    if (editing_mode == VI_EDITING && current_keymap == vi_movement_keymap) return 0;
    return 1;
}

// True when the live suggestion still fits the line: the line is the text
// it was found for, or that text followed by more of the suggestion.
static int suggestion_fits_line(void)
{
    return suggestion_live && qr_end >= typed_length && qr_end < suggested_length &&
           memcmp(suggested_line, qr_line_buffer, static_cast<size_t>(qr_end)) == 0;
}

void suggestion_refresh(void)
{
    if (!suggestion_wanted()) {
        suggestion_forget();
    } else if (suggestion_fits_line()) {
        // Typing what the suggestion says keeps it: the newest line that
        // starts with the shorter text also starts with the longer one.
        typed_length = qr_end;
    } else {
        suggestion_find();
    }
    if (suggestion_live)
        display_set_suggestion(suggested_line + typed_length, suggested_length - typed_length);
    else
        display_set_suggestion(nullptr, 0);
    suggestion_drawn = suggestion_live;
    suggestion_hidden = 0;
}

void suggestion_hide(void)
{
    display_set_suggestion(nullptr, 0);
    suggestion_hidden = 1;
}

// True when the suggestion may be taken now by command: command is what
// the key was dispatched to (not a motion some other command runs for
// itself), the suggestion was found for exactly this line, and the point
// is at its end.
static int suggestion_takeable(command_fn command, int key)
{
    if (!qr_dispatching || qr_executing_keymap == nullptr || key < 0 || key >= keymap_size) return 0;
    const key_binding &slot = qr_executing_keymap[key];
    if (slot.kind != BIND_FUNCTION || slot.target.function != command) return 0;
    return suggestion_live && qr_point == qr_end && qr_end == typed_length && qr_end < suggested_length &&
           memcmp(suggested_line, qr_line_buffer, static_cast<size_t>(qr_end)) == 0;
}

// Inserts the first count bytes of the suggestion's rest.
static void suggestion_insert(int count)
{
    char *piece = xstrndup(suggested_line + typed_length, static_cast<size_t>(count));
    qr_insert_text(piece);
    free(piece);
}

int suggestion_take_all(command_fn command, int key)
{
    if (!suggestion_takeable(command, key)) return 0;
    suggestion_insert(suggested_length - typed_length);
    return 1;
}

// True when the character of text at pos (length bytes in all) is part of
// a word.
static int suggestion_word_at(const char *text, int length, int pos)
{
    int next = char_next(text, length, pos);
    return char_is_word(text + pos, next - pos);
}

int suggestion_take_words(command_fn command, int key, int count)
{
    if (count <= 0 || !suggestion_takeable(command, key)) return 0;
    const char *rest = suggested_line + typed_length;
    int length = suggested_length - typed_length;
    int pos = 0;
    // forward-word's steps: over what separates words, then over a word.
    while (count-- > 0 && pos < length) {
        while (pos < length && !suggestion_word_at(rest, length, pos)) pos = char_next(rest, length, pos);
        while (pos < length && suggestion_word_at(rest, length, pos)) pos = char_next(rest, length, pos);
    }
    if (pos <= 0) return 0;
    suggestion_insert(pos);
    return 1;
}

void suggestion_show_again(void)
{
    if (suggestion_hidden || !suggestion_live) return;
    display_set_suggestion(suggested_line + typed_length, suggested_length - typed_length);
    suggestion_drawn = 1;
}

void suggestion_withdraw(void)
{
    display_set_suggestion(nullptr, 0);
    if (!suggestion_drawn) return;
    suggestion_drawn = 0;
    if (terminal_echo) qr_redisplay_function();
}
