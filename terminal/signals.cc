// Interrupt, alarm and termination while a line is read.
//
// While quorel() owns the terminal it is in editing mode; a signal whose
// action ends the process, or a host handler that prints, must meet the
// terminal in the mode the host had.  So for the length of each call the
// library catches SIGINT, SIGALRM and SIGTERM, gives the terminal back,
// passes the signal on to the host's own disposition, and, when the process
// lives on, takes the terminal back and goes on editing the same line.
//
// When the clean-up runs.  A signal may arrive anywhere, also inside the
// library's allocations or output, where freeing the undo list or writing to
// the output stream would corrupt the heap or the stream.  So the handler
// itself only records the signal (the one async-signal-safe thing to do) and
// the clean-up runs in ordinary code at the safe points, all in the key
// reader: before each key is taken, and while waiting for input.  The wait
// blocks the three signals, looks at what was recorded, and then waits in
// ppoll with them unblocked, so a signal cannot slip in between the look and
// the wait and be left unhandled until the next key.  ppoll is never
// restarted after a handler, whatever the flags; the handlers therefore
// carry SA_RESTART, so that no other system call of the library or the host
// fails with EINTR merely because a signal was recorded.  A signal that
// arrives while a host hook or command runs is handled when that code next
// asks for a key.
//
// Passing the signal on.  It is sent again with the host's dispositions back
// in place, the terminal restored and the signal unblocked; raise() delivers
// a signal to the calling thread before it returns, so the host's handler
// (or the default action) has run before the terminal is prepared again.
#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "bind/settings.h"
#include "core/core.h"
#include "core/history_nav.h"
#include "display/display.h"
#include "services/services.h"
#include "terminal/terminal.h"

// The dispositions in force when the handlers were installed.
struct sigaction saved_sigint_handler;
struct sigaction saved_sigalrm_handler;
struct sigaction saved_sigterm_handler;

// Which of the three signals have catch_signal in place now: an ignored
// interrupt or alarm is left ignored and never caught.
static int sigint_caught = 0;
static int sigalrm_caught = 0;
static int sigterm_caught = 0;

// 1 between qr_set_signals and qr_clear_signals.
static volatile sig_atomic_t signals_installed = 0;

// Signals caught and not yet handled, one flag each.
static volatile sig_atomic_t sigint_pending = 0;
static volatile sig_atomic_t sigalrm_pending = 0;
static volatile sig_atomic_t sigterm_pending = 0;

// The set of the three signals the library catches.
static void signals_fill_set(sigset_t *set)
{
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGALRM);
    sigaddset(set, SIGTERM);
}

// True when a saved disposition is "ignore".
static int signals_is_ignored(const struct sigaction *action)
{
    return !(action->sa_flags & SA_SIGINFO) && action->sa_handler == SIG_IGN;
}

// Records a caught signal for the next safe point; nothing else is safe here.
void catch_signal(int sig)
{
    if (!signals_installed) return;
    switch (sig) {
    case SIGINT:
        sigint_pending = 1;
        break;
    case SIGALRM:
        sigalrm_pending = 1;
        break;
    case SIGTERM:
        sigterm_pending = 1;
        break;
    default:
        break;
    }
}

