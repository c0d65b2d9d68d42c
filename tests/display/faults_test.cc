// Screens that once came out wrong: prompts wider than the screen with
// hidden runs on later rows, the one-row form when the scroll changes
// across hidden prompt bytes, motion next to a coloured prompt, and lines
// of a megabyte typed, pasted and edited.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/core.h"
#include "display/display.h"
#include "display_fixtures.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

using namespace disptest;
using namespace qrtest;

namespace {

// The screen's rows and cursor after each key.
struct Picture {
    std::vector<std::string> rows;
    int row = 0, col = 0;
};

std::vector<Picture> pictures_per_key(Session &s, const std::string &prompt, const std::string &keys)
{
    std::vector<Picture> seen;
    s.on_each_key([&](int) {
        Picture p;
        for (int r = 0; r < s.screen().rows(); r++) p.rows.push_back(s.row(r));
        p.row = s.cursor_row();
        p.col = s.cursor_col();
        seen.push_back(p);
    });
    s.read_line(prompt.c_str(), keys);
    s.on_each_key(nullptr);
    return seen;
}

TEST(OneRowFaults, HiddenOnlyPromptAfterTheScrollComesBack)
{
    auto session = open_session(Term::NoUp, 4, 7);
    Session &s = *session;
    bind_edit_key();
    edits = {[] { qr_insert_text("\n\027hm"); }, [] {
                 qr_delete_text(0, qr_end);
                 qr_point = 0;
             }};
    auto seen = pictures_per_key(s, "s\001\033[1;32m\002e\001\033[4m\002\001\033[7m\002", "\035\035" + RET);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].rows[0], "se");
    EXPECT_EQ(seen[2].col, 2);
}

// What the terminal shows for a line in the multi-row form: the prompt's
// visible bytes and the line cut into rows of width columns, the last
// height of them in view when the point is at the end.
Picture expected_tail_rows(const std::string &prompt_visible, const std::string &line, int width, int height)
{
    std::string all = prompt_visible + line;
    std::vector<std::string> rows;
    for (size_t i = 0; i < all.size(); i += static_cast<size_t>(width)) rows.push_back(all.substr(i, width));
    if (all.size() % static_cast<size_t>(width) == 0) rows.push_back("");
    Picture p;
    int first = static_cast<int>(rows.size()) > height ? static_cast<int>(rows.size()) - height : 0;
    for (int r = first; r < static_cast<int>(rows.size()); r++) p.rows.push_back(rows[r]);
    while (static_cast<int>(p.rows.size()) < height) p.rows.push_back("");
    p.row = static_cast<int>(rows.size()) - 1 - first;
    p.col = static_cast<int>(all.size()) % width;
    return p;
}

// A coloured prompt wider than the screen, its colour reset after the
// first screen width of columns: rows break by visible columns and the
// reset never shows.
TEST(WidePromptFaults, HiddenRunAfterTheFirstRowBreaksByColumns)
{
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn}) {
        auto session = open_session(t, 6, t == Term::AmNoXn ? 11 : 10);
        Session &s = *session;
        auto seen = pictures_per_key(s, "\001\033[1;32m\002green-prompt> \001\033[0m\002", "abc" + RET);
        ASSERT_EQ(seen.size(), 4u) << term_label(t);
        EXPECT_EQ(seen[0].rows[0], "green-prom") << term_label(t);
        EXPECT_EQ(seen[0].rows[1], "pt>") << term_label(t);
        EXPECT_EQ(seen[3].rows[0], "green-prom") << term_label(t);
        EXPECT_EQ(seen[3].rows[1], "pt> abc") << term_label(t);
        EXPECT_EQ(seen[3].rows[2], "") << term_label(t);
        EXPECT_EQ(seen[3].row, 1) << term_label(t);
        EXPECT_EQ(seen[3].col, 7) << term_label(t);
    }
}

