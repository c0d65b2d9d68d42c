// The escape sequences terminals send for their keys, as the dispatcher
// meets them: a sequence that leads to no binding is read to its end before
// the bell, so that none of its bytes is left to run as a key of its own.
//
// Without this, a key whose sequence is bound only in part (Page Up sends
// ESC [ 5 ~, F5 ESC [ 1 5 ~, and ESC [ is a prefix for the arrows) stops at
// its first unbound byte, and the rest ("~", "5~") is inserted as text.
// The shapes are those of the terminal standards: CSI is ESC [, then
// parameter bytes (0x30 to 0x3F), intermediate bytes (0x20 to 0x2F) and one
// final byte (0x40 to 0x7E); SS3 is ESC O and one final byte, some
// terminals putting parameters in between.  Two variants of common
// terminals are read whole as well: ESC [ [ and a letter (function keys of
// the console), and a parameter list ended by "$" (shifted keys).
//
// A byte that cannot belong to the sequence (a control key, DEL, a byte
// from 128 up) ends it and is handed back as the next key, so Return typed
// after a broken sequence still accepts the line.
//
// An end marker of a bracketed paste that comes without a start
// (ESC [ 2 0 1 ~) is dropped without the bell: it is what a terminal sends
// after a paste whose start was eaten by something else, and ringing the
// bell for it would only puzzle.
#include <string.h>

#include "core/core.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"

enum { KEYSEQ_NONE, KEYSEQ_ESCAPE, KEYSEQ_CSI, KEYSEQ_SS3 };

static int keyseq_is_parameter(int c)
{
    return c >= 0x20 && c <= 0x3f;
}

static int keyseq_is_final(int c)
{
    return c >= 0x40 && c <= 0x7e;
}

void key_sequence_start(key_sequence *seq, qr_keymap map)
{
    memset(seq, 0, sizeof *seq);
    // Vi's insertion mode dispatches the key after an ESC it read itself
    // straight into the command keymap's ESC prefix.
    if (map != current_keymap && vi_movement_keymap[ESC_KEY].kind == BIND_KEYMAP &&
        vi_movement_keymap[ESC_KEY].target.keymap == map)
        seq->kind = KEYSEQ_ESCAPE;
}

void key_sequence_advance(key_sequence *seq, int key)
{
    switch (seq->kind) {
    case KEYSEQ_ESCAPE:
        if (key == '[') {
            seq->kind = KEYSEQ_CSI;
            seq->param_length = 0;
        } else if (key == 'O') {
            seq->kind = KEYSEQ_SS3;
        } else if (key != ESC_KEY) {
            seq->kind = KEYSEQ_NONE;
        }
        return;
    case KEYSEQ_CSI:
        if (keyseq_is_parameter(key)) {
            if (seq->param_length < static_cast<int>(sizeof seq->params)) seq->params[seq->param_length] = static_cast<char>(key);
            seq->param_length++;
        } else {
            seq->kind = KEYSEQ_NONE;
        }
        return;
    case KEYSEQ_SS3:
        if (!(key >= 0x30 && key <= 0x3f)) seq->kind = KEYSEQ_NONE;
        return;
    default:
        seq->kind = key == ESC_KEY ? KEYSEQ_ESCAPE : KEYSEQ_NONE;
        return;
    }
}

// Gives back a key that ends a sequence without belonging to it.  The ring
// keeps it across the return to top level, which clears a pending key.
static void keyseq_hand_back(int key)
{
    if (!type_ahead_unget(key)) qr_pending_input = key;
}

// True when every parameter byte so far is a decimal digit (so that "$"
// after them is a shifted key's last byte, not an intermediate byte).
static int keyseq_digits_only(const key_sequence *seq)
{
    int n = seq->param_length < static_cast<int>(sizeof seq->params) ? seq->param_length
                                                                      : static_cast<int>(sizeof seq->params);
    for (int i = 0; i < n; i++)
        if (!is_digit_byte(seq->params[i])) return 0;
    return 1;
}

// Reads the parameters and final byte of a sequence from key on; returns
// the final byte, or -1 when the sequence broke off (the offending key is
// handed back) or the input ended.
static int keyseq_read_to_final(key_sequence *seq, int key, int parameters_from)
{
    for (;;) {
        if (key < 0) return -1;
        if (keyseq_is_final(key)) return key;
        if (key == '$' && seq->kind == KEYSEQ_CSI && seq->param_length > 0 && keyseq_digits_only(seq)) return key;
        if (key < parameters_from || key > 0x3f) {
            keyseq_hand_back(key);
            return -1;
        }
        key_sequence_advance(seq, key);
        key = qr_read_key();
        if (key >= 0 && macro_recording) macro_record_key(key);
    }
}

int key_sequence_unbound(key_sequence *seq, int key)
{
    if (seq->kind == KEYSEQ_CSI) {
        int final = keyseq_read_to_final(seq, key, 0x20);
        if (final == '[' && seq->param_length == 0) {
            // ESC [ [ and a letter: the console's function keys.
            int next = qr_read_key();
            if (next >= 0 && macro_recording) macro_record_key(next);
            if (next >= 0 && !keyseq_is_final(next)) keyseq_hand_back(next);
            return 0;
        }
        return final == '~' && seq->param_length == 3 && memcmp(seq->params, "201", 3) == 0;
    }
    if (seq->kind == KEYSEQ_SS3) keyseq_read_to_final(seq, key, 0x30);
    return 0;
}
