// Text printed on the rows above the line while it is edited (a log line, a
// message from a server, a timer), with the prompt and the line drawn again
// below it and the cursor where it was; and the line taken off the screen
// and put back for a host that prints a lot at once.
//
// Threads.  Any thread may print.  Every text goes into a queue guarded by
// a mutex; whoever has "the screen" prints it.  The screen is a second
// mutex that the editing thread holds whenever it runs library code for a
// line: all of a quorel() call, and each call of the event-loop interface.
// - While the editing thread holds it, another thread only queues its text
//   and writes a byte to a pipe.  quorel()'s key reader waits on the input
//   and on that pipe, so it wakes and prints the text at once when it waits
//   for a key at the top of the command loop; inside a command that reads
//   keys of its own (a search, completion's question, a vi operator) the
//   screen is the command's, and the text waits until the command is done.
// - While nobody holds it (no line, or the event-loop interface's line
//   waiting in the host's loop, which watches only its input and never our
//   pipe), the thread that queued the text takes the screen and prints it
//   itself, as the editing thread would: over the line when the line waits
//   for a key at the top of the command loop, where the cursor is when no
//   line is drawn, and not at all while a command owns the screen (the
//   editing thread prints it when the command is done).
// Whoever gives the screen back or queues a text looks at the queue once
// more afterwards, so no text is left behind by a hand-over.
//
// Signal handlers.  Printing from a signal handler is not allowed (the man
// page says so): the C library's allocator and streams are not safe there.
// What the library can do to keep such a call harmless it does: every
// public call here runs with signals blocked on its thread, so a handler
// never finds this thread half way through the queue, a print or the
// screen's mutex, and a call made while the editing thread is inside the
// library only queues the text for later.
//
// What the terminal is sent.  Control characters of the text are shown,
// never sent: ^X for control bytes and DEL, a backslash and octal digits
// for eight-bit bytes the terminal is not known to show (and for C1
// controls and invalid UTF-8 in a UTF-8 locale); a tab becomes spaces.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "display/display.h"
#include "terminal/terminal.h"

// One queued text; its bytes follow the record in the same allocation.
struct queued_text {
    queued_text *next;
    size_t length;
};

static pthread_mutex_t queue_mutex = PTHREAD_MUTEX_INITIALIZER;
static queued_text *queue_head = nullptr;
static queued_text *queue_tail = nullptr;
// The number of queued texts, readable without the mutex for a quick look.
static std::atomic<long> queue_count{0};
// The pipe that wakes quorel()'s key reader; made at first need, under
// queue_mutex.  Both ends are non-blocking.
static int wake_pipe[2] = {-1, -1};

static pthread_mutex_t screen_mutex = PTHREAD_MUTEX_INITIALIZER;
// 1 on the thread that holds screen_mutex.
static __thread int screen_held_here = 0;
// What may be done with the screen while nobody holds it (under screen_mutex).
static int screen_state = OUTPUT_NO_LINE;
// 1 while the host keeps the line off the screen (under screen_mutex).
static int line_hidden = 0;

// ---- Signals, queue and pipe --------------------------------------------------------

// Blocks the signals a handler could arrive by, keeping the ones a fault
// raises, so that a crash is still a crash.
static void print_block_signals(sigset_t *before)
{
    sigset_t set;
    sigfillset(&set);
    sigdelset(&set, SIGSEGV);
    sigdelset(&set, SIGBUS);
    sigdelset(&set, SIGFPE);
    sigdelset(&set, SIGILL);
    sigdelset(&set, SIGABRT);
    pthread_sigmask(SIG_BLOCK, &set, before);
}

static void print_restore_signals(const sigset_t *before)
{
    pthread_sigmask(SIG_SETMASK, before, nullptr);
}

// Makes the wake-up pipe when it is missing; queue_mutex is held.
static void print_make_pipe_locked(void)
{
    if (wake_pipe[0] >= 0) return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wake_pipe[0] = fds[0];
    wake_pipe[1] = fds[1];
}

// Takes every queued text, oldest first.
static queued_text *print_take_queue(void)
{
    sigset_t before;
    print_block_signals(&before);
    pthread_mutex_lock(&queue_mutex);
    queued_text *list = queue_head;
    queue_head = queue_tail = nullptr;
    queue_count.store(0);
    pthread_mutex_unlock(&queue_mutex);
    print_restore_signals(&before);
    return list;
}

int output_above_pending(void)
{
    return queue_count.load() > 0;
}

int output_above_wake_fd(void)
{
    sigset_t before;
    print_block_signals(&before);
    pthread_mutex_lock(&queue_mutex);
    print_make_pipe_locked();
    int fd = wake_pipe[0];
    pthread_mutex_unlock(&queue_mutex);
    print_restore_signals(&before);
    return fd;
}

