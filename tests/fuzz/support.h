// What the fuzz targets share: the library set up once, as a host would set
// it up, and everything an input can leave behind put back before the next
// input.  libFuzzer runs every input in one process, while the library keeps
// its state in globals (the kill ring, the editing mode, keymaps, variables,
// the history list, the remembered searches...): without the reset, an
// input's path would depend on the inputs before it, the coverage of a run
// on the order of its corpus, and a crash found after a thousand inputs
// might not happen again from its own input.  The process's surroundings
// count too: file-name completion reads the current directory, which the
// fuzzer's own files change, so a target that reaches completion gives it
// fixed words or a directory of its own.
#ifndef QUOREL_FUZZ_SUPPORT_H
#define QUOREL_FUZZ_SUPPORT_H

// Sets the library up once per process: the named terminal at the given
// size, no init file, the output to /dev/null and the input from /dev/null;
// then set_up (may be null) makes the target's own bindings and settings,
// and what the keymaps and variables hold at that point is what every input
// starts from.
void fuzz_set_up(const char *terminal, int columns, int lines, void (*set_up)(void));

// Puts the editor back as fuzz_set_up left it: the line, undo list, kill
// ring, keyboard macros, editing mode and keymap, UTF-8 mode, the vi repeat
// and marks, the pending and typed-ahead keys, the message and what the
// display counts as shown, the keymaps (those bound into them are freed),
// the variables and the init-file parser's conditionals.
void fuzz_reset_editor(void);

// Puts the history library back as it was at start: an empty list (undo
// lists the editor parked in its entries freed), no limit, base 1, nothing
// remembered by expansion or by the editor's searches.
void fuzz_reset_history(void);

// A completion generator's work over a fixed, null-ended list of words:
// each call hands out the next word that starts with text, from the first
// again when state is 0; *next keeps the place between calls.
char *fuzz_next_word(const char *const *words, int *next, const char *text, int state);

#endif
