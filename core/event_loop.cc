// The event-loop interface: a host with its own select/poll loop feeds the
// editor when input is readable instead of blocking in quorel().
//
// How.  Not a second editor: the same command loop that quorel() runs, with
// every command unchanged, runs on a stack of its own (a ucontext made with
// makecontext).  The host's calls switch to that stack; whenever the key
// reader would have to wait for a key that has not arrived, the loop's
// stack switches back to the host, which returns from its call.  The next
// qr_callback_read_char switches in again and the key read goes on exactly
// where it stopped: in the middle of a key sequence after ESC, inside an
// incremental search, at completion's "Display all" question, in a vi
// operator waiting for its motion, in a numeric argument, in a host's
// command that called qr_read_key, or in a replayed keyboard macro.  Keys
// that arrive split across calls therefore behave as if they had come at
// once, with no state machine to keep in step with the commands.
//
// The rules that keep this sound:
// - The return to top level is a longjmp to a frame of the loop's stack; it
//   is made only while that stack runs (event_loop_stack), never from the
//   host's stack into it.
// - Frames on the loop's stack hold only trivially destructible state, as
//   everywhere in the library; a line the host gives up is not cut off by
//   dropping its stack but ended from inside: every key read then reports
//   end of input, so each command in progress finishes by its own rule and
//   frees what it holds, and the loop's last frame returns normally.
// - The handler runs on the host's stack, after the line has given the
//   terminal back, so it may print, run programs, install another handler
//   or remove this one.
// - Under AddressSanitizer every switch is announced with the fiber
//   annotations, so that its stack bookkeeping follows the switches.
// - Signals are handled as in quorel(): while the loop's stack runs they
//   wait for the key reader's safe points; while the host's code runs the
//   handler acts at once (terminal back, signal passed on) and leaves the
//   rest (a redraw after fg, a new window size) for the next call, which a
//   host makes when its select or poll was interrupted.
//
// The ESC of a key sequence.  In vi insertion mode and in a search, an ESC
// with nothing behind it stands alone, while an ESC followed by more keys
// begins a cursor key.  quorel() looks for bytes that have already arrived.
// Here the rest may arrive in a later call of the host, so the test waits
// for it there: the loop notes when the ESC was taken, hands control back,
// and decides at the next call, counting the keys as one sequence when they
// arrived within ESC_SEQUENCE_WAIT_MS.  The host's loop is never held up.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define EVENT_LOOP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVENT_LOOP_ASAN 1
#endif
#endif
#ifdef EVENT_LOOP_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#include "bind/settings.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "display/display.h"
#include "terminal/terminal.h"

// The loop's stack: room for the commands and for the host's hooks and
// completion functions they call.  Only the pages touched are ever backed
// by memory; one page below it is kept inaccessible, so an overflow faults
// instead of overwriting the heap.
#define EVENT_LOOP_STACK_SIZE (2u * 1024u * 1024u)

// How long after an ESC the rest of a key sequence still counts as part
// of it when it arrives in a later call.
#define ESC_SEQUENCE_WAIT_MS 100

// Why the loop's stack handed control back.
enum {
    YIELD_WAITING = 1,  // a key is needed that has not arrived
    YIELD_LINE_DONE,    // a line ended; its result is in line
};

// The event-loop interface's state; used on the editing thread only.
struct event_loop_state {
    int installed;               // between install and remove
    char *prompt;                // the prompt of every line, a copy
    void (*handler)(char *line);
    char *stack_memory;          // the mapping (guard page first) or allocation
    size_t stack_length;
    int stack_mapped;            // 1 when stack_memory came from mmap
    ucontext_t loop_context;
    ucontext_t host_context;
    int running;                 // 1 while the loop's stack runs
    int yield;                   // why it handed control back last
    int waiting_idle;            // it waits at a top-level key read
    int in_line;                 // a line is being edited on it
    int line_waiting;            // a finished line not yet handed to the handler
    char *line;                  // that line (null at end of input)
    int given_up;                // the host removed the handler: reads report end of input
    int remove_requested;        // the removal completes when the line has ended
    int ending;                  // the loop's stack is asked to return
    int reading;                 // keys may be read (in qr_callback_read_char)
    int host_reader_turn;        // a host's qr_getc_function may be called once more
    int in_read_call;            // qr_callback_read_char is running
    int install_pending;         // install asked for from the loop's own stack
    char *pending_prompt;
    void (*pending_handler)(char *line);
#ifdef EVENT_LOOP_ASAN
    void *host_fake_stack;
    void *loop_fake_stack;
    const void *host_stack_bottom;
    size_t host_stack_size;
#endif
};

