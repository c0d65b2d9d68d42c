// What the terminal shows for particular lines, prompts and terminals: the
// display forms, the one-row form's margins, the modified-line mark, the
// end of a line that exactly fills its row, messages, and hostile sizes.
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

// The line a startup hook puts in place before the first redisplay.
std::string preset_line;
int preset_point = -1;

int preset_hook(void)
{
    qr_insert_text(preset_line.c_str());
    if (preset_point >= 0) qr_point = preset_point;
    return 0;
}

// A bound key that runs whatever the test needs from inside the loop.
std::function<void()> test_action;

int run_test_action(int, int)
{
    if (test_action) test_action();
    return 0;
}

void bind_test_key(int key)
{
    emacs_standard_keymap[key].kind = BIND_FUNCTION;
    emacs_standard_keymap[key].target.function = run_test_action;
}

// What the screen showed before the first key was read.
struct Shown {
    std::vector<std::string> rows;
    int cursor_row = 0;
    int cursor_col = 0;
};

Shown show_line(Session &s, const char *prompt, const std::string &line, int point = -1)
{
    preset_line = line;
    preset_point = point;
    qr_startup_hook = preset_hook;
    Shown shown;
    bool first = true;
    s.on_each_key([&](int) {
        if (!first) return;
        first = false;
        for (int r = 0; r < s.screen().rows(); r++) shown.rows.push_back(s.row(r));
        shown.cursor_row = s.cursor_row();
        shown.cursor_col = s.cursor_col();
    });
    LineResult r = s.read_line(prompt, RET);
    EXPECT_EQ(r.line, line);
    qr_startup_hook = nullptr;
    s.on_each_key(nullptr);
    return shown;
}

// ---- Display forms -------------------------------------------------------------

struct FormCase {
    const char *name;
    const char *prompt;
    std::string line;
    bool meta;
    bool scroll_mode;
    std::vector<std::string> rows;
};

class DisplayForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(DisplayForms, ShowTheLineAsWritten)
{
    const FormCase &c = GetParam();
    output_meta = c.meta;
    horizontal_scroll_mode = c.scroll_mode;
    Session s(session_options(Term::Full, 6, 40));
    Shown shown = show_line(s, c.prompt, c.line);
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(visible(shown.rows[r]), visible(c.rows[r])) << "row " << r;
    EXPECT_EQ(shown.rows[c.rows.size()], "");
    EXPECT_EQ(shown.cursor_row, static_cast<int>(c.rows.size()) - 1);
    EXPECT_EQ(shown.cursor_col, static_cast<int>(c.rows.back().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayForms,
    ::testing::Values(
        FormCase{"control", "$ ", "a\001b", false, false, {"$ a^Ab"}},
        FormCase{"delete", "$ ", "x\177", false, false, {"$ x^?"}},
        FormCase{"escape", "$ ", "\033", false, false, {"$ ^["}},
        FormCase{"octal", "$ ", "\xe9!", false, false, {"$ \\351!"}},
        FormCase{"meta_byte", "$ ", "\xe9!", true, false, {"$ \xe9!"}},
        FormCase{"tab_to_stop", "abc", "de\tX", false, false, {"abcde   X"}},
        FormCase{"tab_first", "abc", "\tX", false, false, {"abc     X"}},
        FormCase{"newline_row", "$ ", "ab\ncd", false, false, {"$ ab", "cd"}},
        FormCase{"newline_one_row", "$ ", "ab\ncd", false, true, {"$ ab^Jcd"}},
        FormCase{"hidden_prompt", "\001\033[1m\002> ", "ok", false, false, {"> ok"}},
        FormCase{"octal_wraps", "", std::string(38, 'a') + "\xe9", false, false,
                 {std::string(38, 'a') + "\\3", "51"}}),
    [](const ::testing::TestParamInfo<FormCase> &info) { return std::string(info.param.name); });

// ---- Writing little -------------------------------------------------------------

// Output written while each key was handled, sliced from the whole output.
std::vector<std::string> output_per_key(Session &s, const char *prompt, const std::string &keys)
{
    std::vector<long> marks;
    s.on_each_key([&](int) {
        fflush(qr_outstream);
        marks.push_back(ftell(qr_outstream));
    });
    LineResult r = s.read_line(prompt, keys);
    s.on_each_key(nullptr);
    std::vector<std::string> out;
    // Used on a session's first line, whose output starts at offset 0.
    for (size_t i = 0; i + 1 < marks.size(); i++)
        out.push_back(r.output.substr(static_cast<size_t>(marks[i]), static_cast<size_t>(marks[i + 1] - marks[i])));
    return out;
}

TEST(WritingLittle, TypingAtTheEndWritesOnlyThatKey)
{
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn}) {
        auto session = open_session(t, 5, 30);
        Session &s = *session;
        auto out = output_per_key(s, "\001\033[1m\002> ", "abc" + RET);
        ASSERT_EQ(out.size(), 3u) << term_label(t);
        EXPECT_EQ(out[0], "a") << term_label(t);
        EXPECT_EQ(out[1], "b") << term_label(t);
        EXPECT_EQ(out[2], "c") << term_label(t);
    }
}

