// The kill ring driven directly: what each kill saves, how consecutive
// kills join, the ring's limit, yank and yank-pop, and the refusals.
#include "killring/ring_fixture.h"

#include <climits>

namespace killring_test {
namespace {

using Entries = std::vector<std::string>;

TEST_F(RingTest, KillTextSavesTheRangeInEitherOrderAndClampsBadBounds)
{
    struct Case {
        int from, to;
        const char *line_after;
        const char *saved;  // null: nothing saved
    } cases[] = {
        {0, 5, " world", "hello"},
        {5, 0, " world", "hello"},
        {6, 1000, "hello ", "world"},  // past the end: cut at the end
        {-3, 2, "llo world", "he"},    // below 0: cut at 0
        {4, 4, "hello world", nullptr},
        {50, 1000, "hello world", nullptr},  // wholly past the end: empty
        {-9, -1, "hello world", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kill " << c.from << ".." << c.to);
        other_command();
        int entries_before = kill_ring_count;
        set_line("hello world", 3);
        EXPECT_EQ(qr_kill_text(c.from, c.to), 0);
        EXPECT_EQ(line(), c.line_after);
        EXPECT_EQ(qr_point, 3) << "the kill primitive leaves the point to its caller";
        EXPECT_EQ(last_command_was_kill, 1) << "even an empty kill counts as a kill";
        if (c.saved) {
            EXPECT_EQ(kill_ring_count, entries_before + 1);
            EXPECT_EQ(current_entry(), c.saved);
        } else {
            EXPECT_EQ(kill_ring_count, entries_before);
        }
    }
}

TEST_F(RingTest, ConsecutiveKillsJoinInTheDirectionOfTheKill)
{
    // Forward kills go after what the entry holds.
    set_line("one two three", 0);
    qr_kill_text(0, 4);
    qr_kill_text(0, 4);
    EXPECT_EQ(ring(), (Entries{"one two "}));

    // Backward kills go in front of it; a non-kill in between starts anew.
    other_command();
    set_line("one two three", 13);
    qr_kill_text(13, 8);
    qr_kill_text(8, 4);
    EXPECT_EQ(ring(), (Entries{"one two ", "two three"}));
    EXPECT_EQ(current_entry(), "two three");
}

TEST_F(RingTest, AnEndlessRunOfKillsKeepsJoining)
{
    // However long the run, each kill must still change the flag (the loop
    // step looks for a change) and keep it non-zero.
    set_line("abcde", 0);
    qr_kill_text(0, 1);
    last_command_was_kill = INT_MAX;
    for (int i = 0; i < 2; i++) {
        int before = last_command_was_kill;
        EXPECT_EQ(run(cmd_delete_char, 2), 0);
        EXPECT_NE(last_command_was_kill, before);
        EXPECT_GT(last_command_was_kill, 0);
    }
    EXPECT_EQ(ring(), (Entries{"abcde"}));
}

TEST_F(RingTest, FirstKillAfterAnEmptyKillOnANewRingIsTheTextAlone)
{
    // The empty kill leaves the flag set while no ring exists yet: the entry
    // made for the next kill has nothing to be joined onto.
    set_line("hello", 2);
    qr_kill_text(2, 2);
    ASSERT_EQ(kill_ring, nullptr);
    qr_kill_text(0, 2);
    EXPECT_EQ(ring(), (Entries{"he"}));

    // The same through an empty region copy followed by a real kill.
    other_command();
    set_line("abc", 1);
    qr_mark = 1;
    run(cmd_copy_region_as_kill);
    EXPECT_EQ(ring(), (Entries{"he"}));
    qr_kill_text(1, 3);
    EXPECT_EQ(ring(), (Entries{"hebc"})) << "joined onto the entry that existed";
}

TEST_F(RingTest, RingKeepsTheTenNewestKillsWithNoEmptySlots)
{
    set_line("abcdefghijk", 0);
    for (int i = 0; i < 11; i++) {
        other_command();
        qr_kill_text(0, 1);
    }
    EXPECT_EQ(ring(), (Entries{"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}));
    EXPECT_EQ(current_entry(), "k");
}

TEST_F(RingTest, ViKillsInARowReplaceTheNewestEntry)
{
    set_line("x", 0);
    qr_kill_text(0, 1);
    other_command();
    editing_mode = VI_EDITING;
    set_line("one two", 0);
    qr_kill_text(0, 4);
    qr_kill_text(0, 3);
    EXPECT_EQ(ring(), (Entries{"x", "two"}));
    EXPECT_EQ(line(), "");
}

TEST_F(RingTest, TextKilledWithoutEchoIsDeletedButNeverKept)
{
    set_line("public", 0);
    qr_kill_text(0, 6);
    ASSERT_EQ(ring(), (Entries{"public"}));

    // A password prompt: the line may be edited, the secret not kept.  The
    // kill right after the first one would otherwise join onto it.
    terminal_echo = 0;
    set_line("hunter2", 7);
    qr_kill_text(7, 3);
    EXPECT_EQ(line(), "hun");
    set_line("hunter2", 0);
    qr_mark = 7;
    run(cmd_copy_region_as_kill);
    run(cmd_kill_region);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(ring(), (Entries{"public"}));

    // A later yank shows only what was killed in the open.
    terminal_echo = 1;
    other_command();
    set_line("", 0);
    EXPECT_EQ(run(cmd_yank), 0);
    EXPECT_EQ(line(), "public");
}

TEST_F(RingTest, RegionCommandsRefuseAMarkBelowZero)
{
    for (command_fn command : {cmd_kill_region, cmd_copy_region_as_kill}) {
        qrtest::StderrCapture err;
        set_line("abcdef", 3);
        qr_mark = -1;
        last_command_was_kill = 0;
        EXPECT_EQ(command(1, 0), -1);
        EXPECT_EQ(err.bells(), 1);
        EXPECT_EQ(line(), "abcdef");
        EXPECT_EQ(qr_point, 3);
        EXPECT_EQ(qr_mark, -1);
        EXPECT_EQ(last_command_was_kill, 0);
        EXPECT_EQ(kill_ring, nullptr);
    }
}

TEST_F(RingTest, KillRegionKeepsThePointIndexAndClampsAFarMark)
{
    struct Case {
        const char *text;
        int point, mark;
        const char *line_after;
        int point_after, mark_after;
        const char *saved;
    } cases[] = {
        {"abcdefgh", 4, 1, "aefgh", 4, 1, "bcd"},  // point after the mark stays at 4
        {"abcdefgh", 1, 4, "aefgh", 1, 4, "bcd"},
        {"abcdef", 2, 100, "ab", 2, 2, "cdef"},    // the mark beyond the end means the end
        {"abcdef", 6, 6, "abcdef", 6, 6, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " point " << c.point << " mark " << c.mark);
        other_command();
        int entries_before = kill_ring_count;
        set_line(c.text, c.point);
        qr_mark = c.mark;
        EXPECT_EQ(run(cmd_kill_region), 0);
        EXPECT_EQ(line(), c.line_after);
        EXPECT_EQ(qr_point, c.point_after);
        EXPECT_EQ(qr_mark, c.mark_after);
        if (c.saved)
            EXPECT_EQ(current_entry(), c.saved);
        else
            EXPECT_EQ(kill_ring_count, entries_before);
    }
}

TEST_F(RingTest, CopyRegionLeavesTheLineAndJoinsLikeAKill)
{
    set_line("abcdef", 1);
    qr_mark = 3;
    run(cmd_copy_region_as_kill);
    qr_point = 3;
    qr_mark = 5;
    run(cmd_copy_region_as_kill);
    EXPECT_EQ(line(), "abcdef");
    EXPECT_EQ(qr_point, 3);
    EXPECT_EQ(ring(), (Entries{"bcde"}));
}

TEST_F(RingTest, CopyWordCommandsSaveWordsWithoutSeparatorsOrMoving)
{
    struct Case {
        command_fn command;
        int count, point;
        const char *saved;
    } cases[] = {
        {cmd_copy_forward_word, 1, 1, "foo"},  // from the blank before foo
        {cmd_copy_forward_word, 2, 1, "foo bar"},
        {cmd_copy_backward_word, 1, 9, "bar"},
        {cmd_copy_backward_word, 2, 9, "foo bar"},
        {cmd_copy_forward_word, -1, 9, "bar"},  // negative: the other direction
        {cmd_copy_backward_word, -1, 1, "foo"},
        // The most negative count has no positive twin: it must turn round
        // as the largest count, not bounce between the two commands.
        {cmd_copy_forward_word, INT_MIN, 9, "x foo bar"},
        {cmd_copy_backward_word, INT_MIN, 1, "x foo bar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " from " << c.point);
        other_command();
        set_line("x foo bar", c.point);
        qr_mark = 7;
        EXPECT_EQ(run(c.command, c.count), 0);
        EXPECT_EQ(line(), "x foo bar");
        EXPECT_EQ(qr_point, c.point);
        EXPECT_EQ(qr_mark, 7);
        EXPECT_EQ(current_entry(), c.saved);
    }
}

TEST_F(RingTest, KillLineCommandsAndTheirNegativeCounts)
{
    expect_kill_cases("hello world", {
        {cmd_kill_line, 1, 6, "hello ", 6, "world"},
        {cmd_kill_line, 5, 0, "", 0, "hello world"},
        {cmd_kill_line, -1, 6, "world", 0, "hello "},
        {cmd_backward_kill_line, 1, 6, "world", 0, "hello "},
        {cmd_backward_kill_line, -2, 6, "hello ", 6, "world"},
        {cmd_unix_line_discard, 1, 6, "world", 0, "hello "},
        {cmd_kill_whole_line, 1, 3, "", 0, "hello world"},
    });
}

TEST_F(RingTest, KillLineAtTheEndIsNoKill)
{
    set_line("abc", 0);
    run(cmd_kill_line);
    set_line("xyz", 3);
    run(cmd_kill_line);
    EXPECT_EQ(last_command_was_kill, 0);
    set_line("xyz", 0);
    run(cmd_kill_line);
    EXPECT_EQ(ring(), (Entries{"abc", "xyz"})) << "the kill after it starts a new entry";
}

TEST_F(RingTest, KillWholeLineIsOneUndoStep)
{
    set_line("abc def", 3);
    run(cmd_kill_whole_line);
    ASSERT_EQ(line(), "");
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "abc def");
    EXPECT_EQ(undo_list, nullptr);

    // On an empty line it counts as a kill but leaves nothing to undo.
    set_line("", 0);
    last_command_was_kill = 0;
    cmd_kill_whole_line(1, 0);
    EXPECT_EQ(last_command_was_kill, 1);
    EXPECT_EQ(undo_list, nullptr);
}

TEST_F(RingTest, CommandsAtTheLineStartRefuseAndChangeNothing)
{
    for (command_fn command : {cmd_backward_kill_line, cmd_unix_word_rubout, cmd_unix_line_discard}) {
        qrtest::StderrCapture err;
        other_command();
        set_line("abc", 0);
        EXPECT_EQ(run(command), -1);
        EXPECT_EQ(err.bells(), 1);
        EXPECT_EQ(line(), "abc");
        EXPECT_EQ(last_command_was_kill, 0);
        EXPECT_EQ(kill_ring, nullptr);
    }
}

TEST_F(RingTest, UnixWordRuboutSplitsOnlyAtSpacesAndTabs)
{
    struct Case {
        const char *text;
        int point, count;
        const char *line_after;
        int point_after;
        const char *saved;
    } cases[] = {
        {"one two  three", 14, 1, "one two  ", 9, "three"},
        {"one two  three", 14, 2, "one ", 4, "two  three"},
        {"one two  three", 14, 0, "one two  ", 9, "three"},   // 0 counts as 1
        {"one two  three", 14, -3, "one two  ", 9, "three"},  // so does a negative count
        {"one two  three", 14, 1000000, "", 0, "one two  three"},
        {"one two  three", 7, 1, "one   three", 4, "two"},
        {"a.b/c-d", 7, 1, "", 0, "a.b/c-d"},
        {"a\tb", 3, 1, "a\t", 2, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " count " << c.count);
        other_command();
        set_line(c.text, c.point);
        EXPECT_EQ(run(cmd_unix_word_rubout, c.count), 0);
        EXPECT_EQ(line(), c.line_after);
        EXPECT_EQ(qr_point, c.point_after);
        EXPECT_EQ(current_entry(), c.saved);
    }
}

TEST_F(RingTest, WordKillsJoinIntoOneEntry)
{
    set_line("one two three", 0);
    for (int i = 0; i < 3; i++) run(cmd_kill_word);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(ring(), (Entries{"one two three"}));

    other_command();
    set_line("one two three", 13);
    run(cmd_backward_kill_word);
    run(cmd_backward_kill_word);
    EXPECT_EQ(line(), "one ");
    EXPECT_EQ(qr_point, 4);
    EXPECT_EQ(current_entry(), "two three");

    // Negative counts turn the direction round; at the end nothing is killed.
    other_command();
    set_line("ab cd", 5);
    run(cmd_kill_word, -1);
    EXPECT_EQ(line(), "ab ");
    EXPECT_EQ(current_entry(), "cd");
    other_command();
    run(cmd_kill_word);
    EXPECT_EQ(last_command_was_kill, 0);
}

TEST_F(RingTest, WordKillsTakeAnyCount)
{
    expect_kill_cases("ab cd", {
        {cmd_kill_word, INT_MAX, 1, "a", 1, "b cd"},
        {cmd_kill_word, INT_MIN, 4, "d", 0, "ab c"},
        {cmd_kill_word, -2, 5, "", 0, "ab cd"},
        {cmd_backward_kill_word, INT_MAX, 4, "d", 0, "ab c"},
        {cmd_backward_kill_word, INT_MIN, 1, "a", 1, "b cd"},
        {cmd_backward_kill_word, -2, 0, "", 0, "ab cd"},
    });
}

TEST_F(RingTest, EmptyRegionCopyKeepsKillsJoining)
{
    set_line("one two three", 0);
    run(cmd_kill_word);
    qr_mark = qr_point;
    run(cmd_copy_region_as_kill);
    run(cmd_kill_word);
    EXPECT_EQ(ring(), (Entries{"one two"}));
}

TEST_F(RingTest, YankAndYankPopCycleThroughTheRing)
{
    for (const char *text : {"one", "two", "three"}) {
        other_command();
        set_line(text, 0);
        run(cmd_kill_line);
    }
    other_command();
    set_line("> ", 2);
    run(cmd_yank);
    EXPECT_EQ(line(), "> three");
    EXPECT_EQ(qr_mark, 2);
    EXPECT_EQ(qr_point, 7);
    const char *expected[] = {"> two", "> one", "> three", "> two"};
    for (const char *want : expected) {
        EXPECT_EQ(run(cmd_yank_pop), 0);
        EXPECT_EQ(line(), want);
        EXPECT_EQ(qr_point, static_cast<int>(strlen(want)));
    }
}

TEST_F(RingTest, YankPopRefusesOutOfPlace)
{
    set_line("abc", 0);
    run(cmd_kill_line);

    // After a command that is not a yank.
    {
        qrtest::StderrCapture err;
        other_command();
        set_line("xabc", 4);
        EXPECT_EQ(run(cmd_yank_pop), -1);
        EXPECT_EQ(err.bells(), 1);
        EXPECT_EQ(line(), "xabc");
    }
    // Right after a yank, but the yanked text is no longer before the point.
    {
        qrtest::StderrCapture err;
        set_line("xabd", 4);
        previous_command = cmd_yank;
        EXPECT_EQ(cmd_yank_pop(1, 0), -1);
        EXPECT_EQ(err.bells(), 1);
        EXPECT_EQ(line(), "xabd");
        set_line("ab", 2);
        previous_command = cmd_yank;
        EXPECT_EQ(cmd_yank_pop(1, 0), -1);
        EXPECT_EQ(line(), "ab");
    }
}

TEST_F(RingTest, YankWithAnEmptyRingRefuses)
{
    qrtest::StderrCapture err;
    set_line("abc", 1);
    EXPECT_EQ(run(cmd_yank), -1);
    EXPECT_EQ(err.bells(), 1);
    EXPECT_EQ(line(), "abc");
    EXPECT_EQ(qr_point, 1);
    EXPECT_EQ(run(cmd_yank_pop), -1);
    EXPECT_EQ(line(), "abc");
}

TEST_F(RingTest, ElevenKillsThenTenYankPopsComeBackToTheNewest)
{
    for (int i = 0; i < 11; i++) {
        other_command();
        set_line("k" + std::to_string(i), 0);
        run(cmd_kill_line);
    }
    other_command();
    set_line("", 0);
    run(cmd_yank);
    EXPECT_EQ(line(), "k10");
    std::vector<std::string> seen;
    for (int i = 0; i < 10; i++) {
        run(cmd_yank_pop);
        seen.push_back(line());
    }
    EXPECT_EQ(seen, (Entries{"k9", "k8", "k7", "k6", "k5", "k4", "k3", "k2", "k1", "k10"}));
}

TEST_F(RingTest, ViYankArgPutsASpaceBeforeTheWordInOneUndoStep)
{
    add_history("ls -l /tmp");
    using_history();
    editing_mode = VI_EDITING;
    set_line("ab", 2);
    EXPECT_EQ(yank_arg('$', 0, 0), 0);
    EXPECT_EQ(line(), "ab /tmp");
    EXPECT_EQ(qr_point, 7);
    EXPECT_EQ(where_history(), history_length) << "the history position is put back";
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_EQ(line(), "ab");
    EXPECT_EQ(undo_list, nullptr);
}

// The yank-argument commands take one word through the history library's
// word extraction, with the same position as first and last.
TEST(YankWords, PicksOneWordOfALine)
{
    struct Case {
        const char *line;
        int position;
        const char *word;  // null: no such word
    } cases[] = {
        {"ls -l /tmp", 0, "ls"},
        {"ls -l /tmp", 1, "-l"},
        {"ls -l /tmp", '$', "/tmp"},
        {"ls -l /tmp", -1, "-l"},  // counts back from the last word
        {"ls -l /tmp", -2, "ls"},
        {"ls -l /tmp", -3, nullptr},
        {"ls -l /tmp", 3, nullptr},
        {"ls -l /tmp", 2147483647, nullptr},
        {"ls -l /tmp", -2147483647 - 1, nullptr},
        {"  spaced\t out  ", 1, "out"},
        {"echo \"a b\" 'c d'", 1, "\"a b\""},
        {"echo \"a b\" 'c d'", '$', "'c d'"},
        {"a\\ b c", 0, "a\\ b"},
        {"x 'unclosed quote", 1, "'unclosed quote"},
        {"trailing\\", 0, "trailing\\"},
        {"", 0, nullptr},
        {"   ", '$', nullptr},
        {"ls >out", '$', "out"},  // shell operators are words of their own
        {"make&&ls", 1, "&&"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" word " << c.position);
        char *word = history_arg_extract(c.position, c.position, c.line);
        if (c.word == nullptr) {
            EXPECT_EQ(word, nullptr);
        } else {
            ASSERT_NE(word, nullptr);
            EXPECT_STREQ(word, c.word);
        }
        free(word);
    }
}

}  // namespace
}  // namespace killring_test
