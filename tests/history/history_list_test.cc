// The history list: adding, growth, stifling, numbering, the current
// position, removal and replacement, and saving and restoring the state.
// Every test runs in its own process and starts from an empty list.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "history/history.h"

namespace {

// Frees an entry handed back by remove_history or replace_history_entry.
void free_entry(history_entry *entry)
{
    ASSERT_NE(entry, nullptr);
    free(entry->line);
    free(entry);
}

// Adds "line1" .. "lineN".
void add_lines(int count, int first = 1)
{
    for (int i = first; i < first + count; i++) add_history(("line" + std::to_string(i)).c_str());
}

// The texts of the list, oldest first, read by walking to the terminator.
std::vector<std::string> texts()
{
    std::vector<std::string> result;
    history_entry **list = history_list();
    if (list == nullptr) return result;
    for (int i = 0; list[i] != nullptr; i++) result.push_back(list[i]->line);
    return result;
}

// The text of an entry, or "<null>".
std::string text_of(const history_entry *entry)
{
    return entry == nullptr ? "<null>" : entry->line;
}

// The number of allocated slots, read through a state snapshot.
int slots()
{
    history_state *state = history_get_history_state();
    int result = state->slots;
    free(state);
    return result;
}

using Texts = std::vector<std::string>;

TEST(HistoryListTest, AddKeepsACopyAndTheTerminator)
{
    EXPECT_EQ(history_list(), nullptr);
    char buffer[] = "first";
    add_history(buffer);
    buffer[0] = 'X';
    add_history("second");
    EXPECT_EQ(texts(), (Texts{"first", "second"}));
    EXPECT_EQ(history_length, 2);
    EXPECT_EQ(history_list()[0]->data, nullptr);
    // Adding does not move the position.
    EXPECT_EQ(where_history(), 0);
}

TEST(HistoryListTest, GrowsInStepsOfFiftyAndStaysTerminated)
{
    for (int i = 1; i <= 120; i++) {
        add_history("x");
        ASSERT_EQ(history_length, i);
        ASSERT_EQ(history_list()[history_length], nullptr) << "after add " << i;
        // 49 entries fit into the first 50 slots with the terminator.
        int expected_slots = (i / 50 + 1) * 50;
        ASSERT_EQ(slots(), expected_slots) << "after add " << i;
    }
}

TEST(HistoryListTest, NullLineAddsNothing)
{
    add_lines(2);
    add_history(nullptr);
    EXPECT_EQ(texts(), (Texts{"line1", "line2"}));
}

TEST(HistoryListTest, StifledAddDropsTheOldestAndKeepsNumbers)
{
    stifle_history(3);
    add_lines(3);
    EXPECT_EQ(history_base, 1);
    add_history("line4");
    EXPECT_EQ(history_length, 3);
    EXPECT_EQ(history_base, 2);
    EXPECT_EQ(texts(), (Texts{"line2", "line3", "line4"}));
    EXPECT_EQ(text_of(history_get(2)), "line2");
    EXPECT_EQ(text_of(history_get(4)), "line4");
    EXPECT_EQ(history_get(1), nullptr);
    // Many more lines: every entry stays reachable by its own number.
    add_lines(200, 5);
    EXPECT_EQ(history_length, 3);
    EXPECT_EQ(history_base, 202);
    for (int n = 202; n <= 204; n++) EXPECT_EQ(text_of(history_get(n)), "line" + std::to_string(n));
    EXPECT_EQ(history_list()[3], nullptr);
}

TEST(HistoryListTest, StifleKeepsTheNewestAndNumbersThemFromTheCountDropped)
{
    add_lines(5);
    stifle_history(2);
    EXPECT_EQ(texts(), (Texts{"line4", "line5"}));
    EXPECT_EQ(history_length, 2);
    // The base becomes the number of entries discarded (3), not 1 + 3.
    EXPECT_EQ(history_base, 3);
    EXPECT_EQ(text_of(history_get(3)), "line4");
    EXPECT_EQ(text_of(history_get(4)), "line5");
    EXPECT_EQ(history_get(5), nullptr);
    EXPECT_EQ(history_is_stifled(), 1);
    EXPECT_EQ(max_input_history, 2);

    // A second, tighter limit assigns the base again from its own count.
    stifle_history(1);
    EXPECT_EQ(history_base, 1);
    EXPECT_EQ(text_of(history_get(1)), "line5");

    // A wider limit drops nothing and leaves the numbering alone.
    stifle_history(10);
    EXPECT_EQ(history_base, 1);
    EXPECT_EQ(texts(), (Texts{"line5"}));
}

TEST(HistoryListTest, StifleToZeroOrBelowEmptiesAndBlocksAdds)
{
    for (int limit : {0, -4, INT_MIN}) {
        clear_history();
        unstifle_history();
        add_lines(3);
        stifle_history(limit);
        EXPECT_EQ(history_length, 0) << limit;
        EXPECT_EQ(max_input_history, 0) << limit;
        EXPECT_EQ(history_is_stifled(), 1) << limit;
        add_history("ignored");
        EXPECT_EQ(history_length, 0) << limit;
        EXPECT_EQ(history_list()[0], nullptr) << limit;
    }
}

TEST(HistoryListTest, LimitLoweredDirectlyIsStillHonoured)
{
    stifle_history(10);
    add_lines(6);
    // A host may write the exported limit itself.
    max_input_history = 3;
    add_history("line7");
    EXPECT_EQ(texts(), (Texts{"line5", "line6", "line7"}));
    EXPECT_EQ(text_of(history_get(7)), "line7");
    max_input_history = -1;
    add_history("line8");
    EXPECT_EQ(texts(), (Texts{"line5", "line6", "line7"}));
}

// A host may continue its numbering from anywhere, up to the largest int.
// Dropping entries then must neither overflow the base (the sanitizer
// build stops on that) nor lose the entries that are still reachable.
TEST(HistoryListTest, BaseNearTheLargestIntNeverOverflows)
{
    history_base = INT_MAX - 1;
    stifle_history(2);
    add_lines(2);
    EXPECT_EQ(text_of(history_get(INT_MAX - 1)), "line1");
    EXPECT_EQ(text_of(history_get(INT_MAX)), "line2");

    struct add_case {
        const char *added;
        const char *numbered_max;  // the entry history_get(INT_MAX) finds
    };
    const add_case cases[] = {{"line3", "line2"}, {"line4", "line3"}, {"line5", "line4"}};
    for (const add_case &c : cases) {
        add_history(c.added);
        EXPECT_EQ(history_base, INT_MAX) << c.added;
        EXPECT_EQ(text_of(history_get(INT_MAX)), c.numbered_max) << c.added;
        EXPECT_EQ(history_length, 2) << c.added;
    }

    // Stifling assigns the base from the count dropped, whatever it was.
    unstifle_history();
    add_lines(3, 6);
    ASSERT_EQ(history_length, 5);
    stifle_history(1);
    EXPECT_EQ(history_base, 4);
    EXPECT_EQ(text_of(history_get(4)), "line8");
}

TEST(HistoryListTest, UnstifleReportsAndKeepsTheLimit)
{
    EXPECT_EQ(unstifle_history(), 0);
    stifle_history(10);
    EXPECT_EQ(unstifle_history(), -10);
    EXPECT_EQ(max_input_history, 10);
    EXPECT_EQ(history_is_stifled(), 0);
    EXPECT_EQ(unstifle_history(), 10);
    // Unstifled, the list grows past the old limit.
    add_lines(12);
    EXPECT_EQ(history_length, 12);
    EXPECT_EQ(history_base, 1);
}

TEST(HistoryListTest, WalkingThePosition)
{
    add_lines(3);
    using_history();
    EXPECT_EQ(where_history(), 3);
    EXPECT_EQ(current_history(), nullptr);
    EXPECT_EQ(next_history(), nullptr);
    EXPECT_EQ(where_history(), 3);

    EXPECT_EQ(text_of(previous_history()), "line3");
    EXPECT_EQ(where_history(), 2);
    EXPECT_EQ(text_of(current_history()), "line3");
    EXPECT_EQ(text_of(previous_history()), "line2");
    EXPECT_EQ(text_of(previous_history()), "line1");
    EXPECT_EQ(previous_history(), nullptr);
    EXPECT_EQ(where_history(), 0);
    EXPECT_EQ(text_of(current_history()), "line1");

    EXPECT_EQ(text_of(next_history()), "line2");
    EXPECT_EQ(text_of(next_history()), "line3");
    // From the newest entry: past it, and nothing to return.
    EXPECT_EQ(next_history(), nullptr);
    EXPECT_EQ(where_history(), 3);
}

TEST(HistoryListTest, EmptyListRefusesEveryPositionAndIndex)
{
    for (int i : {INT_MIN, -1, 0, 1, INT_MAX}) {
        EXPECT_EQ(history_set_pos(i), 0) << i;
        EXPECT_EQ(remove_history(i), nullptr) << i;
        EXPECT_EQ(replace_history_entry(i, "x", nullptr), nullptr) << i;
        EXPECT_EQ(history_get(i), nullptr) << i;
    }
    EXPECT_EQ(current_history(), nullptr);
    EXPECT_EQ(previous_history(), nullptr);
    EXPECT_EQ(next_history(), nullptr);
    EXPECT_EQ(where_history(), 0);
    EXPECT_EQ(history_total_bytes(), 0);
    EXPECT_EQ(history_list(), nullptr);
}

TEST(HistoryListTest, OutOfRangeIndicesChangeNothing)
{
    add_lines(3);
    ASSERT_EQ(history_set_pos(1), 1);
    for (int i : {INT_MIN, -1, 3, 4, INT_MAX}) {
        EXPECT_EQ(remove_history(i), nullptr) << i;
        EXPECT_EQ(replace_history_entry(i, "x", nullptr), nullptr) << i;
    }
    for (int i : {INT_MIN, -1, 4, INT_MAX}) EXPECT_EQ(history_set_pos(i), 0) << i;
    EXPECT_EQ(texts(), (Texts{"line1", "line2", "line3"}));
    EXPECT_EQ(where_history(), 1);
    // The place past the newest entry is a valid position.
    EXPECT_EQ(history_set_pos(3), 1);
    EXPECT_EQ(where_history(), 3);
}

TEST(HistoryListTest, LogicalNumbersAtTheEdgesOfInt)
{
    add_lines(3);
    struct number_case {
        int base;
        int number;
        const char *expected;
    };
    const number_case cases[] = {
        {1, 0, "<null>"},          {1, 1, "line1"},         {1, 3, "line3"},
        {1, 4, "<null>"},          {1, INT_MIN, "<null>"},  {1, INT_MAX, "<null>"},
        {INT_MAX - 2, INT_MAX, "line3"}, {INT_MAX, INT_MIN, "<null>"},
        {INT_MIN, INT_MIN + 1, "line2"}, {INT_MIN, INT_MAX, "<null>"},
        {-5, -5, "line1"},         {-5, -3, "line3"},
    };
    for (const auto &c : cases) {
        history_base = c.base;
        EXPECT_EQ(text_of(history_get(c.number)), c.expected) << c.base << " " << c.number;
    }
}

TEST(HistoryListTest, RemoveAndReplace)
{
    add_lines(4);
    // Removing the newest moves the terminator down.
    history_entry *removed = remove_history(3);
    EXPECT_EQ(text_of(removed), "line4");
    free_entry(removed);
    EXPECT_EQ(history_list()[3], nullptr);
    EXPECT_EQ(history_length, 3);

    removed = remove_history(0);
    EXPECT_EQ(text_of(removed), "line1");
    free_entry(removed);
    EXPECT_EQ(texts(), (Texts{"line2", "line3"}));
    // Removal leaves the numbering alone.
    EXPECT_EQ(history_base, 1);
    EXPECT_EQ(text_of(history_get(1)), "line2");

    int marker = 0;
    history_entry *old = replace_history_entry(1, "new", &marker);
    EXPECT_EQ(text_of(old), "line3");
    free_entry(old);
    EXPECT_EQ(text_of(history_list()[1]), "new");
    EXPECT_EQ(history_list()[1]->data, &marker);

    // A null text is kept as an empty one.
    old = replace_history_entry(0, nullptr, &marker);
    free_entry(old);
    EXPECT_EQ(text_of(history_list()[0]), "");
    EXPECT_EQ(history_list()[0]->data, &marker);
}

TEST(HistoryListTest, ClearKeepsArrayBaseAndLimit)
{
    stifle_history(5);
    add_lines(8);
    ASSERT_EQ(history_base, 4);
    // Taking a snapshot (as slots() does) may move a stifled list to the
    // start of its array, so the array is read after it.
    int allocated = slots();
    history_entry **array = history_list();
    using_history();
    clear_history();
    EXPECT_EQ(history_length, 0);
    EXPECT_EQ(where_history(), 0);
    EXPECT_EQ(history_list(), array);
    EXPECT_EQ(array[0], nullptr);
    EXPECT_EQ(slots(), allocated);
    EXPECT_EQ(history_base, 4);
    EXPECT_EQ(history_is_stifled(), 1);
    EXPECT_EQ(max_input_history, 5);
    // Numbering of new entries continues from the kept base.
    add_history("again");
    EXPECT_EQ(text_of(history_get(4)), "again");
}

TEST(HistoryListTest, TotalBytes)
{
    add_history("ab");
    add_history("cde");
    EXPECT_EQ(history_total_bytes(), 5);
    add_history("");
    EXPECT_EQ(history_total_bytes(), 5);
    clear_history();
    EXPECT_EQ(history_total_bytes(), 0);
}

// A host hook shrinks the list while the editor stands on a newer entry:
// the position is then past the end, over slots that hold stale pointers or
// entries the host has already freed.
TEST(HistoryListTest, PositionBeyondAShrunkenListCountsAsTheEnd)
{
    add_lines(6);
    ASSERT_EQ(history_set_pos(4), 1);   // on line5
    stifle_history(3);                  // keeps line4..line6
    free_entry(remove_history(1));      // the host frees line5
    ASSERT_EQ(texts(), (Texts{"line4", "line6"}));

    EXPECT_EQ(where_history(), 2);
    EXPECT_EQ(current_history(), nullptr);
    EXPECT_EQ(next_history(), nullptr);
    EXPECT_EQ(where_history(), 2);
    EXPECT_EQ(text_of(previous_history()), "line6");
    EXPECT_EQ(where_history(), 1);
    EXPECT_EQ(text_of(previous_history()), "line4");
    EXPECT_EQ(text_of(next_history()), "line6");
    EXPECT_EQ(next_history(), nullptr);
    EXPECT_EQ(where_history(), 2);
}

TEST(HistoryListTest, PositionBeyondAClearedOrEmptiedList)
{
    add_lines(3);
    using_history();
    for (int i = 0; i < 3; i++) free_entry(remove_history(0));
    EXPECT_EQ(where_history(), 0);
    EXPECT_EQ(current_history(), nullptr);
    EXPECT_EQ(previous_history(), nullptr);
    EXPECT_EQ(next_history(), nullptr);
    // Once entries arrive again, the position still counts as the end
    // until the list grows past it.
    add_history("fresh");
    EXPECT_EQ(where_history(), 1);
    EXPECT_EQ(text_of(previous_history()), "fresh");
}

TEST(HistoryListTest, StateSnapshotAndRestore)
{
    add_lines(3);
    history_set_pos(1);
    history_state *saved = history_get_history_state();
    EXPECT_EQ(saved->entries, history_list());
    EXPECT_EQ(saved->position, 1);
    EXPECT_EQ(saved->length, 3);
    EXPECT_EQ(saved->slots, 50);
    EXPECT_EQ(saved->flags, 0);

    // Switch to a second, empty list and fill it.
    history_state empty = {nullptr, 0, 0, 0, 0};
    history_set_history_state(&empty);
    EXPECT_EQ(history_list(), nullptr);
    add_history("other");
    history_state *other = history_get_history_state();

    // Back to the first, unchanged.
    history_set_history_state(saved);
    EXPECT_EQ(texts(), (Texts{"line1", "line2", "line3"}));
    EXPECT_EQ(where_history(), 1);
    free(saved);

    // The second list's entries belong to whoever swapped it out.
    free_entry(other->entries[0]);
    free(other->entries);
    free(other);

    history_set_history_state(nullptr);
    EXPECT_EQ(history_length, 3);
}

TEST(HistoryListTest, StateFlagsOnlyEverSetStifling)
{
    stifle_history(4);
    history_state *state = history_get_history_state();
    EXPECT_EQ(state->flags, 1);

    // A clear bit leaves the list stifled.
    state->flags = 0;
    history_set_history_state(state);
    EXPECT_EQ(history_is_stifled(), 1);

    // A set bit stifles; the limit and the base are not part of the state.
    unstifle_history();
    history_base = 7;
    state->flags = 1;
    history_set_history_state(state);
    EXPECT_EQ(history_is_stifled(), 1);
    EXPECT_EQ(max_input_history, 4);
    EXPECT_EQ(history_base, 7);
    free(state);
}

}  // namespace