// With a row of 10 columns the eleventh key starts the second row.
TEST(WritingLittle, TypingAcrossTheRowEdgeContinuesBelow)
{
    Session s(session_options(Term::Full, 5, 10));
    auto out = output_per_key(s, "$ ", "abcdefghij" + RET);
    s.screen();
    EXPECT_EQ(s.row(0), "$ abcdefgh");
    EXPECT_EQ(s.row(1), "ij");
    // Up to the edge each key writes itself only.
    for (int i = 0; i < 7; i++) EXPECT_EQ(out[i], std::string(1, 'a' + i));
}

// The row-update cases: after the change the screen shows the new line,
// and a terminal that can insert or delete sends less than a rewrite.
struct ChangeCase {
    const char *name;
    std::string before;
    std::string after;
    int point;          // point after the change
    size_t most_bytes;  // bound on the output of the change on the full terminal
};

class RowChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RowChanges, ScreenFollowsOnEveryTerminal)
{
    const ChangeCase &c = GetParam();
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::NoUp, Term::AmNoXn}) {
        auto session = open_session(t, 5, 30);
        Session &s = *session;
        bind_test_key(0x1d);
        test_action = [&]() {
            qr_delete_text(0, qr_end);
            qr_insert_text(c.after.c_str());
            qr_point = c.point;
        };
        preset_line = c.before;
        preset_point = -1;
        qr_startup_hook = preset_hook;
        std::vector<long> marks;
        std::vector<std::string> rows;
        int cursor = -1;
        s.on_each_key([&](int) {
            fflush(qr_outstream);
            marks.push_back(ftell(qr_outstream));
            if (marks.size() == 2) {
                rows = {s.row(0), s.row(1)};
                cursor = s.cursor_col();
            }
        });
        LineResult r = s.read_line("", "\035" + RET);
        qr_startup_hook = nullptr;
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(rows[0], rtrim(c.after)) << term_label(t);
        EXPECT_EQ(rows[1], "") << term_label(t);
        EXPECT_EQ(cursor, c.point) << term_label(t);
        std::string change = r.output.substr(static_cast<size_t>(marks[0]), static_cast<size_t>(marks[1] - marks[0]));
        if (t == Term::Full) EXPECT_LE(change.size(), c.most_bytes) << visible(change);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowChanges,
    ::testing::Values(
        // 'p' over 'l' and one deletion: a few bytes, never the whole row.
        ChangeCase{"hello_to_help", "hello", "help", 4, 12},
        ChangeCase{"insert_in_middle", "abcdef", "abXcdef", 3, 12},
        ChangeCase{"delete_in_middle", "abXcdef", "abcdef", 2, 10},
        ChangeCase{"short_tail_rewritten", "abc", "abXc", 4, 12},
        ChangeCase{"trailing_spaces", "ab  ", "ab", 2, 10},
        ChangeCase{"to_empty", "abcdef", "", 0, 10},
        ChangeCase{"long_insert_in_long_row", std::string(20, 'x') + "tail", std::string(10, 'x') + "NEW" +
                                                                                 std::string(10, 'x') + "tail",
                   13, 24}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

// ---- One-row form -------------------------------------------------------------------

// The line is "abc..." repeated; screen_width is 80 (81 columns, one given up
// to the scroll mode on a terminal that wraps).
std::string alphabet_line(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(OneRowForm, MarginFollowsThePoint)
{
    horizontal_scroll_mode = 1;
    Session s(session_options(Term::Full, 4, 81));
    std::string line = alphabet_line(100);

    Shown at78 = show_line(s, "", line, 78);
    ASSERT_EQ(screen_width, 80);
    EXPECT_EQ(at78.rows[0], line.substr(0, 79) + ">");
    EXPECT_EQ(at78.cursor_col, 78);

    // At 79 the margin jumps to 79 - 2 * 26 = 27; the first column shows '<'.
    // (This second line starts on the row below the first.)
    Shown at79 = show_line(s, "", line, 79);
    EXPECT_EQ(at79.rows[1], "<" + line.substr(28));
    EXPECT_EQ(at79.cursor_row, 1);
    EXPECT_EQ(at79.cursor_col, 79 - 27);
}

TEST(OneRowForm, PointWalkingBackKeepsTheCursorOnTheRow)
{
    horizontal_scroll_mode = 1;
    Session s(session_options(Term::Full, 4, 31));
    bind_test_key(0x1d);
    test_action = []() {
        if (qr_point > 0) qr_point--;
    };
    preset_line = alphabet_line(120);
    preset_point = -1;
    qr_startup_hook = preset_hook;
    s.on_each_key([&](int n) {
        if (n == 0) return;
        int p = 120 - n;
        int m = display_scroll_margin();
        ASSERT_LE(m, p);
        ASSERT_EQ(s.cursor_col(), p - m);
        std::string row = s.row(0);
        // Between the marks the row shows the line's own bytes.
        for (int col = 1; col + 1 < static_cast<int>(row.size()); col++)
            ASSERT_EQ(row[col], preset_line[m + col]) << "column " << col << " margin " << m;
        ASSERT_EQ(row[0] == '<', m > 0);
    });
    s.read_line("", std::string(120, '\035') + RET);
    qr_startup_hook = nullptr;
}

// ---- Modified-line mark ---------------------------------------------------------------

TEST(ModifiedMark, ShownBeforeThePromptOfAnEditedHistoryLine)
{
    mark_modified_lines = 1;
    Session s(session_options(Term::Full, 5, 40));
    add_history("old");
    bind_test_key(0x1d);
    test_action = []() { cmd_previous_history(1, 0); };
    std::vector<std::string> seen;
    s.on_each_key([&](int) { seen.push_back(s.row(0)); });
    LineResult r = s.read_line("$ ", "\035x" + DEL + RET);
    EXPECT_EQ(r.line, "old");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], "$ old");    // recalled, not yet changed
    EXPECT_EQ(seen[2], "*$ oldx");  // changed
    EXPECT_EQ(seen[3], "*$ old");   // still changed: the undo list is not empty
}

// ---- End of the line ---------------------------------------------------------------------

TEST(FinishDisplay, LineThatExactlyFillsItsRowLeavesNoBlankRow)
{
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn}) {
        auto session = open_session(t, 6, 10);
        Session &s = *session;
        int width = t == Term::AmNoXn ? 9 : 10;
        std::string line = alphabet_line(2 * width - 2);  // with "$ ", two full rows
        LineResult r = s.read_line("$ ", line + RET, Feed::Typed);
        EXPECT_EQ(r.line, line);
        std::string all = "$ " + line;
        EXPECT_EQ(s.row(0), all.substr(0, width)) << term_label(t);
        EXPECT_EQ(s.row(1), all.substr(width)) << term_label(t);
        EXPECT_EQ(s.row(2), "") << term_label(t);
        EXPECT_EQ(s.cursor_row(), 2) << term_label(t);
        EXPECT_EQ(s.cursor_col(), 0) << term_label(t);
        // The next line starts right there.
        s.read_line("> ", "z" + RET);
        EXPECT_EQ(s.row(2), "> z") << term_label(t);
    }
}

