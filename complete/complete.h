// Completion: the engine behind the completion commands, the match
// generators and the listing of matches below the line.
#ifndef QUOREL_COMPLETE_COMPLETE_H
#define QUOREL_COMPLETE_COMPLETE_H

#include "core/common.h"

// Quote flags gathered while the word before the point is located.
#define QUOTED_SINGLE 1
#define QUOTED_DOUBLE 2
#define QUOTED_BACKSLASH 4

// ---- Engine -----------------------------------------------------------------

// Whether the most recent completion changed the line; a second press of
// the complete command that changed nothing lists the matches instead.
extern int last_completion_changed_line;

// The what-to-do codes are QR_COMPLETE_* in the public header.  Returns 0,
// or 1 for a code it does not know.  The vi commands call it too.
extern "C" int qr_complete_internal(int what_to_do);

// Drops what completion keeps from one press to the next: the matches kept
// for the listing a second press asks for, what a listing cut short still
// holds, and menu completion's candidates.  Each serves only the next press
// of its command on the same line, so none of it is of use once a line is
// over; this is for a caller that must start from nothing.
void completion_forget(void);

// Moves qr_point to the start of the word before it; passes back the quote
// flags and the delimiter and returns the quote still open at the end (0).
int locate_completion_word(int *quote_flags, int *delimiter);
// Runs the host's word-list function or the generator over the word.
char **collect_matches(const char *text, int start, int end, qr_completion_generator generator,
                       int quote_flags, int quote_char);
// Drops duplicates and what the host's filter rejects; 0 (and *list freed
// and cleared) when nothing remains.
int filter_matches(const char *text, char ***list, int filenames);
// The text to insert for a match: the match itself or a new quoted string.
char *quoted_replacement(char *match, int match_kind, char *quote_char);
void insert_completion(char *match, int start, int match_kind, char *quote_char);
int append_after_completion(const char *match, int delimiter, int quote_char);
void insert_all_completions(char **list, int start, char *quote_char);
// The first byte of text that belongs to set, or null.
const char *first_char_in_set(const char *text, const char *set);
char *default_filename_quoter(char *text, int match_kind, char *quote_char);

// ---- Match generation ---------------------------------------------------------

// Fills entry 0 of a list of n matches with their common prefix; returns n.
int set_common_prefix(char **list, int n, const char *text);
// A new array without repeated matches; the caller frees the old array.
char **drop_duplicate_matches(char **list);
// Frees every string of a match list and the list.
void free_match_list(char **list);
// Number of entries of a match list, entry 0 included.
int match_list_length(char **list);

// ---- Listing --------------------------------------------------------------------

// Prints the matches below the line, then draws the prompt and line again.
void list_matches(char **list);
// The part of a match shown in a listing (the name without its directory).
const char *match_display_part(const char *match);
// Prints one candidate with its type character; returns the columns used.
int print_match_name(const char *shown, const char *full);
// The visible-stats character for a path, or 0.
int file_type_char(const char *path);
// Columns the listing gives a display part (control bytes take two).
int match_display_width(const char *shown);
// Reads keys until yes (1) or no (0); end of input answers no.
int ask_yes_no(void);

#endif