void output_above_clear_wake(void)
{
    int fd = wake_pipe[0];
    if (fd < 0) return;
    char sink[256];
    while (read(fd, sink, sizeof sink) > 0) {
    }
}

// ---- Drawing ----------------------------------------------------------------------------

// Clears the row the cursor is on and leaves the cursor in its first column.
static void print_clear_row(void)
{
    output_capability(term_carriage_return);
    if (term_clear_eol != nullptr && term_clear_eol[0] != '\0') {
        output_capability(term_clear_eol);
        return;
    }
    int width = screen_width > 1 ? screen_width - 1 : 1;
    static const char blanks[] = "                                ";
    while (width > 0) {
        int n = width < 32 ? width : 32;
        output_chars(blanks, n);
        width -= n;
    }
    output_capability(term_carriage_return);
}

// The rows the prompt's earlier lines take above the line's first row: one
// for each of its lines (a head line wider than the screen is not counted
// twice; such prompts are left to wrap as they may).
static int print_head_rows(void)
{
    if (prompt_head == nullptr) return 0;
    int rows = 0;
    for (const char *p = prompt_head; *p; p++)
        if (*p == '\n') rows++;
    return rows;
}

// Takes the prompt and the line off the screen, leaving the cursor at the
// start of the prompt's first row, with the display told nothing is shown.
static void print_take_line_off(void)
{
    if (!terminal_echo) {
        // Only the prompt was written, plainly, on the cursor's row.
        print_clear_row();
        return;
    }
    display_erase_for_resize();
    // The redraw prints the prompt's earlier lines again, so they go too.
    int head = print_head_rows();
    if (head > 0 && term_cursor_up != nullptr && term_cursor_up[0] != '\0') {
        for (int i = 0; i < head; i++) {
            output_capability(term_cursor_up);
            print_clear_row();
        }
    }
}

// Draws the prompt and the line again from the cursor's row.
static void print_put_line_back(void)
{
    if (!terminal_echo) {
        if (qr_prompt != nullptr) output_chars(qr_prompt, static_cast<int>(strlen(qr_prompt)));
        return;
    }
    qr_forced_update_display();
}

// Output of one text in screen rows, gathered into a buffer.
struct print_rows {
    char data[4096];
    int used;
    int col;    // the column of the next cell
    int width;  // the screen's width
};

static void print_rows_send(print_rows *out)
{
    if (out->used > 0) output_chars(out->data, out->used);
    out->used = 0;
}

static void print_rows_bytes(print_rows *out, const char *bytes, int n)
{
    if (out->used + n > static_cast<int>(sizeof out->data)) print_rows_send(out);
    memcpy(out->data + out->used, bytes, static_cast<size_t>(n));
    out->used += n;
}

// Ends the row: the cursor goes to the start of the next one.
static void print_rows_newline(print_rows *out)
{
    print_rows_bytes(out, "\r\n", 2);
    out->col = 0;
}

// One cell group of width columns.  A terminal that wraps moves on to the
// next row by itself; for one that does not, the row is ended here, so no
// text is written over the last column.
static void print_rows_cell(print_rows *out, const char *bytes, int n, int width)
{
    if (width > 0 && out->col + width > out->width) {
        if (!term_autowrap) print_rows_newline(out);
        out->col = 0;
    }
    print_rows_bytes(out, bytes, n);
    out->col += width;
}

// A byte the terminal must not be sent: a backslash and its octal digits.
static void print_rows_octal(print_rows *out, unsigned char c)
{
    char text[5];
    snprintf(text, sizeof text, "\\%03o", c);
    for (int i = 0; text[i]; i++) print_rows_cell(out, text + i, 1, 1);
}

// Writes a text as rows, its control characters shown, ending with a
// newline whether or not it had one.
static void print_render(const char *text, size_t length)
{
    print_rows out;
    out.used = 0;
    out.col = 0;
    out.width = screen_width > 0 ? screen_width : 80;

    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            print_rows_newline(&out);
            i++;
        } else if (c == '\t') {
            int n = 8 - out.col % 8;
            while (n-- > 0) print_rows_cell(&out, " ", 1, 1);
            i++;
        } else if (c < 32 || c == DEL_KEY) {
            char shown[2] = {'^', static_cast<char>(c == DEL_KEY ? '?' : c + 64)};
            print_rows_cell(&out, shown, 1, 1);
            print_rows_cell(&out, shown + 1, 1, 1);
            i++;
        } else if (c < 128) {
            print_rows_cell(&out, text + i, 1, 1);
            i++;
        } else if (utf8_mode) {
            size_t left = length - i;
            int cp = -1;
            int n = char_decode(text + i, left < 8 ? static_cast<int>(left) : 8, &cp);
            int width = cp >= 0 ? code_point_width(cp) : -1;
            if (width >= 0) {
                print_rows_cell(&out, text + i, n, width);
            } else {
                // Invalid bytes and C1 controls (which some terminals obey).
                for (int k = 0; k < n; k++) print_rows_octal(&out, static_cast<unsigned char>(text[i + k]));
            }
            i += static_cast<size_t>(n);
        } else if (c >= 160 && output_meta) {
            print_rows_cell(&out, text + i, 1, 1);
            i++;
        } else {
            print_rows_octal(&out, c);
            i++;
        }
    }
    if (length == 0 || text[length - 1] != '\n') print_rows_newline(&out);
    print_rows_send(&out);
}

