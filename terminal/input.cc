// The key input layer: where each key comes from (a pending key, a replayed
// macro, the type-ahead ring, the input stream) and the default reader.
//
// There is no console keyboard on this platform: keys are bytes read from
// the input stream's descriptor, and "waiting" means that bytes have already
// arrived there.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal/terminal.h"

int qr_pending_input = 0;
int (*qr_event_hook)(void) = nullptr;
int (*qr_getc_function)(FILE *stream) = qr_getc;
FILE *qr_instream = nullptr;

// A ring of TYPE_AHEAD_SIZE slots; one always stays empty, so it holds at
// most TYPE_AHEAD_SIZE - 1 keys.
static unsigned char type_ahead_buffer[TYPE_AHEAD_SIZE + 1];
static int type_ahead_head = 0;
static int type_ahead_tail = 0;

int type_ahead_available(void)
{
    return type_ahead_head != type_ahead_tail;
}

int type_ahead_room(void)
{
    if (type_ahead_head > type_ahead_tail) return type_ahead_head - type_ahead_tail;
    return TYPE_AHEAD_SIZE - (type_ahead_tail - type_ahead_head);
}

int type_ahead_pop(int *key)
{
    if (!type_ahead_available()) return 0;
    *key = type_ahead_buffer[type_ahead_head];
    type_ahead_head = (type_ahead_head + 1) % TYPE_AHEAD_SIZE;
    return 1;
}

int type_ahead_unget(int key)
{
    if (type_ahead_room() <= 1) return 0;
    type_ahead_head = type_ahead_head == 0 ? TYPE_AHEAD_SIZE - 1 : type_ahead_head - 1;
    type_ahead_buffer[type_ahead_head] = static_cast<unsigned char>(key);
    return 1;
}

int type_ahead_peek(int index, int *key)
{
    int held = type_ahead_tail - type_ahead_head;
    if (held < 0) held += TYPE_AHEAD_SIZE;
    if (index < 0 || index >= held) return 0;
    *key = type_ahead_buffer[(type_ahead_head + index) % TYPE_AHEAD_SIZE];
    return 1;
}

int qr_stuff_char(int key)
{
    // A full ring refuses the key rather than wrapping over the keys it holds.
    if (type_ahead_room() <= 1) return type_ahead_tail;
    if (key == -1) {
        qr_pending_input = -1;
        key = '\n';
    }
    type_ahead_buffer[type_ahead_tail] = static_cast<unsigned char>(key);
    type_ahead_tail = (type_ahead_tail + 1) % TYPE_AHEAD_SIZE;
    return type_ahead_tail;
}

int set_pending_key(int key)
{
    qr_pending_input = key;
    return 0;
}

// The descriptor behind the input stream, or -1.
static int input_descriptor(void)
{
    FILE *stream = qr_instream ? qr_instream : stdin;
    return fileno(stream);
}

// True when a byte (or the end of input) can be read from fd without waiting.
static int descriptor_ready(int fd, int timeout_ms)
{
    if (fd < 0) return 0;
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

int keyboard_key_waiting(void)
{
    if (descriptor_ready(input_descriptor(), 0)) return 1;
    // A host's event loop may pass on the rest of a sequence in a later
    // call; the editor above knows whether to wait for it there.
    const terminal_hooks *hooks = terminal_installed_hooks();
    return hooks->next_key_soon != nullptr && hooks->next_key_soon();
}

void poll_keyboard(void)
{
    int fd = input_descriptor();
    // Only a terminal is polled here; other input reaches the event-hook
    // loop through the hook alone.  The short wait keeps the loop from
    // spinning while the user is idle.
    if (fd < 0 || !isatty(fd)) return;
    if (descriptor_ready(fd, 50) && type_ahead_room() > 1) {
        int key = qr_getc_function(qr_instream);
        if (key >= 0) qr_stuff_char(key);
    }
}

int terminal_read_waiting_byte(int *key, int *waiting)
{
    // Only the library's own reader reads the descriptor; a host's reader
    // or an event hook owns its input and is never read around.
    if (qr_getc_function != qr_getc || qr_event_hook != nullptr) return 0;
    int fd = input_descriptor();
    if (fd < 0) return 0;
    // One byte at a time, and only one that is already there: a byte past
    // the keys the editor takes belongs to whoever reads the input next.
    // How many are there is asked once for a run of bytes and counted down
    // by the caller, so that a paste costs one system call per byte.
    if (*waiting <= 0) {
        int count = 0;
        if (ioctl(fd, FIONREAD, &count) == 0)
            *waiting = count;
        else
            *waiting = descriptor_ready(fd, 0) ? 1 : 0;
        if (*waiting <= 0) {
            *waiting = 0;
            return 0;
        }
    }
    unsigned char c;
    ssize_t n;
    do {
        n = read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
        // End of input or an error: the next ordinary read reports it.
        *waiting = 0;
        return 0;
    }
    (*waiting)--;
    *key = c;
    return 1;
}

int qr_getc(FILE *stream)
{
    int fd = fileno(stream ? stream : stdin);
    if (fd < 0) return -1;
    for (;;) {
        // A signal caught while the line is read is handled here, where
        // nothing of the library is half done.
        signals_wait_for_input(fd);
        unsigned char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1) return c;
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor left non-blocking by someone else: make it block.
            int flags = fcntl(fd, F_GETFL);
            if (flags < 0) return -1;
            if (flags & O_NONBLOCK) {
                if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return -1;
                continue;
            }
            continue;
        }
        return -1;
    }
}

int terminal_next_input_key(void)
{
    int key;
    if (qr_event_hook == nullptr) {
        if (type_ahead_pop(&key)) return key;
        if (qr_getc_function == qr_getc) return qr_getc(qr_instream);
        // A host's reader may wait for as long as it likes: a signal that
        // arrives meanwhile is acted on at once rather than after the key.
        int deferred = signals_set_deferral(0);
        key = qr_getc_function(qr_instream);
        signals_set_deferral(deferred);
        return key;
    }

    for (;;) {
        signals_handle_pending();
        if (type_ahead_pop(&key)) return key;
        qr_event_hook();
        poll_keyboard();
        if (qr_event_hook == nullptr) return 0;
    }
}
