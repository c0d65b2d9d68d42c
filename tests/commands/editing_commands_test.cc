// The everyday editing commands, driven by keys through the real command
// loop: each case starts from a line and a point, types keys, and checks the
// line returned, where the point ended and how often the bell rang.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "bind/bind.h"
#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace qrtest;

namespace {

// The line and point the startup hook loads before the first key.
std::string start_line;
// Point and mark that load_start_line places before the first key; each case sets them before its
// read.
int start_point = 0;
int start_mark = 0;

// Used as the startup hook. It first grows the buffer so the text and its terminating NUL fit,
// then copies the line, sets the end, and puts the point and mark as given. It returns 0.
int load_start_line()
{
    int n = static_cast<int>(start_line.size());
    ensure_line_capacity(n);
    memcpy(qr_line_buffer, start_line.data(), n);
    qr_line_buffer[n] = '\0';
    qr_end = n;
    qr_point = start_point;
    qr_mark = start_mark;
    return 0;
}

// One line of input: the starting line and point, the keys typed, and the line, point and bell
// count expected once Return is pressed.
struct EditCase {
    const char *what;
    std::string line;   // the line before the keys
    int point;          // the point before the keys
    std::string keys;   // typed before Return
    std::string want_line;
    int want_point;
    int want_bells;
};

// Runs each case as one line of input in a single session, so the library
// state between lines (keymaps, kill ring) is the one a host would see.
void run_cases(const std::vector<EditCase> &cases)
{
    // A single Session serves all cases, so keymaps and the kill ring carry from one case to the
    // next. The hook is set before the first read and cleared at the end so later tests start
    // without it.
    Session s;
    qr_startup_hook = load_start_line;
    for (const EditCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys));
        start_line = c.line;
        start_point = c.point;
        // Return is appended to every case so each read ends with the line accepted. The point is
        // then checked as the command left it.
        LineResult r = s.read_line("> ", c.keys + RET);
        ASSERT_FALSE(r.eof);
        EXPECT_EQ(r.line, c.want_line);
        EXPECT_EQ(qr_point, c.want_point);
        EXPECT_EQ(r.bells, c.want_bells);
        EXPECT_EQ(r.errors, "");
    }
    qr_startup_hook = nullptr;
}

const std::string BIG = "2147483647";   // INT_MAX typed as digits
const std::string HUGE = "99999999999"; // beyond INT_MAX: the argument saturates

// Motion that falls short of its count stops at the edge of the line and rings once, however many
// steps are missing. For example, M-5 C-f from 1 on "abc" stops at 3 with one bell. The INT_MAX
// and saturated cases check that point plus count does not wrap around.
TEST(EditingCommands, CharacterAndLineMotion)
{
    run_cases({
        {"C-f twice", "abc", 0, C('f') + C('f'), "abc", 2, 0},
        {"C-f past the end stops there", "abc", 1, M("5") + C('f'), "abc", 3, 1},
        {"C-f at the end", "abc", 3, C('f'), "abc", 3, 1},
        {"negative C-f goes back", "abc", 3, M("-2") + C('f'), "abc", 1, 0},
        {"C-b past the start", "abc", 2, M("3") + C('b'), "abc", 0, 1},
        {"C-b at the start", "abc", 0, C('b'), "abc", 0, 1},
        {"negative C-b goes forward", "abc", 0, M("-2") + C('b'), "abc", 2, 0},
        {"zero count does nothing", "abc", 1, M("0") + C('f'), "abc", 1, 0},
        {"INT_MAX C-f", "abc", 1, M(BIG) + C('f'), "abc", 3, 1},
        {"-INT_MAX C-f", "abc", 2, M("-" + BIG) + C('f'), "abc", 0, 1},
        {"INT_MAX C-b", "abc", 2, M(BIG) + C('b'), "abc", 0, 1},
        {"-INT_MAX C-b", "abc", 1, M("-" + BIG) + C('b'), "abc", 3, 1},
        {"saturated argument C-f", "abc", 0, M(HUGE) + C('f'), "abc", 3, 1},
        {"C-a", "abc", 2, C('a'), "abc", 0, 0},
        {"C-e ignores the count", "abc", 0, M("-4") + C('e'), "abc", 3, 0},
        {"C-f on an empty line", "", 0, C('f'), "", 0, 1},
    });
}

