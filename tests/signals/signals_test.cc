// Signals caught while a line is read, in process: which dispositions are in
// place when, what the clean-up does to the line's state, and the order in
// which the terminal is given back, the host's disposition runs and the
// terminal is taken again.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/core.h"
#include "core/history_nav.h"
#include "display/display.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

using namespace qrtest;

namespace {

// What happened, in order: D restore (deprep), H the host's handler, P prepare.
char event_log[64];
int event_count = 0;
int prep_meta_seen = -1;
// The disposition the host's handler found for its own signal while running.
void (*disposition_in_handler)(int) = nullptr;
int handler_calls = 0;

void log_event(char c)
{
    if (event_count < static_cast<int>(sizeof event_log) - 1) {
        event_log[event_count++] = c;
        event_log[event_count] = '\0';
    }
}

std::string events()
{
    return std::string(event_log, event_count);
}

void recording_prep(int meta)
{
    prep_meta_seen = meta;
    log_event('P');
}

void recording_deprep(void)
{
    log_event('D');
}

void host_handler(int sig)
{
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    disposition_in_handler = now.sa_handler;
    handler_calls++;
    log_event('H');
}

void (*disposition(int sig))(int)
{
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

void set_disposition(int sig, void (*handler)(int))
{
    struct sigaction a = {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
}

// A fresh line whose terminal operations only leave a trace in the log.
class SignalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qr_initialize();
        qr_prep_term_function = recording_prep;
        qr_deprep_term_function = recording_deprep;
        event_count = 0;
        event_log[0] = '\0';
    }
    Session session;
};

const int caught_signals[] = {SIGINT, SIGALRM, SIGTERM};

// ---- Installing and removing -------------------------------------------------

struct DispositionCase {
    void (*host)(int);
    int sig;
    bool caught;  // whether the library's handler is in place between the calls
};

TEST_F(SignalTest, DispositionsWhileInstalledAndAfter)
{
    const DispositionCase cases[] = {
        {SIG_DFL, SIGINT, true},        {SIG_DFL, SIGALRM, true},       {SIG_DFL, SIGTERM, true},
        {host_handler, SIGINT, true},   {host_handler, SIGALRM, true},  {host_handler, SIGTERM, true},
        {SIG_IGN, SIGINT, false},       {SIG_IGN, SIGALRM, false},      {SIG_IGN, SIGTERM, true},
    };
    for (const DispositionCase &c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.sig) + " host disposition " +
                     (c.host == SIG_DFL ? "default" : c.host == SIG_IGN ? "ignore" : "handler"));
        set_disposition(c.sig, c.host);
        qr_set_signals();
        if (c.caught)
            EXPECT_EQ(disposition(c.sig), catch_signal);
        else
            EXPECT_EQ(disposition(c.sig), c.host);
        qr_clear_signals();
        EXPECT_EQ(disposition(c.sig), c.host);
    }
}

std::atomic<int> counted_signals{0};

void counting_handler(int)
{
    counted_signals++;
}

// A signal that arrives while the handlers are being installed or removed
// reaches the host all the same: another thread sends one at a time and
// waits for the host's handler to count it, while this one installs and
// removes the handlers over and over.
TEST_F(SignalTest, NoSignalIsLostWhileTheHandlersAreInstalledOrRemoved)
{
    set_disposition(SIGTERM, counting_handler);
    counted_signals = 0;
    std::atomic<bool> done{false};
    std::atomic<int> lost{0};
    pthread_t self = pthread_self();
    const int sends = 3000;
    std::thread sender([&] {
        for (int i = 0; i < sends && lost == 0; i++) {
            int before = counted_signals;
            pthread_kill(self, SIGTERM);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (counted_signals == before && std::chrono::steady_clock::now() < deadline) usleep(50);
            if (counted_signals == before) lost++;
        }
        done = true;
    });
    // Every signal is sent to this thread, which does nothing else.
    while (!done) {
        qr_set_signals();
        qr_clear_signals();
    }
    sender.join();
    EXPECT_EQ(lost, 0) << "after " << counted_signals << " signals counted";
    set_disposition(SIGTERM, SIG_DFL);
}

TEST_F(SignalTest, ClearWithoutInstallAndInstallTwiceKeepTheHostsHandlers)
{
    for (int sig : caught_signals) set_disposition(sig, host_handler);

    qr_clear_signals();
    for (int sig : caught_signals) EXPECT_EQ(disposition(sig), host_handler) << "clear without install, signal " << sig;

    qr_set_signals();
    qr_set_signals();
    qr_clear_signals();
    for (int sig : caught_signals) EXPECT_EQ(disposition(sig), host_handler) << "install twice, signal " << sig;
}

