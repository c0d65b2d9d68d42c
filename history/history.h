// The history library's internal interface.
#ifndef QUOREL_HISTORY_HISTORY_H
#define QUOREL_HISTORY_HISTORY_H

#include "core/common.h"

// The list: entries oldest first, always terminated by a null slot at index
// history_length; null before the first entry is ever added.
extern history_entry **history_array;
// Pointer slots allocated for history_array (0 before the first allocation).
extern int history_slots;
// The current position, 0..history_length; history_length is the place past
// the newest entry.  Read it through where_history: a host may shrink the
// list under it.
extern int history_position;
// Non-zero while the list is limited to max_input_history entries.
extern int stifle_flag;

// What changed in the list, for a cache kept over it (the editor's index
// of lines for suggestions).  The observer hears of every change as it
// happens, before any entry the change discards is freed; it must only
// take note, since it runs inside the list's own operations.
enum history_change {
    HISTORY_CHANGE_APPENDED,  // one entry added after the newest
    HISTORY_CHANGE_DROPPED,   // the count oldest entries discarded
    HISTORY_CHANGE_REMOVED,   // the entry at index taken out (later ones move down)
    HISTORY_CHANGE_REPLACED,  // a new entry put at index in place of the old
    HISTORY_CHANGE_RESET,     // anything else: the whole list may differ
};
extern void (*history_change_observer)(int change, int index, int count);

// Appends an entry holding a copy of length bytes of text (no NUL among
// them), as add_history does.
void history_add_text(const char *text, size_t length);
// Grows the array ahead of adding count entries; the list does not change.
void history_reserve(int count);

// Searches the list from the current position for text (direction < 0:
// towards older entries); anchored requires the line to begin with it.
// Returns the offset of the match and moves the position there, or -1.
int history_search_core(const char *text, int direction, int anchored);
// The unanchored search (the text may stand anywhere in a line); the
// rightmost occurrence going back, the leftmost going forward.
int history_search_substring(const char *text, int direction);
// The same unanchored search under its plain name.
int history_search(const char *text, int direction);

// Frees a word list made by history_tokenize and every word in it.
void history_free_words(char **words);
// A newly allocated copy of the word of text spanning index, or null.
char *word_containing_index(const char *text, int index);

// The word boundaries of a text that only grows at its end (the line
// history_expand has built so far, for "!#"), kept so that each look at its
// words costs only what was added since the last one.  Start it with
// HISTORY_WORD_INDEX_INIT.
struct history_word_index {
    int *spans;      // start and end of each final word, in pairs
    int count;       // final words
    int slots;       // pairs allocated
    int resume;      // where splitting goes on
    int open_start;  // start of the ordinary word being scanned, or -1
    char open_quote; // the quote open in it
    int stopped;     // a comment character ended the words
    int tail_start;  // start of the word reaching the end, or -1
};
#define HISTORY_WORD_INDEX_INIT {nullptr, 0, 0, 0, -1, 0, 0, -1}
// Splits what was added to text since the last update.
void history_word_index_update(history_word_index *index, const char *text, int length);
// Words first to last of the text last updated with, joined by spaces, as
// history_arg_extract would give them; newly allocated, or null.
char *history_word_index_extract(const history_word_index *index, const char *text, int length, int first,
                                 int last);
// Frees what the index holds and empties it.
void history_word_index_free(history_word_index *index);

// The longest line history_expand builds (32 MiB); longer is an error.
// Tests and fuzzing lower it to reach the limit cheaply.
extern size_t expand_max_length;
// The message of a failed expansion: count bytes of the line from start, a
// colon, a space and the kind's text; newly allocated.
char *expansion_error_message(const char *start, size_t count, const char *kind);
// Text single-quoted with each blank left outside the quotes; newly allocated.
char *quote_at_blanks(const char *text);
// Frees the search text, its word and the substitution patterns expansion
// remembers from line to line, so that the next expansion starts as the
// first one of the process would (for fuzzing, which expands many unrelated
// lines in one process).
void history_expand_forget(void);

// The history file's name, newly allocated: filename itself, else
// $HOME/.history, else the home directory of the password database, else
// ./.history, for which *untrusted is set (used only when it is neither a
// link nor another user's file).
char *history_filename(const char *filename, int *untrusted);

#endif
