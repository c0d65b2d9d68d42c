// Editing services: the undo list, the kill ring and keyboard macros.
#ifndef QUOREL_SERVICES_SERVICES_H
#define QUOREL_SERVICES_SERVICES_H

#include "core/common.h"

// ---- Undo ---------------------------------------------------------------

// One change to the line; kinds are the UNDO_* values of the public header.
// For inserted and deleted text, a start or end of -1 means the point and -2
// the end of the line at the time of the undo.
typedef struct undo_record {
    struct undo_record *next;
    int start;
    int end;
    char *text;  // deleted text, owned; null for the other kinds
    int kind;
} undo_record;

extern undo_record *undo_list;
extern int undo_in_progress;
extern int undo_group_depth;

// ---- Kill ring ------------------------------------------------------------

#define KILL_RING_LIMIT 10

extern char **kill_ring;        // oldest first; null until the first kill
extern int kill_ring_count;
extern int kill_ring_current;   // the entry yank inserts

// Adds text (taken over) to the kill ring, joining it onto the newest entry
// when the previous command was a kill: after it when append is set, else
// in front of it.
int save_to_kill_ring(char *text, int append);
// Saves the text between point and mark, deleting it when asked.  Returns
// -1 (with the bell) when the mark is below 0.
int region_to_kill_ring(int delete_text);
// Saves count words forward (direction > 0) or backward, without moving.
int copy_word_as_kill(int count, int direction);
// Inserts word `position` (36 the last) of the line skip + 1 entries back.
int yank_arg(int position, int key, int skip);

// ---- Keyboard macros ------------------------------------------------------

extern int macro_recording;
extern char *macro_buffer;
extern int macro_length;

void macro_push_input(char *string);
int macro_is_replaying(void);
int macro_next_key(void);
// Takes the next replayed key (any byte, NUL included) into *key: 1, or 0
// when nothing is replayed.
int macro_take_key(int *key);
// Notes where the recording stands as a new key sequence begins, so that
// end-kbd-macro removes exactly that sequence's keys.
void macro_mark_sequence_start(void);
void macro_pop_input(void);
// Steps the macro being replayed back over the key it gave last, so that
// it gives that key again; 0 when no macro is replaying.
int macro_unread_key(void);
void macro_record_key(int key);
void macro_cancel_all(void);
// Stops recording (keeping what was recorded as the last macro) and ends
// every replay: the macro part of the return to top level.
void macro_abort(void);

#endif