TEST_F(SignalTest, WhileTheLibraryRunsTheHandlerOnlyRecords)
{
    set_disposition(SIGINT, host_handler);
    qr_set_signals();
    // As quorel() arranges for the line.
    int before = signals_set_deferral(1);
    qr_insert_text("abc");
    raise(SIGINT);
    // Nothing is cleaned up and nothing passed on until a safe point.
    EXPECT_EQ(handler_calls, 0);
    EXPECT_EQ(events(), "");
    EXPECT_NE(undo_list, nullptr);
    signals_handle_pending();
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(events(), "DHP");
    qr_clear_signals();
    signals_set_deferral(before);
}

TEST_F(SignalTest, OutsideTheLibraryTheHandlerActsAtOnceAndTheRestWaits)
{
    // The host installed the handlers itself, outside a line: the terminal
    // is given back and the signal passed on from the handler, while the
    // line's state is dropped only at the next safe point.
    set_disposition(SIGINT, host_handler);
    qr_set_signals();
    qr_insert_text("abc");
    qr_pending_input = 'x';
    raise(SIGINT);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(events(), "DHP");
    EXPECT_EQ(disposition_in_handler, host_handler);
    EXPECT_EQ(disposition(SIGINT), catch_signal) << "the handler is back in place";
    EXPECT_NE(undo_list, nullptr) << "nothing is freed inside the handler";
    signals_handle_pending();
    EXPECT_EQ(undo_list, nullptr);
    EXPECT_EQ(qr_pending_input, 0);
    EXPECT_STREQ(qr_line_buffer, "abc");
    EXPECT_EQ(events(), "DHP") << "the terminal was handed over once";
    qr_clear_signals();
}

// ---- Handling -----------------------------------------------------------------

TEST_F(SignalTest, InterruptAbandonsTheTransientStateButNotTheText)
{
    set_disposition(SIGINT, host_handler);
    input_meta = 1;
    qr_set_signals();

    qr_insert_text("hello");
    qr_point = 2;
    cmd_start_kbd_macro(1, 0);
    macro_record_key('z');
    numeric_arg = 7;
    arg_sign = -1;
    explicit_arg = 1;
    qr_pending_input = 'x';
    static char prompt[] = "> ";
    qr_prompt = prompt;
    qr_message("(arg: %d) ", -7);
    ASSERT_NE(active_prompt, qr_prompt);

    raise(SIGINT);
    signals_handle_pending();

    EXPECT_EQ(events(), "DHP") << "restored, passed on, then prepared again";
    EXPECT_EQ(disposition_in_handler, host_handler) << "the host's disposition meets the re-sent signal";
    EXPECT_EQ(prep_meta_seen, 1) << "prepared again with input-meta";
    EXPECT_EQ(disposition(SIGINT), catch_signal) << "handlers back in place";

    EXPECT_EQ(undo_list, nullptr);
    EXPECT_EQ(macro_recording, 0);
    EXPECT_EQ(macro_buffer, nullptr);
    EXPECT_EQ(numeric_arg, 1);
    EXPECT_EQ(arg_sign, 1);
    EXPECT_EQ(explicit_arg, 0);
    EXPECT_EQ(qr_pending_input, 0);
    EXPECT_EQ(active_prompt, qr_prompt) << "message cleared";

    EXPECT_STREQ(qr_line_buffer, "hello");
    EXPECT_EQ(qr_point, 2);
    EXPECT_EQ(qr_end, 5);
    qr_clear_signals();
}

