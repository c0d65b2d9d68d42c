// The event-loop interface in process: keys arriving in any pieces give the
// lines they give at once, through every path that reads keys, and the
// calls a host may get wrong do no harm.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "evloop/loop_fixture.h"

using namespace qrtest;
using evtest::Loop;
using evtest::received;
using evtest::record_line;

namespace {

// ---- Keys split at every point ----------------------------------------------------------

// A host command that reads the next two keys itself and inserts them
// swapped.
int swap_next_two(int count, int key)
{
    (void)count;
    (void)key;
    int a = qr_read_key();
    int b = qr_read_key();
    if (a < 0 || b < 0) return -1;
    char text[3] = {static_cast<char>(b), static_cast<char>(a), '\0'};
    qr_insert_text(text);
    return 0;
}

// Four words for completion, enough for the "Display all" question at the
// query limit the cases set.
char *four_words(const char *text, int state)
{
    static const char *words[] = {"wa", "wb", "wc", "wd", nullptr};
    static int next;
    if (state == 0) next = 0;
    while (words[next] != nullptr) {
        const char *w = words[next++];
        if (strncmp(w, text, strlen(text)) == 0) return strdup(w);
    }
    return nullptr;
}

struct SplitCase {
    const char *name;
    bool vi;
    std::string keys;
    std::vector<std::string> lines;
};

const std::vector<SplitCase> &split_cases()
{
    static const std::vector<SplitCase> cases = {
        {"plain text", false, "hello\r", {"hello"}},
        {"cursor key", false, "abc" + LEFT + "X\r", {"abXc"}},
        {"meta key as ESC and a letter", false, "one two" + M('b') + "X\r", {"one Xtwo"}},
        {"numeric argument", false, M('1') + M('2') + "x\r", {std::string(12, 'x')}},
        {"incremental search, then a cursor key", false, "alpha\rbeta\r" + C('r') + "al" + RIGHT + "X\r",
         {"alpha", "beta", "aXlpha"}},
        {"keyboard macro", false, C('x') + "(ab" + C('x') + ")" + C('x') + "e\r", {"abab"}},
        {"completion's question", false, "w" + TAB + TAB + "na\r", {"wa"}},
        {"a host command that reads keys", false, "a" + C('o') + "xy\r", {"ayx"}},
        {"several lines", false, "a\rb\r\rc\r", {"a", "b", "", "c"}},
        {"vi: cursor key in insertion", true, "ab" + LEFT + "X\r", {"aXb"}},
        {"vi: operator waiting for a counted motion", true, "one two three" + ESC + "0d2w\r", {"three"}},
        {"vi: change to a character", true, "abcdef" + ESC + "0ctdX\r", {"Xdef"}},
    };
    return cases;
}

// Sets up the library as the cases expect, once per process.
void prepare_split_session(bool vi)
{
    qr_completion_entry_function = four_words;
    qr_completion_query_items = 3;
    qr_bind_key(ctrl_key('o'), swap_next_two);
    char mode[32];
    snprintf(mode, sizeof mode, "set editing-mode %s", vi ? "vi" : "emacs");
    qr_parse_and_bind(mode);
}

// Runs keys cut into the given pieces (lengths), one read call per piece,
// and returns the lines handed over.
std::vector<std::string> run_pieces(Loop &loop, const std::string &keys, const std::vector<size_t> &pieces)
{
    clear_history();
    received().clear();
    qr_callback_handler_install("> ", record_line);
    size_t at = 0;
    for (size_t n : pieces) {
        loop.feed(keys.substr(at, n));
        at += n;
    }
    // Nothing readable is left: one more call changes nothing.
    qr_callback_read_char();
    qr_callback_handler_remove();
    return received();
}

TEST(EventLoopSplit, KeysInAnyPiecesGiveTheLinesTheyGiveAtOnce)
{
    for (const SplitCase &c : split_cases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + describe_keys(c.keys));
        Loop loop;
        prepare_split_session(c.vi);
        size_t n = c.keys.size();
        EXPECT_EQ(run_pieces(loop, c.keys, {n}), c.lines) << "at once";
        EXPECT_EQ(run_pieces(loop, c.keys, std::vector<size_t>(n, 1)), c.lines) << "one byte per call";
        for (size_t k = 1; k < n; k++)
            EXPECT_EQ(run_pieces(loop, c.keys, {k, n - k}), c.lines) << "cut after " << k << " bytes";
    }
}

