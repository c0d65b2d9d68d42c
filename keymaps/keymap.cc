// Creating, copying and discarding keymaps, and binding the ANSI cursor keys
// at first initialisation.
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"

qr_keymap current_keymap = emacs_standard_keymap;

// The five keymaps that are static data of the library: never freed, and
// never descended into when a host discards a keymap of its own.
static int is_builtin_keymap(qr_keymap map)
{
    return map == emacs_standard_keymap || map == emacs_meta_keymap || map == emacs_ctlx_keymap ||
           map == vi_insertion_keymap || map == vi_movement_keymap;
}

qr_keymap qr_make_bare_keymap(void)
{
    qr_keymap map = static_cast<qr_keymap>(xmalloc(keymap_size * sizeof(key_binding)));
    for (int i = 0; i < keymap_size; i++) {
        map[i].kind = BIND_FUNCTION;
        map[i].target.function = nullptr;
    }
    for (int c = 'A'; c <= 'Z'; c++) map[c].target.function = cmd_do_lowercase_version;
    return map;
}

qr_keymap qr_copy_keymap(qr_keymap source)
{
    qr_keymap map = qr_make_bare_keymap();
    for (int i = 0; i < keymap_size; i++) {
        map[i] = source[i];
        // The copy owns its macro strings, so discarding either keymap
        // cannot free a string the other still uses.  Sub-keymaps stay shared.
        if (map[i].kind == BIND_MACRO && map[i].target.macro != nullptr)
            map[i].target.macro = xstrdup(map[i].target.macro);
    }
    return map;
}

qr_keymap qr_make_keymap(void)
{
    qr_keymap map = qr_make_bare_keymap();
    for (int c = ' '; c <= '~'; c++) map[c].target.function = cmd_self_insert;
    map['\t'].target.function = cmd_self_insert;
    map[DEL_KEY].target.function = cmd_backward_delete_char;
    map[ctrl_key('h')].target.function = cmd_backward_delete_char;
    for (int c = 128; c < keymap_size; c++) map[c].target.function = cmd_self_insert;
    return map;
}

// Keymaps already discarded during one qr_discard_keymap call, so that a
// keymap reached through several slots (or a cycle) is visited once.
typedef struct {
    qr_keymap *maps;
    int count;
    int capacity;
} keymap_visit_list;

static int keymap_visited(keymap_visit_list *seen, qr_keymap map)
{
    for (int i = 0; i < seen->count; i++)
        if (seen->maps[i] == map) return 1;
    if (seen->count == seen->capacity) {
        seen->capacity += 16;
        seen->maps = static_cast<qr_keymap *>(xrealloc(seen->maps, seen->capacity * sizeof(qr_keymap)));
    }
    seen->maps[seen->count++] = map;
    return 0;
}

static void discard_keymap_once(qr_keymap map, keymap_visit_list *seen)
{
    if (map == nullptr || is_builtin_keymap(map) || keymap_visited(seen, map)) return;
    for (int i = 0; i < keymap_size; i++) {
        if (map[i].kind == BIND_KEYMAP)
            discard_keymap_once(map[i].target.keymap, seen);
        else if (map[i].kind == BIND_MACRO)
            free(map[i].target.macro);
    }
}

void qr_discard_keymap(qr_keymap map)
{
    if (map == nullptr) return;
    keymap_visit_list seen = {nullptr, 0, 0};
    discard_keymap_once(map, &seen);
    free(seen.maps);
}

// True when keyseq leads nowhere yet in current_keymap: unbound, or only to
// the upper-case fallback.
static int keyseq_is_free(const char *keyseq)
{
    int kind = BIND_FUNCTION;
    void *target = qr_function_of_keyseq(keyseq, nullptr, &kind);
    return target == nullptr ||
           (kind == BIND_FUNCTION && reinterpret_cast<command_fn>(target) == cmd_do_lowercase_version);
}

// Binds the four arrow keys of one ANSI family (ESC [ x or ESC O x) where
// the family's up key is still free.
static void bind_arrow_family(const char *up, const char *down, const char *right, const char *left)
{
    if (!keyseq_is_free(up)) return;
    bind_if_unbound(up, cmd_previous_history);
    bind_if_unbound(down, cmd_next_history);
    bind_if_unbound(right, cmd_forward_char);
    bind_if_unbound(left, cmd_backward_char);
}

// The forms of Home, End, Delete, Page Up and Page Down, of Control-Left
// and Control-Right, and the paste start marker, that terminals commonly
// send whatever their descriptions say.
static const struct {
    const char *keyseq;
    command_fn function;
} common_edit_keys[] = {
    {"\033[H", cmd_beginning_of_line}, {"\033[F", cmd_end_of_line},
    {"\033OH", cmd_beginning_of_line}, {"\033OF", cmd_end_of_line},
    {"\033[1~", cmd_beginning_of_line}, {"\033[4~", cmd_end_of_line},
    {"\033[7~", cmd_beginning_of_line}, {"\033[8~", cmd_end_of_line},
    {"\033[3~", cmd_delete_char},
    {"\033[1;5D", cmd_backward_word}, {"\033[1;5C", cmd_forward_word},
    // Page Up and Page Down jump to the oldest and the newest line: the key
    // promises a long way in one press, the result never depends on what
    // is typed, and Page Down is the way back to the line being typed.
    // (Searching by the typed prefix would act as Up and Down do on an
    // empty line.)
    {"\033[5~", cmd_beginning_of_history}, {"\033[6~", cmd_end_of_history},
    // The start of a bracketed paste (terminal/paste.cc, core/paste.cc).
    {"\033[200~", cmd_bracketed_paste_begin},
};

void bind_ansi_cursor_keys(void)
{
    qr_keymap saved = current_keymap;
    qr_keymap maps[2] = {emacs_standard_keymap, vi_movement_keymap};
    for (qr_keymap map : maps) {
        current_keymap = map;
        bind_arrow_family("\033[A", "\033[B", "\033[C", "\033[D");
        bind_arrow_family("\033OA", "\033OB", "\033OC", "\033OD");
        // Each only where its whole sequence is still free, as for the
        // arrows: a binding of the user's or the description's stays.
        for (const auto &k : common_edit_keys) bind_if_unbound(k.keyseq, k.function);
    }
    current_keymap = saved;
}