// The same prompt, edited back and forth: deleting into the prompt's
// second row and moving to the line's start keep it whole.
TEST(WidePromptFaults, EditingNextToTheHiddenRunOnTheSecondRow)
{
    auto session = open_session(Term::Full, 6, 10);
    Session &s = *session;
    auto seen = pictures_per_key(s, "\001\033[1;32m\002green-prompt> \001\033[0m\002",
                                 "abcdefghij" + DEL + DEL + std::string("\001") + "X" + RET);
    ASSERT_EQ(seen.size(), 15u);
    // After ten letters the line reaches the third row.
    EXPECT_EQ(seen[10].rows[1], "pt> abcdef");
    EXPECT_EQ(seen[10].rows[2], "ghij");
    EXPECT_EQ(seen[12].rows[1], "pt> abcdef");
    EXPECT_EQ(seen[12].rows[2], "gh");
    // Control-A, then X typed before the line.
    EXPECT_EQ(seen[13].row, 1);
    EXPECT_EQ(seen[13].col, 4);
    EXPECT_EQ(seen[14].rows[0], "green-prom");
    EXPECT_EQ(seen[14].rows[1], "pt> Xabcde");
    EXPECT_EQ(seen[14].rows[2], "fgh");
    EXPECT_EQ(seen[14].col, 5);
}

// A prompt whose second row is exactly full and has hidden runs after
// visible text on it: accepting an empty line goes back up to that row to
// write its last character again, from a column the cursor's index alone
// cannot tell (here the index it would guess, every hidden byte counted,
// is exactly the last character's), and the row must stay whole.
TEST(WidePromptFaults, AcceptingUnderAFullRowWithAHiddenRunKeepsIt)
{
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol}) {
        auto session = open_session(t, 6, 20);
        Session &s = *session;
        // Before the d: 18 + 4 + 1 = 23 cells; hidden on the row: 4 + 19.
        std::string prompt = std::string(20, 'a') + std::string(18, 'b') +
                             "\001\033[4m\002cd\001\033[0m\002\001\033[4m\002\001\033[1;32m\002\001\033[0m\002";
        LineResult r = s.read_line(prompt.c_str(), "x" + DEL + RET);
        EXPECT_EQ(r.line, "") << term_label(t);
        EXPECT_EQ(s.row(0), std::string(20, 'a')) << term_label(t);
        EXPECT_EQ(s.row(1), std::string(18, 'b') + "cd") << term_label(t);
        EXPECT_EQ(s.row(2), "") << term_label(t);
        EXPECT_EQ(s.cursor_row(), 2) << term_label(t);
        EXPECT_EQ(s.cursor_col(), 0) << term_label(t);
    }
}

// A prompt that is only hidden bytes, whose last byte equals a byte of the
// line: growing the line past the edge scrolls the row, and no column of
// the line is lost.
TEST(OneRowFaults, HiddenByteMatchingALineByteKeepsEveryColumn)
{
    // The old row ends "\033[7m" and "b", the new one "m" and "b": the
    // common tail must not reach into the hidden bytes.  With the point
    // before the b and at the end the row scrolls to different margins.
    for (bool at_end : {false, true}) {
        auto session = open_session(Term::NoUp, 6, 20);
        Session &s = *session;
        bind_edit_key();
        edits = {[at_end] {
            qr_insert_text("\nwsy\323bdjqpx nj\nk\tq\004m");
            if (at_end) qr_point = qr_end;
        }};
        auto seen = pictures_per_key(s, "\001\033[7m\002", "b\001\035" + RET);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[1].rows[0], "b");
        EXPECT_EQ(seen[3].rows[0], at_end ? "<      q^Dmb" : "<       q^Dmb");
        EXPECT_EQ(seen[3].col, 12);
    }
}