TEST(EventLoopSplit, TheScreenShowsTheLineWhereverTheKeysWereCut)
{
    // The line drawn after keys cut one byte per call is the line drawn
    // after the same keys at once.
    std::string keys = "one two" + M('b') + C('k') + "three" + LEFT;
    std::string rows[2];
    int cursor[2];
    for (int variant = 0; variant < 2; variant++) {
        Loop loop(10, 40);
        qr_callback_handler_install("> ", record_line);
        if (variant == 0)
            loop.feed(keys);
        else
            loop.feed_each(keys);
        rows[variant] = loop.screen().text();
        cursor[variant] = loop.screen().cursor_col();
        EXPECT_TRUE(received().empty());
    }
    EXPECT_EQ(rows[0], "> one three");
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(cursor[0], 10);
    EXPECT_EQ(cursor[1], cursor[0]);
}

// Random editing scripts: the lines and the screen after the keys cut into
// random pieces equal those after the keys at once.  Tokens that reach
// state kept across lines (the kill ring, macros) are left out, so that
// every run starts alike, and so is undo: a burst of keys that arrive
// together is one insertion and one undo step, in quorel() as here, so what
// undo takes back depends on how the keys arrived.  QUOREL_EVLOOP_SEEDS sets
// the number of seeds.
TEST(EventLoopSplit, RandomScriptsInRandomPieces)
{
    const std::vector<std::string> emacs_tokens = {
        "a", "b", "c", " ", "xy", LEFT, RIGHT, C('a'), C('e'), C('b'), C('f'), M('b'), M('f'), M('d'),
        C('k'), C('w'), DEL, C('t'), M('2'), C('r') + "a" + C('g'), C('r') + "b" + ESC, C('u'),
    };
    const std::vector<std::string> vi_tokens = {
        "a", "b", " ", LEFT, RIGHT, ESC + "0", ESC + "$a", ESC + "dw" + "i", ESC + "xi", ESC + "2hi",
        ESC + "cwz" + ESC + "a", DEL, ESC + "A", ESC + "~i",
    };
    const char *env = getenv("QUOREL_EVLOOP_SEEDS");
    int seeds = env != nullptr ? atoi(env) : 60;
    for (int vi = 0; vi < 2; vi++) {
        const std::vector<std::string> &tokens = vi ? vi_tokens : emacs_tokens;
        for (int seed = 1; seed <= seeds; seed++) {
            unsigned state = static_cast<unsigned>(seed) * 2654435761u + static_cast<unsigned>(vi);
            auto next = [&state](unsigned n) {
                state = state * 1103515245u + 12345u;
                return (state >> 16) % n;
            };
            std::string keys;
            int count = 10 + static_cast<int>(next(30));
            for (int i = 0; i < count; i++) keys += tokens[next(static_cast<unsigned>(tokens.size()))];
            keys += "\r";
            SCOPED_TRACE(std::string(vi ? "vi" : "emacs") + " seed " + std::to_string(seed) + ": " +
                         describe_keys(keys));

            std::vector<std::string> lines[3];
            std::string screens[3];
            int cursors[3];
            for (int variant = 0; variant < 3; variant++) {
                Loop loop(10, 40);
                clear_history();
                char mode[32];
                snprintf(mode, sizeof mode, "set editing-mode %s", vi ? "vi" : "emacs");
                qr_parse_and_bind(mode);
                qr_callback_handler_install("> ", record_line);
                if (variant == 0) {
                    loop.feed(keys);
                } else if (variant == 1) {
                    loop.feed_each(keys);
                } else {
                    size_t at = 0;
                    while (at < keys.size()) {
                        size_t n = 1 + next(6);
                        loop.feed(keys.substr(at, n));
                        at += n;
                    }
                }
                lines[variant] = received();
                screens[variant] = loop.screen().text();
                cursors[variant] = loop.screen().cursor_row() * 1000 + loop.screen().cursor_col();
                qr_callback_handler_remove();
            }
            // (A script may end without a line: an ESC that ends a search
            // makes a meta key of the Return behind it.)
            for (int variant = 1; variant < 3; variant++) {
                EXPECT_EQ(lines[variant], lines[0]) << "variant " << variant;
                EXPECT_EQ(screens[variant], screens[0]) << "variant " << variant;
                EXPECT_EQ(cursors[variant], cursors[0]) << "variant " << variant;
            }
            if (HasFailure()) return;
        }
    }
}

