// The line-editing core: editor state shared by the commands, the command
// loop and dispatch, and the line-buffer primitives.
#ifndef QUOREL_CORE_CORE_H
#define QUOREL_CORE_CORE_H

#include <stdio.h>

#include "core/common.h"
#include "core/editor_state.h"

void first_time_initialize(void);
void begin_line(void);
int process_one_key(void);
int command_loop(void);
char *finish_line(int end_of_input);
// One line from its prompt to its result, as quorel() edits it once the
// prompt is set and no end of input was stuffed: the prompt expanded, the
// terminal and signals taken, the command loop run, everything given back.
// The event-loop interface runs the same on its own stack.
char *edit_one_line(const char *prompt);
int dispatch_key(int key, qr_keymap map);
void reset_numeric_arg(void);
int numeric_arg_loop(void);
// Multiplies the argument by four, saturating rather than overflowing.
void quadruple_numeric_arg(void);
// Adds a typed digit to the argument (the first digit replaces it),
// saturating at INT_MAX; the argument counts as typed from then on.
void add_numeric_arg_digit(int digit);
// Returns to the start of the current loop step; outside a loop step it does
// the clean-up part only and returns to its caller.
void abort_to_top_level(void);

// ---- The editor's side of the terminal layer --------------------------------

// 1 while quorel() edits a line (from its first drawing to its result).
extern int line_in_progress;
// While a command waits for the answer to a question it printed below the
// line (the listing's "Display all" question), its text; null otherwise.
// The terminal is then showing the question, not the line: a signal that
// leaves and takes back the terminal, or a new window size, draws the
// question again, and the line waits until the question is answered.
extern const char *line_question;
// Installs the hooks through which the terminal layer reports keys and
// signals; idempotent.
void core_install_terminal_hooks(void);
// The window changed size: the new size is read (LINES and COLUMNS follow)
// and, while a line is drawn, the line is drawn again for it.
void core_window_resized(void);
// Binds the terminal's erase and kill characters in map to
// backward-delete-char and unix-line-discard where their slots hold commands.
void bind_tty_special_chars(qr_keymap map);

// True when dispatching key at top level would do nothing but insert it:
// self-insert in current_keymap, and not a meta key to be converted.
int key_inserts_itself(int key);
// Inserts key together with the keys that already wait behind it and would
// insert themselves, as one insertion of at most TYPE_AHEAD_SIZE bytes; the
// first waiting key that would not is kept as the next key.
void insert_typed_ahead(int key);
// Inserts text (n bytes, one character) count times (nothing for a count
// below 1), in pieces of at most 1024 copies, each piece one insertion.
void insert_repeated(const char *text, int n, int count);

// Puts back a key just read with qr_read_key (or its end of input, -1)
// where it came from (the pending slot, the replayed macro or the front of
// the input), so that the next qr_read_key returns it again.
void unread_key(int key);

// In UTF-8 mode, when text[0..n) ends inside a multi-byte character, reads
// the keys that complete it and appends them (text has room for n + 3
// bytes); a key that cannot continue it is put back as the next key.  The
// keys appended are recorded into a keyboard macro being defined when
// record is set.  Returns the new length.
int complete_character_keys(char *text, int n, int record);

// Reads one character's worth of keys for a command that takes a character
// as its argument (a quoted key, a search target, a replacement): one key,
// and in UTF-8 mode, when it begins a multi-byte sequence, the keys that
// complete it.  Stores the bytes in out (room for 4) and returns their
// number; returns 0 with *key set to the key read when it is not a byte
// (end of input).  A key that cannot continue the sequence is handed back as
// the next key, and the bytes read so far are returned as they are.
int read_character_keys(char *out, int *key);

// ---- Terminal key sequences in dispatch (core/key_sequences.cc) --------------

// Where a key sequence being dispatched stands among the escape sequences
// terminals send: nothing special, after ESC, inside ESC [ (with its first
// parameter bytes), or after ESC O.
typedef struct key_sequence {
    int kind;
    char params[4];
    int param_length;
} key_sequence;

