// Suggestions from history: the text shown after the line that the user can
// take with a key, and the index of history lines that finds it quickly.
#ifndef QUOREL_CORE_SUGGESTION_H
#define QUOREL_CORE_SUGGESTION_H

#include "core/common.h"

// ---- The suggestion, for the command loop and the motion commands --------------

// Works out what to suggest for the line as it now stands and hands it to
// the display: kept when the line only grew by text that agrees with it,
// found again otherwise, none where no suggestion belongs (the setting off,
// the point not at the end, an empty line, vi command mode).  The command
// loop calls it before each redisplay that ends a key's work.
void suggestion_refresh(void);
// Takes the suggestion off the display while a command runs, so that what
// the command draws itself (a search, a listing, an argument's message)
// shows none; the suggestion stays known for the command to take.
void suggestion_hide(void);
// Inserts the whole suggestion at the end of the line, as forward-char and
// end-of-line do there; returns 1 when it took one.  Only a command run
// for a key takes it (command is the caller, key the key it was given):
// other commands that move by calling the motions never insert anything.
int suggestion_take_all(command_fn command, int key);
// Inserts the next count words of the suggestion (by forward-word's rules),
// as forward-word does at the end; returns 1 when it took any text.  The
// same rule about the caller holds.
int suggestion_take_words(command_fn command, int key, int count);
// The line is being accepted, or left for the host (a suspension, a signal
// that reaches it): a suggestion still drawn is taken off the screen by one
// more redisplay, so that the line stands alone on it.  The suggestion stays
// known; the next refresh shows it again if the line goes on.
void suggestion_withdraw(void);
// The line is drawn again after it was left (suspended and resumed): the
// suggestion withdrawn comes back with it, unless a command was running.
void suggestion_show_again(void);

// ---- The index of history lines ---------------------------------------------------

// The newest history entry whose line starts with the length bytes of text
// and goes on past them; null when there is none.  The index is built at
// the first call and kept in step with the list from then on.
const history_entry *suggestion_index_newest(const char *text, int length);
// A number that changes whenever the list changes after a lookup (or the
// index is built or discarded): an answer found under one number holds as
// long as the number stays.
unsigned long suggestion_index_generation(void);
// Forgets the index and stops following the list (for tests and for a
// library that wants its memory back); the next lookup builds it again.
void suggestion_index_discard(void);

#endif