static event_loop_state loop = {};

int event_loop_stack(void)
{
    return loop.running;
}

int event_loop_line_active(void)
{
    return loop.installed && (loop.running || loop.in_line);
}

int event_loop_line_given_up(void)
{
    return loop.running && loop.given_up;
}

// ---- Switching stacks ------------------------------------------------------------

// Saves the running context in save and continues in to; returns when
// something switches back to save.  The same as swapcontext, made of
// getcontext and setcontext because AddressSanitizer intercepts
// swapcontext and writes a warning to the terminal at its first use (the
// fiber annotations around every switch already keep it informed).
static void loop_switch(ucontext_t *save, ucontext_t *to)
{
    volatile int resumed = 0;
    getcontext(save);
    if (resumed) return;
    resumed = 1;
    setcontext(to);
}

// Runs the loop's stack until it hands control back.  Signals wait for the
// key reader's safe points while it runs, as they do in quorel().
static void loop_switch_in(void)
{
    int deferred = signals_set_deferral(1);
    loop.running = 1;
#ifdef EVENT_LOOP_ASAN
    __sanitizer_start_switch_fiber(&loop.host_fake_stack, loop.stack_memory + (loop.stack_length - EVENT_LOOP_STACK_SIZE),
                                   EVENT_LOOP_STACK_SIZE);
#endif
    loop_switch(&loop.host_context, &loop.loop_context);
#ifdef EVENT_LOOP_ASAN
    __sanitizer_finish_switch_fiber(loop.host_fake_stack, nullptr, nullptr);
#endif
    loop.running = 0;
    signals_set_deferral(deferred);
}

// Hands control back to the host's call; returns when it switches in again.
static void loop_yield(int reason)
{
    loop.yield = reason;
#ifdef EVENT_LOOP_ASAN
    __sanitizer_start_switch_fiber(&loop.loop_fake_stack, loop.host_stack_bottom, loop.host_stack_size);
#endif
    loop_switch(&loop.loop_context, &loop.host_context);
#ifdef EVENT_LOOP_ASAN
    __sanitizer_finish_switch_fiber(loop.loop_fake_stack, &loop.host_stack_bottom, &loop.host_stack_size);
#endif
}

// One line on the loop's stack, as quorel() reads it.
static void loop_edit_line(void)
{
    loop.line = nullptr;
    qr_prompt = loop.prompt;
    // End of input stuffed by the host ends the line at once, as in quorel().
    if (qr_pending_input == -1) {
        qr_pending_input = 0;
        return;
    }
    loop.in_line = 1;
    output_above_line_started();
    loop.line = edit_one_line(loop.prompt);
    loop.in_line = 0;
}

// The loop's stack: lines one after another until it is asked to end; then
// it returns, which resumes the host through uc_link.
static void loop_main(void)
{
#ifdef EVENT_LOOP_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &loop.host_stack_bottom, &loop.host_stack_size);
#endif
    while (!loop.ending) {
        loop_edit_line();
        loop_yield(YIELD_LINE_DONE);
    }
#ifdef EVENT_LOOP_ASAN
    // This stack is about to go: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, loop.host_stack_bottom, loop.host_stack_size);
#endif
}

// Makes the loop's stack and its starting context.
static void loop_create(void)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || page > 65536) page = 4096;
    loop.stack_length = EVENT_LOOP_STACK_SIZE + page;
    void *memory = mmap(nullptr, loop.stack_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                        -1, 0);
    if (memory != MAP_FAILED) {
        loop.stack_mapped = 1;
        mprotect(memory, page, PROT_NONE);
    } else {
        // Without a mapping the stack is plain heap memory (no guard page);
        // xmalloc ends the process if even that cannot be had.
        loop.stack_mapped = 0;
        memory = xmalloc(loop.stack_length);
    }
    loop.stack_memory = static_cast<char *>(memory);

    getcontext(&loop.loop_context);
    loop.loop_context.uc_stack.ss_sp = loop.stack_memory + page;
    loop.loop_context.uc_stack.ss_size = EVENT_LOOP_STACK_SIZE;
    loop.loop_context.uc_link = &loop.host_context;
    makecontext(&loop.loop_context, loop_main, 0);
}

