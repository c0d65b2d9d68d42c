// State shared by the vi commands: the repeat record, the repeat text,
// insertion and replace mode, the marks, and the key-reading helpers that
// every vi command which reads further keys goes through.
#ifndef QUOREL_VI_VI_STATE_H
#define QUOREL_VI_VI_STATE_H

#include "core/common.h"
#include "services/services.h"

// ---- Repetition (the "." command) -----------------------------------------

extern int redo_key;          // key of the command "." repeats
extern int redo_count;        // its count
extern int redo_sign;         // the sign of that count
extern int last_motion_key;   // the motion the last operator used
extern int repeating;         // 1 while "." runs the repeated command

extern char *repeat_text;     // text the last insertion typed
extern int repeat_text_size;  // bytes allocated for it

extern int insertion_entry_key;  // key that last entered insertion mode
extern int change_group_open;    // an undo group stays open over typing

// Stores the text of an insertion record as the repeat text; anything else
// (null, another kind, a range outside the line) empties it.
void save_repeat_text(undo_record *record);
// Inserts the repeat text count times as one undo group.
int repeat_insertion(int count);

// ---- Replace mode and marks -------------------------------------------------

#define VI_MARK_SLOTS 27

extern int vi_marks[VI_MARK_SLOTS];
extern qr_keymap replace_keymap;
extern int overstrike_count;

// ---- Keys read by the commands themselves -------------------------------------

// Reads one more key for the command running (a motion, a count digit, a
// target character, a mark letter).  The key is appended to a keyboard
// macro being recorded unless it will be dispatched (and so recorded) later.
// End of input is left pending for the command loop, which ends the line
// by its own rule; the result is then -1.
int vi_read_key(int record);
// Makes key the very next key read, ahead of a replaying macro and of the
// keys typed ahead.
void vi_push_key(int key);

// ---- Motions used by the operators ------------------------------------------

// 1 for a letter, a decimal digit or an underscore.
int vi_word_char(int c);
// 1 for a space or a tab.
int vi_blank(int c);

#endif
