// Temporary terminal layer: a fixed ANSI-like terminal sized from the
// environment, plain output, and a minimal raw mode.  The real capability
// and mode code overrides these weak definitions.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "core/core.h"
#include "terminal/terminal.h"

#define STANDIN __attribute__((weak))

STANDIN char *term_delete_chars = nullptr;
STANDIN char *term_insert_chars = nullptr;
STANDIN char *term_clear_eol = nullptr;
STANDIN char *term_clear_screen = nullptr;
STANDIN char *term_carriage_return = const_cast<char *>("\r");
STANDIN char *term_delete_char = nullptr;
STANDIN char *term_insert_mode_end = nullptr;
STANDIN char *term_insert_char = nullptr;
STANDIN char *term_insert_mode_begin = nullptr;
STANDIN char *term_key_down = nullptr;
STANDIN char *term_key_home = nullptr;
STANDIN char *term_key_end = nullptr;
STANDIN char *term_key_left = nullptr;
STANDIN char *term_key_right = nullptr;
STANDIN char *term_key_up = nullptr;
STANDIN char *term_keypad_on = nullptr;
STANDIN char *term_keypad_off = nullptr;
STANDIN char *term_cursor_left = nullptr;
STANDIN char *term_meta_on = nullptr;
STANDIN char *term_cursor_up = nullptr;
STANDIN char *term_visible_bell = nullptr;
STANDIN int term_autowrap = 0;
STANDIN int term_can_insert = 0;
STANDIN int term_has_meta_key = 0;
STANDIN int screen_width = 79;
STANDIN int screen_height = 24;
STANDIN int screen_chars = 79 * 24;
STANDIN char *qr_terminal_name = nullptr;
STANDIN int terminal_echo = 1;
STANDIN int eof_key = 4;

STANDIN void get_screen_size(void)
{
    const char *c = getenv("COLUMNS");
    const char *l = getenv("LINES");
    int width = c ? atoi(c) : 0;
    int height = l ? atoi(l) : 0;
    if (width <= 1) width = 80;
    if (height <= 0) height = 24;
    screen_width = width - 1;
    screen_height = height;
    screen_chars = screen_width * screen_height;
}

STANDIN int terminal_initialize(const char *terminal_name)
{
    (void)terminal_name;
    get_screen_size();
    return 0;
}

STANDIN int qr_reset_terminal(const char *terminal_name)
{
    return terminal_initialize(terminal_name);
}

STANDIN int output_char(int c)
{
    putc(c & 0xff, output_stream ? output_stream : stdout);
    return c & 0xff;
}

STANDIN void output_chars(const char *text, int count)
{
    fwrite(text, 1, count, output_stream ? output_stream : stdout);
}

STANDIN void output_capability(const char *capability)
{
    if (capability) output_chars(capability, static_cast<int>(strlen(capability)));
}

STANDIN int backspace_cursor(int count)
{
    for (int i = 0; i < count; i++) output_char('\b');
    return 0;
}

STANDIN int output_newline(void)
{
    output_char('\n');
    return 0;
}

STANDIN int ring_bell(void)
{
    if (!terminal_echo) return -1;
    fputc(7, stderr);
    fflush(stderr);
    return 0;
}

STANDIN void set_keypad_mode(int on)
{
    (void)on;
}

STANDIN void send_meta_on(void) {}

STANDIN void bind_tty_special_chars(qr_keymap map)
{
    (void)map;
}

static struct termios standin_saved_modes;
static int standin_modes_saved = 0;

STANDIN void prepare_terminal(int meta)
{
    (void)meta;
    int fd = fileno(qr_instream ? qr_instream : stdin);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    standin_saved_modes = t;
    standin_modes_saved = 1;
    terminal_echo = (t.c_lflag & ECHO) != 0;
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_iflag &= ~(ICRNL | IXON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSADRAIN, &t);
}

STANDIN void restore_terminal(void)
{
    if (!standin_modes_saved) return;
    int fd = fileno(qr_instream ? qr_instream : stdin);
    tcsetattr(fd, TCSADRAIN, &standin_saved_modes);
    standin_modes_saved = 0;
}

STANDIN void (*qr_prep_term_function)(int meta) = prepare_terminal;
STANDIN void (*qr_deprep_term_function)(void) = restore_terminal;

STANDIN int qr_set_signals(void)
{
    return 0;
}

STANDIN int qr_clear_signals(void)
{
    return 0;
}

STANDIN int detect_eight_bit_locale(void)
{
    return 0;
}