// The state for a dispatch that starts in map (after an ESC when map is
// the command keymap's ESC prefix, entered straight from vi insertion).
void key_sequence_start(key_sequence *seq, qr_keymap map);
// A key led into a prefix keymap.
void key_sequence_advance(key_sequence *seq, int key);
// The sequence met a key with no binding: the rest of a terminal's CSI or
// SS3 sequence is read, a byte that cannot belong to it handed back.
// Returns 1 when the sequence was a paste end marker without a start, to
// be dropped without the bell; else 0 (the caller rings and aborts).
int key_sequence_unbound(key_sequence *seq, int key);

// ---- Bracketed paste ------------------------------------------------------------

// After a command has read an ESC itself: when the rest of a paste's start
// marker ("[200~") has already arrived, takes it and returns 1; else
// returns 0 and leaves every key to be read as before.
int paste_start_follows(void);
// Reads the rest of a paste whose start marker has been read and returns
// its text, filtered (see core/paste.cc), newly allocated; its length in
// *length.
char *paste_read_text(int *length);
// Inserts a paste's text at the point as one undo step, with the mark at
// its start; as_put puts it after the character under the cursor and
// leaves the cursor on its last character, as vi's put does.
void paste_insert(const char *text, int as_put);

// The count a command receives, numeric_arg times arg_sign, without
// overflow: the magnitude saturates at INT_MAX.
int current_count(void);

// ---- Line buffer ----------------------------------------------------------

extern int line_buffer_size;

// The longest line text can be inserted into, in bytes (1 GiB): past it the
// insert primitive rings the bell and changes nothing, so that no size that
// depends on the line's length can overflow.  A whole line copied in from
// the history or a search is taken as it is.
#define LINE_MAX_BYTES (1 << 30)
// The bound in force: LINE_MAX_BYTES, lowered only by tests that reach it.
extern int line_max_bytes;

void reset_line(void);
// Makes the buffer hold at least length bytes and the NUL after them.
void ensure_line_capacity(int length);
void clamp_point_and_mark(int also_mark);
void replace_region(const char *text, int start, int end);

// Point movement by a count that can never wrap: the result is clamped to
// 0..qr_end however large the count.
int point_plus(int point, int count);

// The character boundaries of the line around pos: where the character
// that starts at pos ends, and where the one that ends at pos starts.
int line_next_char(int pos);
int line_prev_char(int pos);

// ---- Movement and text commands ---------------------------------------------

// 1 when the byte (taken as 0..255) is a letter or digit by the C library's
// classes; everything else separates words.
int is_word_char(int c);
// Changes the case of count words from the point: 1 upper, 2 lower,
// 3 capitalise.  Returns 0.
int change_word_case(int count, int operation);
// Moves the point to the count-th occurrence of byte c in a direction:
// 2 forward onto it, 1 forward to just before it, -2 backward onto it,
// -1 backward to just after it.  Rings the bell and returns -1 when fewer
// than count occurrences exist.
int char_search(int count, int direction, int c);
// The same for a whole character, the length bytes at target: only a
// character of the line that is exactly those bytes matches.
int char_search_character(int count, int direction, const char *target, int length);
// Sets qr_mark; returns -1 (mark unchanged) when position is outside the line.
int set_mark_at(int position);
// The count of the opposite command: -count, with INT_MIN taken as INT_MAX.
int negated_count(int count);

// ---- Utility helpers ---------------------------------------------------------

// 0 when a and b are equal ignoring the case of letters, else non-zero (not
// an ordering).
int compare_nocase(const char *a, const char *b);
// 0 when the first n bytes of a and b are equal ignoring case (two strings
// that end together before n bytes also count as equal); else the number
// of the n bytes that did not match.
int compare_prefix_nocase(const char *a, const char *b, int n);
// The first place in text where pattern occurs ignoring case, or null.
const char *find_substring_nocase(const char *text, const char *pattern);

#endif
