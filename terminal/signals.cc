// Signals while a line is read: interrupt, quit, hang-up, alarm, termination,
// suspend and window-size changes.
//
// While quorel() owns the terminal it is in editing mode; a signal whose
// action ends or stops the process, or a host handler that prints, must meet
// the terminal in the mode the host had.  So for the length of each call the
// library catches these signals, gives the terminal back, passes the signal
// on to the host's own disposition, and, when the process lives on (a
// handler returned, or the job was continued after a stop), takes the
// terminal back and goes on editing the same line.  A window-size change
// needs no terminal hand-over: the new size is read and the line drawn again.
//
// When the clean-up runs.  A signal may arrive anywhere, also inside the
// library's allocations or output, where freeing the undo list or writing to
// the output stream would corrupt the heap or the stream.  So while the
// library's own code runs ("deferral" on, which quorel() arranges) the
// handler only records the signal and the clean-up runs in ordinary code at
// the safe points, all in the key reader: before each key is taken, and
// while waiting for input.  The wait blocks the signals, looks at what was
// recorded, and then waits in ppoll with them unblocked, so a signal cannot
// slip in between the look and the wait and be left unhandled until the next
// key.  ppoll is never restarted after a handler, whatever the flags; the
// handlers therefore carry SA_RESTART, so that no other system call of the
// library or the host fails with EINTR merely because a signal was recorded.
//
// Acting at once.  While a host's own reader waits for a key, or when the
// host installed the handlers itself outside a line, there may be no safe
// point for a long time, and a signal that ends the process must not wait
// for a key.  There the handler does at once what is safe in a handler:
// the terminal's settings back (tcsetattr alone), the cursor moved below the
// line with write(), the host's disposition put back and the signal sent
// again; when the process lives on, the editing mode and the handler go back
// in place the same way.  What is not safe there (dropping the line's state
// after an interrupt, drawing the line again) waits for the next safe point.
//
// Passing the signal on.  It is sent again with the host's disposition back
// in place, the terminal restored and the signal unblocked; raise() delivers
// a signal to the calling thread before it returns, so the host's handler
// (or the default action) has run before the terminal is prepared again.
//
// What the line needs (its state dropped, the cursor moved below it, the
// line drawn again, a new size) is the editor's business: it is asked
// through the hook table of the terminal layer.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "bind/settings.h"
#include "terminal/terminal.h"

// The dispositions in force when the handlers were installed.
struct sigaction saved_sigint_handler;
struct sigaction saved_sigalrm_handler;
struct sigaction saved_sigterm_handler;
static struct sigaction saved_sigquit_handler;
static struct sigaction saved_sighup_handler;
static struct sigaction saved_sigtstp_handler;
static struct sigaction saved_sigwinch_handler;

// How each caught signal is treated.
enum {
    SIGNAL_ENDS = 1,          // its default action ends the process
    SIGNAL_STOPS = 2,         // its default action stops the process
    SIGNAL_KEEP_IGNORED = 4,  // a host's "ignore" is left in place, never caught
    SIGNAL_QUIET = 8,         // further instances are ignored during the clean-up
    SIGNAL_DROPS_LINE = 16,   // the line's transient state is dropped
    SIGNAL_RESIZE = 32,       // the window changed: no hand-over of the terminal
};

// One caught signal: its number, what it means, the host's disposition, and
// whether it is caught now and waiting to be handled.
struct signal_record {
    int sig;
    int treatment;
    struct sigaction *saved;
    int caught;
    volatile sig_atomic_t pending;
};