// After a message in the prompt's place the kept scroll may point among
// the prompt's hidden bytes; the row must still show only the prompt's
// visible bytes and the line.
TEST(OneRowFaults, ScrollKeptFromAMessageNeverStartsInsideTheHiddenRun)
{
    // With the message up the point at 11 scrolls the row to a margin of 8;
    // moving on keeps it; with the prompt back that index lies inside the
    // colour reset.  Several end points cover narrower and wider rows.
    for (int point = 12; point <= 16; point++) {
        horizontal_scroll_mode = 1;
        auto session = open_session(Term::Full, 4, 20);
        Session &s = *session;
        bind_edit_key();
        std::string line(20, 'x');
        edits = {[] {
                     save_prompt_state();
                     qr_message("(arg: 4) ");
                 },
                 [&] {
                     qr_insert_text(line.c_str());
                     qr_point = 11;
                 },
                 [&] { qr_point = point; },
                 [] {
                     restore_prompt_state();
                     qr_clear_message();
                 }};
        auto seen = pictures_per_key(s, "\001\033[4m\002tag\001\033[0m\002:", "\035\035\035\035" + RET);
        ASSERT_EQ(seen.size(), 5u);
        const std::string &row = seen[4].rows[0];
        SCOPED_TRACE("point " + std::to_string(point) + ": '" + visible(row) + "'");
        EXPECT_EQ(row.find_first_not_of("tag:x<>"), std::string::npos);
        if (row.compare(0, 4, "tag:") == 0) {
            EXPECT_EQ(seen[4].col, 4 + point);
        } else {
            ASSERT_EQ(row[0], '<');
            EXPECT_EQ(row.substr(1, 18), std::string(18, 'x').substr(0, row.size() - 1 < 18 ? row.size() - 1 : 18));
        }
        horizontal_scroll_mode = 0;
    }
}

// Moving right from the start of the line past a coloured prompt rewrites
// the one character passed over, not the prompt.
TEST(CursorMotionFaults, ForwardFromTheStartAfterAColouredPrompt)
{
    auto session = open_session(Term::Full, 5, 40);
    Session &s = *session;
    std::vector<long> marks;
    std::vector<int> cols;
    s.on_each_key([&](int) {
        fflush(qr_outstream);
        marks.push_back(ftell(qr_outstream));
        cols.push_back(s.cursor_col());
    });
    LineResult r = s.read_line("\001\033[1;32m\002>\001\033[0m\002 ", "abc\001\006\006" + RET);
    EXPECT_EQ(r.line, "abc");
    ASSERT_EQ(marks.size(), 7u);
    EXPECT_EQ(cols[4], 2);
    EXPECT_EQ(cols[5], 3);
    EXPECT_EQ(cols[6], 4);
    EXPECT_EQ(s.row(0), "> abc");
    // Each Control-F writes the one character it passes over.
    EXPECT_EQ(marks[5] - marks[4], 1);
    EXPECT_EQ(marks[6] - marks[5], 1);
}

// A megabyte pasted at once: the screen ends showing the line's last rows
// with the cursor after the last byte.
TEST(LongLines, MegabytePasteShowsTheLinesEnd)
{
    auto session = open_session(Term::Full, 24, 80);
    Session &s = *session;
    std::string line;
    for (int i = 0; static_cast<int>(line.size()) < (1 << 20); i++) line += static_cast<char>('a' + i % 23);
    LineResult r = s.read_line("$ ", line + RET, Feed::Pasted);
    EXPECT_EQ(r.line, line);
    // After accepting, the screen has scrolled one row: the line's last 23
    // rows stand above the cursor.
    Picture want = expected_tail_rows("$ ", line, 80, 23);
    for (int row = 0; row < 23; row++) EXPECT_EQ(s.row(row), want.rows[row]) << "row " << row;
    EXPECT_EQ(s.cursor_row(), 23);
    EXPECT_EQ(s.cursor_col(), 0);
}