TEST(FinishDisplay, PointInsideAFullLineStillEndsBelowIt)
{
    Session s(session_options(Term::Full, 6, 10));
    std::string line = alphabet_line(18);
    preset_line = line;
    preset_point = 3;
    qr_startup_hook = preset_hook;
    s.read_line("$ ", RET);
    qr_startup_hook = nullptr;
    EXPECT_EQ(s.row(1), line.substr(8));
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_col(), 0);
}

// ---- Messages and redraws ------------------------------------------------------------------

TEST(Messages, ShownInThePromptsPlaceOnlyAfterTheSave)
{
    Session s(session_options(Term::Full, 5, 40));
    bind_test_key(0x1d);
    bind_test_key(0x1c);
    int step = 0;
    test_action = [&]() {
        if (step == 0) qr_message("(arg: %d) ", 4);  // no save: the prompt stays
        if (step == 1) {
            save_prompt_state();
            qr_message("(arg: %d) ", 4);
        }
        if (step == 2) {
            restore_prompt_state();
            qr_clear_message();
        }
        step++;
    };
    std::vector<std::string> rows;
    std::vector<int> cols;
    s.on_each_key([&](int) {
        rows.push_back(s.row(0));
        cols.push_back(s.cursor_col());
    });
    s.read_line("\001\033[1m\002my> ", "ab\035\035\035" + RET);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3], "my> ab");
    EXPECT_EQ(rows[4], "(arg: 4) ab");
    EXPECT_EQ(cols[4], 11);
    EXPECT_EQ(rows[5], "my> ab");
    EXPECT_EQ(cols[5], 6);
}