// Lets the loop's stack return (it stands between two lines) and frees it.
static void loop_destroy(void)
{
    if (loop.stack_memory == nullptr) return;
    loop.ending = 1;
    loop_switch_in();
    if (loop.stack_mapped)
        munmap(loop.stack_memory, loop.stack_length);
    else
        free(loop.stack_memory);
    loop.stack_memory = nullptr;
    loop.stack_length = 0;
}

// ---- Driving the loop from the host's calls -------------------------------------------

// What other threads may do with the screen while the host's code runs.
static int loop_screen_state(void)
{
    if (!loop.installed || !loop.in_line) return OUTPUT_NO_LINE;
    return loop.waiting_idle ? OUTPUT_LINE_IDLE : OUTPUT_LINE_BUSY;
}

static void loop_finish_remove(void);

// Runs the loop until it waits for input that has not arrived, handing
// each finished line to the handler on the way.  The caller has the screen.
static void loop_run(void)
{
    int signal_rounds = 0;
    while (loop.installed) {
        if (!loop.line_waiting) {
            loop_switch_in();
            if (loop.yield != YIELD_LINE_DONE) {
                // A line being given up reads no more keys: it runs on to its
                // end.  A signal caught after the loop's last safe point,
                // just before it handed back, is handled now rather than at
                // the next key (a few rounds at most: one that cannot be
                // handled now waits for the next call).
                if (loop.remove_requested) continue;
                if (loop.in_line && signals_waiting() && ++signal_rounds <= 3) continue;
                return;
            }
            loop.line_waiting = 1;
        }
        if (loop.remove_requested) {
            loop_finish_remove();
            continue;
        }
        // A line finished while the handler was installed is handed over at
        // the first qr_callback_read_char, never inside the install call.
        if (!loop.reading) return;

        loop.line_waiting = 0;
        char *line = loop.line;
        loop.line = nullptr;
        // The handler is the host's own code: the screen is the host's while
        // it runs (no line is drawn), and other threads print straight away.
        output_above_give(1, OUTPUT_NO_LINE);
        if (loop.handler != nullptr)
            loop.handler(line);
        else
            free(line);
        output_above_take();
    }
}

// Everything after the line has ended: the stack freed, the state cleared,
// and an install asked for meanwhile carried out.
static void loop_finish_remove(void)
{
    loop_destroy();
    free(loop.line);
    free(loop.prompt);
    int pending = loop.install_pending;
    char *pending_prompt = loop.pending_prompt;
    void (*pending_handler)(char *) = loop.pending_handler;
    // What belongs to the host's call in progress outlives the installation,
    // so that a handler installed now goes on reading in the same call.
    int in_read_call = loop.in_read_call;
    int reading = loop.reading;
    int host_reader_turn = loop.host_reader_turn;
    loop = event_loop_state{};
    loop.in_read_call = in_read_call;
    loop.reading = reading;
    loop.host_reader_turn = host_reader_turn;
    if (pending) qr_callback_handler_install(pending_prompt, pending_handler);
    free(pending_prompt);
}

void qr_callback_handler_install(const char *prompt, void (*handler)(char *line))
{
    if (loop.running) {
        // From a hook or a command on the loop's own stack, which cannot be
        // freed under itself: the line ends first, then the new handler
        // takes over.
        free(loop.pending_prompt);
        loop.pending_prompt = xstrdup(prompt);
        loop.pending_handler = handler;
        loop.install_pending = 1;
        loop.remove_requested = 1;
        loop.given_up = 1;
        return;
    }
    // quorel() is reading a line (this is one of its hooks): one line at a time.
    if (line_in_progress && !loop.installed) return;
    // A second install replaces the first: its line ends as on removal.
    if (loop.installed) qr_callback_handler_remove();

    int took = output_above_take();
    loop.prompt = xstrdup(prompt);
    loop.handler = handler;
    loop.installed = 1;
    loop_create();
    // Up to the first key: the line is set up and the prompt shown.
    int reading = loop.reading;
    loop.reading = 0;
    loop_run();
    loop.reading = reading;
    output_above_give(took, loop_screen_state());
}

