// Terminal and input: capabilities and screen size, the terminal's modes,
// the key input layer, signals and the eight-bit locale defaults.
#ifndef QUOREL_TERMINAL_TERMINAL_H
#define QUOREL_TERMINAL_TERMINAL_H

#include <stdio.h>
#include <termios.h>

#include "core/common.h"

// ---- Capabilities and screen size ---------------------------------------

// The termcap entry buffer handed to tgetent.
#define TERM_ENTRY_BUFFER_SIZE 4080
// The area the capability strings are kept in; a string that does not fit
// in what is left of it counts as absent.
#define TERM_STRING_AREA_SIZE 2032
// Where each string is fetched first: larger than any compiled description,
// so the termcap layer's copy always fits.
#define TERM_FETCH_SCRATCH_SIZE 65536
// Largest width or height taken from any source, so that screen_chars
// (width times height) cannot overflow.
#define TERM_MAX_DIMENSION 32767

extern char *term_delete_chars;       // DC
extern char *term_insert_chars;       // IC
extern char *term_clear_eol;          // ce
extern char *term_clear_screen;       // cl
extern char *term_carriage_return;    // cr ("\r" when absent)
extern char *term_delete_char;        // dc
extern char *term_insert_mode_end;    // ei
extern char *term_insert_char;        // ic
extern char *term_insert_mode_begin;  // im
extern char *term_key_down;           // kd
extern char *term_key_home;           // kh
extern char *term_key_end;            // kH
extern char *term_key_left;           // kl
extern char *term_key_right;          // kr
extern char *term_key_up;             // ku
extern char *term_keypad_on;          // ks
extern char *term_keypad_off;         // ke
extern char *term_cursor_left;        // le
extern char *term_meta_on;            // mm
extern char *term_cursor_up;          // up
extern char *term_visible_bell;       // vb
extern char *term_key_end_other;      // @7, the End key of most descriptions
extern char *term_key_delete;         // kD, the Delete key
extern char *term_cursor_right_n;     // RI (parameter: columns)
extern char *term_column_address;     // ch (parameter: column)
extern char *term_cursor_up_n;        // UP (parameter: rows)
extern char *term_set_foreground;     // AF, setaf (parameter: colour)
extern char *term_set_background;     // AB, setab (parameter: colour)
extern char *term_bold;               // md
extern char *term_dim;                // mh
extern char *term_italic;             // ZH, sitm
extern char *term_underline;          // us
extern char *term_reverse;            // mr
extern char *term_attributes_off;     // me, sgr0

extern int term_autowrap;
extern int term_can_insert;
extern int term_has_meta_key;
extern int term_moves_in_standout;  // "ms": the cursor may move with attributes on
extern int term_colours;            // "Co": colours the terminal has, -1 when not given

extern int screen_width;   // columns the display may use
extern int screen_height;
extern int screen_chars;

int terminal_initialize(const char *terminal_name);
void get_screen_size(void);
// True when the window now has a size other than the one the last
// get_screen_size found (a resize while no line was being read).
int terminal_window_size_changed(void);
int output_char(int c);
void output_chars(const char *text, int count);
int backspace_cursor(int count);
int output_newline(void);
int ring_bell(void);
void set_keypad_mode(int on);
void send_meta_on(void);
// Sends a capability string through the termcap output routine.
void output_capability(const char *capability);
// True when the last initialisation found no description, or the one of the
// terminal type "dumb": such a terminal gets no mode strings.
int terminal_is_dumb(void);
// True when the line's output stream is a terminal; mode strings (meta key,
// keypad, paste mode) go only there, never into a pipe or a file.
int terminal_output_is_terminal(void);

// ---- Display styles (terminal/styles.cc) --------------------------------------
//
// A style number 1..255 names a set of attributes a host chose with
// qr_set_style; 0 is plain text and 255 the suggestion's style.  The
// sequences are built from the terminal's own strings, ready to write as
// they are (padding already expanded); a terminal that lacks a string shows
// that attribute plainly, and one without "me" shows every style plainly.

// The number of style numbers, plain included.
#define STYLE_COUNT 256
// The style the text suggested after the line is drawn in.
#define SUGGESTION_STYLE 255

