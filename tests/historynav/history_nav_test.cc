// Walking the history from the editor: the typed line put aside and given
// back with its undo list, edits kept per entry, and what an accepted
// recalled line leaves in the list.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/history_nav.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace qrtest;

namespace {

// Records the first screen row and the bells so far before every key.
struct KeyLog {
    std::vector<std::string> rows;
    std::vector<int> bells;
    explicit KeyLog(Session &s)
    {
        s.on_each_key([this, &s](int) {
            rows.push_back(s.row(0));
            bells.push_back(s.bells_so_far());
        });
    }
};

// Adds lines to the history and puts the position past the newest, as a
// new line would.
void add_lines(std::initializer_list<const char *> lines)
{
    for (const char *line : lines) add_history(line);
    using_history();
}

// The entry at 0-based index i.
history_entry *entry(int i)
{
    return history_list()[i];
}

TEST(HistoryNav, WalkingBackAndForthGivesTheTypedLineBack)
{
    add_lines({"one", "two", "three"});
    Session s;
    KeyLog log(s);
    std::string keys = "x" + C('p') + C('p') + C('n') + C('n') + C('n') + C('_');
    LineResult r = s.read_line("> ", keys + RET);
    const char *rows[] = {"> x", "> three", "> two", "> three", "> x", "> x", ""};
    int bells[] = {0, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(testing::Message() << "after " << describe_keys(keys.substr(0, i + 1)));
        EXPECT_EQ(log.rows.at(i + 1), rows[i]);
        EXPECT_EQ(log.bells.at(i + 1), bells[i]);
    }
    // The undo at the end worked on the typed line's own list.
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(entry(i)->data, nullptr);
}

TEST(HistoryNav, CountsAndTheEnds)
{
    add_lines({"one", "two", "three"});
    expect_key_cases({
        {"a count past the oldest stops there", M('1') + M('0') + C('p'), "one", 0},
        {"then one more rings", M('1') + M('0') + C('p') + C('p'), "one", 1},
        {"a negative count goes the other way", C('p') + C('p') + M('-') + C('p'), "three", 0},
        {"next with a negative count goes back", M('-') + C('n'), "three", 0},
        {"a zero count does nothing", "x" + M('0') + C('p'), "x", 0},
        {"next past the newest twice", "x" + C('p') + C('n') + C('n'), "x", 1},
        {"beginning-of-history from the typed line", "x" + M('<'), "one", 0},
        {"beginning-of-history from an entry", "x" + C('p') + C('p') + M('<'), "one", 0},
        {"end-of-history from an entry", "x" + C('p') + C('p') + M('>'), "x", 0},
        {"end-of-history on the typed line rings", "x" + M('>'), "x", 1},
        {"the arrow keys walk too", "x" + UP + UP + DOWN, "three", 0},
    });
}

TEST(HistoryNav, AnEmptyHistoryKeepsTheTypedLine)
{
    expect_key_cases({
        {"previous rings; end-of-history gives the line back", "abc" + C('p') + M('>'), "abc", 1},
        // Text typed after the refused move must not be replaced by the
        // copy put aside before it.
        {"typing after the refusal, then next", "abc" + C('p') + "def" + C('n'), "abcdef", 1},
        {"typing after the refusal, then end", "abc" + C('p') + "def" + M('>'), "abcdef", 1},
        {"beginning-of-history", "abc" + M('<') + "d" + M('>'), "abcd", 1},
    });
    // Undo still works back to the start of the line after all that.
    Session s;
    LineResult r = s.read_line("> ", "abc" + C('p') + "def" + C('n') + M('r') + RET);
    EXPECT_EQ(r.line, "");
}

TEST(HistoryNav, EditsStayWithEachEntryWhileBrowsing)
{
    add_lines({"one", "two", "three"});
    Session s;
    KeyLog log(s);
    std::string keys = "x" + C('p') + C('p') + "2" + C('p') + "1" + C('n') + C('n') + C('n');
    LineResult r = s.read_line("> ", keys + RET);
    size_t n = keys.size();
    EXPECT_EQ(log.rows.at(n - 2), "> two2");
    EXPECT_EQ(log.rows.at(n - 1), "> three");
    EXPECT_EQ(log.rows.at(n), "> x");
    EXPECT_EQ(r.line, "x");
    EXPECT_EQ(r.bells, 0);

    // Both edited entries keep their text and the undo list of their edits.
    EXPECT_STREQ(entry(0)->line, "one1");
    EXPECT_STREQ(entry(1)->line, "two2");
    EXPECT_STREQ(entry(2)->line, "three");
    EXPECT_NE(entry(0)->data, nullptr);
    EXPECT_NE(entry(1)->data, nullptr);
    EXPECT_EQ(entry(2)->data, nullptr);

    // In a later line the edits can still be undone; moving away keeps the
    // reverted text.
    r = s.read_line("> ", C('p') + C('p') + M('r') + C('n') + C('n') + RET);
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 0);
    EXPECT_STREQ(entry(1)->line, "two");
    EXPECT_EQ(entry(1)->data, nullptr);
}