namespace {

// A full stifled list drops its oldest entry on every add without moving the
// rest each time; whatever it does inside, the list read through
// history_list stays contiguous, terminated and numbered.
TEST(HistoryListTest, LongRunsUnderALimitKeepTheListWhole)
{
    stifle_history(100);
    for (int i = 1; i <= 5000; i++) {
        add_history(("line" + std::to_string(i)).c_str());
        if (i % 97 == 0 || i > 4990) {
            history_entry **list = history_list();
            int expected = i < 100 ? i : 100;
            ASSERT_EQ(history_length, expected);
            ASSERT_EQ(list[history_length], nullptr) << "after add " << i;
            ASSERT_STREQ(list[0]->line, ("line" + std::to_string(i - expected + 1)).c_str());
            ASSERT_STREQ(list[expected - 1]->line, ("line" + std::to_string(i)).c_str());
            ASSERT_EQ(history_base, i - expected + 1);
            ASSERT_LT(history_length, slots());
        }
    }
    // Lifting the limit, the list grows on from where it stands.
    unstifle_history();
    for (int i = 5001; i <= 5300; i++) add_history(("line" + std::to_string(i)).c_str());
    ASSERT_EQ(history_length, 400);
    EXPECT_STREQ(history_get(history_base)->line, "line4901");
    EXPECT_STREQ(history_list()[399]->line, "line5300");
    EXPECT_EQ(history_list()[400], nullptr);
}

// A host may take a snapshot of a slid list and put it back later; the
// list must go on from it as from any other state.
TEST(HistoryListTest, SnapshotOfASlidListCanBePutBack)
{
    stifle_history(10);
    for (int i = 1; i <= 25; i++) add_history(("line" + std::to_string(i)).c_str());
    history_state *saved = history_get_history_state();
    EXPECT_EQ(saved->entries, history_list());
    EXPECT_EQ(saved->length, 10);
    history_set_history_state(saved);
    free(saved);
    for (int i = 26; i <= 200; i++) add_history(("line" + std::to_string(i)).c_str());
    EXPECT_STREQ(history_list()[0]->line, "line191");
    EXPECT_STREQ(history_list()[9]->line, "line200");
    EXPECT_EQ(history_list()[10], nullptr);
    // Removing and clearing work on the window as on any array.
    free_entry(remove_history(0));
    EXPECT_STREQ(history_list()[0]->line, "line192");
    clear_history();
    EXPECT_EQ(history_list()[0], nullptr);
    add_history("again");
    EXPECT_STREQ(history_list()[0]->line, "again");
}

}  // namespace