TEST(Messages, EarlierLinesOfAMessageAppearOnAFullRedraw)
{
    Session s(session_options(Term::Full, 6, 40));
    bind_test_key(0x1d);
    test_action = []() {
        save_prompt_state();
        qr_message("first\nsecond> ");
        clear_whole_screen();
        qr_forced_update_display();
    };
    std::vector<std::string> rows;
    s.on_each_key([&](int n) {
        if (n == 2) rows = {s.row(0), s.row(1), s.row(2)};
    });
    s.read_line("$ ", "x\035" + RET);
    EXPECT_EQ(rows[0], "first");
    EXPECT_EQ(rows[1], "second> x");
    EXPECT_EQ(rows[2], "");
    restore_prompt_state();
}

TEST(Redraw, ForcedUpdatePrintsThePromptsEarlierLinesAgain)
{
    Session s(session_options(Term::Full, 6, 40));
    bind_test_key(0x1d);
    test_action = []() {
        clear_whole_screen();
        qr_forced_update_display();
    };
    std::vector<std::string> rows;
    int cursor_row = -1, cursor_col = -1;
    s.on_each_key([&](int n) {
        if (n != 3) return;
        rows = {s.row(0), s.row(1), s.row(2)};
        cursor_row = s.cursor_row();
        cursor_col = s.cursor_col();
    });
    s.read_line("head line\n\001\033[1m\002> ", "ab\035" + RET);
    EXPECT_EQ(rows[0], "head line");
    EXPECT_EQ(rows[1], "> ab");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(cursor_row, 1);
    EXPECT_EQ(cursor_col, 4);
}

// After the rub-out at the end the following redisplay writes nothing, yet
// the engine's record of the screen is right: the next key lands in place.
TEST(Redraw, RubOutAtEndKeepsTheRecordTrue)
{
    Session s(session_options(Term::Full, 5, 20));
    auto out = output_per_key(s, "$ ", "abc" + DEL + "d" + RET);
    EXPECT_EQ(s.row(0), "$ abd");
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4], "d");
}

// A rub-out of a form that began on the row above is left to the redisplay.
TEST(Redraw, RubOutAcrossARowEdge)
{
    Session s(session_options(Term::Full, 5, 10));
    bind_test_key(0x1d);
    test_action = []() { qr_insert_text("\t"); };
    // "$ abcdef" then a tab of 8 columns wraps onto the second row.
    s.read_line("$ ", "abcdef\035" + DEL + "z" + RET);
    EXPECT_EQ(s.row(0), "$ abcdefz");
    EXPECT_EQ(s.row(1), "");
}

TEST(Redraw, NothingWrittenWithoutEcho)
{
    Session s(session_options(Term::Full, 5, 20));
    bind_test_key(0x1d);
    long before = -1, after = -1;
    test_action = [&]() {
        fflush(qr_outstream);
        before = ftell(qr_outstream);
        terminal_echo = 0;
        qr_insert_text("hidden");
        qr_redisplay();
        fflush(qr_outstream);
        after = ftell(qr_outstream);
        terminal_echo = 1;
        qr_delete_text(0, qr_end);
    };
    s.read_line("$ ", "\035" + RET);
    EXPECT_EQ(before, after);
    EXPECT_EQ(s.row(0), "$");
}