// The bytes that turn style's attributes on, starting from plain text; ""
// for plain, for an unknown number and where the terminal cannot show it.
const char *terminal_style_on(int style);
// The bytes that turn every attribute off ("me"), or "" when the terminal
// has none (and so no style ever shows).
const char *terminal_style_off(void);
// 1 when the cursor may be moved with attributes on ("ms"); without it the
// display turns attributes off before any cursor motion.
int terminal_moves_with_attributes(void);
// Builds every style's sequence again from the capabilities just read;
// terminal_initialize calls it after each reading of a description.
void terminal_styles_rebuild(void);

// ---- Terminal modes -------------------------------------------------------

extern int terminal_echo;  // 0 while the terminal does not echo (passwords)
extern int eof_key;        // the terminal's end-of-file key, Control-D by default
extern volatile int terminal_prepared;      // 1 while the terminal is in editing mode
extern struct termios saved_tty_settings;   // the settings found by the last prepare

// The terminal's erase and kill characters as set on the input terminal
// (0 for one that is disabled); returns -1, leaving both alone, when the
// input is no terminal.
int get_tty_special_chars(int *erase, int *kill);
// The defaults of qr_prep_term_function and qr_deprep_term_function.
void prepare_terminal_mode(int meta);
void restore_terminal_mode(void);
int get_tty_settings(int fd, struct termios *settings);
int set_tty_settings(int fd, const struct termios *settings);
void prepare_tty_settings(int meta, const struct termios *saved, struct termios *working);
int restart_output(void);
// The async-signal-safe halves of the default restore and prepare: the
// settings alone, without the keypad strings or any flushing.
int terminal_restore_now(void);
void terminal_prepare_again_now(void);

// ---- Key input ------------------------------------------------------------

#define TYPE_AHEAD_SIZE 511

int type_ahead_available(void);
int type_ahead_room(void);
int type_ahead_pop(int *key);
int type_ahead_unget(int key);
// The key index places from the front of the ring without taking it:
// 1 and the key in *key, or 0 when the ring holds no more than index keys.
int type_ahead_peek(int index, int *key);
int set_pending_key(int key);
int keyboard_key_waiting(void);
void poll_keyboard(void);
// Reads one byte that has already arrived on the input descriptor, without
// waiting: 1 and the byte in *key, or 0 when nothing is waiting (or at end
// of input, which the next ordinary read reports).  *waiting carries the
// number of bytes known to be there from one call to the next within a run
// of reads; start a run with 0.  Only the library's own reader is bypassed
// this way: with a host's qr_getc_function or an event hook it returns 0.
int terminal_read_waiting_byte(int *key, int *waiting);
// The next key from the input itself, past a pending key and a replayed
// macro: the type-ahead ring, then qr_getc_function (or the event-hook loop).
int terminal_next_input_key(void);

// ---- Signals and locale ---------------------------------------------------

// The handler installed while a line is read (interrupt, quit, hang-up,
// alarm, termination, suspend, window size).  While the library's own code
// runs it only records the signal and the clean-up runs at the next safe
// point; elsewhere (a host's reader, or signals installed by the host outside
// a line) it does at once what is safe in a handler.
void catch_signal(int sig);
// Whether a signal is left to the next safe point (1, the library's own code
// is running) or acted on at once (0).  quorel() turns it on for the line and
// off around the host's own reader.  Returns the previous setting.
int signals_set_deferral(int on);
// Runs the clean-up and passes on every signal recorded since the last call;
// the key reader calls it at each safe point.  Does nothing while the
// handlers are not installed.
void signals_handle_pending(void);
// 1 when a caught signal (or what a handler left for later) waits for the
// next safe point.
int signals_waiting(void);
// Waits until fd has input (or an error or end of input to report), handling
// each caught signal that arrives meanwhile; returns at once while the
// handlers are not installed.
void signals_wait_for_input(int fd);
// The same wait, also watching wake_fd (-1 for none) and waiting even while
// the handlers are not installed: returns 1 when fd has something to
// report, 0 when wake_fd became readable first.
int signals_wait_for_input_or_wake(int fd, int wake_fd);

// The same with a limit: 1 when input (or an error or end of input) is
// there, 0 when timeout_ms passed without any.  Without the handlers
// installed it is a plain wait.
int signals_wait_for_input_within(int fd, int timeout_ms);

// ---- Bracketed paste (terminal side) -----------------------------------------