// Words are runs of letters and digits. Punctuation and bytes above 127 separate them. Unlike C-f,
// M-f and M-b never ring at the edge of the line. A bare "M-" argument means -1, so "negative M-b
// goes forward" moves one word to 3.
TEST(EditingCommands, WordMotion)
{
    run_cases({
        {"M-f to the end of a word", "foo bar", 0, M('f'), "foo bar", 3, 0},
        {"M-f twice", "foo bar", 0, M('f') + M('f'), "foo bar", 7, 0},
        {"M-f at the end rings no bell", "foo bar", 0, M('f') + M('f') + M('f'), "foo bar", 7, 0},
        {"M-b to the start of a word", "foo bar", 7, M('b'), "foo bar", 4, 0},
        {"M-b twice", "foo bar", 7, M('b') + M('b'), "foo bar", 0, 0},
        {"M-b at the start rings no bell", "foo bar", 0, M('b'), "foo bar", 0, 0},
        {"punctuation separates words 1", "a.b,c", 0, M('f'), "a.b,c", 1, 0},
        {"punctuation separates words 2", "a.b,c", 0, M('f') + M('f'), "a.b,c", 3, 0},
        {"punctuation separates words 3", "a.b,c", 0, M('f') + M('f') + M('f'), "a.b,c", 5, 0},
        {"M-b over punctuation", "a.b,c", 5, M('b') + M('b'), "a.b,c", 2, 0},
        {"leading separators skipped", "  --foo", 0, M('f'), "  --foo", 7, 0},
        {"only separators", "  ..  ", 2, M('f'), "  ..  ", 6, 0},
        {"digits belong to words", "x 3rd y", 1, M('f'), "x 3rd y", 5, 0},
        {"bytes above 127 separate words", "ab\xc8" "cd", 0, M('f'), "ab\xc8" "cd", 2, 0},
        {"after a byte above 127", "ab\xc8" "cd", 2, M('f'), "ab\xc8" "cd", 5, 0},
        {"M-b over a byte above 127", "ab\xc8\xff" "cd", 6, M('b') + M('b'), "ab\xc8\xff" "cd", 0, 0},
        {"counted M-f", "one two three", 0, M("2") + M('f'), "one two three", 7, 0},
        {"negative M-f goes back", "one two three", 13, M("-2") + M('f'), "one two three", 4, 0},
        {"negative M-b goes forward", "one two three", 0, M("-") + M('b'), "one two three", 3, 0},
        {"INT_MAX M-f", "foo bar", 0, M(BIG) + M('f'), "foo bar", 7, 0},
        {"INT_MAX M-b", "foo bar", 5, M(BIG) + M('b'), "foo bar", 0, 0},
        {"-INT_MAX M-b", "foo bar", 1, M("-" + BIG) + M('b'), "foo bar", 7, 0},
    });
}

