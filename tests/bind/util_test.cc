// The utility commands ("abort", "tty-status", "tilde-expand") and the
// case-insensitive comparisons.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"

using namespace qrtest;

namespace {

TEST(CompareNocase, EqualityIgnoringCase)
{
    struct Case {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {
        {"Emacs", "EMACS", true}, {"vi", "vim", false}, {"vim", "vi", false}, {"", "", true},
        {"", "x", false},         {"a-b", "A-B", true}, {"[", "{", false},    {"@", "`", false},
        {"Tab", "TAB", true},     {"x", "y", false},
    };
    for (const Case &c : cases) EXPECT_EQ(compare_nocase(c.a, c.b) == 0, c.equal) << c.a << " / " << c.b;
}

TEST(ComparePrefixNocase, CountsUnmatchedBytes)
{
    struct Case {
        const char *a;
        const char *b;
        int n;
        // The result is n minus the length of the matched prefix: "abc" against "abd" with n=3
        // matches 2 bytes, giving 1; against "xbc" it matches none, giving 3.
        int result;
    } cases[] = {
        {"Control-x", "CONTROL-", 8, 0},
        {"Control-x", "CONTROL-", 9, 1},  // "x" against the end of the pattern
        {"term=xterm", "TERM=", 5, 0},
        {"mode", "model", 5, 1},
        {"abc", "abd", 3, 1},
        {"abc", "xbc", 3, 3},
        {"anything", "else", 0, 0},
        {"vi", "vi", 50, 0},  // both end before n: equal, and nothing read past them
        {"", "", 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compare_prefix_nocase(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " n=" << c.n;
}

TEST(FindSubstringNocase, FindsFirstPlace)
{
    struct Case {
        const char *text;
        const char *pattern;
        int index;  // -1 for not found
    } cases[] = {
        {"M-Meta-x", "meta", 2}, {"M-Meta-x", "m-", 0}, {"abc", "abcd", -1}, {"abc", "", 0},
        {"", "", 0},             {"", "a", -1},         {"xxC-", "c-", 2},   {"ESC-x", "C-", 2},
    };
    for (const Case &c : cases) {
        const char *found = find_substring_nocase(c.text, c.pattern);
        if (c.index < 0)
            EXPECT_EQ(found, nullptr) << c.text << " / " << c.pattern;
        else
            EXPECT_EQ(found, c.text + c.index) << c.text << " / " << c.pattern;
    }
}

TEST(TildeExpandCommand, ExpandsTheWordAtPoint)
{
    // A fixed HOME makes the expanded text known in advance; M-~ and M-& both run tilde-expand in
    // these cases.
    setenv("HOME", "/home/tester", 1);
    expect_key_cases({
        {"point right after a lone tilde", "ls ~" + M('~'), "ls /home/tester"},
        {"point inside the word", "cat ~/src" + C('b') + C('b') + M('&'), "cat /home/tester/src"},
        {"point on the tilde", "cat ~/src" + C('a') + times(4, C('f')) + M('~'), "cat /home/tester/src"},
        {"word without a tilde", "echo a~b" + M('~'), "echo a~b"},
        {"empty line", M('~'), ""},
        {"tilde not at word start", "x~" + C('a') + M('~'), "x~"},
        {"undo restores the word", "ls ~/x" + M('~') + C('_'), "ls ~/x"},
        {"unknown user stays", "ls ~no-such-user-here/x" + M('~'), "ls ~no-such-user-here/x"},
    }, "$ ");
}

TEST(TtyStatus, RingsTheBellOnly)
{
    qrtest::SessionOptions options;
    char path[] = "/tmp/quorel-tty-status-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "C-o: tty-status\n";
    // The init file holds the one binding; sizeof text - 1 leaves out the array's NUL.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    options.inputrc = path;
    Session s(options);
    LineResult r = s.read_line("> ", "ab" + C('o') + "c" + RET);
    // Removed once the session has read it, before the checks so a failing check does not leave
    // the file behind.
    unlink(path);
    EXPECT_EQ(r.line, "abc");
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(s.row(0), "> abc");
}

TEST(Abort, DropsArgumentAndKeepsLine)
{
    Session s;
    // M-3 then abort: the argument is gone, so "x" goes in once.
    LineResult r = s.read_line("> ", "ab" + M('3') + C('g') + "x" + RET);
    EXPECT_EQ(r.line, "abx");
    EXPECT_EQ(r.bells, 1);
}

TEST(Abort, OutsideTheLoopReturns)
{
    // A host may call a command directly: abort then only cleans up.
    numeric_arg = 7;
    // Called with a count of 1 and key 7 (C-g); it resets numeric_arg to 1 and returns 0.
    EXPECT_EQ(cmd_abort(1, 7), 0);
    EXPECT_EQ(numeric_arg, 1);
}

}  // namespace
