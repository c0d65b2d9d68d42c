// The key input layer: where each key comes from (a pending key, a replayed
// macro, the type-ahead ring, the input stream) and the default reader.
//
// There is no console keyboard on this platform: keys are bytes read from
// the input stream's descriptor, and "waiting" means that bytes have already
// arrived there.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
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
    return descriptor_ready(input_descriptor(), 0);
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

int collect_arrived_input(void)
{
    // Only bytes that would be read next anyway may be moved: not while a
    // pending key or a replayed macro comes first.
    if (qr_getc_function != qr_getc || qr_event_hook != nullptr) return 0;
    if (qr_pending_input != 0 || macro_is_replaying()) return 0;
    int fd = input_descriptor();
    int moved = 0;
    while (type_ahead_room() > 1 && descriptor_ready(fd, 0)) {
        unsigned char bytes[TYPE_AHEAD_SIZE];
        int want = type_ahead_room() - 1;
        ssize_t got = read(fd, bytes, want);
        if (got <= 0) break;  // end of input or an error: qr_getc reports it
        for (ssize_t i = 0; i < got; i++) qr_stuff_char(bytes[i]);
        moved += static_cast<int>(got);
    }
    return moved;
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

int qr_read_key(void)
{
    // Every key taken is a safe point for a caught signal's clean-up,
    // also when it comes from a pending key or a replayed macro.
    signals_handle_pending();
    keys_in_sequence++;

    if (qr_pending_input != 0) {
        int key = qr_pending_input;
        qr_pending_input = 0;
        return key;
    }

    int key = macro_next_key();
    if (key != 0) return key;

    if (qr_event_hook == nullptr) {
        if (type_ahead_pop(&key)) return key;
        return qr_getc_function(qr_instream);
    }

    for (;;) {
        signals_handle_pending();
        if (type_ahead_pop(&key)) return key;
        qr_event_hook();
        poll_keyboard();
        if (qr_event_hook == nullptr) return 0;
    }
}

void insert_typed_ahead(int key)
{
    char *text = static_cast<char *>(xmalloc(TYPE_AHEAD_SIZE + 1));
    int n = 0;
    text[n++] = static_cast<char>(key);
    int next;
    while (n < TYPE_AHEAD_SIZE && type_ahead_pop(&next)) {
        key_binding *slot = &current_keymap[next];
        // NUL cannot live in the line, so it ends the burst like any key
        // that does not insert itself.
        if (next == 0 || slot->kind != BIND_FUNCTION || slot->target.function != cmd_self_insert) {
            type_ahead_unget(next);
            break;
        }
        text[n++] = static_cast<char>(next);
        // Gathered keys skip the dispatcher, so a recording takes them here.
        if (macro_recording) macro_record_key(next);
    }
    text[n] = '\0';
    qr_insert_text(text);
    free(text);
}