namespace {

// Saving and restoring states is how a host keeps several lists.  A state
// taken from a stifled list whose oldest entries were dropped must stand for
// an array the library can grow and the host can free like any other.
TEST(HistoryListTest, StatesOfAStifledListSwapGrowAndFree)
{
    stifle_history(3);
    add_lines(4);
    history_state *saved = history_get_history_state();
    history_state empty = {nullptr, 0, 0, 0, 0};
    history_set_history_state(&empty);
    EXPECT_EQ(history_list(), nullptr);
    history_set_history_state(saved);
    free(saved);
    EXPECT_EQ(texts(), (Texts{"line2", "line3", "line4"}));
    unstifle_history();
    add_lines(200, 5);
    ASSERT_EQ(history_length, 203);
    EXPECT_STREQ(history_list()[0]->line, "line2");
    EXPECT_STREQ(history_list()[202]->line, "line204");
    EXPECT_EQ(history_list()[203], nullptr);

    // A second list, stifled and slid, swapped out and freed by the host:
    // its array is the one the library allocated.
    saved = history_get_history_state();
    history_set_history_state(&empty);
    stifle_history(2);
    add_lines(7, 1000);
    history_state *other = history_get_history_state();
    EXPECT_EQ(other->length, 2);
    history_set_history_state(saved);
    free(saved);
    for (int i = 0; i < other->length; i++) free_entry(other->entries[i]);
    free(other->entries);
    free(other);
    // The first list goes on; the stifling the second one set stays.
    EXPECT_EQ(history_length, 203);
    unstifle_history();
    add_lines(60, 300);
    EXPECT_EQ(history_length, 263);
    EXPECT_STREQ(history_list()[262]->line, "line359");
}

}  // namespace