// In the order recorded signals are handled.
static signal_record signal_table[] = {
    {SIGINT, SIGNAL_ENDS | SIGNAL_KEEP_IGNORED | SIGNAL_QUIET | SIGNAL_DROPS_LINE, &saved_sigint_handler, 0, 0},
    {SIGALRM, SIGNAL_ENDS | SIGNAL_KEEP_IGNORED | SIGNAL_QUIET, &saved_sigalrm_handler, 0, 0},
    // Termination is caught even when ignored: the host's "ignore" is still
    // what the re-sent signal meets, after the terminal was given back.
    {SIGTERM, SIGNAL_ENDS, &saved_sigterm_handler, 0, 0},
    {SIGQUIT, SIGNAL_ENDS | SIGNAL_KEEP_IGNORED, &saved_sigquit_handler, 0, 0},
    {SIGHUP, SIGNAL_ENDS | SIGNAL_KEEP_IGNORED, &saved_sighup_handler, 0, 0},
    {SIGTSTP, SIGNAL_STOPS | SIGNAL_KEEP_IGNORED, &saved_sigtstp_handler, 0, 0},
    // The default of a window change is to ignore it; it is caught whatever
    // the host chose, and only a host's own handler is run for it.
    {SIGWINCH, SIGNAL_RESIZE, &saved_sigwinch_handler, 0, 0},
};
enum { SIGNAL_COUNT = sizeof signal_table / sizeof signal_table[0] };

// 1 between qr_set_signals and qr_clear_signals.
static volatile sig_atomic_t signals_installed = 0;
// 1 while the library's own code runs, so that the handler only records.
static volatile sig_atomic_t signals_deferred = 0;

// Left by a handler that acted at once, for the next safe point: the line's
// state to drop after an interrupt, a pending key to forget, the line to
// draw again after the cursor was moved below it.
static volatile sig_atomic_t followup_drop_line = 0;
static volatile sig_atomic_t followup_forget_key = 0;
static volatile sig_atomic_t followup_redraw = 0;

// The record of a signal number, or null for a signal not caught here.
static signal_record *signals_find(int sig)
{
    for (signal_record &r : signal_table)
        if (r.sig == sig) return &r;
    return nullptr;
}

// The set of every signal the library catches.
static void signals_fill_set(sigset_t *set)
{
    sigemptyset(set);
    for (const signal_record &r : signal_table) sigaddset(set, r.sig);
}

// True when a saved disposition is "ignore".
static int signals_is_ignored(const struct sigaction *action)
{
    return !(action->sa_flags & SA_SIGINFO) && action->sa_handler == SIG_IGN;
}

// True when a saved disposition is the default action.
static int signals_is_default(const struct sigaction *action)
{
    return !(action->sa_flags & SA_SIGINFO) && action->sa_handler == SIG_DFL;
}

// True when passing the signal on will end or stop the process, so that the
// cursor must first leave the line for whatever the shell writes next.
static int signals_leaves_process(const signal_record *r)
{
    return (r->treatment & (SIGNAL_ENDS | SIGNAL_STOPS)) && signals_is_default(r->saved);
}

