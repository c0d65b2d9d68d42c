// Listings of the configuration: the key sequences that invoke a command,
// every command with its keys, every macro and every variable, each either
// as sentences for a person or as init-file text that reads back to the
// same bindings and settings.
//
// Keymaps may contain themselves ("Meta-Escape: prefix-meta" puts the meta
// keymap inside itself), so every walk keeps the keymaps on its current path
// and does not descend into one of them again.
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"
#include "keymaps/keymaps.h"

// One keymap on the path from the top of a walk down to where it is now.
typedef struct keymap_path {
    qr_keymap map;
    const struct keymap_path *up;
} keymap_path;

// Whether map is already on the path, so descending into it would loop.
static int keymap_on_path(const keymap_path *path, qr_keymap map)
{
    for (; path != nullptr; path = path->up)
        if (path->map == map) return 1;
    return 0;
}

// The stream every listing goes to.
static FILE *dump_stream(void)
{
    return qr_outstream != nullptr ? qr_outstream : stdout;
}

// ---- Invoking sequences ------------------------------------------------------------

// A growing null-terminated array of owned strings.
typedef struct {
    char **items;
    int count;
    int capacity;
} string_list;

static void string_list_add(string_list *list, char *text)
{
    if (list->count + 2 > list->capacity) {
        list->capacity += 10;
        list->items = static_cast<char **>(xrealloc(list->items, list->capacity * sizeof(char *)));
    }
    list->items[list->count++] = text;
    list->items[list->count] = nullptr;
}

// The text that stands for a prefix key in front of the sequences found
// below it.  Control-backslash gets its second backslash so the text reads
// back as the same key.  text has room for 8 bytes.
static void dump_prefix_key_text(int key, char *text)
{
    if (key == ESC_KEY) {
        strcpy(text, "\\e");
    } else if (key < 32) {
        int shown = to_lower_byte(key + 64);
        if (shown == '\\')
            strcpy(text, "\\C-\\\\");
        else
            snprintf(text, 8, "\\C-%c", shown);
    } else if (key == DEL_KEY) {
        strcpy(text, "\\C-?");
    } else if (key >= 128) {
        // Written in octal, as key_to_text does: the listing never sends the
        // terminal a control code, and the text reads back as this key
        // whatever convert-meta says.
        text[0] = '\\';
        text[1] = static_cast<char>('0' + ((key >> 6) & 3));
        text[2] = static_cast<char>('0' + ((key >> 3) & 7));
        text[3] = static_cast<char>('0' + (key & 7));
        text[4] = '\0';
    } else if (key == '\\' || key == '"') {
        text[0] = '\\';
        text[1] = static_cast<char>(key);
        text[2] = '\0';
    } else {
        text[0] = static_cast<char>(key);
        text[1] = '\0';
    }
}

static void invoking_keyseqs_walk(command_fn function, qr_keymap map, const keymap_path *up, string_list *found)
{
    keymap_path here = {map, up};
    for (int key = 0; key < keymap_size; key++) {
        key_binding *slot = &map[key];
        if (slot->kind == BIND_FUNCTION) {
            if (slot->target.function == function && function != nullptr) string_list_add(found, key_to_text(key));
        } else if (slot->kind == BIND_KEYMAP) {
            qr_keymap below = slot->target.keymap;
            if (below == nullptr || keymap_on_path(&here, below)) continue;
            string_list inner = {nullptr, 0, 0};
            invoking_keyseqs_walk(function, below, &here, &inner);
            char prefix[8];
            dump_prefix_key_text(key, prefix);
            size_t p = strlen(prefix);
            for (int i = 0; i < inner.count; i++) {
                size_t n = strlen(inner.items[i]);
                char *sequence = static_cast<char *>(xmalloc(p + n + 1));
                memcpy(sequence, prefix, p);
                memcpy(sequence + p, inner.items[i], n + 1);
                free(inner.items[i]);
                string_list_add(found, sequence);
            }
            free(inner.items);
        }
    }
}

char **qr_invoking_keyseqs_in_map(command_fn function, qr_keymap map)
{
    if (map == nullptr) return nullptr;
    string_list found = {nullptr, 0, 0};
    invoking_keyseqs_walk(function, map, nullptr, &found);
    return found.items;
}

char **qr_invoking_keyseqs(command_fn function)
{
    return qr_invoking_keyseqs_in_map(function, current_keymap);
}

void qr_list_funmap_names(void)
{
    const char **names = funmap_sorted_names();
    if (names == nullptr) return;
    FILE *out = dump_stream();
    for (int i = 0; names[i] != nullptr; i++) fprintf(out, "%s\n", names[i]);
    free(names);
    fflush(out);
}

// ---- Functions ----------------------------------------------------------------------