TEST(EditingCommands, DeletingCharacters)
{
    run_cases({
        {"DEL at the end", "abc", 3, DEL, "ab", 2, 0},
        {"DEL in the middle", "abc", 2, DEL, "ac", 1, 0},
        {"DEL at the start", "abc", 0, DEL, "abc", 0, 1},
        {"counted DEL", "abcdef", 4, M("3") + DEL, "aef", 1, 0},
        {"counted DEL past the start", "abc", 2, M("1000") + DEL, "c", 0, 1},
        {"INT_MAX DEL", "abcdef", 3, M(BIG) + DEL, "def", 0, 1},
        {"negative DEL deletes forward", "abcd", 1, M("-2") + DEL, "ad", 1, 0},
        {"-INT_MAX DEL", "abcdef", 3, M("-" + BIG) + DEL, "abc", 3, 1},
        {"C-d at the point", "abc", 0, C('d'), "bc", 0, 0},
        {"C-d at the end of a non-empty line", "abc", 3, C('d'), "abc", 3, 1},
        {"counted C-d", "abcdef", 1, M("3") + C('d'), "aef", 1, 0},
        {"counted C-d past the end", "abc", 1, M("9") + C('d'), "a", 1, 1},
        {"INT_MAX C-d", "abcdef", 2, M(BIG) + C('d'), "ab", 2, 1},
        {"negative C-d deletes backward", "abcd", 3, M("-2") + C('d'), "ad", 1, 0},
        {"zero count deletes nothing", "abc", 2, M("0") + DEL, "abc", 2, 0},
        {"DEL of a byte above 127", "a\xe9", 2, DEL, "a", 1, 0},
        {"DEL then undo", "abc", 3, DEL + C('_'), "abc", 3, 0},
        {"counted C-d then undo", "abcdef", 1, M("3") + C('d') + C('_'), "abcdef", 4, 0},
        {"M-\\ around the point", "a  \t b", 3, M('\\'), "ab", 1, 0},
        {"M-\\ with blanks only after", "x  ", 1, M('\\'), "x", 1, 0},
        {"M-\\ with blanks only before", "  x", 2, M('\\'), "x", 0, 0},
        {"M-\\ with no blanks", "ab", 1, M('\\'), "ab", 1, 0},
        {"M-\\ keeps other separators", "a. .b", 2, M('\\'), "a..b", 2, 0},
        {"M-\\ then undo", "a   b", 2, M('\\') + C('_'), "a   b", 4, 0},
    });
}

// Every case starts from "abcdef" with the point at 5. A deletion with an explicit count, even
// M-1, adds a kill-ring entry, while a plain DEL or C-d does not. For example, M-3 DEL removes
// bytes 2 to 4 and kills "cde". M-2 C-d at 5 can only reach "f".
TEST(EditingCommands, CountedDeletionsGoToTheKillRing)
{
    Session s;
    qr_startup_hook = load_start_line;

    struct {
        const char *what;
        std::string keys;
        std::string want_line;
        const char *want_killed;  // newest kill-ring entry, null for none
    } cases[] = {
        {"plain DEL does not kill", DEL, "abcdf", nullptr},
        {"plain C-d does not kill", C('d'), "abcde", nullptr},
        {"M-1 DEL kills", M("1") + DEL, "abcdf", "e"},
        {"M-3 DEL kills three", M("3") + DEL, "abf", "cde"},
        {"M-2 C-d kills what is left", M("2") + C('d'), "abcde", "f"},
        {"M-- C-d kills backward", M("-") + C('d'), "abcdf", "e"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys));
        start_line = "abcdef";
        start_point = 5;
        // Because the session keeps its kill ring across cases, "no kill" is measured as the entry
        // count staying the same.
        int entries_before = kill_ring_count;
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.want_line);
        if (c.want_killed == nullptr) {
            EXPECT_EQ(kill_ring_count, entries_before);
        } else {
            ASSERT_NE(kill_ring, nullptr);
            // kill_ring_current indexes the newest entry.
            EXPECT_STREQ(kill_ring[kill_ring_current], c.want_killed);
        }
    }

    // What a counted deletion killed comes back with a yank, in place.
    start_line = "abcdef";
    start_point = 4;
    LineResult r = s.read_line("> ", M("3") + DEL + C('y') + RET);
    EXPECT_EQ(r.line, "abcdef");
    EXPECT_EQ(qr_point, 4);
    qr_startup_hook = nullptr;
}