void qr_callback_read_char(void)
{
    // Not installed, or called again from the handler or from a hook on the
    // loop's stack: there is nothing to do now.
    if (!loop.installed || loop.running || loop.in_read_call) return;
    loop.in_read_call = 1;
    loop.reading = 1;
    loop.host_reader_turn = 1;
    int took = output_above_take();
    loop_run();
    loop.reading = 0;
    loop.in_read_call = 0;
    output_above_give(took, loop_screen_state());
}

void qr_callback_handler_remove(void)
{
    if (!loop.installed) return;
    if (loop.running) {
        // From the loop's own stack: the line ends at its next key read and
        // the removal completes when control is back on the host's stack.
        loop.remove_requested = 1;
        loop.given_up = 1;
        return;
    }
    int took = output_above_take();
    loop.remove_requested = 1;
    if (loop.in_line) {
        // The line waits for a key: it ends as at the end of input, with the
        // terminal given back and the cursor below it.
        loop.given_up = 1;
        loop_run();
    } else {
        loop_finish_remove();
    }
    output_above_give(took, OUTPUT_NO_LINE);
}

// ---- Waiting for keys -----------------------------------------------------------------

// The input descriptor the library's own reader reads.
static int loop_input_descriptor(void)
{
    return fileno(qr_instream != nullptr ? qr_instream : stdin);
}

// True when a byte, the end of input or an error waits on fd.
static int loop_descriptor_ready(int fd)
{
    if (fd < 0) return 1;
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n != 0;
}

// True when the key reader can take a key now without waiting.
static int loop_input_ready(void)
{
    if (type_ahead_available()) return 1;
    if (qr_getc_function != qr_getc) {
        // A host's reader reads a source only the host knows: each call of
        // qr_callback_read_char says that one key may be read from it.
        if (!loop.host_reader_turn) return 0;
        loop.host_reader_turn = 0;
        return 1;
    }
    int fd = loop_input_descriptor();
    // With an event hook, only a terminal is read besides what the hook stuffs.
    if (qr_event_hook != nullptr && (fd < 0 || !isatty(fd))) return 0;
    return loop_descriptor_ready(fd);
}

// Milliseconds of the monotonic clock.
static long long loop_now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The key reader's wait on the loop's stack.
static void loop_wait_for_input(int idle)
{
    for (;;) {
        if (loop.given_up) return;
        signals_handle_pending();
        if (idle) {
            // The line is drawn as the display knows it: text queued for the
            // rows above goes out, and a line the host hid comes back.
            if (output_above_line_hidden()) qr_show_line();
            output_above_flush(1);
        }
        if (loop.reading && loop_input_ready()) return;
        loop.waiting_idle = idle;
        loop_yield(YIELD_WAITING);
        loop.waiting_idle = 0;
    }
}

// The key reader's wait in quorel() (and for a host that reads keys outside
// a line): on the input and on the pipe that says text was queued.
static void blocking_wait_for_input(int idle)
{
    if (!idle) return;
    for (;;) {
        if (line_in_progress && output_above_line_hidden()) qr_show_line();
        output_above_flush(line_in_progress && terminal_echo);
        if (type_ahead_available()) return;
        // A host's reader or event hook owns its input: it is not watched.
        if (qr_getc_function != qr_getc || qr_event_hook != nullptr) return;
        int wake = output_above_wake_fd();
        if (wake < 0) return;
        if (signals_wait_for_input_or_wake(loop_input_descriptor(), wake)) return;
        output_above_clear_wake();
    }
}

void event_loop_before_input(void)
{
    // A key read at the top of the command loop or inside a key sequence
    // finds the line drawn as the display knows it; inside a command (a
    // search, a question, an operator) the command owns the screen.
    int idle = qr_dispatching == 0;
    if (loop.running)
        loop_wait_for_input(idle);
    else
        blocking_wait_for_input(idle);
}

int event_loop_next_key_soon(void)
{
    if (!loop.running || !loop.reading || loop.given_up) return 0;
    long long start = loop_now_ms();
    for (;;) {
        loop_yield(YIELD_WAITING);
        if (loop.given_up) return 0;
        if (loop_now_ms() - start > ESC_SEQUENCE_WAIT_MS) return 0;
        if (type_ahead_available() || loop_descriptor_ready(loop_input_descriptor())) return 1;
    }
}