TEST(HistoryNav, AnAcceptedRecalledLineLeavesItsEntryUnedited)
{
    add_lines({"one", "two", "three"});
    Session s;
    LineResult r = s.read_line("> ", C('p') + C('p') + "2" + C('p') + "1" + RET);
    EXPECT_EQ(r.line, "one1");
    EXPECT_STREQ(entry(0)->line, "one");
    EXPECT_EQ(entry(0)->data, nullptr);
    // The other entry edited in the same line stays edited.
    EXPECT_STREQ(entry(1)->line, "two2");
    EXPECT_NE(entry(1)->data, nullptr);

    // The next line starts past the newest entry with an empty line.
    r = s.read_line("> ", C('p') + RET);
    EXPECT_EQ(r.line, "three");
}

TEST(HistoryNav, AcceptingAnEntryWhoseEditsWereUndoneLeavesItClean)
{
    // The entry was edited in one line and its edit undone in the next:
    // what is accepted is its original text, and the entry must end with
    // that text and no undo list of records that no longer exist.
    add_lines({"one"});
    Session s;
    LineResult r = s.read_line("> ", C('p') + "1" + C('n') + RET);
    ASSERT_STREQ(entry(0)->line, "one1");
    r = s.read_line("> ", C('p') + C('_') + RET);
    EXPECT_EQ(r.line, "one");
    EXPECT_STREQ(entry(0)->line, "one");
    EXPECT_EQ(entry(0)->data, nullptr);
    r = s.read_line("> ", C('p') + "!" + C('_') + C('_') + RET);
    EXPECT_EQ(r.line, "one");
}

TEST(HistoryNav, RevertLineAfterRecallingAnEntry)
{
    add_lines({"one", "two"});
    Session s;
    KeyLog log(s);
    std::string keys = C('p') + "XYZ" + DEL + C('a') + "<" + M('r');
    LineResult r = s.read_line("> ", keys + RET);
    EXPECT_EQ(log.rows.at(keys.size() - 2), "> <twoXY");
    EXPECT_EQ(log.rows.at(keys.size()), "> two");
    EXPECT_EQ(r.line, "two");
    EXPECT_STREQ(entry(1)->line, "two");
    EXPECT_EQ(entry(1)->data, nullptr);

    // Nothing to revert on a freshly recalled entry.
    r = s.read_line("> ", C('p') + M('r') + RET);
    EXPECT_EQ(r.line, "two");
    EXPECT_EQ(r.bells, 1);
}

TEST(HistoryNav, ANewLineDropsTheLinePutAside)
{
    add_lines({"one"});
    Session s;
    // Accepted while browsing: the typed "abc" is put aside and not wanted.
    LineResult r = s.read_line("> ", "abc" + C('p') + RET);
    EXPECT_EQ(r.line, "one");
    r = s.read_line("> ", M('>') + RET);
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 1);
}

