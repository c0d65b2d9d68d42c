// End to end on a pseudo-terminal: what an ordinary terminal session does
// around a line being edited.  Input the host reads after the line, keys
// typed one by one against the same keys pasted, Control-Z and fg, the
// window changing size, and the signals that end a process.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "terminal/terminal.h"

using namespace qrtest;

namespace {

// Every test here runs one of the helper programs built under the build directory's tests/hosts,
// so the path is made in one place.
std::string host_path(const char *name)
{
    return build_dir() + "/tests/hosts/" + name;
}


// ---- Input past the line belongs to the host -------------------------------------

TEST(SessionInput, TheHostReadsEveryByteAfterTheLine)
{
    // Each case sends the same bytes, split differently: "ab" followed by carriage return is the
    // edited line, and "XYZ\n" after it must be left for the host to read, whether it arrives in
    // the same write as the line or in a later one.
    struct Case {
        const char *name;
        std::vector<std::string> pieces;  // typed one after another
    } cases[] = {
        {"typed at once", {"ab\rXYZ\n"}},
        {"line typed, rest at once", {"ab", "\rXYZ\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyHost host({host_path("after_line_host"), "> "}, 10, 60);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        for (const std::string &p : c.pieces) {
            host.type(p);
            // Between pieces, wait until the piece is shown after the prompt, so the next piece
            // reaches the host in a separate read; the last piece is not waited on, so a
            // single-piece case never waits here.
            if (&p != &c.pieces.back()) ASSERT_TRUE(wait_row(host, 0, "> " + p));
        }
        EXPECT_TRUE(host.wait_for_text("[ab]"));
        // The host reports the leftover bytes with the newline written as a backslash and n, hence
        // the doubled backslash in the expected text.
        EXPECT_TRUE(host.wait_for_text("[rest:XYZ\\n]")) << host.screen().text();
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

TEST(SessionInput, TheHostReadsEveryByteAfterTheLineFromAPipe)
{
    // The same input through a pipe instead of a terminal; INPUTRC names a path that does not
    // exist so no init file changes the keys, the host path is single-quoted for the shell, and
    // the prompt is empty.
    std::string command = "printf 'ab\\nXYZ\\n' | TERM=xterm INPUTRC=/nonexistent '" + host_path("after_line_host") + "' ''";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    // Reads until fread returns 0 at the end of the pipe, so the text holds everything the host
    // wrote before exiting.
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    EXPECT_EQ(pclose(out), 0);
    // Off a terminal the line must still come back, followed by a newline, and the rest must still
    // reach the host.
    EXPECT_NE(text.find("[ab]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[rest:XYZ\\n]"), std::string::npos) << text;
}

// Each case is run twice, once with all keys in one write and once key by key, and must give the
// same line.
TEST(SessionInput, TypedAndPastedGiveTheSameLine)
{
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        std::string line;
    } cases[] = {
        {"a meta key between letters", {"a", byte(0xE2), "X"}, "Xa"},
        {"a control key", {"one", " ", "two", C('a'), "X"}, "Xone two"},
        {"an arrow key", {"abc", LEFT, "Z"}, "abZc"},
        {"a count", {"ab", M('3'), "c"}, "abccc"},
    };
    // Worked cases: "one two", Control-A to the start, then X gives "Xone two"; "abc", LEFT, then
    // Z inserts before c giving "abZc"; "ab", M-3, then c repeats c three times giving "abccc".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string all;
        for (const std::string &k : c.keys) all += k;
        for (bool pasted : {false, true}) {
            // Locale fixed to C for both runs, so typed and pasted runs read the bytes under the
            // same settings.
            PtyHost host({host_path("echo_host"), "> "}, 10, 60, {"LANG=C", "LC_ALL=C"});
            ASSERT_TRUE(wait_row(host, 0, ">"));
            if (pasted) {
                host.type(all);
            } else {
                // One key at a time, each after the editor has drawn the last.
                std::string sent;
                for (const std::string &k : c.keys) {
                    // Output size is taken before each key and the wait ends once it grows,
                    // meaning the editor answered; the result is not checked, so a key that draws
                    // nothing only costs the 1000 ms timeout.
                    size_t before = host.output().size();
                    host.type(k);
                    host.wait_for([&](const Screen &) { return host.output().size() > before; }, 1000);
                    sent += k;
                }
            }
            // A carriage return ends the line in both runs; the host prints it in brackets.
            host.type("\r");
            EXPECT_TRUE(host.wait_for_text("[" + c.line + "]")) << (pasted ? "pasted: " : "typed: ") << host.screen().text();
        }
    }
}

// ---- ESC typed alone ----------------------------------------------------------------

// An init file for vi editing, removed at the end.
class ViInitFile {
public:
    ViInitFile()
    {
        // mkstemp replaces the six Xs with a unique name and creates the file; the name is kept
        // even if creation fails, so the destructor always has a path to unlink.
        char pattern[] = "/tmp/quorel-session-vi-XXXXXX";
        int fd = mkstemp(pattern);
        path_ = pattern;
        const char text[] = "set editing-mode vi\n";
        // sizeof text - 1 writes the init line without its terminating NUL byte.
        if (fd >= 0 && write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1)) close(fd);
    }
    // The file is removed when the object goes out of scope, so each test leaves no init file
    // behind.
    ~ViInitFile() { unlink(path_.c_str()); }
    // Points the host's INPUTRC at this file, turning on vi editing for that host only.
    std::string env() const { return "INPUTRC=" + path_; }

private:
    std::string path_;
};

// Waits until the host has written a bell (BEL) more than before.
bool wait_bell(PtyHost &host, size_t before)
{
    // Counts every BEL byte in all output so far; the caller passes the count it saw earlier, and
    // the wait gives up after 2000 ms.
    auto bells = [&] {
        size_t n = 0;
        for (char c : host.output()) n += c == '\a';
        return n;
    };
    return host.wait_for([&](const Screen &) { return bells() > before; }, 2000);
}

TEST(SessionKeys, ALoneEscInViCommandModeDoesNotTakeTheNextKey)
{
    ViInitFile init;
    PtyHost host({host_path("echo_host"), "> "}, 10, 60, {init.env()});
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 0, "> abc"));
    host.type(ESC);
    // Leaving insert mode moves the cursor back onto the last letter: "> " takes columns 0 and 1,
    // so a, b, c are at 2, 3, 4, and the cursor goes from 5 to 4.
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 4; })) << "in command mode";
    // A second ESC, alone: the bell at once, without waiting for a key.
    host.type(ESC);
    // No bell has rung before this point, so any bell at all is the one from the second ESC.
    ASSERT_TRUE(wait_bell(host, 0));
    host.type("\r");
    EXPECT_TRUE(host.wait_for_text("[abc]")) << host.screen().text();
    // The result is on row 1, so the next prompt must be on row 2 before new keys are typed.
    ASSERT_TRUE(wait_row(host, 2, ">"));

    // ESC and an arrow key's bytes, arriving together, still move.
    host.type("xyz");
    ASSERT_TRUE(wait_row(host, 2, "> xyz"));
    host.type(ESC);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 4; }));
    host.type(LEFT);
    // In command mode on z (column 4), LEFT moves to y (column 3); x then deletes y, so the line
    // is "xz".
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 3; }));
    host.type("x\r");
    EXPECT_TRUE(host.wait_for_text("[xz]")) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

