// End to end on a pseudo-terminal: a host with its own select loop reads
// lines through the event-loop interface while a timer or a thread prints
// above the line.  Keys arrive one by one, cursor keys arrive split, the
// interrupt and suspend keys come in the middle of a line.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"

using namespace qrtest;

namespace {

std::string host_path(const char *name)
{
    return build_dir() + "/tests/hosts/" + name;
}

void pause_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Types keys one at a time, with a pause after each.
void type_slowly(PtyHost &host, const std::string &keys, int gap_ms)
{
    for (char c : keys) {
        host.type(std::string(1, c));
        pause_ms(gap_ms);
    }
}

// The row that shows the prompt line ("> ..."), or -1.
int prompt_row(const Screen &s)
{
    for (int r = s.rows() - 1; r >= 0; r--)
        if (s.row(r).rfind("> ", 0) == 0 || s.row(r) == ">") return r;
    return -1;
}

// Waits until the newest prompt row shows an empty line: the host has
// called the library for its next line, which has the terminal again (keys
// typed before then meet the terminal in the host's own mode).
bool wait_empty_prompt(PtyHost &host)
{
    return host.wait_for([&](const Screen &s) {
        int r = prompt_row(s);
        return r >= 0 && s.row(r) == ">" && in_editing_mode(host.modes());
    });
}

// ---- Printing above the line while keys arrive one by one -----------------------------

TEST(EventLoopHost, TimerPrintsAboveTheLineWhileKeysArriveOneByOne)
{
    // A tick every 100 ms, 12 of them, while the line is typed key by key
    // and the cursor moved: every tick on its own row, in order, and the
    // prompt and the line below them with the cursor in place.
    PtyHost host({host_path("evloop_host"), "-t", "100", "-n", "12"}, 24, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    type_slowly(host, "hello world", 40);
    type_slowly(host, LEFT + LEFT + LEFT, 40);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(11) == "tick 12"; })) << host.screen().text();
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(12) == "> hello world" && s.cursor_col() == 10; }))
        << host.screen().text();
    const Screen &s = host.screen();
    for (int i = 0; i < 12; i++) EXPECT_EQ(s.row(i), "tick " + std::to_string(i + 1));
    EXPECT_EQ(s.cursor_row(), 12);
    EXPECT_EQ(s.row(13), "");

    // The line goes on being edited where the cursor is.
    host.type("X\r");
    EXPECT_TRUE(host.wait_for_text("[line:hello woXrld]")) << host.screen().text();
    ASSERT_TRUE(wait_row(host, 14, ">"));
    ASSERT_TRUE(wait_empty_prompt(host));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[bye]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(EventLoopHost, APrintedRowWiderThanTheScreenAndAWrappedLine)
{
    // A line that takes two rows is taken off whole and drawn again below
    // the ticks; nothing of it is left above them.
    PtyHost host({host_path("evloop_host"), "-t", "150", "-n", "3"}, 12, 20);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("abcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(2) == "tick 3"; })) << host.screen().text();
    ASSERT_TRUE(host.wait_for([](const Screen &s) {
        return s.row(3) == "> abcdefghijklmnopqr" && s.row(4) == "stuvwxyz" && s.cursor_row() == 4 && s.cursor_col() == 8;
    })) << host.screen().text();
    EXPECT_EQ(host.screen().row(0), "tick 1");
    EXPECT_EQ(host.screen().row(1), "tick 2");
    EXPECT_EQ(host.screen().row(5), "");
    host.type(C('a') + C('k') + C('d'));
    EXPECT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
}

// ---- Keys split across calls ------------------------------------------------------------

TEST(EventLoopHost, ACursorKeySplitAcrossCallsMoves)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string line;  // after "abc", a split left arrow, then X
    } cases[] = {
        {"emacs", {}, "abXc"},
        // In vi insertion mode the arrow's ESC is not the end of the
        // insertion: the rest of the sequence arrived soon enough.
        {"vi", {"-v"}, "abXc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {host_path("evloop_host")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PtyHost host(argv, 10, 40);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 0, "> abc"));
        host.type(ESC);
        pause_ms(30);
        host.type("[D");
        ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 4; })) << host.screen().text();
        host.type("X\r");
        EXPECT_TRUE(host.wait_for_text("[line:" + c.line + "]")) << host.screen().text();
        ASSERT_TRUE(wait_row(host, 2, ">"));
        ASSERT_TRUE(wait_empty_prompt(host));
        host.type(C('d'));
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

