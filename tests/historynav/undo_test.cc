// Undo as the user meets it: typed keys undone in bursts, commands undone
// as one step, revert-line; and the group rules of the undo list itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

#include "killring/ring_fixture.h"

using namespace qrtest;

namespace {

// The twenty-five letters fall into two undo steps, twenty then five, so each C-_ below can be
// checked against the row it leaves.
TEST(UndoKeys, TwentyFiveTypedKeysUndoInTwoSteps)
{
    Session s;
    std::vector<std::string> rows;
    // Row zero is recorded before each key is read, so rows.at(n) is the line after the first n
    // keys; index 25 is after the last letter and 26 and 27 are after the first two undos.
    s.on_each_key([&](int) { rows.push_back(s.row(0)); });
    std::string typed = "abcdefghijklmnopqrstuvwxy";
    LineResult r = s.read_line("> ", typed + C('_') + C('_') + C('_') + RET, Feed::Typed);
    EXPECT_EQ(rows.at(25), "> " + typed);
    EXPECT_EQ(rows.at(26), "> " + typed.substr(0, 20)) << "the first undo removes the last five";
    EXPECT_EQ(rows.at(27), ">") << "the second removes the first twenty";
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 1) << "the third finds nothing to undo";
}

TEST(UndoKeys, EachCommandIsOneStep)
{
    // Each case gives a name, the keys, the returned line and the expected bell count; in the
    // count-of-three case the C-b motions add no steps, so three undos remove d, c and b.
    expect_key_cases({
        {"a transposition", "ab" + C('t') + C('_'), "ab", 0},
        {"a yank", "abc" + C('u') + C('y') + C('_'), "", 0},
        {"a yank, then the kill before it", "abc" + C('u') + C('y') + C('_') + C('_'), "abc", 0},
        {"a word kill", "one two" + M(DEL) + C('_'), "one two", 0},
        {"undo with a count of three", "a" + C('b') + "b" + C('b') + "c" + C('b') + "d" + M('3') + C('_'), "a", 0},
        {"a count beyond the list rings once", "a" + C('b') + "b" + M('5') + C('_'), "", 1},
        {"a negative count does nothing", "ab" + M('-') + C('_'), "ab", 0},
        {"C-x C-u is undo too", "ab" + C('x') + C('u'), "", 0},
    });
}

// The first case shows that several edits, motions included, all go back to the empty line with
// one M-r.
TEST(UndoKeys, RevertLineRestoresTheLineAsItBegan)
{
    expect_key_cases({
        {"after several edits", "abc" + C('b') + "X" + C('a') + C('d') + C('e') + DEL + "yz" + M('r'), "", 0},
        {"then typing again", "abc" + M('r') + "q", "q", 0},
        {"nothing to revert rings", M('r'), "", 1},
        {"M-C-r is revert-line too", "abc" + M(C('r')), "", 0},
    });
}

// ---- The list itself ---------------------------------------------------------------

class UndoList : public killring_test::RingTest {};

// set_line("xy", 1) puts the point at 1, so "ab" goes in after x ("xaby"); deleting 0..1 drops x
// ("aby"); the outer group covers both, so one undo gives "xy" again.
TEST_F(UndoList, NestedGroupsAreOneStep)
{
    set_line("xy", 1);
    qr_begin_undo_group();
    qr_begin_undo_group();
    qr_insert_text("ab");
    qr_end_undo_group();
    qr_delete_text(0, 1);
    qr_point = 0;
    qr_end_undo_group();
    ASSERT_EQ(line(), "aby");
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "xy");
    EXPECT_EQ(undo_list, nullptr);
    EXPECT_EQ(undo_group_depth, 0);
}

// The line is "ba" here; the first undo stops at the unclosed start record and removes only "b".
TEST_F(UndoList, AGroupStartWithoutItsEndIsAStepOfItsOwn)
{
    set_line("", 0);
    qr_insert_text("a");
    qr_begin_undo_group();  // a host that never ends its group
    qr_point = 0;
    qr_insert_text("b");
    StderrCapture err;
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "a");
    EXPECT_EQ(err.bells(), 0);
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(err.bells(), 1) << "the lone start rings";
    EXPECT_EQ(line(), "a") << "and is all that step undoes";
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "");
}

TEST_F(UndoList, AnEndWithoutAStartUndoesEverything)
{
    set_line("", 0);
    qr_insert_text("a");
    qr_point = 0;
    qr_insert_text("b");
    // A finish record with no start opens a group that is never closed.
    qr_add_undo(UNDO_GROUP_FINISH, 0, 0, nullptr);
    // The end record opens a group that never closes: the step runs to the
    // bottom of the list and reports that it ran out.
    StderrCapture err;
    EXPECT_EQ(cmd_undo(1, 0), 0);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(undo_list, nullptr);
    EXPECT_EQ(err.bells(), 1);
}

TEST_F(UndoList, HostRecordsUseThePointAndTheEnd)
{
    set_line("abcdef", 2);
    // The test expects -1 to act as the point (2) and -2 as the end (6), so undoing deletes 2..6
    // and keeps the point at 2.
    qr_add_undo(UNDO_INSERTED_TEXT, -1, -2, nullptr);
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "ab");
    EXPECT_EQ(qr_point, 2);

    set_line("abcdef", 3);
    // At point 3, undoing the deleted text puts "XY" back between c and d.
    qr_add_undo(UNDO_DELETED_TEXT, -1, -1, xstrdup("XY"));
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "abcXYdef");
}

TEST_F(UndoList, ModifyingRecordsARangeToRestore)
{
    set_line("abcdefgh", 0);
    // An empty range records nothing.
    qr_modifying(4, 4);
    EXPECT_EQ(undo_list, nullptr);
    // The bounds are given as end then start, yet the saved text is cdef from 2..6, which undo
    // puts back.
    qr_modifying(6, 2);
    for (int i = 2; i < 6; i++) qr_line_buffer[i] = '*';
    ASSERT_EQ(line(), "ab****gh");
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "abcdefgh");
    EXPECT_EQ(undo_list, nullptr);
}

}  // namespace