TEST(SessionKeys, EscThenAKeyTypedSlowlyIsStillMetaInEmacs)
{
    PtyHost host({host_path("echo_host"), "> "}, 10, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("one two");
    ASSERT_TRUE(wait_row(host, 0, "> one two"));
    host.type(ESC);
    // The condition never holds, so this is only a 300 ms pause between ESC and b.
    host.wait_for([](const Screen &) { return false; }, 300);
    host.type("b");
    // From the end of "one two" at column 9, M-b moves to the start of "two", column 6; X is then
    // inserted there, giving "one Xtwo".
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 6; })) << "M-b moved a word back";
    host.type("X\r");
    EXPECT_TRUE(host.wait_for_text("[one Xtwo]")) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

// ---- Control-Z and fg -------------------------------------------------------------

TEST(SessionJobControl, SuspendGivesTheTerminalBackAndFgDrawsTheLineAgain)
{
    // Stopping is tried both through the terminal's suspend key and by signalling the process
    // directly.
    for (bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Control-Z" : "SIGTSTP sent to the process");
        PtyHost host({host_path("job_host"), "> "}, 12, 60);
        // The host prints its process id first, so the prompt and line sit on row 1.
        pid_t job = printed_pid(host);
        ASSERT_GT(job, 0);
        // LEFT puts the cursor on the c, column 4, where it must be again after fg.
        host.type("abc" + LEFT);
        // The suspend key acts as the driver receives it, ahead of keys not
        // read yet: the cursor must have moved before it is pressed.
        ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(1) == "> abc" && s.cursor_col() == 4; }));
        ASSERT_TRUE(in_editing_mode(host.modes()));

        if (by_key)
            host.type(C('z'));
        else
            kill(job, SIGTSTP);
        ASSERT_TRUE(wait_row(host, 2, "[stopped]")) << host.screen().text();
        // While stopped, the terminal must be back in the modes it had before the host started.
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes())) << "the terminal is the shell's while stopped";
        EXPECT_EQ(host.screen().row(1), "> abc") << "the line stays above the shell's output";

        // "fg" goes to the shell on the terminal; the line is then drawn again on row 4, below the
        // shell's output.
        host.type("fg\n");
        ASSERT_TRUE(wait_row(host, 4, "> abc")) << host.screen().text();
        EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
        EXPECT_EQ(host.screen().cursor_row(), 4);
        EXPECT_EQ(host.screen().cursor_col(), 4) << "the cursor where it was, on the c";

        // d is inserted before the c under the cursor, so the line becomes "abdc".
        host.type("d\r");
        ASSERT_TRUE(host.wait_for_text("[abdc]")) << host.screen().text();
        ASSERT_TRUE(wait_row(host, 6, ">"));
        host.type(C('d'));
        EXPECT_TRUE(host.wait_for_text("[exit 0]"));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

