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

extern char *repeat_text;     // text the last insertion left in the line
extern int repeat_text_size;  // bytes allocated for it
extern int repeat_text_kept;  // 1 once an insertion has kept its text, even none

extern int insertion_entry_key;  // key that last entered insertion mode
extern int change_group_open;    // an undo group stays open over typing

// Keeps the line's text from start up to end as the repeat text; a range
// outside the line keeps an empty text.
void save_repeat_text(int start, int end);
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
// Reads one whole character for the running command (a target of f t F T,
// a replacement for r) into out (room for 4 bytes) and returns its length;
// the bytes go to a keyboard macro being recorded.  At the end of input it
// returns 0, with the end left pending as vi_read_key leaves it.
int vi_read_character(char *out);
// Makes key the very next key read, ahead of a replaying macro and of the
// keys typed ahead.
void vi_push_key(int key);

// ---- Motions used by the operators ------------------------------------------

// 1 when the character at byte offset i of the line is a letter or a digit
// of any script, or an underscore; 0 at or past the end of the line.
int vi_word_at(int i);
// 1 when the byte at offset i is a space or a tab.
int vi_blank_at(int i);
// The offsets of the character after, and of the one before, the character
// at i (whole characters: a base with its marks, a wide character, an
// invalid byte alone).
int vi_next(int i);
int vi_prev(int i);

#endif
