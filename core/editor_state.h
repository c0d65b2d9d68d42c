// Editor state that the command loop owns and lower layers read: the
// display and the terminal need the output stream and the prompt's width,
// the kill ring and the init file the editing mode.  Kept apart from the
// rest of the core so that those layers see nothing else of it.
#ifndef QUOREL_CORE_EDITOR_STATE_H
#define QUOREL_CORE_EDITOR_STATE_H

#include <stdio.h>

#include "core/common.h"

// ---- Editor state (command loop) ----------------------------------------

extern int editing_mode;          // 1 emacs, 0 vi
extern int numeric_arg;           // magnitude of the argument being built
extern int arg_sign;              // +1 or -1
extern int explicit_arg;          // the user typed digits or a lone minus
extern command_fn previous_command;
extern int keys_in_sequence;      // keys read for the current key sequence
extern int last_command_was_kill; // the previous command added to the kill ring
extern int prompt_visible_length; // width of the current prompt
extern FILE *output_stream;       // qr_outstream for the current line
extern int library_initialized;

#define EMACS_EDITING 1
#define VI_EDITING 0

#endif