// ---- Hostile sizes ----------------------------------------------------------------------------

TEST(HostileSizes, OneColumnScreen)
{
    // Two columns without "xn": one usable column.
    Session s(session_options(Term::AmNoXn, 12, 2));
    bind_test_key(0x1d);
    test_action = []() { qr_insert_text("\t"); };
    LineResult r = s.read_line("$", "ab\035c" + DEL + RET);
    EXPECT_EQ(r.line, "ab\t");
    ASSERT_EQ(screen_width, 1);
    // "$ab" then a tab from image index 3 to 8: five spaces, one per row.
    EXPECT_EQ(s.row(0), "$");
    EXPECT_EQ(s.row(1), "a");
    EXPECT_EQ(s.row(2), "b");
    for (int r = 3; r < 8; r++) EXPECT_EQ(s.row(r), "") << r;
    EXPECT_EQ(s.cursor_row(), 8);
}

TEST(HostileSizes, OneColumnScreenOneRowForm)
{
    horizontal_scroll_mode = 1;
    Session s(session_options(Term::Full, 3, 2));
    std::vector<int> cols;
    s.on_each_key([&](int) { cols.push_back(s.cursor_col()); });
    LineResult r = s.read_line("$ ", "abcdef" + RET);
    EXPECT_EQ(r.line, "abcdef");
    for (int c : cols) EXPECT_LT(c, 2);
}

TEST(HostileSizes, PromptWiderThanTheScreen)
{
    Session s(session_options(Term::Full, 8, 20));
    std::string prompt = "\001\033[1m\002" + alphabet_line(50);
    Shown shown = show_line(s, prompt.c_str(), "xyz");
    std::string all = alphabet_line(50) + "xyz";
    EXPECT_EQ(shown.rows[0], all.substr(0, 20));
    EXPECT_EQ(shown.rows[1], all.substr(20, 20));
    EXPECT_EQ(shown.rows[2], all.substr(40));
    EXPECT_EQ(shown.cursor_row, 2);
    EXPECT_EQ(shown.cursor_col, 13);
}

TEST(HostileSizes, PromptLongerThanTheFirstImage)
{
    Session s(session_options(Term::Full, 60, 80));
    std::string prompt = alphabet_line(3000);
    Shown shown = show_line(s, prompt.c_str(), "tail");
    std::string all = prompt + "tail";
    for (int r = 0; r * 80 < static_cast<int>(all.size()); r++)
        EXPECT_EQ(shown.rows[r], all.substr(r * 80, 80)) << "row " << r;
    EXPECT_EQ(shown.cursor_row, 37);
    EXPECT_EQ(shown.cursor_col, 3004 - 37 * 80);
}

TEST(HostileSizes, MegabyteLineOnOneRow)
{
    horizontal_scroll_mode = 1;
    Session s(session_options(Term::Full, 4, 41));
    std::string line = alphabet_line(1 << 20);
    Shown shown = show_line(s, "$ ", line);
    // The row shows the end of the line behind the left mark.
    ASSERT_FALSE(shown.rows[0].empty());
    EXPECT_EQ(shown.rows[0][0], '<');
    std::string rest = shown.rows[0].substr(1);
    EXPECT_EQ(rest, line.substr(line.size() - rest.size()));
    EXPECT_EQ(shown.cursor_col, static_cast<int>(shown.rows[0].size()));
}

TEST(HostileSizes, MegabyteLineOnManyRowsNeverCrashes)
{
    Session s(session_options(Term::Full, 24, 80));
    std::string line(1 << 20, 'q');
    for (size_t i = 0; i < line.size(); i += 997) line[i] = '\n';
    preset_line = line;
    preset_point = -1;
    qr_startup_hook = preset_hook;
    LineResult r = s.read_line("$ ", "z" + RET);
    qr_startup_hook = nullptr;
    EXPECT_EQ(r.line, line + "z");
    EXPECT_GE(display_row_capacity(), 13000);  // the row tables grew with the line
}

}  // namespace
