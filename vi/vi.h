// The vi editing style: modes, repetition, marks, motions and operators.
#ifndef QUOREL_VI_VI_H
#define QUOREL_VI_VI_H

#include "core/common.h"

void vi_reset_marks(void);
void vi_keep_point_off_end(void);
int vi_is_text_command(int key);
void vi_remember_command(int key, int count, int sign);
void vi_finish_insertion(void);
void vi_reset_redo(void);
// Forgets the last f, t, F or T, which otherwise outlives the line (";" and
// "," repeat it on the next one): for a caller that must start from nothing.
void vi_forget_char_search(void);
// ESC in command mode (dispatch_key, on the ESC prefix of the command
// keymap): 1 with the key that continues a terminal's key sequence in
// *next, or 0 after ringing the bell for a lone ESC (see vi/modes.cc).
int vi_command_escape(qr_keymap escape_map, int *next);

#endif