// ---- Reading and the end of input ---------------------------------------------------------

TEST(EventLoop, ReadingWithNothingReadableReturnsAtOnce)
{
    Loop loop(10, 40);
    qr_callback_handler_install("> ", record_line);
    EXPECT_EQ(loop.screen().row(0), ">") << "the prompt is shown by the install";
    for (int i = 0; i < 3; i++) qr_callback_read_char();
    EXPECT_TRUE(received().empty());
    // Inside a key sequence, too: after an ESC the next call waits in the
    // host's loop, not here.
    loop.feed("ab" + ESC);
    qr_callback_read_char();
    loop.feed("[D");
    loop.feed("X\r");
    EXPECT_EQ(received(), std::vector<std::string>({"aXb"}));
}

TEST(EventLoop, TheEndOfInputGivesTheLineThenNull)
{
    struct Case {
        const char *name;
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"after a line", "ab\r", {"ab", "<EOF>"}},
        {"in the middle of a line", "ab", {"ab", "<EOF>"}},
        // The search is given up and the line it started from is empty.
        {"in the middle of a search", "ab\r" + C('r') + "a", {"ab", "<EOF>"}},
        {"at once", "", {"<EOF>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loop loop;
        qr_callback_handler_install("> ", record_line);
        loop.feed(c.keys);
        loop.close_input();
        qr_callback_read_char();
        EXPECT_EQ(received(), c.lines);
        // The handler removed itself at the null: nothing more happens.
        qr_callback_read_char();
        EXPECT_EQ(received(), c.lines);
    }
}

TEST(EventLoop, EndOfInputStuffedBeforeTheInstallReachesTheHandlerAtTheFirstRead)
{
    Loop loop;
    qr_stuff_char(-1);
    qr_callback_handler_install("> ", record_line);
    EXPECT_TRUE(received().empty()) << "never inside the install call";
    qr_callback_read_char();
    ASSERT_FALSE(received().empty());
    EXPECT_EQ(received()[0], "<EOF>");
}

// ---- Calls a host may get wrong ------------------------------------------------------------

std::vector<std::string> second_lines;
void record_second(char *line)
{
    second_lines.push_back(line ? line : "<EOF>");
    free(line);
}

TEST(EventLoopMisuse, ReadingOrRemovingWithoutAHandlerDoesNothing)
{
    Loop loop;
    loop.send("ab\r");
    qr_callback_read_char();
    qr_callback_handler_remove();
    qr_callback_handler_remove();
    EXPECT_EQ(loop.unread(), 3) << "no key is read without a handler";
    EXPECT_EQ(loop.output(), "");

    qr_callback_handler_install("> ", record_line);
    qr_callback_read_char();
    EXPECT_EQ(received(), std::vector<std::string>({"ab"}));
    qr_callback_handler_remove();
    qr_callback_handler_remove();
    loop.send("cd\r");
    qr_callback_read_char();
    EXPECT_EQ(loop.unread(), 3) << "nor after removal";
    EXPECT_EQ(received(), std::vector<std::string>({"ab"}));
}

TEST(EventLoopMisuse, InstallingTwiceReplacesTheHandler)
{
    Loop loop(10, 40);
    second_lines.clear();
    qr_callback_handler_install("1> ", record_line);
    loop.feed("abc");
    qr_callback_handler_install("2> ", record_second);
    EXPECT_TRUE(received().empty()) << "the line in progress is given up, not handed over";
    loop.feed("de\r");
    EXPECT_EQ(second_lines, std::vector<std::string>({"de"}));
    EXPECT_TRUE(received().empty());
    const Screen &s = loop.screen();
    EXPECT_EQ(s.row(0), "1> abc");
    EXPECT_EQ(s.row(1), "2> de");
    EXPECT_EQ(s.row(2), "2>");
}

// Handlers that change the installation from inside.
void remove_in_handler(char *line)
{
    received().push_back(line ? line : "<EOF>");
    free(line);
    qr_callback_handler_remove();
}

void reinstall_in_handler(char *line)
{
    received().push_back(line ? line : "<EOF>");
    free(line);
    qr_callback_handler_install("2> ", record_second);
}

TEST(EventLoopMisuse, AHandlerThatRemovesItself)
{
    Loop loop(10, 40);
    qr_callback_handler_install("> ", remove_in_handler);
    loop.feed("a\rb\r");
    EXPECT_EQ(received(), std::vector<std::string>({"a"}));
    EXPECT_EQ(loop.unread(), 2) << "the keys after the line are left for the host";
    qr_callback_read_char();
    EXPECT_EQ(received(), std::vector<std::string>({"a"}));
    EXPECT_EQ(loop.screen().row(1), "") << "no new prompt";
}

TEST(EventLoopMisuse, AHandlerThatInstallsAnotherOne)
{
    Loop loop(10, 40);
    second_lines.clear();
    qr_callback_handler_install("> ", reinstall_in_handler);
    loop.feed("a\rb\r");
    EXPECT_EQ(received(), std::vector<std::string>({"a"}));
    EXPECT_EQ(second_lines, std::vector<std::string>({"b"})) << "the same call goes on with the new handler";
    EXPECT_EQ(loop.screen().row(2), "2>");
}

int remove_command(int count, int key)
{
    (void)count;
    (void)key;
    qr_callback_handler_remove();
    return 0;
}

int install_command(int count, int key)
{
    (void)count;
    (void)key;
    qr_callback_handler_install("new> ", record_second);
    return 0;
}

TEST(EventLoopMisuse, ACommandThatRemovesOrInstallsFromInsideTheLine)
{
    {
        Loop loop(10, 40);
        qr_bind_key(ctrl_key('o'), remove_command);
        qr_callback_handler_install("> ", record_line);
        loop.feed("ab" + C('o') + "cd\r");
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(loop.unread(), 3);
        qr_callback_read_char();
        EXPECT_EQ(loop.unread(), 3);
        EXPECT_EQ(loop.screen().row(0), "> ab");
        EXPECT_EQ(loop.screen().cursor_row(), 1) << "the cursor is left below the line";
    }
    {
        Loop loop(10, 40);
        second_lines.clear();
        qr_bind_key(ctrl_key('o'), install_command);
        qr_callback_handler_install("> ", record_line);
        loop.feed("ab" + C('o') + "cd\r");
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(second_lines, std::vector<std::string>({"cd"}));
        EXPECT_EQ(loop.screen().row(1), "new> cd");
    }
}

TEST(EventLoopMisuse, QuorelDuringACallbackLineReadsNothing)
{
    Loop loop;
    qr_callback_handler_install("> ", record_line);
    loop.feed("ab");
    loop.send("cd\r");
    EXPECT_EQ(quorel("other> "), nullptr);
    EXPECT_EQ(loop.unread(), 3);
    qr_callback_read_char();
    EXPECT_EQ(received(), std::vector<std::string>({"abcd"}));
}

char *line_from_handler = nullptr;
void quorel_in_handler(char *line)
{
    received().push_back(line ? line : "<EOF>");
    free(line);
    line_from_handler = quorel("sure? ");
}

TEST(EventLoopMisuse, QuorelFromTheHandlerReadsItsOwnLine)
{
    Loop loop(10, 40);
    qr_callback_handler_install("> ", quorel_in_handler);
    loop.feed("rm\ryes\rnext");
    EXPECT_EQ(received(), std::vector<std::string>({"rm"}));
    ASSERT_NE(line_from_handler, nullptr);
    EXPECT_EQ(std::string(line_from_handler), "yes");
    free(line_from_handler);
    EXPECT_EQ(loop.screen().row(1), "sure? yes");
    EXPECT_EQ(loop.screen().row(2), "> next");
}

TEST(EventLoopMisuse, ACommandCalledFromTheHostLoopDoesNotJumpIntoTheLine)
{
    // "abort" returns to top level; called by the host between reads, while
    // the line waits in the middle of a key sequence (C-x, then C-u), it
    // only cleans up and returns, and the sequence goes on as without it.
    command_fn abort_command = qr_named_function("abort");
    ASSERT_NE(abort_command, nullptr);
    std::vector<std::string> lines[2];
    for (int with_abort = 0; with_abort < 2; with_abort++) {
        Loop loop(10, 40);
        qr_callback_handler_install("> ", record_line);
        loop.feed("ab");
        loop.feed("cd" + C('x'));
        if (with_abort) abort_command(1, ctrl_key('g'));
        loop.feed(C('u'));
        loop.feed("e\r");
        lines[with_abort] = received();
    }
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0], "abe") << "C-x C-u undid the second insertion";
    EXPECT_EQ(lines[1], lines[0]);
}

}  // namespace