// Installs the library's handler for the three signals, saving the host's.
int qr_set_signals(void)
{
    // A second call must not save the library's own handler as the host's.
    if (signals_installed) return 0;

    struct sigaction catcher = {};
    catcher.sa_handler = catch_signal;
    signals_fill_set(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;

    // The previous disposition is looked at before anything is installed,
    // so an ignored interrupt or alarm is never caught, not even briefly.
    sigaction(SIGINT, nullptr, &saved_sigint_handler);
    sigint_caught = !signals_is_ignored(&saved_sigint_handler);
    if (sigint_caught) sigaction(SIGINT, &catcher, nullptr);

    sigaction(SIGALRM, nullptr, &saved_sigalrm_handler);
    sigalrm_caught = !signals_is_ignored(&saved_sigalrm_handler);
    if (sigalrm_caught) sigaction(SIGALRM, &catcher, nullptr);

    // Termination is caught even when ignored: the host's "ignore" is still
    // what the re-sent signal meets.
    sigaction(SIGTERM, &catcher, &saved_sigterm_handler);
    sigterm_caught = 1;

    signals_installed = 1;
    return 0;
}

// Puts the host's dispositions back and passes on anything still recorded.
int qr_clear_signals(void)
{
    // Without a matching install there is nothing of the host's to restore,
    // and the saved records would only hold stale or default dispositions.
    if (!signals_installed) return 0;

    sigset_t three, before;
    signals_fill_set(&three);
    sigprocmask(SIG_BLOCK, &three, &before);

    if (sigint_caught) sigaction(SIGINT, &saved_sigint_handler, nullptr);
    if (sigalrm_caught) sigaction(SIGALRM, &saved_sigalrm_handler, nullptr);
    if (sigterm_caught) sigaction(SIGTERM, &saved_sigterm_handler, nullptr);
    sigint_caught = sigalrm_caught = sigterm_caught = 0;
    signals_installed = 0;

    // A signal caught after the last safe point (while the line was being
    // finished) is not lost: it is sent again while blocked and reaches the
    // host's own disposition when the mask is put back.
    if (sigint_pending) raise(SIGINT);
    if (sigalrm_pending) raise(SIGALRM);
    if (sigterm_pending) raise(SIGTERM);
    sigint_pending = 0;
    sigalrm_pending = 0;
    sigterm_pending = 0;

    sigprocmask(SIG_SETMASK, &before, nullptr);
    return 0;
}

// Detaches every holder of the current undo list and frees it: the history
// entry being edited and, while it shares the list, the line put aside when
// the user moved into the history.
static void signals_drop_undo_list(void)
{
    history_entry *entry = current_history();
    if (entry != nullptr) entry->data = nullptr;

    if (saved_edit_line != nullptr && saved_edit_line->data != nullptr) {
        for (undo_record *r = undo_list; r != nullptr; r = r->next) {
            if (saved_edit_line->data == r) {
                saved_edit_line->data = nullptr;
                break;
            }
        }
    }
    free_undo_list();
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

// The clean-up for one caught signal, ending with the signal passed on to
// the host and, if the process lives on, the terminal and handlers back.
static void signals_deliver(int sig)
{
    if (sig == SIGINT || sig == SIGALRM) {
        // Further instances during the clean-up add nothing.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(sig, &ignore, nullptr);
    }

    if (sig == SIGINT) {
        // An interrupt abandons what was in progress, but not the text.
        signals_drop_undo_list();
        macro_cancel_all();
        qr_clear_message();
        reset_numeric_arg();
    }

    display_cleanup();
    if (qr_deprep_term_function) qr_deprep_term_function();
    qr_clear_signals();
    qr_pending_input = 0;

    signals_resend(sig);

    if (qr_prep_term_function) qr_prep_term_function(input_meta);
    qr_set_signals();
}

// Handles every recorded signal, one at a time.
void signals_handle_pending(void)
{
    while (signals_installed) {
        int sig;
        if (sigint_pending) {
            sigint_pending = 0;
            sig = SIGINT;
        } else if (sigalrm_pending) {
            sigalrm_pending = 0;
            sig = SIGALRM;
        } else if (sigterm_pending) {
            sigterm_pending = 0;
            sig = SIGTERM;
        } else {
            return;
        }
        signals_deliver(sig);
    }
}

// True when any caught signal waits to be handled.
static int signals_any_pending(void)
{
    return sigint_pending || sigalrm_pending || sigterm_pending;
}

// Waits for input on fd without missing a signal that arrives meanwhile.
void signals_wait_for_input(int fd)
{
    sigset_t three, before;
    signals_fill_set(&three);

    while (signals_installed) {
        sigprocmask(SIG_BLOCK, &three, &before);
        if (signals_any_pending()) {
            sigprocmask(SIG_SETMASK, &before, nullptr);
            signals_handle_pending();
            continue;
        }
        // The signals stay blocked from the look above until ppoll waits
        // with the earlier mask, so none can arrive unseen in between.
        struct pollfd p = {fd, POLLIN, 0};
        int n = ppoll(&p, 1, nullptr, &before);
        int error = errno;
        // A signal that came with the input is taken here, when the mask
        // goes back, and is handled before the key that followed it.
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (signals_any_pending() || (n < 0 && error == EINTR)) continue;
        // Input, end of input or an error: the read reports it.
        return;
    }
}
