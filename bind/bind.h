// Key binding and customisation: binding operations, the key-sequence
// notation, the init file and its variables.
#ifndef QUOREL_BIND_BIND_H
#define QUOREL_BIND_BIND_H

#include "core/common.h"
#include "bind/settings.h"
#include "keymaps/keymaps.h"

// One on/off variable: its name and the setting it drives.
typedef struct boolean_variable {
    const char *name;
    int *setting;
} boolean_variable;

// The on/off variables in listing order, ended by an entry with a null name.
extern const boolean_variable boolean_variables[];

// One name under which a keymap is known.
typedef struct keymap_name {
    const char *name;
    qr_keymap map;
} keymap_name;

// Every keymap name in table order (a keymap's first name is the one it is
// listed under), ended by an entry with a null name.
extern const keymap_name keymap_names[];

// ---- Binding --------------------------------------------------------------

// Binds keyseq (escape notation) to function in current_keymap unless the
// sequence is already bound to something other than do-lowercase-version.
void bind_if_unbound(const char *keyseq, command_fn function);

// Translates the escape notation as qr_translate_keyseq does and sets
// numeric[i] (room for the text's length) to 1 for each byte written as an
// octal or hexadecimal escape, which names an eight-bit key itself.
int keyseq_translate_marking(const char *seq, char *out, unsigned char *numeric, int *len);
// A newly allocated printable form of one key (0..255), at most 7 bytes;
// keys from 128 up in octal.
char *key_to_text(int key);
// A newly allocated printable form of a raw macro string.
char *macro_to_text(const char *macro);

// ---- Listings ---------------------------------------------------------------

// Lists the macros of map and the keymaps below it, each key sequence led by
// prefix (null for none); readable chooses the init-file form.
void dump_macros_in_map(int readable, qr_keymap map, const char *prefix);

// ---- Init file ------------------------------------------------------------

extern char *last_init_file;     // owned copy; the default for a re-read
extern char *current_init_file;  // owned copy of the name being read
extern int init_line_number;
extern int init_include_depth;
extern unsigned char init_skipping;
extern unsigned char *conditional_stack;
extern int conditional_depth;
extern int conditional_capacity;

// Deepest $include that is still read; one deeper is passed over.
#define INIT_INCLUDE_MAX_DEPTH 16

// Reads and parses one file at the given include depth; 0 or an errno value.
int read_init_file_named(const char *filename, int depth);
// A newly allocated buffer with the whole file and a NUL after it, its size
// in *size; null with errno set when the file cannot be read.
char *read_whole_file(const char *filename, size_t *size);
// Reports a problem in customisation text with the file name and line.
void init_file_error(const char *message);
// Handles a "$" line (the text after the "$"); 1 for an unknown directive.
int handle_parser_directive(char *directive);
void select_mode_keymap(void);

// ---- Binding lines and variables ------------------------------------------

// The code of a key name ("RET", "Space"...), else the word's first byte.
int key_name_to_code(const char *word);
// 1 when any string of the null-terminated list occurs in text, ignoring case.
int text_contains_any(const char *text, const char *const *list);
// "emacs", "vi" or "none" for the current editing mode.
const char *editing_mode_name(void);

#endif