TEST_F(SignalTest, AlarmAndTerminationLeaveTheEditingStateAlone)
{
    for (int sig : {SIGALRM, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        event_count = 0;
        set_disposition(sig, host_handler);
        qr_initialize();
        qr_set_signals();

        qr_insert_text("abc");
        undo_record *undo_before = undo_list;
        cmd_start_kbd_macro(1, 0);
        macro_record_key('z');
        numeric_arg = 5;
        explicit_arg = 1;
        qr_pending_input = 'x';

        raise(sig);
        signals_handle_pending();

        EXPECT_EQ(events(), "DHP");
        EXPECT_EQ(disposition_in_handler, host_handler);
        EXPECT_EQ(disposition(sig), catch_signal);
        EXPECT_EQ(undo_list, undo_before);
        EXPECT_EQ(macro_recording, 1);
        EXPECT_EQ(macro_length, 1);
        EXPECT_EQ(numeric_arg, 5);
        EXPECT_EQ(explicit_arg, 1);
        // A pending key is dropped for every signal passed on.
        EXPECT_EQ(qr_pending_input, 0);
        EXPECT_STREQ(qr_line_buffer, "abc");

        macro_cancel_all();
        qr_clear_signals();
    }
}

TEST_F(SignalTest, IgnoredTerminationIsStillCaughtAndStaysIgnored)
{
    set_disposition(SIGTERM, SIG_IGN);
    qr_set_signals();
    raise(SIGTERM);
    signals_handle_pending();
    EXPECT_EQ(events(), "DP") << "the terminal was given back while the ignored signal was passed on";
    EXPECT_EQ(disposition(SIGTERM), catch_signal);
    qr_clear_signals();
    EXPECT_EQ(disposition(SIGTERM), SIG_IGN);
}

TEST_F(SignalTest, DefaultActionEndsTheProcessAfterTheTerminalIsRestored)
{
    for (int sig : caught_signals) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        EXPECT_EXIT(
            {
                set_disposition(sig, SIG_DFL);
                qr_deprep_term_function = [] {
                    static const char note[] = "terminal restored\n";
                    if (write(2, note, sizeof note - 1) < 0) _exit(3);
                };
                qr_set_signals();
                raise(sig);
                signals_handle_pending();
                _exit(0);
            },
            ::testing::KilledBySignal(sig), "terminal restored");
    }
}

TEST_F(SignalTest, ASignalBlockedByTheHostIsStillPassedOn)
{
    set_disposition(SIGALRM, host_handler);
    qr_set_signals();
    raise(SIGALRM);
    sigset_t alarm_only, before;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm_only, &before);

    signals_handle_pending();
    EXPECT_EQ(events(), "DHP");

    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGALRM)) << "the host's mask is put back";
    sigprocmask(SIG_SETMASK, &before, nullptr);
    qr_clear_signals();
}

TEST_F(SignalTest, ASignalCaughtAfterTheLastKeyReachesTheHostAtClear)
{
    set_disposition(SIGINT, host_handler);
    qr_set_signals();
    int before = signals_set_deferral(1);
    raise(SIGINT);
    qr_clear_signals();
    signals_set_deferral(before);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(disposition(SIGINT), host_handler);
    // No editing state is touched once the line is finished.
    EXPECT_EQ(events(), "H");
}

TEST_F(SignalTest, OtherSignalNumbersDoNothing)
{
    qr_set_signals();
    catch_signal(SIGUSR1);
    catch_signal(SIGUSR2);
    qr_insert_text("abc");
    signals_handle_pending();
    EXPECT_EQ(events(), "");
    EXPECT_NE(undo_list, nullptr);
    qr_clear_signals();
}

// ---- Safe points in the key reader -----------------------------------------------

TEST_F(SignalTest, EachKeyTakenIsASafePoint)
{
    set_disposition(SIGINT, host_handler);
    qr_set_signals();
    qr_stuff_char('q');
    qr_pending_input = 'x';
    raise(SIGINT);
    // The pending key is dropped before it could be taken.
    EXPECT_EQ(qr_read_key(), 'q');
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(events(), "DHP");
    qr_clear_signals();
}

TEST_F(SignalTest, ASignalWakesTheReaderWaitingForAKey)
{
    // The host's handler makes a key available, as a host might on an
    // alarm; the key can only arrive through the handler, so the reader
    // must be woken while it waits.  A second writer gives a different key
    // after a long time, so that a reader that is not woken fails the test
    // rather than hanging it.
    static int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    struct sigaction a = {};
    a.sa_handler = [](int) {
        handler_calls++;
        log_event('H');
        if (write(pipe_fds[1], "y", 1) != 1) _exit(3);
    };
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &a, nullptr);

    FILE *input = fdopen(pipe_fds[0], "r");
    ASSERT_NE(input, nullptr);
    qr_set_signals();

    std::atomic<bool> done{false};
    pthread_t reader = pthread_self();
    std::thread sender([&] {
        usleep(50 * 1000);
        pthread_kill(reader, SIGALRM);
        for (int i = 0; i < 500 && !done; i++) usleep(10 * 1000);
        if (!done && write(pipe_fds[1], "z", 1) != 1) return;
    });
    int key = qr_getc(input);
    done = true;
    sender.join();

    EXPECT_EQ(key, 'y');
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(events(), "DHP");
    qr_clear_signals();
    fclose(input);
    close(pipe_fds[1]);
}

// ---- Holders of the undo list ------------------------------------------------------