// Installs the library's handler for one signal.
static void signals_install_catcher(int sig)
{
    struct sigaction catcher = {};
    catcher.sa_handler = catch_signal;
    signals_fill_set(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;
    sigaction(sig, &catcher, nullptr);
}

// Sends sig to this thread with it unblocked, then puts the mask back.
static void signals_resend(int sig)
{
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    raise(sig);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The handler's work when it cannot wait for a safe point: only
// async-signal-safe calls, and the host's own restore and prepare functions,
// which a host that installs them must make safe here.
static void signals_act_now(signal_record *r)
{
    const terminal_hooks *hooks = terminal_installed_hooks();
    int leaves = signals_leaves_process(r);

    int restored = 0;
    int host_modes = 0;
    if (qr_deprep_term_function == restore_terminal_mode) {
        restored = terminal_restore_now();
    } else if (qr_deprep_term_function != nullptr) {
        qr_deprep_term_function();
        host_modes = 1;
    }
    if (leaves && terminal_echo && hooks->leave_line_now != nullptr) hooks->leave_line_now();

    sigaction(r->sig, r->saved, nullptr);
    signals_resend(r->sig);

    // The process lives on: the terminal and the handler go back in place.
    if (signals_installed && r->caught) signals_install_catcher(r->sig);
    if (restored)
        terminal_prepare_again_now();
    else if (host_modes && qr_prep_term_function != nullptr)
        qr_prep_term_function(input_meta);

    if (r->treatment & SIGNAL_DROPS_LINE) followup_drop_line = 1;
    followup_forget_key = 1;
    if (leaves) followup_redraw = 1;
}

// Records a caught signal for the next safe point, or, where none may come
// soon, does at once what is safe in a handler.
void catch_signal(int sig)
{
    if (!signals_installed) return;
    signal_record *r = signals_find(sig);
    if (r == nullptr || !r->caught) return;
    if (signals_deferred || (r->treatment & SIGNAL_RESIZE)) {
        r->pending = 1;
        return;
    }
    int saved_errno = errno;
    signals_act_now(r);
    errno = saved_errno;
}

int signals_set_deferral(int on)
{
    int before = signals_deferred;
    signals_deferred = on ? 1 : 0;
    return before;
}

// Installs the library's handler for the signals, saving the host's.
int qr_set_signals(void)
{
    // A second call must not save the library's own handler as the host's.
    if (signals_installed) return 0;

    // The signals stay blocked until every handler is in place and the
    // handlers know they are installed: one that arrived in between would
    // meet a handler that drops what it does not know to be its own.
    sigset_t all, before;
    signals_fill_set(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    for (signal_record &r : signal_table) {
        // The previous disposition is looked at before anything is
        // installed, so an ignored signal that stays ignored is never
        // caught, not even briefly.
        sigaction(r.sig, nullptr, r.saved);
        r.caught = !((r.treatment & SIGNAL_KEEP_IGNORED) && signals_is_ignored(r.saved));
        if (r.caught) signals_install_catcher(r.sig);
    }
    signals_installed = 1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return 0;
}

// Puts the host's dispositions back and passes on anything still recorded.
int qr_clear_signals(void)
{
    // Without a matching install there is nothing of the host's to restore,
    // and the saved records would only hold stale or default dispositions.
    if (!signals_installed) return 0;

    sigset_t all, before;
    signals_fill_set(&all);
    sigprocmask(SIG_BLOCK, &all, &before);

    for (signal_record &r : signal_table) {
        if (r.caught) sigaction(r.sig, r.saved, nullptr);
        r.caught = 0;
    }
    signals_installed = 0;

    // A signal caught after the last safe point (while the line was being
    // finished) is not lost: it is sent again while blocked and reaches the
    // host's own disposition when the mask is put back.
    for (signal_record &r : signal_table) {
        if (r.pending) raise(r.sig);
        r.pending = 0;
    }

    sigprocmask(SIG_SETMASK, &before, nullptr);
    return 0;
}

// A window-size change: a host's own handler for it runs first, then the
// editor reads the new size and draws the line for it.
static void signals_resized(signal_record *r)
{
    if (!signals_is_default(r->saved) && !signals_is_ignored(r->saved)) {
        sigaction(r->sig, r->saved, nullptr);
        signals_resend(r->sig);
        if (r->caught) signals_install_catcher(r->sig);
    }
    const terminal_hooks *hooks = terminal_installed_hooks();
    if (hooks->window_resized != nullptr)
        hooks->window_resized();
    else
        get_screen_size();
}

// The clean-up for one caught signal, ending with the signal passed on to
// the host and, if the process lives on, the terminal and handlers back.
static void signals_deliver(signal_record *r)
{
    if (r->treatment & SIGNAL_RESIZE) {
        signals_resized(r);
        return;
    }
    const terminal_hooks *hooks = terminal_installed_hooks();
    int sig = r->sig;

    if (r->treatment & SIGNAL_QUIET) {
        // Further instances during the clean-up add nothing.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(sig, &ignore, nullptr);
    }

    // An interrupt abandons what was in progress, but not the text.
    if ((r->treatment & SIGNAL_DROPS_LINE) && hooks->drop_line_state != nullptr) hooks->drop_line_state();

    // Whether the line is left for good is settled before the dispositions
    // change hands below.
    int leaves = signals_leaves_process(r);
    if (hooks->leave_line != nullptr) hooks->leave_line(leaves);
    if (qr_deprep_term_function) qr_deprep_term_function();
    qr_clear_signals();
    qr_pending_input = 0;

    signals_resend(sig);

    if (qr_prep_term_function) qr_prep_term_function(input_meta);
    qr_set_signals();
    // Back after a stop: the line was left below, so it is drawn again.
    if (leaves && hooks->redraw_line != nullptr) hooks->redraw_line();
}

// What a handler that acted at once left for a safe point.
static void signals_follow_up(void)
{
    const terminal_hooks *hooks = terminal_installed_hooks();
    if (followup_drop_line) {
        followup_drop_line = 0;
        if (hooks->drop_line_state != nullptr) hooks->drop_line_state();
    }
    if (followup_forget_key) {
        followup_forget_key = 0;
        qr_pending_input = 0;
    }
    if (followup_redraw) {
        followup_redraw = 0;
        if (hooks->redraw_line != nullptr) hooks->redraw_line();
    }
}

// True when any caught signal, or the follow-up of one, waits to be handled.
static int signals_any_pending(void)
{
    if (followup_drop_line || followup_forget_key || followup_redraw) return 1;
    for (const signal_record &r : signal_table)
        if (r.pending) return 1;
    return 0;
}

int signals_waiting(void)
{
    return signals_installed && signals_any_pending();
}

// Handles every recorded signal, one at a time.
void signals_handle_pending(void)
{
    signals_follow_up();
    while (signals_installed) {
        signal_record *next = nullptr;
        for (signal_record &r : signal_table) {
            if (r.pending) {
                next = &r;
                break;
            }
        }
        if (next == nullptr) return;
        next->pending = 0;
        signals_deliver(next);
    }
}

// Milliseconds on a clock that only goes forward.
static long signals_clock_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Waits for input on fd, or a wake-up on wake_fd (-1 for none), without
// missing a signal that arrives meanwhile; a timeout_ms of -1 waits for as
// long as it takes.  Returns 1 when input (or an error or end of input, for
// the read to report) is there, 2 when wake_fd became readable first, 0
// when the time ran out.
static int signals_wait(int fd, int wake_fd, int timeout_ms)
{
    sigset_t all, before;
    signals_fill_set(&all);
    long deadline = timeout_ms >= 0 ? signals_clock_ms() + timeout_ms : 0;
    int watched = wake_fd >= 0 ? 2 : 1;

    for (;;) {
        long left = -1;
        if (timeout_ms >= 0) {
            left = deadline - signals_clock_ms();
            if (left < 0) left = 0;
        }
        if (!signals_installed) {
            // Nothing of ours to handle: a plain wait, or none at all when
            // only the input is watched and the read may as well block.
            if (timeout_ms < 0 && wake_fd < 0) return 1;
            struct pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            int n = poll(p, watched, static_cast<int>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return 0;
            if (n < 0 || p[0].revents != 0) return 1;
            return 2;
        }
        sigprocmask(SIG_BLOCK, &all, &before);
        if (signals_any_pending()) {
            sigprocmask(SIG_SETMASK, &before, nullptr);
            signals_handle_pending();
            continue;
        }
        // The signals stay blocked from the look above until ppoll waits
        // with the earlier mask, so none can arrive unseen in between.
        struct pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        struct timespec wait_time = {left / 1000, (left % 1000) * 1000000L};
        int n = ppoll(p, watched, timeout_ms >= 0 ? &wait_time : nullptr, &before);
        int error = errno;
        // A signal that came with the input is taken here, when the mask
        // goes back, and is handled before the key that followed it.
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (signals_any_pending() || (n < 0 && error == EINTR)) continue;
        if (n == 0) return 0;
        // Input, end of input or an error: the read reports it.
        if (n < 0 || p[0].revents != 0) return 1;
        return 2;
    }
}

int signals_wait_for_input_or_wake(int fd, int wake_fd)
{
    return signals_wait(fd, wake_fd, -1) == 1 ? 1 : 0;
}

void signals_wait_for_input(int fd)
{
    signals_wait(fd, -1, -1);
}

int signals_wait_for_input_within(int fd, int timeout_ms)
{
    return signals_wait(fd, -1, timeout_ms < 0 ? 0 : timeout_ms);
}
