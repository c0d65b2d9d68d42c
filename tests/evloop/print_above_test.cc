// Text printed above the line: where it lands, what the terminal is sent,
// and the line drawn again below it, in both interfaces and from a signal
// handler that should not have called it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <string>
#include <vector>

#include "evloop/loop_fixture.h"

using namespace qrtest;
using evtest::Loop;
using evtest::received;
using evtest::record_line;

namespace {

// Installs a handler and types a line into it, leaving the cursor on the b.
void line_waiting(Loop &loop)
{
    qr_callback_handler_install("> ", record_line);
    loop.feed("abc" + LEFT);
    ASSERT_EQ(loop.screen().row(0), "> abc");
}

TEST(PrintAbove, TextGoesAboveTheLineWithTheCursorInPlace)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> rows;  // the rows printed
    } cases[] = {
        {"one row", "hello", {"hello"}},
        {"ending in a newline", "hello\n", {"hello"}},
        {"several rows", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
        {"empty", "", {""}},
        {"wider than the screen", std::string(25, 'x'), {std::string(20, 'x'), std::string(5, 'x')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loop loop(10, 20);
        line_waiting(loop);
        qr_print_above(c.text.c_str());
        const Screen &s = loop.screen();
        for (size_t i = 0; i < c.rows.size(); i++) EXPECT_EQ(s.row(static_cast<int>(i)), c.rows[i]) << i;
        int line_row = static_cast<int>(c.rows.size());
        EXPECT_EQ(s.row(line_row), "> abc");
        EXPECT_EQ(s.row(line_row + 1), "");
        EXPECT_EQ(s.cursor_row(), line_row);
        EXPECT_EQ(s.cursor_col(), 4);
        // The line goes on as before.
        loop.feed("X\r");
        EXPECT_EQ(received(), std::vector<std::string>({"abXc"}));
    }
}

TEST(PrintAbove, ControlCharactersAreShownNeverSent)
{
    Loop loop(10, 60);
    line_waiting(loop);
    std::string before = loop.output();
    qr_print_above("a\033[31mred\007\tb\177\001\r|\351|");
    std::string sent = loop.output().substr(before.size());
    EXPECT_EQ(sent.find("\033[31m"), std::string::npos);
    EXPECT_EQ(sent.find('\007'), std::string::npos);
    EXPECT_EQ(sent.find('\001'), std::string::npos);
    EXPECT_EQ(sent.find('\351'), std::string::npos);
    // "a^[[31mred^G" is 12 columns: the tab fills to column 16.
    EXPECT_EQ(loop.screen().row(0), "a^[[31mred^G    b^?^A^M|\\351|");
    EXPECT_EQ(loop.screen().row(1), "> abc");
}

TEST(PrintAbove, InAUtf8LocaleCharactersPassAndControlsDoNot)
{
    Loop loop(10, 60);
    utf8_mode = 1;
    loop.screen().set_utf8(true);
    line_waiting(loop);
    // é and a wide character pass; a C1 control (CSI) and an invalid byte
    // are shown in octal.
    std::string before = loop.output();
    qr_print_above("\xc3\xa9|\xe7\x8c\xab|\xc2\x9b|\xff");
    std::string sent = loop.output().substr(before.size());
    EXPECT_NE(sent.find("\xc3\xa9|\xe7\x8c\xab|\\302\\233|\\377\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(loop.screen().row(1), "> abc");
    EXPECT_EQ(loop.screen().cursor_col(), 4);
}

TEST(PrintAbove, NullIsIgnored)
{
    Loop loop(10, 40);
    line_waiting(loop);
    std::string before = loop.output();
    qr_print_above(nullptr);
    EXPECT_EQ(loop.output(), before);
    qr_print_above("after");
    EXPECT_EQ(loop.screen().row(0), "after");
}

TEST(PrintAbove, AMegabyteOfText)
{
    Loop loop(12, 80);
    line_waiting(loop);
    std::string text;
    int row = 0;
    while (text.size() < 1024 * 1024) {
        text += "row " + std::to_string(row++) + std::string(60, '.');
        text += '\n';
    }
    text += "last";
    qr_print_above(text.c_str());
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(8), "row " + std::to_string(row - 2) + std::string(60, '.'));
    EXPECT_EQ(s.row(9), "row " + std::to_string(row - 1) + std::string(60, '.'));
    EXPECT_EQ(s.row(10), "last");
    EXPECT_EQ(s.row(11), "> abc");
    EXPECT_EQ(s.cursor_row(), 11);
    EXPECT_EQ(s.cursor_col(), 4);
}

TEST(PrintAbove, WithNoLineItSimplyPrints)
{
    Loop loop(10, 40);
    qr_print_above("before any line");
    EXPECT_EQ(loop.screen().row(0), "before any line");
    EXPECT_EQ(loop.screen().cursor_row(), 1);
    EXPECT_EQ(loop.screen().cursor_col(), 0);
}

TEST(PrintAbove, HideAndShowAroundTheHostsOwnOutput)
{
    Loop loop(10, 40);
    line_waiting(loop);
    qr_hide_line();
    EXPECT_EQ(loop.screen().row(0), "");
    fputs("the host's own text\n", qr_outstream);
    qr_print_above("printed while hidden");
    qr_hide_line();  // twice: no harm
    qr_show_line();
    qr_show_line();
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(0), "the host's own text");
    EXPECT_EQ(s.row(1), "printed while hidden");
    EXPECT_EQ(s.row(2), "> abc");
    EXPECT_EQ(s.row(3), "");
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_col(), 4);
}

TEST(PrintAbove, AHiddenLineComesBackWhenTheEditorWaitsForAKey)
{
    Loop loop(10, 40);
    line_waiting(loop);
    qr_hide_line();
    loop.feed("d");
    EXPECT_EQ(loop.screen().row(0), "> abdc");
    EXPECT_EQ(loop.screen().cursor_col(), 5);
}

TEST(PrintAbove, TheLinesOfAPromptOfSeveralRowsMoveDownWithIt)
{
    Loop loop(10, 40);
    qr_callback_handler_install("first\nsecond> ", record_line);
    loop.feed("ab");
    qr_print_above("news");
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(0), "news");
    EXPECT_EQ(s.row(1), "first");
    EXPECT_EQ(s.row(2), "second> ab");
    EXPECT_EQ(s.row(3), "");
    EXPECT_EQ(s.cursor_row(), 2);
}

