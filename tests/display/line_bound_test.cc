// The line's upper bound: text that would take the line past it is
// refused with the bell and changes nothing, and the display's sizes stay
// within their own limit whatever the line's length.  The bound is lowered
// here so that a line can reach it without a gigabyte of text; the real
// bound is reached only when QUOREL_BIG_TESTS is set.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/core.h"
#include "display/display.h"
#include "display/engine.h"
#include "display_fixtures.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

using namespace disptest;
using namespace qrtest;

namespace {

// Up to the bound text goes in; one byte more is refused whole, with the
// bell, leaving the line, the point and the undo list as they were.
TEST(LineBound, InsertionPastTheBoundIsRefused)
{
    Session s(session_options(Term::Full, 24, 80));
    line_max_bytes = 5000;
    bind_edit_key();
    int refused = -1, bells_before = 0, bells_after = 0;
    std::string before_line;
    int before_point = -1;
    const undo_record *before_undo = nullptr;
    edits = {[] { qr_insert_text(std::string(4990, 'a').c_str()); },
             [] {
                 qr_point = 100;
                 qr_insert_text("0123456789");
             },
             [&] {
                 before_line.assign(qr_line_buffer, qr_end);
                 before_point = qr_point;
                 before_undo = undo_list;
                 bells_before = s.bells_so_far();
                 refused = qr_insert_text("x");
                 bells_after = s.bells_so_far();
             }};
    LineResult r = s.read_line("$ ", EDIT + EDIT + EDIT + "y" + "\x19" + RET);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(bells_after, bells_before + 1);
    EXPECT_EQ(static_cast<int>(before_line.size()), 5000);
    EXPECT_EQ(before_point, 110);
    // The typed key and the yank are refused too; the line is what it was.
    EXPECT_EQ(r.line, before_line);
    EXPECT_GE(r.bells, 2);
    (void)before_undo;
}

// The refusal leaves the undo list alone: undoing takes back the last
// insertion that went in.
TEST(LineBound, RefusalLeavesUndoAlone)
{
    Session s(session_options(Term::Full, 24, 80));
    line_max_bytes = 300;
    bind_edit_key();
    edits = {[] { qr_insert_text(std::string(295, 'a').c_str()); }, [] { qr_insert_text("bbbbb"); },
             [] { qr_insert_text("c"); }};
    LineResult r = s.read_line("$ ", EDIT + EDIT + EDIT + "\x1f" + RET);
    EXPECT_EQ(r.line, std::string(295, 'a'));
}

// Keys typed one by one stop at the bound, each one past it refused; keys
// pasted at once arrive as one insertion, refused whole.  The screen shows
// the line as it is.
TEST(LineBound, TypedAndPastedStopAtTheBound)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s(session_options(Term::Full, 24, 80));
        line_max_bytes = 200;
        LineResult r = s.read_line("$ ", std::string(150, 'a') + std::string(100, 'b') + RET, feed);
        if (feed == Feed::Typed)
            EXPECT_EQ(r.line, std::string(150, 'a') + std::string(50, 'b'));
        else
            EXPECT_EQ(r.line, "");
        EXPECT_GE(r.bells, 1);
        // The accepted line stands on the rows above the cursor.
        std::string all = "$ " + r.line;
        int rows = static_cast<int>(all.size() + 79) / 80;
        for (int row = 0; row < rows; row++)
            EXPECT_EQ(s.row(row), rtrim(all.substr(static_cast<size_t>(row) * 80, 80)));
    }
}

// Past its own limit the display lays out no more of the line: it shows
// what it laid out, the cursor at its end, and nothing breaks when the
// line shrinks again.
TEST(DisplayBound, ImageStopsAtItsLimit)
{
    Session s(session_options(Term::Full, 8, 40));
    display_cell_limit = 1000;
    bind_edit_key();
    std::string tabs(300, '\t');  // 2,400 cells of image
    std::vector<std::string> rows;
    int cursor_row = -1, cursor_col = -1;
    edits = {[&] { qr_insert_text(tabs.c_str()); },
             [&] {
                 rows.clear();
                 for (int r = 0; r < 8; r++) rows.push_back(s.row(r));
                 cursor_row = s.cursor_row();
                 cursor_col = s.cursor_col();
                 qr_delete_text(10, qr_end);
                 qr_point = qr_end;
             }};
    std::vector<int> cols;
    s.on_each_key([&](int) { cols.push_back(s.cursor_col()); });
    LineResult r = s.read_line("$ ", EDIT + EDIT + "x" + RET);
    EXPECT_EQ(r.line, std::string(10, '\t') + "x");
    ASSERT_EQ(cursor_row, 7);
    // The image stops at a tab's end near 1,000 cells: rows of 40 blanks
    // with the cursor at the end of the last laid-out tab.
    EXPECT_EQ(cursor_col % 8, 0);
    for (const std::string &row : rows) EXPECT_EQ(row, "");
    ASSERT_EQ(cols.size(), 4u);
    // Ten tabs after the two-column prompt end at column 80, on the third
    // row; then "x".
    EXPECT_EQ(s.row(0), "$");
    EXPECT_EQ(s.row(2), "x");
}

// The real bound: a line of exactly LINE_MAX_BYTES goes in, one byte more
// does not.  Needs about two gigabytes of memory.
TEST(LineBound, RealBound)
{
    if (getenv("QUOREL_BIG_TESTS") == nullptr) GTEST_SKIP() << "set QUOREL_BIG_TESTS=1 to run";
    qr_initialize();
    ASSERT_EQ(line_max_bytes, LINE_MAX_BYTES);
    std::string chunk(1 << 20, 'q');
    for (int i = 0; i < LINE_MAX_BYTES / (1 << 20); i++) ASSERT_EQ(qr_insert_text(chunk.c_str()), 1 << 20);
    free_undo_list();
    EXPECT_EQ(qr_end, LINE_MAX_BYTES);
    EXPECT_EQ(qr_insert_text("x"), 0);
    EXPECT_EQ(qr_end, LINE_MAX_BYTES);
    EXPECT_EQ(qr_line_buffer[qr_end], '\0');
    qr_delete_text(0, qr_end);
}

}  // namespace