// Positive counts change words forward and leave the point at the end of the last word changed.
// Negative counts change the words before the point and leave the point where it was. From 5 in
// "foo bar", M-- M-u changes only the "b" between the word start at 4 and the point. Bytes above
// 127 are neither changed nor counted as word characters.
TEST(EditingCommands, CaseChanges)
{
    run_cases({
        {"M-u", "hello world", 0, M('u'), "HELLO world", 5, 0},
        {"M-2 M-l", "HELLO WORLD", 0, M("2") + M('l'), "hello world", 11, 0},
        {"M-2 M-c", "hELLO wORLD", 0, M("2") + M('c'), "Hello World", 11, 0},
        {"M-c with a digit first", "3RD", 0, M('c'), "3rd", 3, 0},
        {"M-c from inside a word", "hello", 2, M('c'), "heLlo", 5, 0},
        {"M-c stops at punctuation", "foo.bar", 0, M('c'), "Foo.bar", 3, 0},
        {"M-- M-2 M-c leaves the point", "foo bar", 7, M("-2") + M('c'), "Foo Bar", 7, 0},
        {"M-- M-u changes the previous word", "foo bar", 7, M("-") + M('u'), "foo BAR", 7, 0},
        {"negative count from the middle", "foo bar", 5, M("-") + M('u'), "foo Bar", 5, 0},
        {"at the end nothing changes", "abc", 3, M('u'), "abc", 3, 0},
        {"bytes above 127 are left alone", "\xe9t\xe9", 0, M('u'), "\xe9T\xe9", 2, 0},
        {"capitalise after a byte above 127", "\xe9tE", 0, M('c'), "\xe9Te", 3, 0},
        {"INT_MAX M-u", "ab cd", 0, M(BIG) + M('u'), "AB CD", 5, 0},
        {"-INT_MAX M-l", "AB CD", 4, M("-" + BIG) + M('l'), "ab cD", 4, 0},
        {"one undo restores the words", "hello world", 0, M("2") + M('u') + C('_'), "hello world", 11, 0},
    });
}

// C-t inside the line drags the character before the point forward over the one at the point. From
// 1 on "abcd", M-2 C-t carries 'a' two places, giving "bcad" with the point at 3. At the end of
// the line it swaps the last two characters once, whatever the count. A negative M-t is refused
// with a bell.
TEST(EditingCommands, Transposition)
{
    run_cases({
        {"C-t at the end swaps the last two", "abcd", 4, C('t'), "abdc", 4, 0},
        {"C-t inside", "abcd", 1, C('t'), "bacd", 2, 0},
        {"C-t at the start", "abcd", 0, C('t'), "abcd", 0, 1},
        {"C-t on a one-character line", "a", 1, C('t'), "a", 1, 1},
        {"C-t on a two-character line", "ab", 2, C('t'), "ba", 2, 0},
        {"M-2 C-t drags further", "abcd", 1, M("2") + C('t'), "bcad", 3, 0},
        {"M-- C-t drags left", "abcd", 3, M("-") + C('t'), "acbd", 2, 0},
        {"counted C-t at the end counts once", "abcd", 4, M("3") + C('t'), "abdc", 4, 0},
        {"INT_MAX C-t", "abcd", 1, M(BIG) + C('t'), "bcda", 4, 0},
        {"-INT_MAX C-t", "abcd", 3, M("-" + BIG) + C('t'), "cabd", 1, 0},
        {"C-t of a byte above 127", "a\xc8", 2, C('t'), "\xc8" "a", 2, 0},
        {"C-t then one undo", "abcd", 4, C('t') + C('_'), "abcd", 3, 0},
        {"M-t at the end", "one two", 7, M('t'), "two one", 7, 0},
        {"M-t at the second word", "one two", 4, M('t'), "two one", 7, 0},
        {"M-t keeps the separator", "a, bbb", 6, M('t'), "bbb, a", 6, 0},
        {"M-t on one word", "one", 3, M('t'), "one", 3, 1},
        {"M-t before the first word", "one two", 0, M('t'), "one two", 0, 1},
        {"M-2 M-t", "one two three", 13, M("2") + M('t'), "three two one", 13, 0},
        {"INT_MAX M-t", "one two", 0, M(BIG) + M('t'), "two one", 7, 0},
        {"negative M-t refuses", "one two three", 13, M("-") + M('t'), "one two three", 13, 1},
        {"M-t then one undo", "one two", 7, M('t') + C('_'), "one two", 7, 0},
    });
}

