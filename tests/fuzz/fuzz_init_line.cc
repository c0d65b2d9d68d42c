// Fuzzes one line of customisation text as the init file and the host hand
// it over: binding lines, "set" lines and directives.  Every input starts
// from the built-in keymaps as they were, so that memory stays bounded
// however long the run.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"

static qr_keymap builtin_maps[] = {emacs_standard_keymap, emacs_meta_keymap, emacs_ctlx_keymap,
                                   vi_insertion_keymap, vi_movement_keymap};
static key_binding saved_maps[5][keymap_size];

static int is_builtin(qr_keymap map)
{
    for (qr_keymap builtin : builtin_maps)
        if (map == builtin) return 1;
    return 0;
}

// Frees a keymap made by a binding, with everything reached from it.  Such
// keymaps are never shared: the parser only links new keymaps and the
// built-in meta keymap.
static void release_tree(qr_keymap map)
{
    if (map == nullptr || is_builtin(map)) return;
    for (int i = 0; i < keymap_size; i++) {
        if (map[i].kind == BIND_KEYMAP)
            release_tree(map[i].target.keymap);
        else if (map[i].kind == BIND_MACRO)
            free(map[i].target.macro);
    }
    free(map);
}

// Puts every changed slot of the built-in keymaps back as it was.
static void restore_builtins(void)
{
    for (int m = 0; m < 5; m++) {
        for (int i = 0; i < keymap_size; i++) {
            key_binding *slot = &builtin_maps[m][i];
            const key_binding *saved = &saved_maps[m][i];
            if (slot->kind == saved->kind && slot->target.macro == saved->target.macro) continue;
            if (slot->kind == BIND_KEYMAP)
                release_tree(slot->target.keymap);
            else if (slot->kind == BIND_MACRO)
                free(slot->target.macro);
            *slot = *saved;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int initialised = 0;
    if (!initialised) {
        qr_initialize_funmap();
        for (int m = 0; m < 5; m++) memcpy(saved_maps[m], builtin_maps[m], sizeof saved_maps[m]);
        initialised = 1;
    }
    // Each line starts enabled, as every new line of input does, and out of
    // UTF-8 mode ("set enable-utf8" may have turned it on).
    init_skipping = 0;
    utf8_mode = 0;
    editing_mode = EMACS_EDITING;
    current_keymap = emacs_standard_keymap;

    char *line = static_cast<char *>(malloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    int result = qr_parse_and_bind(line);
    if (result != 0 && result != 1) abort();
    free(line);

    // Whatever was set, the settings keep their ranges.
    if (bell_style < 0 || bell_style > 2) abort();
    if (qr_completion_query_items < 0) abort();
    if (current_keymap == nullptr) abort();

    restore_builtins();
    return 0;
}
