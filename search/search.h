// Searching the history from the line: the incremental search that follows
// each key, and the non-incremental and prefix searches.
#ifndef QUOREL_SEARCH_SEARCH_H
#define QUOREL_SEARCH_SEARCH_H

#include "core/common.h"

// ---- Incremental search -----------------------------------------------------

// Where a search stood before a byte was added to its string, so that
// taking the byte back returns there.
typedef struct isearch_step {
    int found_index;           // the line last found, with its match position
    int found_match;
    const char *found_line;    // its text; null before any find
    int failed;                // the search had failed
    int failed_after_append;
    int added_at;              // where the text this byte came with began
} isearch_step;

// Everything one incremental search works with; it lives while the search
// runs.  The lines searched are the history entries, read where they stand
// in the list (oldest first), and one more: the line being typed.
typedef struct isearch_state {
    int line_count;            // the entries and the typed line
    const char *typed_line;    // the text of the typed line
    char *typed_copy;          // the copy of the typed line made for the search, or null

    char *string;              // the search string, NUL-terminated
    int string_size;
    int string_length;

    int direction;             // -1 towards older lines, +1 towards newer ones
    int index;                 // the line being searched (i)
    const char *text;          // its text
    int text_length;
    int match;                 // the match position within it

    int start_point;
    int start_index;
    int last_found_index;      // the line last found, with its match position
    int last_found_match;
    const char *isearch_last_found_line;  // text of that line; null before any find
    // The last search, made after a character was added, found nothing
    // from the line last found: a longer string cannot be found from there
    // either, so further characters fail at once.
    int failed_after_append;
    int failed;                // the last search found nothing: the prompt says so
    int erase_key;             // the terminal's erase character, or 0
    isearch_step *steps;       // one for each byte of the string (string_size of them)
} isearch_state;

// What a key does to the search.
enum isearch_outcome {
    ISEARCH_CONTINUE = 0,
    ISEARCH_ACCEPT = 1,
    ISEARCH_ABORT = 2,
};

int incremental_search(int direction);
// Sets up a search from the current line; the caller has synced the entry.
void isearch_begin(isearch_state *state, int direction);
// Handles one key read during the search and tells what happens next.
int isearch_handle_key(isearch_state *state, int key);
// Frees what isearch_begin allocated.
void isearch_release(isearch_state *state);
// The text of line index of the search (0 the oldest entry; line_count - 1
// the typed line).
const char *isearch_line(const isearch_state *state, int index);
void show_search_prompt(const char *string, int reverse, int failed = 0);
// Formats the search prompt into buffer (size bytes, at least 40), keeping the
// end of a string too long to fit; a failed search says so in front.
void isearch_format_prompt(char *buffer, size_t size, const char *string, int reverse, int failed = 0);

// ---- Non-incremental and prefix search ------------------------------------

extern char *last_search_string;
extern int last_search_position;
extern char *prefix_search_last_match;

void read_search_string(int direction, int prompt_char);
void do_history_search(const char *text, int direction);
int search_from_position(const char *text, int position, int direction);
int prefix_search(int count, int direction);

#endif