TEST(SessionJobControl, EndOfInputRightAfterControlZ)
{
    // The shell finds end of input while the job is stopped and hangs it up.
    PtyHost host({host_path("job_host"), "> "}, 12, 60);
    ASSERT_GT(printed_pid(host), 0);
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 1, "> abc"));
    host.type(C('z'));
    ASSERT_TRUE(wait_row(host, 2, "[stopped]"));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[killed by " + std::to_string(SIGHUP) + "]")) << host.screen().text();
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

// ---- The window changes size ----------------------------------------------------------

TEST(SessionResize, AWrappedLineIsDrawnAgainForTheNewWidth)
{
    // QUOREL_ECHO_SIZE=1 makes the host print LINES and COLUMNS after each line, checked at the
    // end of this test.
    PtyHost host({host_path("echo_host"), "> "}, 10, 40, {"QUOREL_ECHO_SIZE=1"});
    ASSERT_TRUE(wait_row(host, 0, ">"));
    std::string text;
    // 60 letters, a to z repeated; at 40 columns row 0 holds the prompt plus 38 letters and row 1
    // the other 22.
    for (int i = 0; i < 60; i++) text += static_cast<char>('a' + i % 26);
    host.type(text);
    ASSERT_TRUE(wait_row(host, 1, text.substr(38)));
    ASSERT_EQ(host.screen().row(0), "> " + text.substr(0, 38));

    // Wider: the two rows become one.
    host.resize(10, 80);
    ASSERT_TRUE(host.wait_for([&](const Screen &s) {
        // At 80 columns, prompt and 60 letters fit in 62 columns of row 0, with the cursor just
        // after them.
        return s.row(0) == "> " + text && s.row(1) == "" && s.cursor_row() == 0 && s.cursor_col() == 62;
    })) << host.screen().text();

    // A line that now wraps at 80 wraps once, with no row drawn twice.
    std::string more(30, 'Z');
    host.type(more);
    std::string full = text + more;
    // 90 letters now: 78 fit after the prompt on row 0, 12 go to row 1, and row 2 must stay empty.
    ASSERT_TRUE(wait_row(host, 1, full.substr(78))) << host.screen().text();
    EXPECT_EQ(host.screen().row(0), "> " + full.substr(0, 78));
    EXPECT_EQ(host.screen().row(2), "");

    // Narrower: wrapped again at 20 columns.
    host.resize(10, 20);
    // At 20 columns the first row holds the prompt and 18 letters, then 20 per row from offsets
    // 18, 38, 58 and 78, five rows in all with the last holding 12.
    std::vector<std::string> rows = {"> " + full.substr(0, 18)};
    for (size_t at = 18; at < full.size(); at += 20) rows.push_back(full.substr(at, 20));
    auto drawn = [&](const Screen &s) {
        for (size_t r = 0; r < rows.size(); r++)
            if (s.row(static_cast<int>(r)) != rows[r]) return false;
        // The row below the last must be empty and the cursor must be on the last row, row 4.
        return s.row(static_cast<int>(rows.size())) == "" && s.cursor_row() == static_cast<int>(rows.size()) - 1;
    };
    ASSERT_TRUE(host.wait_for(drawn)) << host.screen().text();
    host.type("\r");
    ASSERT_TRUE(host.wait_for_text("LINES=10 COLUMNS=20")) << host.screen().text();
    EXPECT_NE(host.output().find("[" + full + "]"), std::string::npos);
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(SessionResize, ExtremeSizesLeaveEditingWorking)
{
    struct Size {
        int rows, cols;
    } sizes[] = {{10, 1}, {10, 10000}, {0, 0}, {1, 40}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
        PtyHost host({host_path("echo_host"), "> "}, 10, 40);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 0, "> abc"));
        host.resize(size.rows, size.cols);
        host.type("def\r");
        // Searched in the raw output rather than on screen rows, so the check does not depend on
        // where the line is drawn at such sizes.
        EXPECT_TRUE(host.wait_for([&](const Screen &) { return host.output().find("[abcdef]") != std::string::npos; }))
            << host.output();
        ASSERT_TRUE(wait_next_line(host));
        host.type(C('d'));
        EXPECT_TRUE(host.wait_for([&](const Screen &) { return host.output().find("[EOF]") != std::string::npos; }));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

// ---- Signals that end the process ------------------------------------------------------

std::vector<std::string> signal_host(const std::string &mode)
{
    // The mode argument comes before the prompt on the host's command line.
    return {host_path("signal_host"), mode, "> "};
}

// Used only to name the case in failure messages; any other signal shows as "?".
const char *signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGHUP: return "SIGHUP";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    default: return "?";
    }
}

