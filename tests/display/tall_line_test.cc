// Lines taller than the screen: the terminal scrolls rows off its top and
// cannot bring them back, so the screen shows a window of consecutive rows
// of the line with the point's row in it, and every row in view is right.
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

// The line a startup hook puts in place before the first redisplay.
std::string start_line;
int start_point = -1;

int start_hook(void)
{
    qr_insert_text(start_line.c_str());
    if (start_point >= 0) qr_point = start_point;
    return 0;
}

// Edits run by the bound keys 0x1c..0x1f, one per key.
std::vector<void (*)()> edits;

int run_edit(int, int key)
{
    size_t i = static_cast<size_t>(key - 0x1c);
    if (i < edits.size() && edits[i]) edits[i]();
    return 0;
}

// The screen after each key, as the user saw it.
struct Seen {
    std::vector<std::string> screens;
    std::vector<int> rows, cols;
};

// Runs one line that starts with text and the point at point, then the
// keys; records the screen before every key.
Seen run(Session &s, const std::string &text, int point, const std::string &keys, std::string *result = nullptr)
{
    for (int k = 0x1c; k <= 0x1f; k++) {
        emacs_standard_keymap[k].kind = BIND_FUNCTION;
        emacs_standard_keymap[k].target.function = run_edit;
    }
    start_line = text;
    start_point = point;
    qr_startup_hook = start_hook;
    Seen seen;
    s.on_each_key([&](int) {
        seen.screens.push_back(s.screen().text());
        seen.rows.push_back(s.cursor_row());
        seen.cols.push_back(s.cursor_col());
    });
    LineResult r = s.read_line("$ ", keys + RET);
    qr_startup_hook = nullptr;
    s.on_each_key(nullptr);
    if (result) *result = r.line;
    return seen;
}

const std::string kEdit0 = "\034";
const std::string kEdit1 = "\035";

TEST(TallLine, ShowsItsLastRowsWithThePointAtTheEnd)
{
    // "$ " and 28 letters on rows of 7: four full rows and "ef" below.
    Session s(session_options(Term::Full, 3, 7));
    std::string text = "efghijklmnopqrstuvwxyzabcdef";
    Seen seen = run(s, text, -1, "");
    ASSERT_EQ(seen.screens.size(), 1u);
    EXPECT_EQ(seen.screens[0], "qrstuvw\nxyzabcd\nef");
    EXPECT_EQ(seen.rows[0], 2);
    EXPECT_EQ(seen.cols[0], 2);
}

TEST(TallLine, PointNearTheStartBringsTheFirstRowsBack)
{
    // Moving to the start of a line whose first rows have scrolled away:
    // the screen starts again with the prompt's row at the top.
    Session s(session_options(Term::Full, 3, 7));
    std::string text = "efghijklmnopqrstuvwxyzabcdef";
    edits = {[] { qr_point = 1; }};
    Seen seen = run(s, text, -1, kEdit0);
    ASSERT_EQ(seen.screens.size(), 2u);
    EXPECT_EQ(seen.screens[1], "$ efghi\njklmnop\nqrstuvw");
    EXPECT_EQ(seen.rows[1], 0);
    EXPECT_EQ(seen.cols[1], 3);
}

TEST(TallLine, ShrinkingBackToFitShowsTheWholeLine)
{
    // Cutting a tall line down to one row: nothing of the old rows stays
    // and the line is back at the top, whole.
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn}) {
        auto session = open_session(t, 3, 8);
        Session &s = *session;
        edits = {[] { qr_delete_text(3, qr_end); qr_point = 3; }};
        Seen seen = run(s, std::string(40, 'q'), -1, kEdit0);
        ASSERT_EQ(seen.screens.size(), 2u) << term_label(t);
        EXPECT_EQ(seen.screens[1], "$ qqq") << term_label(t);
        EXPECT_EQ(seen.rows[1], 0) << term_label(t);
        EXPECT_EQ(seen.cols[1], 5) << term_label(t);
    }
}

TEST(TallLine, CutBelowThePointOfAWindowAtTheTop)
{
    // The point on the first row of a line taller than the screen shows
    // the top rows; cutting the rest must leave the first row intact (the
    // rows below were never on the screen and need no clearing).
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn}) {
        auto session = open_session(t, 4, 7);
        Session &s = *session;
        edits = {[] { qr_delete_text(3, qr_end); }};
        std::string text = "j yvbs" + std::string(30, 'k');
        Seen seen = run(s, text, 2, kEdit0);
        ASSERT_EQ(seen.screens.size(), 2u) << term_label(t);
        EXPECT_EQ(seen.screens[1], "$ j y") << term_label(t);
        EXPECT_EQ(seen.rows[1], 0) << term_label(t);
        EXPECT_EQ(seen.cols[1], 4) << term_label(t);
    }
}

TEST(TallLine, AcceptingWritesTheRowsBelowTheWindow)
{
    // Accepted with the point on the first row: the rows below the window
    // are written out so the whole line stands above the cursor.
    Session s(session_options(Term::Full, 3, 7));
    std::string line;
    run(s, "efghijklmnopqrstuvwxyzabcdef", 0, "", &line);
    EXPECT_EQ(line, "efghijklmnopqrstuvwxyzabcdef");
    EXPECT_EQ(s.screen().text(), "xyzabcd\nef");
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_col(), 0);
}

}  // namespace
