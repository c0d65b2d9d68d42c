// The line buffer primitives, self-insert and the undo records they leave.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace qrtest;

namespace {

// The undo records newest first, as (kind, start, end).
std::vector<std::tuple<int, int, int>> undo_records()
{
    // The list is walked from its head, which holds the newest record.
    std::vector<std::tuple<int, int, int>> out;
    for (undo_record *r = undo_list; r; r = r->next) out.emplace_back(r->kind, r->start, r->end);
    return out;
}

// qr_insert_text itself leaves a record for the text, so tests that need an empty undo list call
// free_undo_list again afterwards.
void start_line(const char *text)
{
    qr_initialize();
    free_undo_list();
    qr_insert_text(text);
}

TEST(LinePrimitives, SingleKeyInsertionsMergeUpToTwenty)
{
    Session s;
    qr_initialize();
    // The first 20 keys merge into one record spanning 0 to 20 and the last 5 into one spanning 20
    // to 25, so one undo removes just "uvwxy".
    for (int i = 0; i < 25; i++) cmd_self_insert(1, 'a' + i % 26);
    auto records = undo_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_tuple(UNDO_INSERTED_TEXT, 20, 25));
    EXPECT_EQ(records[1], std::make_tuple(UNDO_INSERTED_TEXT, 0, 20));
    qr_do_undo();
    EXPECT_STREQ(qr_line_buffer, "abcdefghijklmnopqrst");
}

TEST(LinePrimitives, MergeLooksOnlyAtTheNewestRecord)
{
    Session s;
    qr_initialize();
    // 'a' at 0 gives (0,1) and "XY" at 1 gives (1,3); 'b' at 3 extends that record to (1,4); 'c'
    // typed at 0 does not touch the newest record's range, so it starts (0,1).
    cmd_self_insert(1, 'a');
    qr_insert_text("XY");        // a record of its own
    cmd_self_insert(1, 'b');     // extends the XY record
    qr_point = 0;
    cmd_self_insert(1, 'c');     // elsewhere: a new record
    auto records = undo_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], std::make_tuple(UNDO_INSERTED_TEXT, 0, 1));
    EXPECT_EQ(records[1], std::make_tuple(UNDO_INSERTED_TEXT, 1, 4));
    EXPECT_EQ(records[2], std::make_tuple(UNDO_INSERTED_TEXT, 0, 1));
}

TEST(LinePrimitives, GrowingPastTheFirstBlockKeepsTheLine)
{
    Session s;
    // 255 bytes plus the NUL fill the 256-byte block; one more byte doubles it to 512, shifting
    // the 155 bytes after 100.
    start_line(std::string(255, 'x').c_str());
    EXPECT_EQ(line_buffer_size, 256);
    qr_point = 100;
    qr_insert_text("Y");
    EXPECT_EQ(line_buffer_size, 512);
    EXPECT_EQ(qr_end, 256);
    std::string expect = std::string(100, 'x') + "Y" + std::string(155, 'x');
    EXPECT_EQ(std::string(qr_line_buffer), expect);
    EXPECT_EQ(qr_line_buffer[qr_end], '\0');
}

TEST(LinePrimitives, DeleteOrdersAndCutsItsRange)
{
    Session s;
    struct Case {
        int from, to, deleted;
        const char *left;
    } cases[] = {
        {2, 5, 3, "0156789"},
        {5, 2, 3, "0156789"},
        {2, 1000, 8, "01"},
        {4, 4, 0, "0123456789"},
    };
    // Each case starts afresh: reversed bounds are put in order, an end past qr_end (10) is cut to
    // it, so 2 to 1000 removes 8, and equal bounds remove nothing.
    for (const Case &c : cases) {
        start_line("0123456789");
        qr_point = 7;
        EXPECT_EQ(qr_delete_text(c.from, c.to), c.deleted);
        EXPECT_STREQ(qr_line_buffer, c.left);
        EXPECT_EQ(qr_point, 7) << "the point is the caller's to move";
    }
}

TEST(LinePrimitives, ReplaceRegionIsOneUndoStep)
{
    Session s;
    start_line("abcdefgh");
    // "de" at 3 to 5 becomes "XY", and the point lands after it at 5.
    replace_region("XY", 3, 5);
    EXPECT_STREQ(qr_line_buffer, "abcXYgh");
    EXPECT_EQ(qr_point, 5);
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_STREQ(qr_line_buffer, "abcdefgh");
}

