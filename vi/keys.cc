// Keys that vi commands read for themselves (motions after an operator,
// count digits, target characters, mark letters) and keys they hand back
// to the command stream.
#include "core/core.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi_state.h"

// Reads one key for the running command; see vi_state.h.
int vi_read_key(int record)
{
    int key = qr_read_key();
    if (key < 0 || key > 255) {
        // Leave the end of input where the command loop looks first, so the
        // line ends by the loop's rule (accepted when it holds text).
        qr_pending_input = -1;
        return -1;
    }
    if (record && macro_recording) macro_record_key(key);
    return key;
}

// Makes key the next key read.  The pending key is read before a replaying
// macro and before the type-ahead ring, so a key handed back inside a macro
// or behind fast typing is not overtaken by the keys that follow it.
void vi_push_key(int key)
{
    if (key < 0) return;
    if (key == 0) {
        // The pending slot cannot hold NUL (0 there means "nothing"); NUL
        // never comes from a macro string, so the front of the ring is
        // still the right place for it.
        type_ahead_unget(0);
        return;
    }
    qr_pending_input = key;
}

// Reads one whole character for the running command (r, f, t, F, T); see
// vi_state.h.
int vi_read_character(char *out)
{
    int key = 0;
    int n = read_character_keys(out, &key);
    if (n == 0) {
        // As in vi_read_key: the end of input stays for the command loop.
        qr_pending_input = -1;
        return 0;
    }
    // The bytes are the command's argument and never dispatched, so a
    // recording takes them here; a key handed back as not belonging to the
    // character is recorded when it is dispatched.
    if (macro_recording)
        for (int i = 0; i < n; i++) macro_record_key(static_cast<unsigned char>(out[i]));
    return n;
}