// Switches the terminal's paste mode on for a line and off again, writing
// to the line's output stream.  On only with "enable-bracketed-paste" set,
// a description that is not "dumb" and an output stream that is a
// terminal; off only when it is on.  Prepare and restore call them.
void terminal_paste_mode_on(void);
void terminal_paste_mode_off(void);
// The same from a signal handler: write() alone, to the descriptor the
// mode was switched on at.  The "off" returns 1 when it wrote; the "on"
// follows only such an "off".
int terminal_paste_mode_off_now(void);
void terminal_paste_mode_on_now(void);
// 1 while the terminal is in paste mode by the library's doing.
int terminal_paste_mode_active(void);
// True when pasted bytes may be read straight from the input descriptor:
// the library's own reader and no event hook.
int terminal_reads_in_bulk(void);
// Reads bytes of a paste from the input descriptor into buffer, at most
// limit of them: all but keep_back of those that have arrived, or, when
// no more than keep_back have, at most reach of them (see terminal/paste.cc
// for why that never reads past an end marker that is already there).
// Waits up to idle_ms for a first byte, handling signals meanwhile.
// Returns the number read, 0 when nothing came within idle_ms, -1 at end of
// input or on an error.
int terminal_read_paste_bytes(char *buffer, int limit, int keep_back, int reach, int idle_ms);

int detect_eight_bit_locale(void);
// Turns UTF-8 mode on, with the eight-bit settings it needs, when the
// locale's character set is UTF-8: the one the host chose with setlocale,
// or, when it chose none, the one LC_ALL, LC_CTYPE or LANG names.  Returns
// whether it did.
int detect_utf8_locale(void);
// The settings UTF-8 text needs: bytes 128..255 read whole (input-meta),
// inserted rather than taken as meta keys (no convert-meta) and shown as
// they are (output-meta).
void utf8_mode_defaults(void);
// The character-set part of a locale name and its length (the whole name
// when it has no usable one).
const char *find_codeset(const char *name, size_t *length);
// The character-set part reduced to lower-case letters and digits, newly
// allocated; null when memory runs out.
char *normalize_codeset(const char *name);

// ---- What the terminal layer tells the editor ---------------------------------
//
// This layer never names the editor above it.  What it finds and what it
// needs done go through this table, which the editor installs; a null entry
// means nobody asked, and the terminal layer does its own part only.

// The key strings a terminal description gave; any may be null.
typedef struct terminal_keys {
    const char *up;          // ku
    const char *down;        // kd
    const char *right;       // kr
    const char *left;        // kl
    const char *home;        // kh
    const char *end;         // kH
    const char *end_other;   // @7
    const char *delete_key;  // kD
} terminal_keys;

typedef struct terminal_hooks {
    // The stream the current line is drawn on; output goes there when it
    // (the pointer and what it points at) is set, else to qr_outstream.
    FILE **output_stream;
    // A description was read: bind its keys where they are free.
    void (*keys_found)(const terminal_keys *keys);
    // An interrupt reached the host and the process lives on: drop what the
    // line had in progress (undo list, macros, message, argument).  Runs at
    // a safe point.
    void (*drop_line_state)(void);
    // The terminal is about to be given back: the cursor goes to the end of
    // the drawn line, or onto a fresh row below it when below is set, and
    // the output is flushed.  Runs at a safe point.
    void (*leave_line)(int below);
    // The same as leave_line(1), from a signal handler: only
    // async-signal-safe calls.
    void (*leave_line_now)(void);
    // The terminal is back after the line was left below: draw the prompt
    // and the line again from the cursor's row.  Runs at a safe point.
    void (*redraw_line)(void);
    // The window changed size: read the new size and draw the line for it.
    // Runs at a safe point.
    void (*window_resized)(void);
    // Nothing has arrived yet after a key that may begin a longer sequence
    // (an ESC): says whether the rest may still be on its way, for input
    // that a host's own loop hands over in pieces.  Null, or 0, means no.
    int (*next_key_soon)(void);
} terminal_hooks;

// Installs the editor's table (copied); null removes it.
void terminal_install_hooks(const terminal_hooks *hooks);
// The installed table (all entries null when none).
const terminal_hooks *terminal_installed_hooks(void);
// Where terminal output goes now: the line's stream, else the host's, else
// standard output.
FILE *terminal_output_stream(void);

#endif