// BACK is the meta form of C-], the backward search. The byte at the point is never a match. A
// count larger than the number of matches stops on the last match found and rings. A negative
// count reverses the direction of either command.
TEST(EditingCommands, CharacterSearch)
{
    const std::string BACK = M(C(']'));
    run_cases({
        {"C-] x", "axbxc", 0, C(']') + "x", "axbxc", 1, 0},
        {"M-2 C-] x", "axbxc", 0, M("2") + C(']') + "x", "axbxc", 3, 0},
        {"M-3 C-] x stops at the last one", "axbxc", 0, M("3") + C(']') + "x", "axbxc", 3, 1},
        {"C-] for a missing byte", "axbxc", 0, C(']') + "z", "axbxc", 0, 1},
        {"C-] skips the byte at the point", "xax", 0, C(']') + "x", "xax", 2, 0},
        {"C-] at the end", "abc", 3, C(']') + "a", "abc", 3, 1},
        {"C-] for byte 200", "ab\xc8" "cd", 0, C(']') + byte(200), "ab\xc8" "cd", 2, 0},
        {"C-] for byte 255 not present", "ab", 0, C(']') + byte(255), "ab", 0, 1},
        {"C-] for byte 255", "a\xff", 0, C(']') + byte(255), "a\xff", 1, 0},
        {"M-C-] x", "axbxc", 5, BACK + "x", "axbxc", 3, 0},
        {"M-2 M-C-] x", "axbxc", 5, M("2") + BACK + "x", "axbxc", 1, 0},
        {"M-C-] at the start", "abc", 0, BACK + "a", "abc", 0, 1},
        {"M-C-] finds index 0", "xbc", 2, BACK + "x", "xbc", 0, 0},
        {"negative C-] searches backward", "axbxc", 5, M("-") + C(']') + "x", "axbxc", 3, 0},
        {"negative M-C-] searches forward", "axbxc", 0, M("-") + BACK + "x", "axbxc", 1, 0},
        {"INT_MAX C-]", "axbxc", 0, M(BIG) + C(']') + "x", "axbxc", 3, 1},
        {"INT_MAX M-C-]", "axbxc", 5, M(BIG) + BACK + "x", "axbxc", 1, 1},
        {"-INT_MAX C-]", "axbxc", 5, M("-" + BIG) + C(']') + "x", "axbxc", 1, 1},
    });
}

// C-q and C-v insert the next key as text, including Return, DEL, ESC and bytes above 127,
// repeated by the count. A NUL inserts nothing and rings.
TEST(EditingCommands, InsertingLiterally)
{
    run_cases({
        {"C-q inserts a control key", "ab", 1, C('q') + C('a'), std::string("a\001b"), 2, 0},
        {"C-v inserts Return", "", 0, C('v') + C('m'), "\r", 1, 0},
        {"M-3 C-q x", "", 0, M("3") + C('q') + "x", "xxx", 3, 0},
        {"C-q inserts DEL", "a", 1, C('q') + DEL, "a\177", 2, 0},
        {"C-q inserts ESC", "", 0, C('q') + ESC, "\033", 1, 0},
        {"C-q inserts a byte above 127", "", 0, C('q') + byte(200), "\xc8", 1, 0},
        {"C-q NUL inserts nothing", "ab", 1, C('q') + std::string(1, '\0'), "ab", 1, 1},
        {"M-TAB inserts a tab", "ab", 1, M(TAB), "a\tb", 2, 0},
        {"M-2 M-TAB", "", 0, M("2") + M(TAB), "\t\t", 2, 0},
        {"C-q then undo", "ab", 2, C('q') + C('a') + C('_'), "ab", 2, 0},
    });
}

