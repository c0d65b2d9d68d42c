// Where each key comes from: a pending key, a replayed keyboard macro, then
// the input itself (the terminal layer's type-ahead ring and reader); and
// the bursts of typed or pasted keys that self-insert takes as one insertion.
#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"

// Where the key qr_read_key returned last came from, so that a key read
// one too far can be put back exactly where it was.
enum key_source { KEY_FROM_PENDING, KEY_FROM_MACRO, KEY_FROM_INPUT };
static key_source last_key_source = KEY_FROM_INPUT;

int qr_read_key(void)
{
    // Every key taken is a safe point for a caught signal's clean-up,
    // also when it comes from a pending key or a replayed macro.
    signals_handle_pending();
    keys_in_sequence++;
    // A line the host gave up (qr_callback_handler_remove) ends as at the
    // end of input, whatever was still pending or replaying.
    if (event_loop_line_given_up()) return -1;

    if (qr_pending_input != 0) {
        int key = qr_pending_input;
        qr_pending_input = 0;
        last_key_source = KEY_FROM_PENDING;
        return key;
    }

    int key;
    if (macro_take_key(&key)) {
        last_key_source = KEY_FROM_MACRO;
        return key;
    }
    last_key_source = KEY_FROM_INPUT;
    // Before the input itself: text queued for printing above the line goes
    // out, and in the event-loop interface the host's loop does the waiting.
    event_loop_before_input();
    if (event_loop_line_given_up()) return -1;
    return terminal_next_input_key();
}

void unread_key(int key)
{
    // The end of input waits where the command loop looks first.
    if (key < 0) {
        qr_pending_input = -1;
        return;
    }
    if (last_key_source == KEY_FROM_MACRO && macro_unread_key()) return;
    // NUL cannot wait in the pending slot, where 0 means nothing; the front
    // of the ring is read right after it, before any input.
    if (last_key_source == KEY_FROM_PENDING && key != 0) {
        qr_pending_input = key;
        return;
    }
    if (!type_ahead_unget(key) && key != 0) qr_pending_input = key;
}

int key_inserts_itself(int key)
{
    // NUL cannot live in the line; a byte 128..255 with convert-meta on is
    // a meta key (ESC and the key, or the bell), never text.
    if (key <= 0 || key > 255) return 0;
    if (key >= 128 && convert_meta) return 0;
    key_binding *slot = &current_keymap[key];
    return slot->kind == BIND_FUNCTION && slot->target.function == cmd_self_insert;
}

void insert_typed_ahead(int key)
{
    // Room for the bytes that complete a character cut at the burst's end.
    char *text = static_cast<char *>(xmalloc(TYPE_AHEAD_SIZE + 4));
    int n = 0;
    text[n++] = static_cast<char>(key);
    // Keys are taken in the order the key reader would take them: the ring
    // first, then bytes already waiting on the input, one at a time, so
    // that nothing past the last key inserted is read.
    int waiting = 0;
    while (n < TYPE_AHEAD_SIZE) {
        int next;
        if (!type_ahead_pop(&next) && !terminal_read_waiting_byte(&next, &waiting)) break;
        if (!key_inserts_itself(next)) {
            // Read at most, and kept as the next key: a popped key has its
            // slot free again, and a byte is read only from an empty ring.
            type_ahead_unget(next);
            break;
        }
        text[n++] = static_cast<char>(next);
        // Gathered keys skip the dispatcher, so a recording takes them here.
        if (macro_recording) macro_record_key(next);
    }
    // A burst may end inside a character (the rest still on its way, or
    // beyond the ring's size): the line never holds half of one.
    n = complete_character_keys(text, n, 1);
    text[n] = '\0';
    qr_insert_text(text);
    free(text);
}

int complete_character_keys(char *text, int n, int record)
{
    while (char_bytes_missing(text, n) > 0) {
        int next = qr_read_key();
        if (next < 0 || next > 255 || !char_continues(text, n, next)) {
            // Not part of this character: it is the next key, and the
            // bytes read so far stand as characters of their own.
            unread_key(next);
            break;
        }
        text[n++] = static_cast<char>(next);
        if (record && macro_recording) macro_record_key(next);
    }
    return n;
}

int read_character_keys(char *out, int *key)
{
    int first = qr_read_key();
    *key = first;
    if (first < 0 || first > 255) return 0;
    out[0] = static_cast<char>(first);
    return complete_character_keys(out, 1, 0);
}