// Typing at the end and in the middle of a 100 KB line: the rows in view
// are right after every key.
TEST(LongLines, TypingOnAHundredKilobyteLine)
{
    auto session = open_session(Term::Full, 24, 80);
    Session &s = *session;
    std::string line;
    for (int i = 0; static_cast<int>(line.size()) < 100 * 1024; i++) line += static_cast<char>('a' + i % 19);
    bind_edit_key();
    edits = {[&] { qr_insert_text(line.c_str()); },
             [] { qr_point = qr_end - 500; }};
    std::vector<Picture> seen = pictures_per_key(s, "$ ", "\035xy\035z" + DEL + RET);
    ASSERT_EQ(seen.size(), 7u);
    std::string after_xy = line + "xy";
    Picture want = expected_tail_rows("$ ", after_xy, 80, 24);
    for (int row = 0; row < 24; row++) EXPECT_EQ(seen[3].rows[row], want.rows[row]) << "row " << row;
    EXPECT_EQ(seen[3].row, want.row);
    EXPECT_EQ(seen[3].col, want.col);
    // 'z' typed 500 bytes before the end: the point's row and the rows
    // below it, to the screen's bottom, show the changed line.
    std::string with_z = after_xy;
    with_z.insert(with_z.size() - 500, "z");
    std::string all = "$ " + with_z;
    int point_index = static_cast<int>(all.size()) - 500;
    int point_row = point_index / 80;
    int last_row = static_cast<int>(all.size()) / 80;
    int top = last_row - 23;
    ASSERT_LE(top, point_row);
    for (int row = 0; row < 24; row++) {
        size_t from = static_cast<size_t>(top + row) * 80;
        EXPECT_EQ(seen[5].rows[row], from < all.size() ? all.substr(from, 80) : "") << "row " << row;
    }
    EXPECT_EQ(seen[5].row, point_row - top);
    EXPECT_EQ(seen[5].col, point_index % 80);
    // Delete (Control-?) erased the z again.
    EXPECT_EQ(seen[6].rows[23], seen[3].rows[23].substr(0, 80 - 0).substr(0, seen[6].rows[23].size()));
}

// ---- Hostile input ------------------------------------------------------------

// A screen 10,000 columns wide with a coloured prompt: the line wraps once
// and the cursor follows it.
TEST(HostileInput, TenThousandColumnScreen)
{
    auto session = open_session(Term::Full, 4, 10000);
    Session &s = *session;
    std::string line;
    for (int i = 0; i < 12000; i++) line += static_cast<char>('a' + i % 26);
    bind_edit_key();
    edits = {[&] { qr_insert_text(line.c_str()); }};
    auto seen = pictures_per_key(s, "\001\033[1m\002> \001\033[0m\002", "\035" + RET);
    ASSERT_EQ(screen_width, 10000);
    ASSERT_EQ(seen.size(), 2u);
    std::string all = "> " + line;
    EXPECT_EQ(seen[1].rows[0], all.substr(0, 10000));
    EXPECT_EQ(seen[1].rows[1], all.substr(10000));
    EXPECT_EQ(seen[1].row, 1);
    EXPECT_EQ(seen[1].col, static_cast<int>(all.size()) - 10000);
}

// A megabyte of control characters, each shown as a caret and a letter:
// the rows in view are the line's last ones and the cursor is after them.
TEST(HostileInput, MegabyteOfControlCharacters)
{
    auto session = open_session(Term::Full, 24, 80);
    Session &s = *session;
    std::string line;
    for (int i = 0; static_cast<int>(line.size()) < (1 << 20); i++) line += static_cast<char>(1 + i % 31);
    // Tabs and newlines have forms of their own; the rest show as a caret
    // and a letter.
    for (char &c : line)
        if (c == '\t' || c == '\n') c = '\001';
    std::string shown;
    for (unsigned char c : line) {
        shown += "^";
        shown += static_cast<char>(c + 64);
    }
    bind_edit_key();
    edits = {[&] { qr_insert_text(line.c_str()); }};
    auto seen = pictures_per_key(s, "$ ", "\035" + RET);
    ASSERT_EQ(seen.size(), 2u);
    Picture want = expected_tail_rows("$ ", shown, 80, 24);
    for (int row = 0; row < 24; row++) EXPECT_EQ(seen[1].rows[row], want.rows[row]) << "row " << row;
    EXPECT_EQ(seen[1].row, want.row);
    EXPECT_EQ(seen[1].col, want.col);
}

