// Temporary binding layer: the settings with their defaults and the two
// binding operations the first initialisation needs.  The binding and
// init-file code overrides these weak definitions.
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "keymaps/commands.h"

// Gives weak default settings and a minimal binding layer, so the library can start before the
// full binding code is linked in. qr_function_of_keyseq walks raw bytes down nested keymaps,
// starting from current_keymap. bind_if_unbound uses that lookup to decide whether
// standin_bind_sequence may write a binding, creating prefix keymaps on the way.
#define STANDIN __attribute__((weak))

STANDIN int completion_ignore_case = 0;
STANDIN int convert_meta = 1;
STANDIN int enable_keypad = 0;
STANDIN int expand_tilde = 0;
STANDIN int horizontal_scroll_mode = 0;
STANDIN int input_meta = 0;
STANDIN int mark_directories = 1;
STANDIN int mark_modified_lines = 0;
STANDIN int output_meta = 0;
STANDIN int print_completions_horizontally = 0;
STANDIN int show_all_if_ambiguous = 0;
STANDIN int visible_stats = 0;
STANDIN int bell_style = 1;
STANDIN char *comment_begin = nullptr;
STANDIN unsigned char init_skipping = 0;
STANDIN qr_keymap qr_binding_keymap = nullptr;

extern qr_keymap current_keymap;

STANDIN void *qr_function_of_keyseq(const char *keyseq, qr_keymap map, int *kind)
{
    if (map == nullptr) map = current_keymap;
    for (int i = 0; keyseq[i] != '\0'; i++) {
        int key = static_cast<unsigned char>(keyseq[i]);
        key_binding *slot = &map[key];
        // The walk stops at the first slot that is not a usable prefix, or at the last byte. For
        // example, "\eb" with ESC holding a keymap goes one level down and reports slot 'b'. kind
        // tells the caller how to read the returned pointer; an empty sequence returns null.
        if (slot->kind != BIND_KEYMAP || keyseq[i + 1] == '\0' || slot->target.keymap == nullptr) {
            if (kind) *kind = slot->kind;
            return reinterpret_cast<void *>(slot->target.function);
        }
        map = slot->target.keymap;
    }
    return nullptr;
}

// Binds a raw key sequence, turning non-prefix slots on the way into new
// prefix keymaps.
static void standin_bind_sequence(const char *keyseq, command_fn function)
{
    qr_keymap map = current_keymap;
    for (int i = 0; keyseq[i] != '\0'; i++) {
        int key = static_cast<unsigned char>(keyseq[i]);
        if (keyseq[i + 1] == '\0') {
            map[key].kind = BIND_FUNCTION;
            map[key].target.function = function;
            return;
        }
        // A middle byte that held a function or macro is replaced by a fresh empty keymap, so that
        // earlier binding is dropped.
        if (map[key].kind != BIND_KEYMAP || map[key].target.keymap == nullptr) {
            qr_keymap sub = qr_make_bare_keymap();
            map[key].kind = BIND_KEYMAP;
            map[key].target.keymap = sub;
        }
        map = map[key].target.keymap;
    }
}

STANDIN void bind_if_unbound(const char *keyseq, command_fn function)
{
    int kind = BIND_FUNCTION;
    void *target = qr_function_of_keyseq(keyseq, nullptr, &kind);
    // A binding is written only where nothing is bound, or where the slot just falls back to the
    // lowercase version.
    if (target == nullptr ||
        (kind == BIND_FUNCTION && reinterpret_cast<command_fn>(target) == cmd_do_lowercase_version))
        standin_bind_sequence(keyseq, function);
}

STANDIN void select_mode_keymap(void)
{
    if (editing_mode == EMACS_EDITING)
        current_keymap = emacs_standard_keymap;
    else if (editing_mode == VI_EDITING)
        current_keymap = vi_insertion_keymap;
}

STANDIN int qr_read_init_file(const char *filename)
{
    (void)filename;
    // No file is read; 0 lets callers go on as if reading succeeded.
    return 0;
}