TEST(EventLoopHost, AnEscAloneEndsViInsertionAtTheNextKey)
{
    // ESC, then a key well after the wait for a sequence: the ESC stood
    // alone, so the key is a command ("x" deletes the character under the
    // cursor, which the ESC moved onto the c).
    PtyHost host({host_path("evloop_host"), "-v"}, 10, 40);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 0, "> abc"));
    host.type(ESC);
    pause_ms(400);
    host.type("x\r");
    EXPECT_TRUE(host.wait_for_text("[line:ab]")) << host.screen().text();
    ASSERT_TRUE(wait_empty_prompt(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

// ---- Lines and the end of input -----------------------------------------------------------

TEST(EventLoopHost, TheHandlerGetsEachLineThenNullAtTheEnd)
{
    struct Case {
        const char *name;
        bool at_once;
    } cases[] = {{"typed", false}, {"pasted at once", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyHost host({host_path("evloop_host")}, 12, 40);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        if (c.at_once) {
            host.type("one\rtwo\r\rthree\r");
        } else {
            for (const char *line : {"one", "two", "", "three"}) {
                ASSERT_TRUE(wait_empty_prompt(host));
                int row = prompt_row(host.screen());
                type_slowly(host, std::string(line) + "\r", 5);
                ASSERT_TRUE(wait_row(host, row + 1, std::string("[line:") + line + "]"));
            }
        }
        ASSERT_TRUE(host.wait_for_text("[line:three]"));
        ASSERT_TRUE(wait_row(host, 8, ">"));
        ASSERT_TRUE(wait_empty_prompt(host));
        host.type(C('d'));
        ASSERT_TRUE(host.wait_for_text("[bye]"));
        const Screen &s = host.screen();
        std::vector<std::string> expected = {"> one", "[line:one]", "> two", "[line:two]", ">", "[line:]",
                                             "> three", "[line:three]", "> [EOF]", "[bye]"};
        for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(s.row(static_cast<int>(i)), expected[i]) << i;
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

// ---- Interrupt and suspend in the middle of a line -------------------------------------------

TEST(EventLoopHost, ControlCInTheMiddleOfALine)
{
    // With a handler of its own the host gives the line up and starts a new
    // one; the terminal is back in editing mode for it.
    {
        PtyHost host({host_path("evloop_host"), "-i", "-t", "100", "-n", "2"}, 12, 40);
        ASSERT_TRUE(wait_row(host, 1, "tick 2"));
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 2, "> abc"));
        host.type(C('c'));
        ASSERT_TRUE(wait_row(host, 3, "[interrupted]")) << host.screen().text();
        ASSERT_TRUE(wait_row(host, 4, ">"));
        EXPECT_EQ(host.screen().row(2), "> abc") << "the given-up line stays above";
        EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
        host.type("d\r");
        EXPECT_TRUE(host.wait_for_text("[line:d]")) << host.screen().text();
        // Keys typed before the terminal is back in editing mode meet the
        // host's own modes, where C-d is the end-of-file character.
        ASSERT_TRUE(wait_empty_prompt(host));
        host.type(C('d'));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
    // With the default action the process ends and the terminal is the
    // shell's again, with the cursor below the line.
    {
        PtyHost host({host_path("evloop_host")}, 12, 40);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 0, "> abc"));
        host.type(C('c'));
        EXPECT_EQ(host.wait_exit(), -1) << "ended by the signal";
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
        EXPECT_EQ(host.screen().cursor_row(), 1);
    }
}

TEST(EventLoopHost, ControlZInTheMiddleOfALineThenFg)
{
    PtyHost host({host_path("job_host"), "--exec", host_path("evloop_host"), "-P"}, 12, 60);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(0).rfind("pid=", 0) == 0 && s.row(1) == ">"; }));
    host.type("abc" + LEFT);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(1) == "> abc" && s.cursor_col() == 4; }));
    host.type(C('z'));
    ASSERT_TRUE(wait_row(host, 2, "[stopped]")) << host.screen().text();
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes())) << "the terminal is the shell's while stopped";

    host.type("fg\n");
    ASSERT_TRUE(wait_row(host, 4, "> abc")) << host.screen().text();
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
    EXPECT_EQ(host.screen().cursor_row(), 4);
    EXPECT_EQ(host.screen().cursor_col(), 4) << "the cursor where it was, on the c";

    host.type("d\r");
    ASSERT_TRUE(host.wait_for_text("[line:abdc]")) << host.screen().text();
    ASSERT_TRUE(wait_row(host, 6, ">"));
    ASSERT_TRUE(wait_empty_prompt(host));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[exit 0]")) << host.screen().text();
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(EventLoopHost, AResizeDrawsTheLineForTheNewWidth)
{
    PtyHost host({host_path("evloop_host")}, 10, 40);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    std::string text;
    for (int i = 0; i < 50; i++) text += static_cast<char>('a' + i % 26);
    host.type(text);
    ASSERT_TRUE(wait_row(host, 1, text.substr(38)));
    host.resize(10, 80);
    EXPECT_TRUE(host.wait_for([&](const Screen &s) {
        return s.row(0) == "> " + text && s.row(1) == "" && s.cursor_row() == 0 && s.cursor_col() == 52;
    })) << host.screen().text();
    host.type(C('a') + C('k') + C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

// ---- A thread printing while the user types ------------------------------------------------

// Checks that the output holds "thread 1" .. "thread n" as whole rows, each
// once and in order (a row ends in a carriage return, whatever the driver
// makes of the newline after it).
void expect_every_thread_line(const std::string &output, int n)
{
    size_t at = 0;
    for (int i = 1; i <= n; i++) {
        std::string row = "thread " + std::to_string(i) + "\r";
        size_t found = output.find(row, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: thread " << i;
        at = found + row.size();
    }
    EXPECT_EQ(output.find("thread " + std::to_string(n + 1) + "\r"), std::string::npos);
}

TEST(EventLoopHost, AThreadPrintingAThousandLinesWhileTheUserTypes)
{
    struct Case {
        const char *name;
        const char *mode;  // the host's option for the interface
    } cases[] = {{"event-loop interface", "-i"}, {"quorel()", "-q"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyHost host({host_path("evloop_host"), c.mode, "-T", "1000"}, 24, 60);
        const std::string typed = "typing while the thread prints";
        ASSERT_TRUE(host.wait_for([&](const Screen &s) { return prompt_row(s) >= 0 && in_editing_mode(host.modes()); }));
        type_slowly(host, typed, 20);
        ASSERT_TRUE(host.wait_for([&](const Screen &s) {
            int r = prompt_row(s);
            return r > 0 && s.row(r - 1) == "thread done" && s.row(r) == "> " + typed;
        }, 15000)) << host.screen().text();
        const Screen &s = host.screen();
        int r = prompt_row(s);
        EXPECT_EQ(s.row(r - 2), "thread 1000");
        EXPECT_EQ(s.cursor_row(), r);
        EXPECT_EQ(s.cursor_col(), static_cast<int>(typed.size()) + 2);
        for (int k = r + 1; k < s.rows(); k++) EXPECT_EQ(s.row(k), "") << k;
        expect_every_thread_line(host.output(), 1000);
        // The two went on together: the line was drawn with part of the
        // text before the thread was done.
        std::string output = host.output();
        EXPECT_LT(output.find(typed.substr(0, 6)), output.find("thread 1000\r"));

        host.type("\r");
        EXPECT_TRUE(host.wait_for_text("[line:" + typed + "]"));
        ASSERT_TRUE(wait_empty_prompt(host));
        host.type(C('d'));
        EXPECT_TRUE(host.wait_for_text("[bye]"));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

TEST(EventLoopHost, AThreadsTextIsPrintedWhileTheLineWaitsForAKey)
{
    // No key follows the thread's texts: quorel() is woken for them, and in
    // the event-loop interface the thread prints them itself.
    struct Case {
        const char *name;
        const char *mode;
    } cases[] = {{"event-loop interface", "-i"}, {"quorel()", "-q"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyHost host({host_path("evloop_host"), c.mode, "-T", "3", "-w", "300"}, 10, 40);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        host.type("ab" + LEFT);
        ASSERT_TRUE(host.wait_for([](const Screen &s) {
            return s.row(0) == "thread 1" && s.row(1) == "thread 2" && s.row(2) == "thread 3" &&
                   s.row(3) == "thread done" && s.row(4) == "> ab" && s.cursor_row() == 4 && s.cursor_col() == 3;
        })) << host.screen().text();
        host.type("\r");
        EXPECT_TRUE(host.wait_for_text("[line:ab]"));
        ASSERT_TRUE(wait_empty_prompt(host));
        host.type(C('d'));
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

}  // namespace