TEST(LinePrimitives, HostBufferWithoutSizeIsReallocated)
{
    // The host's 4-byte buffer has no recorded size, so a 300-key line must be read into a
    // reallocated buffer.
    qr_line_buffer = static_cast<char *>(malloc(4));
    strcpy(qr_line_buffer, "old");
    Session s;
    LineResult r = s.read_line("", std::string(300, 'z') + RET);
    EXPECT_EQ(r.line, std::string(300, 'z'));
}

TEST(SelfInsert, CountsAndPieces)
{
    Session s;
    qr_initialize();
    EXPECT_EQ(cmd_self_insert(0, 'a'), 0);
    EXPECT_EQ(cmd_self_insert(-2, 'a'), 0);
    EXPECT_EQ(qr_end, 0);

    // 3000 copies go in as pieces of 1024, 1024 and 952, each with its own record, so three undos
    // empty the line.
    cmd_self_insert(3000, 'q');
    EXPECT_EQ(qr_end, 3000);
    EXPECT_EQ(std::string(qr_line_buffer), std::string(3000, 'q'));
    qr_do_undo();
    EXPECT_EQ(qr_end, 2048) << "one undo removes only the last piece of 952";
    qr_do_undo();
    qr_do_undo();
    EXPECT_EQ(qr_end, 0);
}

TEST(SelfInsert, ExactlyOnePieceAndOneMore)
{
    Session s;
    qr_initialize();
    // 1025 splits into 1024 and 1, and the pieces must join without a gap after the earlier 1024.
    cmd_self_insert(1024, 'a');
    cmd_self_insert(1025, 'b');
    EXPECT_EQ(qr_end, 2049);
    EXPECT_EQ(std::string(qr_line_buffer), std::string(1024, 'a') + std::string(1025, 'b'));
}

TEST(SelfInsert, TypedLineAndUndo)
{
    Session s;
    // C-_ undoes the merged "abc" record, so only "xyz" is left.
    LineResult r = s.read_line("> ", "abc" + C('_') + "xyz" + RET);
    EXPECT_EQ(r.line, "xyz");
    EXPECT_EQ(undo_list, nullptr) << "the undo list is freed with the line";
}

TEST(Undo, GroupsNestAndHostRecordsUseSpecialPositions)
{
    Session s;
    start_line("0123456789");
    free_undo_list();
    // The inner group sits inside the outer one, so a single undo removes both insertions.
    qr_begin_undo_group();
    qr_begin_undo_group();
    qr_point = 0;
    qr_insert_text("A");
    qr_end_undo_group();
    qr_point = 11;
    qr_insert_text("B");
    qr_end_undo_group();
    EXPECT_STREQ(qr_line_buffer, "A0123456789B");
    EXPECT_EQ(qr_do_undo(), 1);
    EXPECT_STREQ(qr_line_buffer, "0123456789");
    EXPECT_EQ(undo_list, nullptr);

    qr_point = 4;
    // Undone with the point at 4, this record removes the text from 4 to the end.
    qr_add_undo(UNDO_INSERTED_TEXT, -1, -2, nullptr);
    qr_do_undo();
    EXPECT_STREQ(qr_line_buffer, "0123");
}

TEST(Undo, UnbalancedGroupsAndCounts)
{
    Session s;
    start_line("x");
    free_undo_list();
    qr_insert_text("y");
    // A group finish with no start below it makes the undo use up every record and report 0.
    qr_add_undo(UNDO_GROUP_FINISH, 0, 0, nullptr);
    // An end with no start below undoes everything and reports 0.
    EXPECT_EQ(qr_do_undo(), 0);
    EXPECT_EQ(undo_list, nullptr);

    start_line("");
    for (const char *t : {"a", "b", "c", "d"}) {
        qr_point = 0;
        qr_insert_text(t);
    }
    // The four insertions at 0 made "dcba"; undoing three removes d, c and b, and a negative count
    // changes nothing.
    EXPECT_EQ(cmd_undo(3, 0), 0);
    EXPECT_STREQ(qr_line_buffer, "a");
    EXPECT_EQ(cmd_undo(-1, 0), 0);
    EXPECT_STREQ(qr_line_buffer, "a");
    EXPECT_EQ(qr_modifying(4, 4), 0);
    EXPECT_NE(undo_list, nullptr);
    EXPECT_EQ(undo_list->kind, UNDO_INSERTED_TEXT) << "an empty range records nothing";
}

}  // namespace
