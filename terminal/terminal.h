// Terminal and input: capabilities and screen size, the terminal's modes,
// the key input layer, signals and the eight-bit locale defaults.
#ifndef QUOREL_TERMINAL_TERMINAL_H
#define QUOREL_TERMINAL_TERMINAL_H

#include <stdio.h>

#include "core/common.h"

// ---- Capabilities and screen size ---------------------------------------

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

void bind_tty_special_chars(qr_keymap map);
void prepare_terminal(int meta);
void restore_terminal(void);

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

int detect_eight_bit_locale(void);

#endif