// ---- While a command owns the screen -------------------------------------------------------

int print_from_command(int count, int key)
{
    (void)count;
    (void)key;
    qr_print_above("from a command");
    return 0;
}

TEST(PrintAbove, FromACommandItWaitsForTheNextKey)
{
    // Called from a command, the text is printed when the command is done
    // and the editor waits for the next key.
    Loop loop(10, 40);
    qr_bind_key(ctrl_key('o'), print_from_command);
    qr_callback_handler_install("> ", record_line);
    loop.feed("ab" + C('o') + "c");
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(0), "from a command");
    EXPECT_EQ(s.row(1), "> abc");
    EXPECT_EQ(s.cursor_col(), 5);
}

TEST(PrintAbove, DuringASearchItWaitsForTheSearchToEnd)
{
    Loop loop(10, 40);
    qr_callback_handler_install("> ", record_line);
    loop.feed("alpha\r" + C('r') + "al");
    qr_print_above("news");
    EXPECT_EQ(loop.screen().row(1).find("news"), std::string::npos) << loop.screen().text();
    EXPECT_EQ(loop.output().find("news"), std::string::npos) << "nothing written over the search";
    loop.feed(C('g'));
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(0), "> alpha");
    EXPECT_EQ(s.row(1), "news");
    EXPECT_EQ(s.row(2), ">");
}

TEST(PrintAbove, InsideQuorelFromACommand)
{
    Session session(SessionOptions{10, 40});
    qr_bind_key(ctrl_key('o'), print_from_command);
    LineResult result = session.read_line("> ", "ab" + C('o') + "c\r");
    EXPECT_EQ(result.line, "abc");
    EXPECT_EQ(session.row(0), "from a command");
    EXPECT_EQ(session.row(1), "> abc");
}

// ---- From other threads and from a signal handler --------------------------------------------

void *print_many(void *arg)
{
    int count = *static_cast<int *>(arg);
    char text[32];
    for (int i = 1; i <= count; i++) {
        snprintf(text, sizeof text, "t%d", i);
        qr_print_above(text);
    }
    return nullptr;
}

TEST(PrintAbove, ThreadsPrintWhileTheLineWaitsInTheHostsLoop)
{
    // Two threads print while the host feeds keys: every text comes out
    // once, each thread's in its order, and the line ends drawn last.
    Loop loop(10, 40);
    line_waiting(loop);
    int count = 300;
    pthread_t threads[2];
    for (pthread_t &t : threads) pthread_create(&t, nullptr, print_many, &count);
    for (int i = 0; i < 20; i++) loop.feed("x");
    for (pthread_t &t : threads) pthread_join(t, nullptr);
    std::string out = loop.output();
    for (int i = 1; i <= count; i++) {
        std::string row = "t" + std::to_string(i) + "\r\n";
        size_t first = out.find(row);
        ASSERT_NE(first, std::string::npos) << i;
        size_t second = out.find(row, first + 1);
        ASSERT_NE(second, std::string::npos) << "each thread's " << i;
        EXPECT_EQ(out.find(row, second + 1), std::string::npos) << i;
    }
    // The screen scrolled: the line is on its last row, the texts above it.
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(9), "> ab" + std::string(20, 'x') + "c");
    EXPECT_EQ(s.cursor_row(), 9);
    EXPECT_EQ(s.cursor_col(), 24);
    for (int r = 0; r < 9; r++) EXPECT_EQ(s.row(r)[0], 't') << r;
}

void print_in_handler(int sig)
{
    (void)sig;
    qr_print_above("from a handler");
}

int raise_in_command(int count, int key)
{
    (void)count;
    (void)key;
    raise(SIGUSR1);
    return 0;
}

TEST(PrintAbove, ASignalHandlerThatPrintsDoesNoHarm)
{
    // Not allowed, but harmless: while the editor runs (here a command
    // raises the signal) the text is only queued; while the line waits in
    // the host's loop it is printed.  Nothing deadlocks.
    Loop loop(10, 40);
    struct sigaction action = {};
    action.sa_handler = print_in_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    qr_bind_key(ctrl_key('o'), raise_in_command);
    qr_callback_handler_install("> ", record_line);
    loop.feed("ab" + C('o') + "c");
    EXPECT_EQ(loop.screen().row(0), "from a handler");
    EXPECT_EQ(loop.screen().row(1), "> abc");
    raise(SIGUSR1);
    EXPECT_EQ(loop.screen().row(1), "from a handler");
    EXPECT_EQ(loop.screen().row(2), "> abc");
    loop.feed("\r");
    EXPECT_EQ(received(), std::vector<std::string>({"abc"}));
    signal(SIGUSR1, SIG_DFL);
}

}  // namespace