TEST(SessionSignals, EachEndingSignalRestoresTheTerminalAndLeavesTheCursorBelowTheLine)
{
    for (bool host_reader : {false, true}) {
        for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGALRM, SIGTERM}) {
            SCOPED_TRACE(std::string(signal_name(sig)) + (host_reader ? " with the host's reader" : ""));
            std::vector<std::string> env;
            // QUOREL_HOST_GETC=1 is set in the second round, so every signal is tried with and
            // without the host's reader.
            if (host_reader) env.push_back("QUOREL_HOST_GETC=1");
            PtyHost host(signal_host("default"), 10, 60, env);
            pid_t pid = printed_pid(host);
            ASSERT_GT(pid, 0);
            host.type("abc");
            ASSERT_TRUE(wait_row(host, 1, "> abc"));
            // SIGINT and SIGQUIT come from their terminal keys, so the terminal driver raises
            // them; the others are sent with kill.
            if (sig == SIGINT)
                host.type(C('c'));
            else if (sig == SIGQUIT)
                host.type(C('\\'));
            else
                kill(pid, sig);
            // Nothing more is typed: the signal is acted on without a key.
            const std::string report = "[killed by " + std::to_string(sig) + "]";
            ASSERT_TRUE(host.wait_for_text(report)) << host.screen().text();
            EXPECT_EQ(host.screen().row(1), "> abc") << "nothing was written onto the prompt's row";
            // The report must appear on the row below the line, with the line left intact above
            // it.
            EXPECT_EQ(host.screen().row(2), report);
            EXPECT_EQ(host.wait_exit(), 0);
            EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
        }
    }
}

