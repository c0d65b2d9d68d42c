// The terminal's modes: the character-at-a-time mode a line is edited in,
// the host's settings saved before and put back after, and the facts the
// rest of the library learns from those settings (echo, the end-of-file
// key, the erase and kill keys).
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "bind/settings.h"
#include "terminal/terminal.h"

struct termios saved_tty_settings;
volatile int terminal_prepared = 0;
// The editing mode as last set and where, so that a signal handler can give
// the terminal back and take it again with nothing but tcsetattr.
static struct termios prepared_tty_settings;
static volatile int prepared_fd = -1;
int terminal_echo = 1;
int eof_key = 4;

void (*qr_prep_term_function)(int meta) = prepare_terminal_mode;
void (*qr_deprep_term_function)(void) = restore_terminal_mode;

// The descriptor whose modes are changed: the host's input stream, else
// standard input (before the first initialisation has chosen the streams).
static int tty_input_fd(void)
{
    return fileno(qr_instream != nullptr ? qr_instream : stdin);
}

// The host's output stream, else standard output.
static FILE *tty_output_stream(void)
{
    return qr_outstream != nullptr ? qr_outstream : stdout;
}

// True when a control character is set to a real key; a disabled entry
// holds 0 or the platform's disabled value and must never be bound.
static int tty_char_is_key(cc_t c)
{
#ifdef _POSIX_VDISABLE
    if (c == static_cast<cc_t>(_POSIX_VDISABLE)) return 0;
#endif
    return c != 0;
}

// Reads the settings of the terminal on fd, riding over interruptions.
int get_tty_settings(int fd, struct termios *settings)
{
    while (tcgetattr(fd, settings) < 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

// Applies settings to the terminal on fd at once, riding over interruptions.
int set_tty_settings(int fd, const struct termios *settings)
{
    while (tcsetattr(fd, TCSANOW, settings) < 0) {
        if (errno != EINTR) return -1;
        errno = 0;
    }
    return 0;
}

// Turns a copy of the host's settings into the editing mode and learns the
// echo flag and end-of-file key from the host's.
void prepare_tty_settings(int meta, const struct termios *saved, struct termios *working)
{
    terminal_echo = (saved->c_lflag & ECHO) != 0;

    working->c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);

    if (tty_char_is_key(saved->c_cc[VEOF])) eof_key = saved->c_cc[VEOF];

    // Eight-bit characters must arrive whole when the line is eight bits
    // wide or the host asked for meta input.
    if ((working->c_cflag & CSIZE) == CS8 || meta)
        working->c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INPCK);

    // Return arrives as 13 and Control-J as 10, so each can be bound apart.
    working->c_iflag &= ~static_cast<tcflag_t>(INLCR | ICRNL);

    // No flow control while a line is edited: Control-S and Control-Q reach
    // their commands (searching, quoted insertion) instead of freezing and
    // thawing the terminal.  The host's setting comes back with the rest.
    working->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);

    // Interrupt, quit and suspend keys still raise their signals.
    working->c_lflag |= ISIG;

    working->c_cc[VMIN] = 1;
    working->c_cc[VTIME] = 0;
}

// At exit in the middle of a line (a host's command or hook that ends the
// process) the terminal goes back to the host's settings, paste mode off,
// as it would after the line: the shell must not inherit the editing mode.
// Only the settings and write(): the streams may be closed or half gone.
static void terminal_at_exit(void)
{
    terminal_restore_now();
}

// Saves the host's settings and puts the input terminal into editing mode;
// does nothing while already prepared or when the input is no terminal.
void prepare_terminal_mode(int meta)
{
    static int exit_handler_installed = 0;
    if (terminal_prepared) return;

    int fd = tty_input_fd();
    struct termios found;
    // Input that is not a terminal is read in whatever mode it has.
    if (fd < 0 || get_tty_settings(fd, &found) < 0) return;

    saved_tty_settings = found;
    struct termios working = found;
    prepare_tty_settings(meta, &saved_tty_settings, &working);

    if (set_tty_settings(fd, &working) < 0) return;
    prepared_tty_settings = working;
    prepared_fd = fd;
    if (!exit_handler_installed) {
        atexit(terminal_at_exit);
        exit_handler_installed = 1;
    }

    if (enable_keypad) set_keypad_mode(1);
    terminal_paste_mode_on();

    FILE *out = tty_output_stream();
    FILE *line_out = terminal_output_stream();
    if (line_out != out) fflush(line_out);
    fflush(out);
    terminal_prepared = 1;
}

// Puts the host's saved settings back, once per prepare.
void restore_terminal_mode(void)
{
    if (!terminal_prepared) return;

    if (enable_keypad) set_keypad_mode(0);
    terminal_paste_mode_off();

    FILE *out = tty_output_stream();
    FILE *line_out = terminal_output_stream();
    if (line_out != out) fflush(line_out);
    fflush(out);

    // A failed restore stays pending, so the next restore tries again.
    int fd = tty_input_fd();
    if (fd >= 0 && set_tty_settings(fd, &saved_tty_settings) == 0) terminal_prepared = 0;
}

// Gives the terminal its saved settings back from inside a signal handler:
// only tcsetattr, and write() for the paste mode, no flushing.  Returns 1
// when it did.
static int paste_mode_given_back = 0;
int terminal_restore_now(void)
{
    if (!terminal_prepared || prepared_fd < 0) return 0;
    paste_mode_given_back = terminal_paste_mode_off_now();
    if (tcsetattr(prepared_fd, TCSANOW, &saved_tty_settings) != 0) return 0;
    terminal_prepared = 0;
    return 1;
}

// Puts the editing mode back from inside a signal handler, after
// terminal_restore_now gave the terminal away.
void terminal_prepare_again_now(void)
{
    if (!terminal_prepared && prepared_fd >= 0 &&
        tcsetattr(prepared_fd, TCSANOW, &prepared_tty_settings) == 0)
        terminal_prepared = 1;
    // The paste mode goes off before the settings even when they could not
    // be given back, so it comes back whenever editing goes on.
    if (terminal_prepared && paste_mode_given_back) terminal_paste_mode_on_now();
    paste_mode_given_back = 0;
}

// Resumes output that flow control suspended on the output terminal.
int restart_output(void)
{
    int fd = fileno(tty_output_stream());
    if (fd >= 0) tcflow(fd, TCOON);
    return 0;
}

// Reads the terminal's erase and kill characters, for the editor to bind.
int get_tty_special_chars(int *erase, int *kill)
{
    int fd = tty_input_fd();
    struct termios settings;
    if (fd < 0 || get_tty_settings(fd, &settings) < 0) return -1;
    *erase = tty_char_is_key(settings.c_cc[VERASE]) ? settings.c_cc[VERASE] : 0;
    *kill = tty_char_is_key(settings.c_cc[VKILL]) ? settings.c_cc[VKILL] : 0;
    return 0;
}
