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
extern char *term_cursor_right_n;     // RI (parameter: columns)
extern char *term_column_address;     // ch (parameter: column)
extern char *term_cursor_up_n;        // UP (parameter: rows)

extern int term_autowrap;
extern int term_can_insert;
extern int term_has_meta_key;

extern int screen_width;   // columns the display may use
extern int screen_height;
extern int screen_chars;

int terminal_initialize(const char *terminal_name);
void get_screen_size(void);
int output_char(int c);
void output_chars(const char *text, int count);
int backspace_cursor(int count);
int output_newline(void);
int ring_bell(void);
void set_keypad_mode(int on);
void send_meta_on(void);
// Sends a capability string through the termcap output routine.
void output_capability(const char *capability);

// ---- Terminal modes -------------------------------------------------------

extern int terminal_echo;  // 0 while the terminal does not echo (passwords)
extern int eof_key;        // the terminal's end-of-file key, Control-D by default
extern int terminal_prepared;               // 1 while the terminal is in editing mode
extern struct termios saved_tty_settings;   // the settings found by the last prepare

void bind_tty_special_chars(qr_keymap map);
// The defaults of qr_prep_term_function and qr_deprep_term_function.
void prepare_terminal_mode(int meta);
void restore_terminal_mode(void);
int get_tty_settings(int fd, struct termios *settings);
int set_tty_settings(int fd, const struct termios *settings);
void prepare_tty_settings(int meta, const struct termios *saved, struct termios *working);
int restart_output(void);

// ---- Key input ------------------------------------------------------------

#define TYPE_AHEAD_SIZE 511

int type_ahead_available(void);
int type_ahead_room(void);
int type_ahead_pop(int *key);
int type_ahead_unget(int key);
int set_pending_key(int key);
int keyboard_key_waiting(void);
void poll_keyboard(void);
void insert_typed_ahead(int key);
// Moves bytes that have already arrived on the input descriptor into the
// type-ahead ring, without waiting; only while the library's own reader is
// in use.  Returns the number of keys moved.
int collect_arrived_input(void);

// ---- Signals and locale ---------------------------------------------------

// The handler installed for SIGINT, SIGALRM and SIGTERM while a line is
// read: it only records the signal; the clean-up runs at the next safe point.
void catch_signal(int sig);
// Runs the clean-up and passes on every signal recorded since the last call;
// the key reader calls it at each safe point.  Does nothing while the
// handlers are not installed.
void signals_handle_pending(void);
// Waits until fd has input (or an error or end of input to report), handling
// each caught signal that arrives meanwhile; returns at once while the
// handlers are not installed.
void signals_wait_for_input(int fd);

int detect_eight_bit_locale(void);
// The character-set part of a locale name and its length (the whole name
// when it has no usable one).
const char *find_codeset(const char *name, size_t *length);
// The character-set part reduced to lower-case letters and digits, newly
// allocated; null when memory runs out.
char *normalize_codeset(const char *name);

#endif