TEST_F(SignalTest, InterruptWhileOnAHistoryEntryLeavesNoDanglingUndoList)
{
    set_disposition(SIGINT, host_handler);
    add_history("first");
    add_history("second");
    qr_initialize();
    qr_set_signals();

    cmd_previous_history(1, 0);
    ASSERT_STREQ(qr_line_buffer, "second");
    qr_insert_text("X");
    raise(SIGINT);
    signals_handle_pending();
    EXPECT_EQ(current_history()->data, nullptr);

    // The end of the line looks at the entry's data: the entry keeps its
    // own text, and the edited line is what is returned.
    char *line = finish_line(0);
    EXPECT_STREQ(line, "secondX");
    free(line);
    EXPECT_STREQ(history_get(history_base + 1)->line, "second");
    qr_clear_signals();
}

TEST_F(SignalTest, InterruptAfterAMoveIntoAnEmptyHistoryLeavesNoDanglingUndoList)
{
    set_disposition(SIGINT, host_handler);
    qr_set_signals();
    qr_insert_text("typed");
    // Nothing to move to: the typed line is put aside sharing its undo list.
    cmd_previous_history(1, 0);
    ASSERT_NE(saved_edit_line, nullptr);
    raise(SIGINT);
    signals_handle_pending();
    EXPECT_EQ(saved_edit_line->data, nullptr);

    cmd_next_history(1, 0);
    qr_do_undo();  // nothing left to undo
    EXPECT_STREQ(qr_line_buffer, "typed");
    qr_clear_signals();
}

// ---- A whole line -------------------------------------------------------------------

TEST_F(SignalTest, InterruptDuringALineThenEditingGoesOn)
{
    set_disposition(SIGINT, host_handler);
    // The interrupt arrives while "c" is being read; the next key taken
    // is the safe point, so "abc" is in the line and its undo list is gone.
    session.on_each_key([](int keys_read) {
        if (keys_read == 2) raise(SIGINT);
    });
    LineResult r = session.read_line("> ", "abc" + C('_') + "d" + C('_') + RET);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(r.line, "abc") << "the first undo had nothing to undo, the second took back d";
    EXPECT_EQ(disposition(SIGINT), host_handler) << "the host's disposition after the line";
    EXPECT_EQ(session.row(0), "> abc");
}

}  // namespace

namespace {

int winch_calls = 0;

TEST_F(SignalTest, AWindowChangeRunsTheHostsHandlerAndMeasuresAgain)
{
    struct sigaction a = {};
    a.sa_handler = [](int) { winch_calls++; };
    sigemptyset(&a.sa_mask);
    sigaction(SIGWINCH, &a, nullptr);
    qr_set_signals();
    int before = signals_set_deferral(1);
    setenv("COLUMNS", "33", 1);
    setenv("LINES", "11", 1);
    raise(SIGWINCH);
    EXPECT_EQ(winch_calls, 0) << "recorded only while the library runs";
    signals_handle_pending();
    EXPECT_EQ(winch_calls, 1);
    EXPECT_EQ(screen_height, 11) << "the size was read again";
    EXPECT_EQ(events(), "") << "the terminal is not handed over for a window change";
    EXPECT_NE(disposition(SIGWINCH), SIG_DFL);
    qr_clear_signals();
    EXPECT_EQ(disposition(SIGWINCH), a.sa_handler);
    signals_set_deferral(before);
}

TEST_F(SignalTest, QuitAndHangUpAreHandedOverLikeTermination)
{
    for (int sig : {SIGQUIT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        event_count = 0;
        handler_calls = 0;
        set_disposition(sig, host_handler);
        qr_set_signals();
        int before = signals_set_deferral(1);
        qr_insert_text("abc");
        undo_record *undo_before = undo_list;
        raise(sig);
        signals_handle_pending();
        EXPECT_EQ(events(), "DHP");
        EXPECT_EQ(handler_calls, 1);
        EXPECT_EQ(disposition_in_handler, host_handler);
        EXPECT_EQ(disposition(sig), catch_signal);
        EXPECT_EQ(undo_list, undo_before) << "only an interrupt drops the line's state";
        qr_clear_signals();
        EXPECT_EQ(disposition(sig), host_handler);
        signals_set_deferral(before);
    }
}

TEST_F(SignalTest, IgnoredQuitHangUpAndSuspendStayIgnored)
{
    for (int sig : {SIGQUIT, SIGHUP, SIGTSTP}) {
        set_disposition(sig, SIG_IGN);
        qr_set_signals();
        EXPECT_EQ(disposition(sig), SIG_IGN) << "signal " << sig;
        qr_clear_signals();
        EXPECT_EQ(disposition(sig), SIG_IGN) << "signal " << sig;
    }
}

}  // namespace