TEST(SessionSignals, WithTheHostsReaderAHandlerRunsAtOnceAndEditingGoesOn)
{
    // The mark file is passed to the host through QUOREL_SIGNAL_MARK; marks_in counts what the
    // handler left in it, one after SIGTERM and two after Control-C.
    std::string mark = new_mark_file();
    PtyHost host(signal_host("handler"), 10, 60, {"QUOREL_HOST_GETC=1", "QUOREL_SIGNAL_MARK=" + mark});
    pid_t pid = printed_pid(host);
    ASSERT_GT(pid, 0);
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 1, "> abc"));
    kill(pid, SIGTERM);
    // The host's handler ran while its reader waited, before any key.
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return marks_in(mark) == 1; }));
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
    host.type(C('c'));
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return marks_in(mark) == 2; }));
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
    host.type("d\r");
    // After one SIGINT and one SIGTERM, and no alarm, the host reports int=1 alrm=0 term=1 along
    // with the line "abcd".
    EXPECT_TRUE(host.wait_for_text("[abcd] int=1 alrm=0 term=1")) << host.screen().text();
    ASSERT_TRUE(wait_row(host, 3, ">"));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    unlink(mark.c_str());
}

TEST(SessionSignals, ABurstOfSignalsWhileTyping)
{
    std::string mark = new_mark_file();
    PtyHost host(signal_host("handler"), 10, 60, {"QUOREL_SIGNAL_MARK=" + mark});
    pid_t pid = printed_pid(host);
    ASSERT_GT(pid, 0);
    // Twenty letters, a to t, each followed by two SIGALRM and a SIGWINCH, so signals arrive
    // between every key; the line must still be exactly those twenty letters.
    for (int i = 0; i < 20; i++) {
        host.type(std::string(1, static_cast<char>('a' + i)));
        kill(pid, SIGALRM);
        kill(pid, SIGWINCH);
        kill(pid, SIGALRM);
    }
    // Every alarm reached the host's handler, possibly merged while pending.
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return marks_in(mark) >= 1 && in_editing_mode(host.modes()); }));
    host.type("\r");
    EXPECT_TRUE(host.wait_for_text("[abcdefghijklmnopqrst]")) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    unlink(mark.c_str());
}

}  // namespace

namespace {

TEST(SessionResize, AResizeBetweenLinesIsMeasuredForTheNextLine)
{
    // In process, on a pseudo-terminal of its own: the window changes while
    // no line is read (no handler is there to see the signal).
    setenv("TERM", "xterm", 1);
    // COLUMNS and LINES are cleared so the values seen later can only come from measuring the
    // terminal.
    unsetenv("COLUMNS");
    unsetenv("LINES");
    setenv("INPUTRC", "/nonexistent/quorel-test-inputrc", 1);
    int master, slave;
    struct winsize ws = {};
    ws.ws_row = 10;
    ws.ws_col = 40;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    qr_instream = fdopen(slave, "r");
    qr_outstream = fopen("/dev/null", "w");
    // The keys are written before quorel is called, so the line is already waiting on the slave
    // side.
    ASSERT_EQ(write(master, "a\r", 2), 2);
    char *line = quorel("> ");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "a");
    free(line);
    EXPECT_STREQ(getenv("COLUMNS"), "40");
    EXPECT_EQ(screen_width, 40);

    ws.ws_row = 12;
    ws.ws_col = 50;
    // The size changes while no line is being read; the next call must measure 12 by 50 itself.
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    ASSERT_EQ(write(master, "b\r", 2), 2);
    line = quorel("> ");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "b");
    free(line);
    EXPECT_STREQ(getenv("COLUMNS"), "50");
    EXPECT_STREQ(getenv("LINES"), "12");
    EXPECT_EQ(screen_width, 50);
    EXPECT_EQ(screen_height, 12);
    // Closing the streams also closes the slave descriptor; the globals are reset to null so no
    // closed stream is left in them.
    fclose(qr_instream);
    fclose(qr_outstream);
    qr_instream = nullptr;
    qr_outstream = nullptr;
    close(master);
}

}  // namespace