// Every case starts from "abcdef" with the point at 2 and the mark given. With an explicit count,
// C-@ sets the mark at that position without moving the point. A count out of range leaves the old
// mark and rings nothing. C-x C-x on a mark past the end of the line rings and drops the mark to
// -1. In the shortened-line case, the mark set at 6 exceeds the new end of 4.
TEST(EditingCommands, MarkAndExchange)
{
    Session s;
    qr_startup_hook = load_start_line;
    struct {
        const char *what;
        int mark;   // the mark before the keys
        std::string keys;
        int want_point;
        int want_mark;
        int want_bells;
    } cases[] = {
        {"C-@ then move then C-x C-x", 0, C('@') + C('f') + C('f') + C('f') + C('x') + C('x'), 2, 5, 0},
        {"M-SPC sets the mark too", 0, M(' ') + C('e') + C('x') + C('x'), 2, 6, 0},
        {"C-x C-x twice comes back", 4, C('x') + C('x') + C('x') + C('x'), 2, 4, 0},
        {"a mark beyond a shortened line is dropped",
         0, C('e') + C('@') + DEL + DEL + C('x') + C('x'), 4, -1, 1},
        {"a negative mark is refused", -1, C('x') + C('x'), 2, -1, 1},
        {"explicit C-@ sets the mark there", 0, M("5") + C('@') + C('x') + C('x'), 5, 2, 0},
        {"explicit C-@ beyond the end is refused quietly", 1, M("9") + C('@') + C('x') + C('x'), 1, 2, 0},
        {"explicit negative C-@ is refused quietly", 3, M("-1") + C('@') + C('x') + C('x'), 3, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys));
        start_line = "abcdef";
        start_point = 2;
        start_mark = c.mark;
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(qr_point, c.want_point);
        EXPECT_EQ(qr_mark, c.want_mark);
        EXPECT_EQ(r.bells, c.want_bells);
    }
    // run_cases reads start_mark too, so it is put back to 0 for every later test.
    start_mark = 0;
    qr_startup_hook = nullptr;
}

// M-# is the only key sent and it accepts the line by itself. The comment text goes at the start
// of the line, and the point ends just after it, at 1 for "#" and at 3 for "// ".
TEST(EditingCommands, InsertCommentAcceptsTheLine)
{
    Session s;
    qr_startup_hook = load_start_line;
    start_line = "ls -l";
    start_point = 3;
    LineResult r = s.read_line("> ", M('#'));
    EXPECT_EQ(r.line, "#ls -l");
    EXPECT_EQ(qr_point, 1);
    EXPECT_EQ(s.row(0), "> #ls -l");

    // The comment text comes from the comment-begin setting when there is one.
    comment_begin = xstrdup("// ");
    r = s.read_line("> ", M('#'));
    EXPECT_EQ(r.line, "// ls -l");
    EXPECT_EQ(qr_point, 3);
    qr_startup_hook = nullptr;
}

TEST(EditingCommands, ArrowKeyPrefix)
{
    Session s;
    // The prefix has no default binding: a terminal whose arrows send
    // C-o and a letter would bind it like this.
    emacs_standard_keymap[C('o')[0]].kind = BIND_FUNCTION;
    // The binding is written straight into the emacs keymap entry for C-o. It is not removed
    // afterwards, so it stays in place for later tests in the process.
    emacs_standard_keymap[C('o')[0]].target.function = cmd_arrow_key_prefix;

    struct {
        const char *what;
        std::string keys;
        std::string want_line;
        int want_point;
        int want_bells;
    } cases[] = {
        {"C moves right", "abc" + C('a') + C('o') + "C", "abc", 1, 0},
        {"c folds to C", "abc" + C('a') + C('o') + "c", "abc", 1, 0},
        {"D moves left with the count", "abc" + M("2") + C('o') + "D", "abc", 1, 0},
        {"D at the start rings", C('o') + "D", "", 0, 1},
        {"another letter rings", "ab" + C('o') + "x", "ab", 2, 1},
    };
    // The letter after the prefix is folded to upper case. C and D move like C-f and C-b with the
    // count, so from 3 M-2 then D reaches 1. Any other letter rings.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys));
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.want_line);
        EXPECT_EQ(qr_point, c.want_point);
        EXPECT_EQ(r.bells, c.want_bells);
    }

    // A and B walk the history.
    add_history("older");
    add_history("newer");
    // A and B step through history: two older steps reach "older", one newer step returns to
    // "newer".
    LineResult r = s.read_line("> ", C('o') + "A" + C('o') + "a" + C('o') + "B" + RET);
    EXPECT_EQ(r.line, "newer");
}

