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
        return key;
    }

    int key;
    if (macro_take_key(&key)) return key;
    // Before the input itself: text queued for printing above the line goes
    // out, and in the event-loop interface the host's loop does the waiting.
    event_loop_before_input();
    if (event_loop_line_given_up()) return -1;
    return terminal_next_input_key();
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
    char *text = static_cast<char *>(xmalloc(TYPE_AHEAD_SIZE + 1));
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
    text[n] = '\0';
    qr_insert_text(text);
    free(text);
}

int read_character_keys(char *out, int *key)
{
    int first = qr_read_key();
    *key = first;
    if (first < 0 || first > 255) return 0;
    out[0] = static_cast<char>(first);
    int want = utf8_mode ? char_sequence_length(first) : 1;
    int n = 1;
    while (n < want) {
        int next = qr_read_key();
        if (next < 0x80 || next > 0xBF) {
            // Not a continuation byte: it is the next key, and what was read
            // stands as bytes of its own.  NUL cannot wait in the pending
            // slot, where 0 means nothing.
            if (next == 0)
                type_ahead_unget(0);
            else if (next > 0)
                qr_pending_input = next;
            else
                qr_pending_input = -1;
            break;
        }
        out[n++] = static_cast<char>(next);
    }
    return n;
}
