// The kill and yank commands as a user reaches them: keys in, what the
// terminal shows and the line returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace qrtest;

namespace {

// Records the first screen row before every key is read, so that a test can
// look at the line as it stood after any prefix of its keys.
struct RowLog {
    std::vector<std::string> rows;
    explicit RowLog(Session &s)
    {
        s.on_each_key([this, &s](int) { rows.push_back(s.row(0)); });
    }
    // The row after the first n keys.
    const std::string &after(size_t n) const { return rows.at(n); }
};

void bind_slot(qr_keymap map, int key, command_fn f)
{
    map[key].kind = BIND_FUNCTION;
    map[key].target.function = f;
}

const std::string WORDS = "one two three";

TEST(KillKeys, ConsecutiveKillsJoinAndYankBringsThemBack)
{
    expect_key_cases({
        {"kill-word three times forward", WORDS + C('a') + times(3, M('d')) + C('y'), WORDS},
        {"backward kills go in front", WORDS + times(2, M(DEL)) + C('a') + C('y'), "two threeone "},
        {"unix-word-rubout twice", WORDS + C('w') + C('w') + C('a') + C('y'), "two threeone "},
        {"kill-word then kill-line", WORDS + C('a') + M('d') + C('k') + C('y'), WORDS},
        {"typing in between starts a new entry", WORDS + C('w') + "X" + C('w') + C('y'), "one two X"},
        {"yank does not use the entry up", "abc" + C('u') + C('y') + C('y'), "abcabc"},
        {"a huge count kills to the end", "ab cd" + C('a') + M('9') + M('9') + M('9') + M('d') + C('y') + C('y'),
         "ab cdab cd"},
        {"a negative count kills backward", "ab cd" + M('-') + M('d') + C('a') + C('y'), "cdab "},
    });
}

TEST(KillKeys, KillsShowOnTheScreenAsTheyHappen)
{
    Session s;
    RowLog log(s);
    std::string keys = WORDS + C('a') + M('d') + M('d') + C('y');
    LineResult r = s.read_line("> ", keys + RET);
    size_t typed = WORDS.size() + 1;
    EXPECT_EQ(log.after(typed + 2), ">  two three");
    EXPECT_EQ(log.after(typed + 4), ">  three");
    EXPECT_EQ(log.after(typed + 5), "> one two three");
    EXPECT_EQ(r.line, WORDS);
}

TEST(KillKeys, YankPopCyclesThroughTheRing)
{
    Session s;
    RowLog log(s);
    std::string kills = "alpha" + C('u') + "beta" + C('u') + "gamma" + C('u');
    std::string keys = kills + C('y') + M('y') + M('y') + M('y');
    LineResult r = s.read_line("> ", keys + RET);
    size_t n = kills.size();
    EXPECT_EQ(log.after(n + 1), "> gamma");
    EXPECT_EQ(log.after(n + 3), "> beta");
    EXPECT_EQ(log.after(n + 5), "> alpha");
    EXPECT_EQ(log.after(n + 7), "> gamma");
    EXPECT_EQ(r.line, "gamma");
    EXPECT_EQ(r.bells, 0);
}

TEST(KillKeys, YankPopRefusesAfterAnyOtherCommand)
{
    expect_key_cases({
        {"after typing", "abc" + C('u') + C('y') + "x" + M('y'), "abcx", 1},
        {"after a motion", "abc" + C('u') + C('y') + C('b') + M('y'), "abc", 1},
        {"after a deletion", "abc" + C('u') + C('y') + DEL + M('y'), "ab", 1},
        {"with nothing yanked", "abc" + C('u') + M('y'), "", 1},
    });
}

TEST(KillKeys, YankWithAnEmptyRingRingsAndChangesNothing)
{
    Session s;
    LineResult r = s.read_line("> ", "ab" + C('y') + M('y') + "c" + RET);
    EXPECT_EQ(r.line, "abc");
    EXPECT_EQ(r.bells, 2);
}

TEST(KillKeys, KillRegionKeepsThePointWhereItWas)
{
    // kill-region has no default key; C-o is free in the emacs keymap.
    bind_slot(emacs_standard_keymap, ctrl_key('o'), cmd_kill_region);
    Session s;
    std::string set_mark_at_1 = C('a') + C('f') + std::string(1, '\0');
    LineResult r = s.read_line("> ", "abcdefgh" + set_mark_at_1 + times(3, C('f')) + C('o') + "X" + RET);
    EXPECT_EQ(r.line, "aefgXh");
    EXPECT_EQ(r.bells, 0);
}

TEST(KillKeys, EmptyKillsAtTheLineStartRing)
{
    struct Case {
        const char *name;
        std::string keys;
    } cases[] = {
        {"unix-line-discard", C('u')},
        {"unix-word-rubout", C('w')},
        {"backward-kill-line", C('x') + DEL},
    };
    for (const Case &c : cases) {
        Session s;
        LineResult r = s.read_line("> ", "abc" + C('a') + c.keys + RET);
        EXPECT_EQ(r.line, "abc") << c.name;
        EXPECT_EQ(r.bells, 1) << c.name;
    }
}

// ---- Words of earlier lines --------------------------------------------------

TEST(YankArgKeys, YankLastArgWalksBackAndTurnsRound)
{
    add_history("ls -l /tmp");
    add_history("cat notes.txt");
    expect_key_cases({
        {"last word of the previous line", M('.'), "notes.txt", 0},
        {"again: the line before", M('.') + M('.'), "/tmp", 0},
        {"M-_ is the same command", M('_') + M('_'), "/tmp", 0},
        {"past the oldest line", M('.') + M('.') + M('.'), "", 1},
        {"M-- turns back toward newer lines", M('.') + M('.') + M('-') + M('.'), "notes.txt", 0},
        {"an explicit argument picks the word", M('0') + M('.'), "cat", 0},
        {"after typed text", "x " + M('.') + M('.'), "x /tmp", 0},
    });
}

TEST(YankArgKeys, YankLastArgSplitsAtShellOperators)
{
    add_history("ls >out");
    add_history("grep x<in|sort");
    expect_key_cases({
        {"the word after a pipe", M('.'), "sort", 0},
        {"the word after a redirection", M('.') + M('.'), "out", 0},
        {"an explicit count picks a word; an operator is one", M('2') + M('.'), "<", 0},
    });
}

TEST(YankArgKeys, YankNthArgPicksAWordOfThePreviousLine)
{
    add_history("ls -l /tmp");
    const std::string nth = M(C('y'));
    expect_key_cases({
        {"default: the first argument", nth, "-l", 0},
        {"0: the command word", M('0') + nth, "ls", 0},
        {"36: the last word", M('3') + M('6') + nth, "/tmp", 0},
        {"no such word", M('5') + nth, "", 1},
        {"a huge count", M('9') + M('9') + M('9') + M('9') + M('9') + M('9') + M('9') + M('9') + M('9') + M('9') + nth, "", 1},
        {"one undo takes the word back", "a" + nth + C('_'), "a", 0},
    });
}

TEST(YankArgKeys, ARepeatAfterAPressThatInsertedNothingKeepsOtherEdits)
{
    // With an empty history no press inserts anything: the typed x is the
    // newest undo step and must survive every repeat.
    {
        Session s;
        LineResult r = s.read_line("> ", "x" + M('.') + M('.') + M('.') + RET);
        EXPECT_EQ(r.line, "x");
        EXPECT_EQ(r.bells, 3);
    }
    // The second press removes the first one's word and finds no older
    // line; the third must not then remove the typed x.
    add_history("ls -l /tmp");
    {
        Session s;
        LineResult r = s.read_line("> ", "x" + M('.') + M('.') + M('.') + RET);
        EXPECT_EQ(r.line, "x");
        EXPECT_EQ(r.bells, 2);
    }
}

TEST(YankArgKeys, AFailedSearchLeavesTheHistoryAsItWas)
{
    add_history("ls -l /tmp");
    Session s;
    // The second press walks past the oldest line and finds nothing.
    LineResult r = s.read_line("> ", "x" + M('.') + M('.') + RET);
    EXPECT_EQ(r.line, "x");
    EXPECT_EQ(where_history(), history_length);
    ASSERT_EQ(history_length, 1);
    EXPECT_STREQ(history_get(history_base)->line, "ls -l /tmp");
    EXPECT_EQ(history_get(history_base)->data, nullptr);
    // And the next line's history moves start from the newest entry.
    r = s.read_line("> ", C('p') + RET);
    EXPECT_EQ(r.line, "ls -l /tmp");
}

}  // namespace