// Without an argument C-l clears the screen and redraws the current line on row 0. The cursor
// column is the prompt's 2 plus the point: after C-b on "two" the point is 2, so column 4.
TEST(EditingCommands, ClearScreenRedrawsTheLineAtTheTop)
{
    Session s;
    LineResult first = s.read_line("> ", "one" + RET);
    ASSERT_EQ(first.line, "one");
    std::string seen_row0;
    int seen_row = -1, seen_col = -1;
    const std::string keys = "two" + C('b') + C('l') + RET;
    // The last look before a key is the one before Return: the screen as
    // the command left it.
    s.on_each_key([&](int) {
        seen_row0 = s.screen().row(0);
        seen_row = s.screen().cursor_row();
        seen_col = s.screen().cursor_col();
    });
    LineResult r = s.read_line("> ", keys);
    EXPECT_EQ(r.line, "two");
    EXPECT_EQ(seen_row0, "> two");
    EXPECT_EQ(seen_row, 0);
    EXPECT_EQ(seen_col, 4);
}

// With an explicit argument the row above keeps "> one" and the line is redrawn in place on row 1,
// with the cursor again at column 4.
TEST(EditingCommands, RedrawCurrentLineKeepsTheRow)
{
    Session s;
    LineResult first = s.read_line("> ", "one" + RET);
    ASSERT_EQ(first.line, "one");
    int seen_row = -1, seen_col = -1;
    std::string seen_line;
    // An explicit argument turns C-l into redraw-current-line.
    const std::string keys = "two" + C('b') + M("1") + C('l') + RET;
    s.on_each_key([&](int) {
        seen_row = s.screen().cursor_row();
        seen_col = s.screen().cursor_col();
        seen_line = s.screen().row(seen_row);
    });
    LineResult r = s.read_line("> ", keys);
    EXPECT_EQ(r.line, "two");
    EXPECT_EQ(s.row(0), "> one");
    EXPECT_EQ(seen_row, 1);
    EXPECT_EQ(seen_line, "> two");
    EXPECT_EQ(seen_col, 4);
}

// On a 20-column screen, the prompt plus 30 characters need 32 columns. Row 1 holds the prompt and
// 18 characters, and row 2 holds the other 12. After C-b the point is 29, so the cursor is at
// column 2 + 29 = 31. That falls on row 1 + 31 / 20 = 2, at column 31 % 20 = 11.
TEST(EditingCommands, RedrawCurrentLineOfAWrappedLine)
{
    SessionOptions options;
    options.cols = 20;
    options.rows = 6;
    Session s(options);
    ASSERT_EQ(s.read_line("> ", "one" + RET).line, "one");
    std::string seen;
    int seen_row = -1, seen_col = -1;
    s.on_each_key([&](int) {
        seen = s.screen().text();
        seen_row = s.screen().cursor_row();
        seen_col = s.screen().cursor_col();
    });
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    LineResult r = s.read_line("> ", text + C('b') + M("1") + C('l') + RET);
    EXPECT_EQ(r.line, text);
    EXPECT_EQ(seen, "> one\n> abcdefghijklmnopqr\nstuvwxyz0123");
    EXPECT_EQ(seen_row, 2);
    EXPECT_EQ(seen_col, 11);
}