void qr_function_dumper(int readable)
{
    FILE *out = dump_stream();
    const char **names = funmap_sorted_names();
    fprintf(out, "\n");
    for (int i = 0; names != nullptr && names[i] != nullptr; i++) {
        const char *name = names[i];
        char **sequences = qr_invoking_keyseqs_in_map(qr_named_function(name), current_keymap);
        if (readable) {
            if (sequences == nullptr)
                fprintf(out, "# %s (not bound)\n", name);
            else
                for (int k = 0; sequences[k] != nullptr; k++) fprintf(out, "\"%s\": %s\n", sequences[k], name);
        } else if (sequences == nullptr) {
            fprintf(out, "%s is not bound to any keys\n", name);
        } else {
            fprintf(out, "%s can be found on ", name);
            int k = 0;
            for (; k < 5 && sequences[k] != nullptr; k++)
                fprintf(out, "\"%s\"%s", sequences[k], sequences[k + 1] != nullptr ? ", " : ".\n");
            if (sequences[k] != nullptr) fprintf(out, "...\n");
        }
        if (sequences != nullptr) {
            for (int k = 0; sequences[k] != nullptr; k++) free(sequences[k]);
            free(sequences);
        }
    }
    free(names);
    fflush(out);
}

// ---- Macros --------------------------------------------------------------------------

static void dump_macros_walk(int readable, qr_keymap map, const char *prefix, const keymap_path *up)
{
    FILE *out = dump_stream();
    keymap_path here = {map, up};
    if (prefix == nullptr) prefix = "";
    for (int key = 0; key < keymap_size; key++) {
        key_binding *slot = &map[key];
        if (slot->kind == BIND_MACRO) {
            char *key_text = key_to_text(key);
            char *macro_text = macro_to_text(slot->target.macro);
            if (readable)
                fprintf(out, "\"%s%s\": \"%s\"\n", prefix, key_text, macro_text);
            else
                fprintf(out, "%s%s outputs %s\n", prefix, key_text, macro_text);
            free(key_text);
            free(macro_text);
        } else if (slot->kind == BIND_KEYMAP) {
            // A prefix slot may hold no keymap at all; there is nothing below it.
            qr_keymap below = slot->target.keymap;
            if (below == nullptr || keymap_on_path(&here, below)) continue;
            char *key_text = key == ESC_KEY ? xstrdup("\\e") : key_to_text(key);
            size_t p = strlen(prefix), k = strlen(key_text);
            char *deeper = static_cast<char *>(xmalloc(p + k + 1));
            memcpy(deeper, prefix, p);
            memcpy(deeper + p, key_text, k + 1);
            free(key_text);
            dump_macros_walk(readable, below, deeper, &here);
            free(deeper);
        }
    }
}

void dump_macros_in_map(int readable, qr_keymap map, const char *prefix)
{
    if (map == nullptr) return;
    dump_macros_walk(readable, map, prefix, nullptr);
    fflush(dump_stream());
}

void qr_macro_dumper(int readable)
{
    dump_macros_in_map(readable, current_keymap, nullptr);
}

// ---- Variables -----------------------------------------------------------------------

// Writes one variable in the chosen form.
static void dump_variable(FILE *out, int readable, const char *name, const char *value)
{
    if (readable)
        fprintf(out, "set %s %s\n", name, value);
    else
        fprintf(out, "%s is set to `%s'\n", name, value);
}

void qr_variable_dumper(int readable)
{
    FILE *out = dump_stream();
    for (const boolean_variable *entry = boolean_variables; entry->name != nullptr; entry++)
        dump_variable(out, readable, entry->name, *entry->setting ? "on" : "off");

    dump_variable(out, readable, "bell-style", bell_style == 0 ? "none" : bell_style == 2 ? "visible" : "audible");
    dump_variable(out, readable, "comment-begin", comment_begin != nullptr ? comment_begin : readable ? "#" : "");

    char number[24];
    snprintf(number, sizeof number, "%d", qr_completion_query_items);
    dump_variable(out, readable, "completion-query-items", number);
    dump_variable(out, readable, "editing-mode", editing_mode == EMACS_EDITING ? "emacs" : "vi");

    const char *keymap = qr_get_keymap_name(current_keymap);
    dump_variable(out, readable, "keymap", keymap != nullptr ? keymap : editing_mode_name());
    fflush(out);
}

// ---- Commands ---------------------------------------------------------------------------

// Runs one dumper for a command: the init-file form when the user gave an
// argument, then the line is drawn again below the listing.
static int dump_command(void (*dumper)(int))
{
    if (qr_dispatching) {
        move_cursor_to_row(display_last_row());
        fprintf(dump_stream(), "\r\n");
    }
    dumper(explicit_arg);
    qr_on_new_line();
    return 0;
}

int cmd_dump_functions(int count, int key)
{
    (void)count;
    (void)key;
    return dump_command(qr_function_dumper);
}

int cmd_dump_macros(int count, int key)
{
    (void)count;
    (void)key;
    return dump_command(qr_macro_dumper);
}

int cmd_dump_variables(int count, int key)
{
    (void)count;
    (void)key;
    return dump_command(qr_variable_dumper);
}
