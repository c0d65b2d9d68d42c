// The terminal's side of bracketed paste: switching the terminal's paste
// mode on while a line is edited and off whenever the terminal is given
// back, and reading the bytes of a paste in bulk without reading past it.
//
// The mode.  With paste mode on, a terminal sends ESC [ 2 0 0 ~ before
// pasted text and ESC [ 2 0 1 ~ after it, so the editor can insert the text
// rather than run its keys as commands.  A program that gets the terminal
// next (the host printing its answer, the shell after a stop or a fatal
// signal) must never find the mode on: its own input would come wrapped in
// markers it does not expect.  So the mode goes on only together with the
// editing modes (prepare) and off together with them (restore, also from a
// signal handler and at exit: terminal/modes.cc).  It is sent only to a terminal that has a
// description other than "dumb", and only when the output stream is a
// terminal: a pipe or a file never receives it.
//
// Reading in bulk.  Outside a paste the key reader takes one byte per read,
// because any byte beyond the keys the editor uses belongs to whoever reads
// the input next (the host, a program it starts).  Inside a paste the bytes
// up to the end marker are the editor's, so a read may take many at once,
// provided it cannot reach past the marker.  The reader never knows where
// the marker is before reading, so it bounds every read by what has
// arrived (FIONREAD):
//
//   - when more than keep_back bytes have arrived, it reads all but the
//     last keep_back of them (keep_back is at least the marker's length, so
//     a paste whose marker is the last thing that arrived, the way a
//     terminal sends it, is never read past);
//   - when no more than keep_back have arrived, it reads at most reach of
//     them: the shortest distance at which a marker could end, given the
//     part of one the bytes already read end with (6 with none), so that
//     no such read ever passes a marker.  Here a read may take more than
//     the arrived bytes less the marker's length: the marker itself must be
//     read somehow, and this is the most that is still safe.
//
// A read therefore passes the marker only when more than keep_back bytes
// that follow it had arrived when the read was made (a read of n - k bytes
// ends before the marker's end unless more than k bytes lie beyond it); the
// editor keeps those bytes as keys of the line.  A read is also never
// longer than the caller's buffer, which the editor keeps within the room
// of the type-ahead ring for that reason.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bind/settings.h"
#include "terminal/terminal.h"

static const char paste_mode_on_string[] = "\033[?2004h";
static const char paste_mode_off_string[] = "\033[?2004l";

// 1 while the terminal is in paste mode by our doing, and the descriptor it
// was switched on, for the signal-handler and exit paths.
static volatile int paste_mode_active = 0;
static volatile int paste_mode_fd = -1;

// Writes a whole string with write() alone (safe in a signal handler).
static void paste_write_now(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

int terminal_output_is_terminal(void)
{
    FILE *out = terminal_output_stream();
    int fd = out != nullptr ? fileno(out) : -1;
    return fd >= 0 && isatty(fd);
}

void terminal_paste_mode_on(void)
{
    if (paste_mode_active || !enable_bracketed_paste || terminal_is_dumb()) return;
    if (!terminal_output_is_terminal()) return;
    FILE *out = terminal_output_stream();
    fputs(paste_mode_on_string, out);
    paste_mode_fd = fileno(out);
    paste_mode_active = 1;
}

void terminal_paste_mode_off(void)
{
    if (!paste_mode_active) return;
    FILE *out = terminal_output_stream();
    // The stream may have changed since the mode went on; the terminal that
    // received the "on" is the one that must receive the "off".
    if (out != nullptr && fileno(out) == paste_mode_fd) {
        fputs(paste_mode_off_string, out);
    } else {
        if (out != nullptr) fflush(out);
        paste_write_now(paste_mode_fd, paste_mode_off_string, sizeof paste_mode_off_string - 1);
    }
    paste_mode_active = 0;
}

int terminal_paste_mode_off_now(void)
{
    if (!paste_mode_active || paste_mode_fd < 0) return 0;
    paste_write_now(paste_mode_fd, paste_mode_off_string, sizeof paste_mode_off_string - 1);
    paste_mode_active = 0;
    return 1;
}

void terminal_paste_mode_on_now(void)
{
    if (paste_mode_active || paste_mode_fd < 0) return;
    paste_write_now(paste_mode_fd, paste_mode_on_string, sizeof paste_mode_on_string - 1);
    paste_mode_active = 1;
}

int terminal_paste_mode_active(void)
{
    return paste_mode_active;
}

// The descriptor the key reader reads, or -1.
static int paste_input_descriptor(void)
{
    FILE *stream = qr_instream != nullptr ? qr_instream : stdin;
    return fileno(stream);
}

int terminal_reads_in_bulk(void)
{
    // Only the library's own reader reads the descriptor; a host's reader
    // or an event hook owns its input and is asked one key at a time.
    if (qr_getc_function != qr_getc || qr_event_hook != nullptr) return 0;
    return paste_input_descriptor() >= 0;
}

int terminal_read_paste_bytes(char *buffer, int limit, int keep_back, int reach, int idle_ms)
{
    int fd = paste_input_descriptor();
    if (fd < 0 || limit <= 0) return -1;
    if (reach < 1) reach = 1;

    for (;;) {
        int arrived = 0;
        if (ioctl(fd, FIONREAD, &arrived) != 0) arrived = -1;
        if (arrived <= 0) {
            // Nothing there (or no count to be had): wait, handling signals
            // meanwhile, for at most the idle limit; a paste that stops
            // short ends there.
            if (!signals_wait_for_input_within(fd, idle_ms)) return 0;
            // Ready with nothing to count is the end of input or an error,
            // which the one-byte read below reports.
            if (ioctl(fd, FIONREAD, &arrived) != 0 || arrived <= 0) arrived = -1;
        }

        int want;
        if (arrived < 0)
            want = 1;  // no count to go by: one byte, the safe amount
        else if (arrived > keep_back)
            want = arrived - keep_back;
        else
            want = arrived < reach ? arrived : reach;
        if (want > limit) want = limit;

        ssize_t n = read(fd, buffer, static_cast<size_t>(want));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor left non-blocking by someone else: make it block,
            // as the ordinary reader does.
            int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return -1;
            continue;
        }
        return -1;
    }
}