// In vi command mode the cursor rests on a character, so motion stops on the
// last one; a counted deletion still reaches the end of the line.  The
// commands are called directly, as vi's own commands call them.
TEST(EditingCommands, ViCommandModeLimits)
{
    struct {
        const char *what;
        std::string line;
        int point;
        command_fn command;
        int count;
        int explicit_count;
        std::string want_line;
        int want_point;
        int want_result;
    } cases[] = {
        {"forward-char stops on the last character", "abc", 0, cmd_forward_char, 5, 1, "abc", 2, 0},
        {"forward-char on the last character refuses", "abc", 2, cmd_forward_char, 1, 0, "abc", 2, -1},
        {"forward-char within the line", "abc", 0, cmd_forward_char, 1, 0, "abc", 1, 0},
        {"forward-char on an empty line", "", 0, cmd_forward_char, 1, 0, "", 0, -1},
        {"INT_MAX forward-char", "abc", 1, cmd_forward_char, INT_MAX, 1, "abc", 2, 0},
        {"INT_MIN forward-char goes back", "abc", 2, cmd_forward_char, INT_MIN, 1, "abc", 0, 0},
        {"INT_MIN backward-char goes forward", "abc", 0, cmd_backward_char, INT_MIN, 1, "abc", 2, 0},
        {"counted delete-char takes the last character", "abc", 2, cmd_delete_char, 1, 1, "ab", 2, 0},
        {"counted delete-char to the end", "abcd", 1, cmd_delete_char, 5, 1, "a", 1, 0},
        {"INT_MIN delete-char deletes backward", "abcd", 2, cmd_delete_char, INT_MIN, 1, "cd", 0, 0},
        {"INT_MIN transpose-chars", "abcd", 3, cmd_transpose_chars, INT_MIN, 1, "cabd", 1, 0},
        {"INT_MIN backward-word", "ab cd", 0, cmd_backward_word, INT_MIN, 1, "ab cd", 5, 0},
    };
    // 64 bytes covers every line below and its NUL, which memcpy copies with the text.
    ensure_line_capacity(64);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        editing_mode = VI_EDITING;
        explicit_arg = c.explicit_count;
        memcpy(qr_line_buffer, c.line.c_str(), c.line.size() + 1);
        qr_end = static_cast<int>(c.line.size());
        qr_point = c.point;
        int result = c.command(c.count, 0);
        EXPECT_EQ(std::string(qr_line_buffer, qr_end), c.want_line);
        EXPECT_EQ(qr_point, c.want_point);
        EXPECT_EQ(result, c.want_result);
    }
    // Both globals are restored so later tests do not run in vi mode or with a leftover argument
    // flag.
    editing_mode = EMACS_EDITING;
    explicit_arg = 0;
}

// Deleting at the end of the line erases on the screen at once; whatever
// the character's width, the row must end up showing exactly the line.
TEST(EditingCommands, DeletingAtTheEndLeavesTheScreenExact)
{
    struct {
        const char *what;
        std::string keys;   // typed before Return
        std::string want_row;
        int want_col;
    } cases[] = {
        {"one printable character", "abc" + DEL, "> ab", 4},
        {"several in a row", "abcd" + DEL + DEL + DEL, "> a", 3},
        {"a control character shown as two columns", "ab" + C('q') + C('a') + DEL, "> ab", 4},
        {"everything", "ab" + DEL + DEL, ">", 2},
        {"then typing again", "ab" + DEL + "x", "> ax", 4},
        {"counted deletion at the end", "abcd" + M("2") + DEL, "> ab", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys));
        Session s;
        std::string row;
        int col = -1;
        s.on_each_key([&](int) {
            row = s.screen().row(0);
            col = s.screen().cursor_col();
        });
        s.read_line("> ", c.keys + RET);
        EXPECT_EQ(row, c.want_row);
        EXPECT_EQ(col, c.want_col);
    }
}

}  // namespace