TEST(HistoryNav, LinesAcceptedAfterARefusedMoveStayIndependent)
{
    // The refused move puts the typed line aside while it is still being
    // edited; accepting it, and the host adding it, must leave the next
    // lines and their undo working.
    Session s;
    LineResult r = s.read_line("> ", "abc" + C('p') + "d" + RET);
    EXPECT_EQ(r.line, "abcd");
    EXPECT_EQ(r.bells, 1);
    add_history(r.line.c_str());
    r = s.read_line("> ", "xy" + C('_') + C('p') + RET);
    EXPECT_EQ(r.line, "abcd");
    r = s.read_line("> ", "q" + C('p') + C('n') + C('_') + "z" + RET);
    EXPECT_EQ(r.line, "z");
}

// ---- The operations, called directly -------------------------------------------

class HistoryNavOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        free_undo_list();
        reset_line();
        using_history();
    }
    void TearDown() override { editing_mode = EMACS_EDITING; }
    static std::string line() { return std::string(qr_line_buffer, qr_end); }
};

TEST_F(HistoryNavOps, ViShowsEachEntryWithThePointAtTheStart)
{
    add_lines({"first line", "second"});
    editing_mode = VI_EDITING;
    qr_insert_text("typed");
    cmd_previous_history(1, 0);
    EXPECT_EQ(line(), "second");
    EXPECT_EQ(qr_point, 0);
    cmd_previous_history(1, 0);
    EXPECT_EQ(line(), "first line");
    EXPECT_EQ(qr_point, 0);
    cmd_next_history(2, 0);
    EXPECT_EQ(line(), "typed");
    EXPECT_EQ(qr_point, 5);
}

TEST_F(HistoryNavOps, ExtremeCountsWalkToTheEnds)
{
    // Counts reach these commands from vi and from hosts unchecked; the most
    // negative one must turn round as the largest count.
    add_lines({"one", "two", "three"});
    qr_insert_text("typed");
    struct {
        command_fn command;
        int count;
        const char *want_line;
        int want_result;
    } steps[] = {
        {cmd_next_history, INT_MIN, "one", 0},
        {cmd_previous_history, INT_MIN, "typed", 0},
        {cmd_previous_history, INT_MAX, "one", 0},
        {cmd_next_history, INT_MAX, "typed", 0},
        {cmd_beginning_of_history, INT_MIN, "one", 0},
        {cmd_end_of_history, INT_MAX, "typed", 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << "count " << step.count << " to " << step.want_line);
        EXPECT_EQ(step.command(step.count, 0), step.want_result);
        EXPECT_EQ(line(), step.want_line);
    }
}

TEST_F(HistoryNavOps, LongEntriesGrowTheLineBuffer)
{
    std::string long_line(5000, 'q');
    add_lines({long_line.c_str()});
    qr_insert_text("short");
    EXPECT_EQ(cmd_previous_history(1, 0), 0);
    EXPECT_EQ(line(), long_line);
    EXPECT_EQ(qr_point, 5000);
    EXPECT_GT(line_buffer_size, 5000);
    EXPECT_EQ(cmd_next_history(1, 0), 0);
    EXPECT_EQ(line(), "short");
}

TEST_F(HistoryNavOps, SyncStoresOnlyAnEditedEntry)
{
    add_lines({"one"});
    cmd_previous_history(1, 0);
    history_entry *before = entry(0);
    sync_history_entry();
    EXPECT_EQ(entry(0), before) << "an entry loaded and not edited is left alone";

    qr_insert_text("!");
    sync_history_entry();
    EXPECT_STREQ(entry(0)->line, "one!");
    EXPECT_EQ(entry(0)->data, undo_list);
}

TEST_F(HistoryNavOps, RestoreWithNothingPutAsideRings)
{
    qr_insert_text("abc");
    restore_edit_line();
    EXPECT_EQ(line(), "abc");
    save_edit_line();
    qr_insert_text("def");
    save_edit_line();  // already saved: brought up to date, not duplicated
    reset_line();
    restore_edit_line();
    EXPECT_EQ(line(), "abcdef");
    EXPECT_EQ(saved_edit_line, nullptr);
}

}  // namespace
