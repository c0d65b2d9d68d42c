// The keymap in force and the keymap set-up done at first initialisation.
#ifndef QUOREL_KEYMAPS_KEYMAPS_H
#define QUOREL_KEYMAPS_KEYMAPS_H

#include "core/common.h"

// The keymap in which the command loop looks up each top-level key, and the
// default keymap of the binding operations.
extern qr_keymap current_keymap;

// Binds the ANSI arrow-key sequences in the emacs and vi command keymaps
// where they are still free.
void bind_ansi_cursor_keys(void);

#endif
