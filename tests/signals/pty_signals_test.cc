// End to end on a pseudo-terminal: an interrupt typed at the terminal, or an
// alarm or termination sent to the host, while a line is being edited.
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "harness/harness.h"

using qrtest::C;
using qrtest::M;
using qrtest::PtyHost;
using qrtest::RET;
using qrtest::in_editing_mode;
using qrtest::marks_in;
using qrtest::new_mark_file;

namespace {

std::vector<std::string> host_command(const std::string &mode)
{
    return {qrtest::build_dir() + "/tests/hosts/signal_host", mode, "> "};
}

using qrtest::wait_row;

// The process id of the process reading lines, from its "pid=N" line.
pid_t host_pid(PtyHost &host)
{
    if (!host.wait_for([](const qrtest::Screen &s) { return s.row(0).rfind("pid=", 0) == 0 && s.row(1) == ">"; }))
        return -1;
    return static_cast<pid_t>(atol(host.screen().row(0).c_str() + 4));
}

// Delivers sig to the host: the interrupt as the terminal's interrupt key,
// the others with kill.
void send_signal(PtyHost &host, pid_t pid, int sig)
{
    if (sig == SIGINT)
        host.type(C('c'));
    else
        kill(pid, sig);
}

// Delivers sig and waits until the host's handler has run and the library
// has taken the terminal back.  Keys typed before then could be read ahead
// of the signal, or echoed by the terminal while it is the host's again.
bool signal_and_wait(PtyHost &host, pid_t pid, int sig, const std::string &mark, long handled_before)
{
    send_signal(host, pid, sig);
    return host.wait_for([&](const qrtest::Screen &) {
        return marks_in(mark) > handled_before && in_editing_mode(host.modes());
    });
}

const char *signal_name(int sig)
{
    return sig == SIGINT ? "SIGINT" : sig == SIGALRM ? "SIGALRM" : "SIGTERM";
}

TEST(SignalsEndToEnd, DefaultActionEndsTheHostWithTheTerminalRestored)
{
    for (int sig : {SIGINT, SIGALRM, SIGTERM}) {
        SCOPED_TRACE(signal_name(sig));
        PtyHost host(host_command("default"), 10, 60);
        pid_t pid = host_pid(host);
        ASSERT_GT(pid, 0);
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 1, "> abc"));
        EXPECT_TRUE(in_editing_mode(host.modes()));

        send_signal(host, pid, sig);
        EXPECT_TRUE(host.wait_for_text("[killed by " + std::to_string(sig) + "]"));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(qrtest::same_modes(host.modes(), host.initial_modes()));
    }
}

TEST(SignalsEndToEnd, IgnoredInterruptStaysIgnoredDuringAndAfter)
{
    PtyHost host(host_command("ignore"), 10, 60);
    ASSERT_GT(host_pid(host), 0);
    host.type("ab");
    ASSERT_TRUE(wait_row(host, 1, "> ab"));
    host.type(C('c'));
    host.type("c" + RET);
    ASSERT_TRUE(wait_row(host, 2, "[abc] int=0 alrm=0 term=0 during=ign after=host"));
    ASSERT_TRUE(wait_row(host, 3, ">"));
    host.type(C('d'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(qrtest::same_modes(host.modes(), host.initial_modes()));
}

TEST(SignalsEndToEnd, InterruptWithAReturningHandlerThenEditingGoesOn)
{
    std::string mark = new_mark_file();
    PtyHost host(host_command("handler"), 10, 60, {"QUOREL_SIGNAL_MARK=" + mark});
    pid_t pid = host_pid(host);
    ASSERT_GT(pid, 0);
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 1, "> abc"));
    ASSERT_TRUE(signal_and_wait(host, pid, SIGINT, mark, 0));
    host.type("d");
    ASSERT_TRUE(wait_row(host, 1, "> abcd"));
    EXPECT_TRUE(in_editing_mode(host.modes())) << "the terminal is taken back after the host's handler";

    // The undo list was dropped with the interrupt: the first undo takes
    // back "d", the second has nothing left.
    host.type(C('_') + C('_') + RET);
    ASSERT_TRUE(wait_row(host, 2, "[abc] int=1 alrm=0 term=0 during=library after=host"));

    // The handlers are in place again for the next line.
    ASSERT_TRUE(wait_row(host, 3, ">"));
    host.type("ok");
    ASSERT_TRUE(wait_row(host, 3, "> ok"));
    ASSERT_TRUE(signal_and_wait(host, pid, SIGINT, mark, 1));
    host.type(RET);
    ASSERT_TRUE(wait_row(host, 4, "[ok] int=2 alrm=0 term=0 during=library after=host"));
    ASSERT_TRUE(wait_row(host, 5, ">"));
    host.type(C('d'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(qrtest::same_modes(host.modes(), host.initial_modes()));
    unlink(mark.c_str());
}

struct ClearCase {
    const char *what;
    std::string before;  // keys typed before the signal
    std::string shown;   // what row 1 shows once they are handled
    std::string after;   // keys typed after it
    int sig;
    std::string line;    // the line returned
};

TEST(SignalsEndToEnd, OnlyTheInterruptDropsArgumentUndoAndMacros)
{
    // One key recorded: keys that arrive together are not all recorded
    // one by one, which is beside the point here.
    const std::string macro_before = C('x') + "(" + "a";
    const std::string macro_after = C('x') + ")" + C('x') + "e" + RET;
    const ClearCase cases[] = {
        {"numeric argument", M('5'), "(arg: 5)", "x" + RET, SIGINT, "x"},
        {"numeric argument", M('5'), "(arg: 5)", "x" + RET, SIGALRM, "xxxxx"},
        {"numeric argument", M('5'), "(arg: 5)", "x" + RET, SIGTERM, "xxxxx"},
        {"undo list", "abc", "> abc", C('_') + RET, SIGINT, "abc"},
        {"undo list", "abc", "> abc", C('_') + RET, SIGALRM, ""},
        {"undo list", "abc", "> abc", C('_') + RET, SIGTERM, ""},
        {"macro recording", macro_before, "> a", macro_after, SIGINT, "a"},
        {"macro recording", macro_before, "> a", macro_after, SIGALRM, "aa"},
        {"macro recording", macro_before, "> a", macro_after, SIGTERM, "aa"},
    };
    for (const ClearCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with " + signal_name(c.sig));
        std::string mark = new_mark_file();
        PtyHost host(host_command("handler"), 10, 60, {"QUOREL_SIGNAL_MARK=" + mark});
        pid_t pid = host_pid(host);
        ASSERT_GT(pid, 0);
        host.type(c.before);
        ASSERT_TRUE(wait_row(host, 1, c.shown));
        ASSERT_TRUE(signal_and_wait(host, pid, c.sig, mark, 0));
        host.type(c.after);

        std::string counts = std::string(" int=") + (c.sig == SIGINT ? "1" : "0") +
                             " alrm=" + (c.sig == SIGALRM ? "1" : "0") +
                             " term=" + (c.sig == SIGTERM ? "1" : "0");
        const std::string report = "[" + c.line + "]" + counts + " during=library after=host";
        EXPECT_TRUE(host.wait_for_text(report)) << host.screen().text();
        // The modes are read once the host is back in the library for its
        // next line: its prompt stands on the row below the report.
        EXPECT_TRUE(qrtest::wait_next_prompt(host, report, "> ")) << host.screen().text();
        EXPECT_TRUE(in_editing_mode(host.modes())) << "editing mode for the next line";
        unlink(mark.c_str());
    }
}

}  // namespace