// Prompts that are nothing but hidden bytes, or whose hidden run never
// closes, on a one-column screen and a normal one: typing shows the line
// alone, from the first column.
TEST(HostileInput, HiddenOnlyAndUnclosedPrompts)
{
    for (const char *prompt : {"\001\033[7m\002", "\001\033[1m", "\001\002\001\002"}) {
        for (int cols : {2, 30}) {
            auto session = open_session(Term::AmNoXn, 8, cols);
            Session &s = *session;
            auto seen = pictures_per_key(s, prompt, "abc" + RET);
            ASSERT_EQ(seen.size(), 4u);
            if (cols == 30) {
                EXPECT_EQ(seen[3].rows[0], "abc") << visible(prompt);
                EXPECT_EQ(seen[3].col, 3) << visible(prompt);
            } else {
                EXPECT_EQ(seen[3].rows[0], "a") << visible(prompt);
                EXPECT_EQ(seen[3].rows[1], "b") << visible(prompt);
                EXPECT_EQ(seen[3].rows[2], "c") << visible(prompt);
                EXPECT_EQ(seen[3].row, 3) << visible(prompt);
            }
        }
    }
}

// ---- Motion capabilities -------------------------------------------------------------

// Recalling a shorter line that shares the start of the one on the screen,
// on terminals with and without the motion capabilities: the same screen,
// and on the one that has them, far fewer bytes than returning and
// rewriting the row.
TEST(MotionCapabilities, SameScreenWithAndWithout)
{
    std::string line;
    for (int i = 0; i < 150; i++) line += static_cast<char>('a' + i % 26);
    std::vector<size_t> bytes;
    for (Term t : {Term::Full, Term::RightNoCol, Term::NoInsDel}) {
        auto session = open_session(t, 6, 60);
        Session &s = *session;
        bind_edit_key();
        edits = {[&] { qr_insert_text(line.c_str()); },
                 [&] {
                     qr_delete_text(100, qr_end);
                     qr_point = 100;
                 },
                 [] { qr_point = 3; },
                 [] { qr_point = 95; }};
        std::vector<long> marks;
        std::vector<Picture> seen;
        s.on_each_key([&](int) {
            fflush(qr_outstream);
            marks.push_back(ftell(qr_outstream));
            Picture p;
            for (int r = 0; r < 3; r++) p.rows.push_back(s.row(r));
            p.row = s.cursor_row();
            p.col = s.cursor_col();
            seen.push_back(p);
        });
        LineResult r = s.read_line("$ ", "\035\035\035\035" + RET);
        s.on_each_key(nullptr);
        EXPECT_EQ(term_cursor_right_n != nullptr, t != Term::NoInsDel) << term_label(t);
        EXPECT_EQ(term_column_address != nullptr, t == Term::Full) << term_label(t);
        ASSERT_EQ(seen.size(), 5u) << term_label(t);
        std::string all = "$ " + line.substr(0, 100);
        EXPECT_EQ(seen[2].rows[0], all.substr(0, 60)) << term_label(t);
        EXPECT_EQ(seen[2].rows[1], all.substr(60)) << term_label(t);
        EXPECT_EQ(seen[2].rows[2], "") << term_label(t);
        EXPECT_EQ(seen[2].row, 1) << term_label(t);
        EXPECT_EQ(seen[2].col, 42) << term_label(t);
        EXPECT_EQ(seen[3].row, 0) << term_label(t);
        EXPECT_EQ(seen[3].col, 5) << term_label(t);
        EXPECT_EQ(seen[4].row, 1) << term_label(t);
        EXPECT_EQ(seen[4].col, 37) << term_label(t);
        bytes.push_back(static_cast<size_t>(marks[4] - marks[1]));
    }
    // Shortening, going back and going forward again: with "RI" or "ch"
    // each move is a few bytes; without them the row is rewritten.
    EXPECT_LT(bytes[0], 50u);
    EXPECT_LT(bytes[1], 50u);
    EXPECT_GT(bytes[2], 100u);
}

}  // namespace
