// Binding keys, key sequences and macros, and the two lookups everything
// else relies on: a command by its name and the binding of a key sequence.
//
// A prefix slot whose keymap is null is a legal binding (the dispatcher
// rings the bell for it), but outside the dispatcher it leads nowhere:
// binding through it gives it a new keymap, lookups through it find nothing.
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"

qr_keymap qr_binding_keymap = nullptr;

// The keymap a slot leads to, or null when it is not a usable prefix.
static qr_keymap bind_prefix_of(const key_binding *slot)
{
    return slot->kind == BIND_KEYMAP ? slot->target.keymap : nullptr;
}

// Stores a binding in a slot, freeing the macro string it replaces.
static void bind_store(key_binding *slot, int kind, void *target)
{
    if (slot->kind == BIND_MACRO) free(slot->target.macro);
    slot->kind = static_cast<char>(kind);
    switch (kind) {
    case BIND_FUNCTION: slot->target.function = reinterpret_cast<command_fn>(target); break;
    case BIND_KEYMAP: slot->target.keymap = static_cast<qr_keymap>(target); break;
    default: slot->target.macro = static_cast<char *>(target); break;
    }
}

int qr_bind_key(int key, command_fn function)
{
    // Keys are bytes: anything outside 0..255 would index past the keymap.
    if (key < 0 || key > 255) return key;
    if (current_keymap == nullptr) return key;

    if (key >= 128 && convert_meta) {
        qr_keymap escape_map = bind_prefix_of(&current_keymap[ESC_KEY]);
        if (escape_map == nullptr) return key;
        bind_store(&escape_map[key - 128], BIND_FUNCTION, reinterpret_cast<void *>(function));
        qr_binding_keymap = escape_map;
        return 0;
    }
    bind_store(&current_keymap[key], BIND_FUNCTION, reinterpret_cast<void *>(function));
    qr_binding_keymap = current_keymap;
    return 0;
}

int qr_bind_key_in_map(int key, command_fn function, qr_keymap map)
{
    qr_keymap saved = current_keymap;
    if (map != nullptr) current_keymap = map;
    int result = qr_bind_key(key, function);
    current_keymap = saved;
    return result;
}

int qr_unbind_key(int key)
{
    return qr_bind_key(key, nullptr);
}

int qr_unbind_key_in_map(int key, qr_keymap map)
{
    return qr_bind_key_in_map(key, nullptr, map);
}

int qr_add_defun(const char *name, command_fn function, int key)
{
    if (key != -1) qr_bind_key(key, function);
    if (name == nullptr) return 0;  // nothing to look it up by
    // The built-in commands go first, so a host command of the same name
    // never hides a built-in one whatever the order of the calls.
    qr_initialize_funmap();
    funmap_add(name, function);
    return 0;
}

int qr_generic_bind(int kind, const char *keyseq, void *target, qr_keymap map)
{
    if (kind != BIND_FUNCTION && kind != BIND_KEYMAP && kind != BIND_MACRO) return -1;
    if (keyseq == nullptr || keyseq[0] == '\0') {
        if (kind == BIND_MACRO) free(target);
        return -1;
    }
    if (map == nullptr) map = current_keymap;

    size_t text_length = strlen(keyseq);
    char *keys = static_cast<char *>(xmalloc(text_length * 2 + 1));
    unsigned char *numeric = static_cast<unsigned char *>(xmalloc(text_length * 2 + 1));
    int length = 0;
    keyseq_translate_marking(keyseq, keys, numeric, &length);
    // A lone backslash translates to nothing: there is no key to bind.
    if (length == 0) {
        free(keys);
        free(numeric);
        if (kind == BIND_MACRO) free(target);
        return -1;
    }

    for (int i = 0; i < length; i++) {
        int c = static_cast<unsigned char>(keys[i]);
        // An eight-bit key written as a number is that key itself.
        if (convert_meta && c >= 128 && !numeric[i]) {
            c -= 128;
            qr_keymap escape_map = bind_prefix_of(&map[ESC_KEY]);
            if (escape_map != nullptr) map = escape_map;
        }
        key_binding *slot = &map[c];
        if (i < length - 1) {
            if (bind_prefix_of(slot) == nullptr) bind_store(slot, BIND_KEYMAP, qr_make_bare_keymap());
            map = slot->target.keymap;
        } else {
            bind_store(slot, kind, target);
        }
        qr_binding_keymap = map;
    }
    // After the last byte the keymap in hand holds the final slot.
    free(keys);
    free(numeric);
    return 0;
}

int qr_set_key(const char *keyseq, command_fn function, qr_keymap map)
{
    return qr_generic_bind(BIND_FUNCTION, keyseq, reinterpret_cast<void *>(function), map);
}

int qr_macro_bind(const char *keyseq, const char *macro, qr_keymap map)
{
    if (macro == nullptr) macro = "";
    char *keys = static_cast<char *>(xmalloc(strlen(macro) * 2 + 1));
    qr_translate_keyseq(macro, keys, nullptr);
    qr_generic_bind(BIND_MACRO, keyseq, keys, map);
    return 0;
}

command_fn qr_named_function(const char *name)
{
    qr_initialize_funmap();
    if (name == nullptr || funmap == nullptr) return nullptr;
    for (command_name_entry **entry = funmap; *entry != nullptr; entry++)
        if (compare_nocase((*entry)->name, name) == 0) return (*entry)->function;
    return nullptr;
}

void *qr_function_of_keyseq(const char *keyseq, qr_keymap map, int *kind)
{
    if (keyseq == nullptr || keyseq[0] == '\0') return nullptr;
    if (map == nullptr) map = current_keymap;
    if (map == nullptr) return nullptr;

    for (size_t i = 0; keyseq[i] != '\0'; i++) {
        int c = static_cast<unsigned char>(keyseq[i]);
        if (convert_meta && c >= 128) {
            qr_keymap escape_map = bind_prefix_of(&map[ESC_KEY]);
            if (escape_map == nullptr) {
                if (kind) *kind = map[ESC_KEY].kind;
                return map[ESC_KEY].kind == BIND_KEYMAP ? nullptr
                                                        : reinterpret_cast<void *>(map[ESC_KEY].target.function);
            }
            map = escape_map;
            c -= 128;
        }
        key_binding *slot = &map[c];
        if (slot->kind == BIND_KEYMAP) {
            if (keyseq[i + 1] == '\0' || slot->target.keymap == nullptr) {
                if (kind) *kind = BIND_KEYMAP;
                return slot->target.keymap;
            }
            map = slot->target.keymap;
            continue;
        }
        if (kind) *kind = slot->kind;
        if (slot->kind == BIND_MACRO) return slot->target.macro;
        return reinterpret_cast<void *>(slot->target.function);
    }
    return nullptr;
}

void bind_if_unbound(const char *keyseq, command_fn function)
{
    if (keyseq == nullptr) return;
    int kind = BIND_FUNCTION;
    void *target = qr_function_of_keyseq(keyseq, current_keymap, &kind);
    if (target == nullptr ||
        (kind == BIND_FUNCTION && reinterpret_cast<command_fn>(target) == cmd_do_lowercase_version))
        qr_set_key(keyseq, function, current_keymap);
}