void output_above_flush(int line_drawn)
{
    if (!output_above_pending()) return;
    int took = output_above_take();
    queued_text *list = print_take_queue();
    if (list != nullptr) {
        output_above_clear_wake();
        int over_line = line_drawn && !line_hidden;
        if (over_line) print_take_line_off();
        while (list != nullptr) {
            queued_text *next = list->next;
            print_render(reinterpret_cast<const char *>(list + 1), list->length);
            free(list);
            list = next;
        }
        if (over_line) print_put_line_back();
        fflush(terminal_output_stream());
    }
    output_above_give(took, -1);
}

// ---- The screen -----------------------------------------------------------------------------

// Prints what is queued when the screen is free and its state allows,
// again and again while texts keep coming in.
static void print_try_now(void)
{
    while (output_above_pending() && !screen_held_here) {
        sigset_t before;
        print_block_signals(&before);
        if (pthread_mutex_trylock(&screen_mutex) != 0) {
            // The holder looks at the queue when it gives the screen back.
            print_restore_signals(&before);
            return;
        }
        screen_held_here = 1;
        int state = screen_state;
        int allowed = state != OUTPUT_LINE_BUSY || line_hidden;
        if (allowed) output_above_flush(state == OUTPUT_LINE_IDLE);
        screen_held_here = 0;
        pthread_mutex_unlock(&screen_mutex);
        print_restore_signals(&before);
        if (!allowed) return;
    }
}

int output_above_take(void)
{
    if (screen_held_here) return 0;
    pthread_mutex_lock(&screen_mutex);
    screen_held_here = 1;
    return 1;
}

void output_above_give(int took, int state)
{
    if (!took) return;
    if (state >= 0) screen_state = state;
    screen_held_here = 0;
    pthread_mutex_unlock(&screen_mutex);
    print_try_now();
}

int output_above_line_hidden(void)
{
    return line_hidden;
}

void output_above_line_started(void)
{
    line_hidden = 0;
}

// ---- The exported calls ---------------------------------------------------------------

void qr_print_above(const char *text)
{
    if (text == nullptr) return;
    sigset_t before;
    print_block_signals(&before);

    size_t length = strlen(text);
    queued_text *entry = static_cast<queued_text *>(xmalloc(sizeof(queued_text) + length + 1));
    entry->next = nullptr;
    entry->length = length;
    memcpy(entry + 1, text, length + 1);

    pthread_mutex_lock(&queue_mutex);
    if (queue_tail != nullptr)
        queue_tail->next = entry;
    else
        queue_head = entry;
    queue_tail = entry;
    queue_count.fetch_add(1);
    pthread_mutex_unlock(&queue_mutex);

    print_try_now();

    // Still queued: the screen is held, by this thread inside the library
    // or by the editing thread.  A byte in the pipe wakes quorel()'s key
    // reader if that is where it waits.
    if (output_above_pending()) {
        pthread_mutex_lock(&queue_mutex);
        if (wake_pipe[1] >= 0) {
            char byte = 1;
            (void)!write(wake_pipe[1], &byte, 1);
        }
        pthread_mutex_unlock(&queue_mutex);
    }
    print_restore_signals(&before);
}

void qr_hide_line(void)
{
    sigset_t before;
    print_block_signals(&before);
    int took = output_above_take();
    if (!line_hidden && line_in_progress) {
        print_take_line_off();
        fflush(terminal_output_stream());
        line_hidden = 1;
    }
    output_above_give(took, -1);
    print_restore_signals(&before);
}

void qr_show_line(void)
{
    sigset_t before;
    print_block_signals(&before);
    int took = output_above_take();
    if (line_hidden) {
        line_hidden = 0;
        if (line_in_progress) {
            print_put_line_back();
            fflush(terminal_output_stream());
        }
    }
    output_above_give(took, -1);
    print_restore_signals(&before);
}
