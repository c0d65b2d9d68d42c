// History search: anchored and unanchored searches in both directions, the
// position they leave behind, and searching from a given position.
#include <gtest/gtest.h>

#include <string>

#include "history/history.h"

namespace {

// The list every case starts from, oldest first; position past the newest.
void add_fixture()
{
    // Three entries at indexes 0 to 2; "make" begins entries 0 and 2, and the table rows rely on
    // that layout.
    add_history("make all");
    add_history("vi main.c");
    add_history("make install");
    using_history();
}

// One table row: set the position, run a single search, then check the offset returned and where
// the position ends up.
struct SearchCase {
    const char *name;
    const char *text;
    // -1 searches toward older entries and 1 toward newer ones.
    int direction;
    // Nonzero selects history_search_prefix, zero selects history_search_substring.
    int anchored;
    int start;      // position before the search (3 = past the newest)
    int result;     // offset, or -1
    int position;   // position afterwards
};

TEST(HistorySearchTest, Table)
{
    // Example: "a" searched backward from 3 finds "make install", where the rightmost "a" is at
    // offset 9, and the position moves to 2. Searched forward from 2, the leftmost "a" is at
    // offset 1.
    const SearchCase cases[] = {
        {"prefix back finds newest", "make", -1, 1, 3, 0, 2},
        {"prefix back starts with the current entry", "make", -1, 1, 2, 0, 2},
        {"prefix back from one older", "make", -1, 1, 1, 0, 0},
        {"prefix must be at the start", "install", -1, 1, 3, -1, 3},
        {"substring back takes the rightmost", "a", -1, 0, 3, 9, 2},
        {"substring forward takes the leftmost", "a", 1, 0, 2, 1, 2},
        {"forward past the newest fails at once", "make", 1, 0, 3, -1, 3},
        {"forward from the oldest", "main", 1, 0, 0, 3, 1},
        {"forward walks newer", "install", 1, 0, 0, 5, 2},
        {"empty text fails", "", -1, 0, 3, -1, 3},
        {"found entry becomes current", "main.c", -1, 0, 3, 3, 1},
        {"miss leaves position", "xyz", -1, 0, 1, -1, 1},
        {"case matters", "MAKE", -1, 0, 3, -1, 3},
        {"text longer than every line", "make install now", -1, 0, 3, -1, 3},
        {"whole line matches", "vi main.c", -1, 1, 3, 0, 1},
        {"repeated letters at the end", "ll", -1, 0, 3, 10, 2},
    };
    // The list is added once and shared by all rows, so each row sets only its starting position.
    add_fixture();
    for (const SearchCase &c : cases) {
        // A result of 1 means the start was accepted, including 3, one past the newest; if a start
        // were refused, the checks that follow would mean nothing.
        ASSERT_EQ(history_set_pos(c.start), 1) << c.name;
        int result = c.anchored ? history_search_prefix(c.text, c.direction)
                                : history_search_substring(c.text, c.direction);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(where_history(), c.position) << c.name;
    }
}

TEST(HistorySearchTest, NullTextAndEmptyListFail)
{
    // These run before the fixture is added and expect -1 from a list with no entries.
    EXPECT_EQ(history_search_substring("a", -1), -1);
    EXPECT_EQ(history_search_prefix("a", -1), -1);
    EXPECT_EQ(history_search_pos("a", -1, 0), -1);
    add_fixture();
    // A null text fails and leaves the position past the newest.
    EXPECT_EQ(history_search_substring(nullptr, -1), -1);
    EXPECT_EQ(where_history(), 3);
}

TEST(HistorySearchTest, RepeatingAfterSteppingBackWalksOlder)
{
    add_fixture();
    // The first match moves the position to 2; previous_history moves it to 1, so the repeated
    // search reaches entry 0.
    EXPECT_EQ(history_search_prefix("make", -1), 0);
    EXPECT_STREQ(current_history()->line, "make install");
    previous_history();
    EXPECT_EQ(history_search_prefix("make", -1), 0);
    EXPECT_STREQ(current_history()->line, "make all");
    previous_history();
    EXPECT_EQ(history_search_prefix("make", -1), 0);
    EXPECT_EQ(where_history(), 0);
}

TEST(HistorySearchTest, SearchFromAPositionRestoresTheCurrentOne)
{
    add_fixture();
    // history_search_pos returns the index of the matching entry: "make" backward from 1 is entry
    // 0, forward from 1 is entry 2.
    EXPECT_EQ(history_search_pos("make", -1, 1), 0);
    EXPECT_EQ(where_history(), 3);
    EXPECT_EQ(history_search_pos("make", 1, 1), 2);
    EXPECT_EQ(history_search_pos("xyz", -1, 2), -1);
    EXPECT_EQ(where_history(), 3);
    // A rejected start leaves the current position in force: from past the
    // newest a backward search finds the newest match.
    ASSERT_EQ(history_set_pos(1), 1);
    EXPECT_EQ(history_search_pos("make", -1, 99), 0);
    EXPECT_EQ(history_search_pos("make", -1, -5), 0);
    EXPECT_EQ(where_history(), 1);
}

TEST(HistorySearchTest, PositionLeftBeyondAShrunkListCountsAsTheEnd)
{
    add_fixture();
    add_history("make clean");
    // Position 4 is one past "make clean"; the caller owns the entry that remove_history returns
    // and frees it.
    history_set_pos(4);
    history_entry *removed = remove_history(3);
    free(removed->line);
    free(removed);
    // The position (4) now lies past history_length (3).
    EXPECT_EQ(history_search_prefix("make", -1), 0);
    // The search acts as if it started from 3 and stops at "make install", entry 2, offset 0.
    EXPECT_EQ(where_history(), 2);
}

TEST(HistorySearchTest, HighBytesCompareExactly)
{
    add_history("caf\xc3\xa9 \xff end");
    using_history();
    // Bytes are compared exactly: "caf" takes 0-2, the two-byte sequence 3-4, the space 5, so the
    // lone high byte is at 6.
    EXPECT_EQ(history_search_substring("\xff", -1), 6);
    EXPECT_EQ(history_search_substring("\xc3\xa9", 1), 3);
}

}  // namespace
