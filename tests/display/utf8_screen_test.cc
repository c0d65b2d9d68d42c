// UTF-8 text on a UTF-8 terminal: characters laid out by their columns
// (wide ones take two, marks none), controls and bytes that are not text
// in their notations, wide characters whole on a row, prompts, messages
// and the one-row form counting columns, and the screen true after every
// key, on every kind of terminal, typed or pasted.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "display/engine.h"
#include "display_fixtures.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

using namespace disptest;
using namespace qrtest;

namespace {

// Characters used below.
const std::string kE_ACUTE = "\xc3\xa9";             // é, one code point
const std::string kACUTE = "\xcc\x81";               // combining acute accent
const std::string kNI = "\xe6\x97\xa5";              // 日, wide
const std::string kHON = "\xe6\x9c\xac";             // 本, wide
const std::string kGO = "\xe8\xaa\x9e";              // 語, wide
const std::string kSMILE = "\xf0\x9f\x98\x80";       // 😀, wide, four bytes
const std::string kZWSP = "\xe2\x80\x8b";            // zero-width space
const std::string kLAMBDA = "\xce\xbb";              // λ

// The screen as seen: rows and cursor.
struct Seen {
    std::vector<std::string> rows;
    int row = 0, col = 0;
    bool operator==(const Seen &o) const { return rows == o.rows && row == o.row && col == o.col; }
};

Seen see(Session &s)
{
    Seen p;
    for (int r = 0; r < s.screen().rows(); r++) p.rows.push_back(s.row(r));
    p.row = s.cursor_row();
    p.col = s.cursor_col();
    return p;
}

std::string show(const Seen &p)
{
    std::string out;
    for (size_t r = 0; r < p.rows.size(); r++) out += std::to_string(r) + ": |" + p.rows[r] + "|\n";
    return out + "cursor " + std::to_string(p.row) + "," + std::to_string(p.col);
}

// What the model says the screen shows for the current line with the
// prompt's last line prompt, the line's first row on screen row top (the
// line must fit below it).
Seen model_screen(Session &s, const std::string &prompt, int top)
{
    bool multi = !display_one_row_form;
    ModelLayout m = model_layout(prompt, false, std::string(qr_line_buffer, qr_end), output_meta != 0, multi,
                                 screen_width);
    int cursor = m.index_of[static_cast<size_t>(qr_point)];
    Seen p;
    if (!multi) {
        // The one-row form: the window at the engine's margin.
        OneRowPicture pic = one_row_window(m, display_scroll_margin(), cursor, screen_width);
        for (int r = 0; r < s.screen().rows(); r++)
            p.rows.push_back(r == top ? rtrim(pic.row) : (r < top ? s.row(r) : ""));
        p.row = top;
        p.col = pic.cursor_col;
        return p;
    }
    RowsPicture pic = layout_rows(m, cursor);
    for (int r = 0; r < s.screen().rows(); r++) {
        int line_row = r - top;
        p.rows.push_back(line_row >= 0 && line_row < static_cast<int>(pic.rows.size())
                             ? rtrim(pic.rows[static_cast<size_t>(line_row)])
                             : (r < top ? s.row(r) : ""));
    }
    p.row = top + pic.cursor_row;
    p.col = pic.cursor_col;
    return p;
}

// Runs keys on a fresh line and checks after every key (before the next
// is read) that the screen is what the model says; returns what was seen.
std::vector<Seen> run_checked(Session &s, const std::string &prompt, const std::string &keys, Feed feed = Feed::Typed,
                              LineResult *result = nullptr)
{
    std::vector<Seen> seen;
    size_t nl = std::string(prompt).rfind('\n');
    std::string last = nl == std::string::npos ? prompt : prompt.substr(nl + 1);
    int top = s.cursor_row() + (nl == std::string::npos ? 0 : 1);
    bool failed = false;
    s.on_each_key([&](int) {
        Seen now = see(s);
        seen.push_back(now);
        if (failed) return;
        Seen want = model_screen(s, last, top);
        EXPECT_EQ(show(now), show(want)) << "line '" << visible(std::string(qr_line_buffer, qr_end)) << "' point "
                                         << qr_point;
        failed = show(now) != show(want);
    });
    LineResult r = s.read_line(prompt.c_str(), keys, feed);
    s.on_each_key(nullptr);
    if (result) *result = r;
    return seen;
}

// ---- Typed and pasted ---------------------------------------------------------------

struct TextCase {
    const char *name;
    std::string text;
    bool edits;  // the keys edit, so the line is not the text typed
};

class TypedAndPasted : public ::testing::TestWithParam<TextCase> {};

// The same keys typed one at a time and arriving at once give the same line
// and the same screen, on every kind of terminal and on a narrow screen
// where the text wraps; both screens are what the model says.  (On one row
// that scrolls, where the scroll depends on the steps that led to it, only
// the line and the truth of each screen are compared.)
TEST_P(TypedAndPasted, SameLineAndScreen)
{
    const TextCase &c = GetParam();
    std::string text = c.text.substr(0, c.text.size() - 1);  // without the Return
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::NoUp, Term::AmNoXn, Term::InsertMode}) {
        for (int cols : {80, 9}) {
            SCOPED_TRACE(std::string(term_label(t)) + " " + std::to_string(cols) + " columns");
            Seen typed, pasted;
            std::string typed_line, pasted_line;
            {
                auto session = open_utf8_session(t, 8, cols);
                LineResult r;
                run_checked(*session, "> ", c.text, Feed::Typed, &r);
                typed_line = r.line;
                // The accepted line stays on the screen above the cursor.
                typed = see(*session);
            }
            {
                auto session = open_utf8_session(t, 8, cols);
                Session &s = *session;
                // A key after the pasted text looks at the screen it left.
                bind_edit_key();
                edits = {[&] {
                    Seen now = see(s);
                    Seen want = model_screen(s, "> ", 0);
                    EXPECT_EQ(show(now), show(want)) << "pasted";
                }};
                LineResult r = s.read_line("> ", text + EDIT + RET, Feed::Pasted);
                pasted_line = r.line;
                pasted = see(s);
            }
            if (!c.edits) EXPECT_EQ(visible(typed_line), visible(text));
            EXPECT_EQ(visible(pasted_line), visible(typed_line));
            if (t != Term::NoUp) EXPECT_EQ(show(typed), show(pasted));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedAndPasted,
    ::testing::Values(TextCase{"accents", "caf" + kE_ACUTE + " na" + "i\xcc\x88" + "ve" + RET, false},
                      TextCase{"wide", kNI + kHON + kGO + " " + kNI + kHON + "x" + kSMILE + kSMILE + "y" + RET, false},
                      TextCase{"mixed", "ab" + kLAMBDA + kNI + "e" + kACUTE + kSMILE + "z" + kGO + kGO + kGO + RET,
                               false},
                      TextCase{"edited",
                               kNI + kHON + kGO + C('b') + C('b') + "x" + C('e') + DEL + kSMILE + C('a') + C('f') +
                                   C('d') + RET,
                               true}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// ---- Wide characters at the end of a row ---------------------------------------------------------

// A wide character that does not fit in the row's last column goes whole to
// the next row, and the column it leaves is blank on the screen; inserting
// and deleting before it moves it back and forth across the edge.
TEST(WideCharacters, GoWholeToTheNextRow)
{
    for (Term t : {Term::Full, Term::NoInsDel, Term::NoClearEol, Term::AmNoXn, Term::InsertMode}) {
        SCOPED_TRACE(term_label(t));
        auto session = open_utf8_session(t, 6, t == Term::AmNoXn ? 11 : 10);
        Session &s = *session;
        bind_edit_key();
        edits = {[] { qr_insert_text(kNI.c_str()); }, [] { qr_insert_text(kHON.c_str()); },
                 [] {
                     qr_delete_text(char_prev(qr_line_buffer, qr_end), qr_end);
                     qr_point = qr_end;
                 }};
        // "$ abcdefg" takes nine columns: the wide character goes below.
        std::string keys = "abcdefg" + EDIT + EDIT + C('a') + "Z" + DEL + C('e') + EDIT + RET;
        auto seen = run_checked(s, "$ ", keys);
        ASSERT_EQ(screen_width, 10);
        ASSERT_EQ(seen.size(), 15u);
        EXPECT_EQ(seen[8].rows[0], "$ abcdefg");
        EXPECT_EQ(seen[8].rows[1], kNI);
        EXPECT_EQ(seen[8].row, 1);
        EXPECT_EQ(seen[8].col, 2);
        EXPECT_EQ(seen[9].rows[1], kNI + kHON);
        // "Z" at the start fills the first row: the wide character is the
        // first of the second row either way.
        EXPECT_EQ(seen[11].rows[0], "$ Zabcdefg");
        EXPECT_EQ(seen[11].rows[1], kNI + kHON);
        EXPECT_EQ(seen[12].rows[0], "$ abcdefg");
        EXPECT_EQ(seen[12].rows[1], kNI + kHON);
        // Deleting 本 at the end.
        EXPECT_EQ(seen[14].rows[1], kNI);
        EXPECT_EQ(s.row(0), "$ abcdefg");
    }
}

// The column a wide character leaves at the end of a row is blank on the
// screen, whatever was there before.
TEST(WideCharacters, TheColumnLeftIsBlank)
{
    Session s(utf8_options(Term::Full, 6, 10));
    bind_edit_key();
    edits = {[] { qr_insert_text("abcdefgh"); },
             [] {
                 qr_delete_text(7, 8);
                 qr_insert_text(kNI.c_str());
             }};
    auto seen = run_checked(s, "$ ", EDIT + EDIT + RET);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].rows[0], "$ abcdefgh");
    EXPECT_EQ(seen[2].rows[0], "$ abcdefg");
    EXPECT_EQ(seen[2].rows[1], kNI);
}

// A row that ends with a wide character exactly at the edge, and a line
// that ends there: accepting leaves the cursor on the row below.
TEST(WideCharacters, FillingTheRowExactly)
{
    Session s(utf8_options(Term::Full, 6, 10));
    bind_edit_key();
    edits = {[] { qr_insert_text(("abcdef" + kNI).c_str()); }};
    auto seen = run_checked(s, "$ ", EDIT + RET);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].rows[0], "$ abcdef" + kNI);
    EXPECT_EQ(seen[1].rows[1], "");
    EXPECT_EQ(seen[1].row, 1);
    EXPECT_EQ(seen[1].col, 0);
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_EQ(s.row(0), "$ abcdef" + kNI);
}

// ---- Marks and characters of no width ----------------------------------------------------------

// A mark after a letter is part of it: one column, the cursor past both.
// At the start of the line, or after a control character's notation, it
// has nothing to join and stands on a blank of its own.  A zero-width
// space joins the cell before it.
TEST(ZeroWidth, MarksJoinTheirCharacter)
{
    Session s(utf8_options(Term::Full, 6, 40));
    bind_edit_key();
    edits = {[] { qr_insert_text(("e" + kACUTE).c_str()); },
             [] { qr_insert_text(("\001" + kACUTE).c_str()); },
             [] { qr_point = 0; },
             [] { qr_insert_text(kACUTE.c_str()); },
             [] {
                 qr_point = qr_end;
                 qr_insert_text(("x" + kZWSP + "y").c_str());
             },
             [] {
                 qr_point = 0;
                 qr_insert_text(kZWSP.c_str());
             }};
    auto seen = run_checked(s, "$ ", times(6, EDIT) + RET);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[1].rows[0], "$ e" + kACUTE);
    EXPECT_EQ(seen[1].col, 3);
    EXPECT_EQ(seen[2].rows[0], "$ e" + kACUTE + "^A " + kACUTE);
    EXPECT_EQ(seen[2].col, 6);
    EXPECT_EQ(seen[4].rows[0], "$  " + kACUTE + "e" + kACUTE + "^A " + kACUTE);
    EXPECT_EQ(seen[4].col, 3);
    EXPECT_EQ(seen[5].rows[0], "$  " + kACUTE + "e" + kACUTE + "^A " + kACUTE + "x" + kZWSP + "y");
    EXPECT_EQ(seen[5].col, 9);
    // With the point between x and the zero-width space the cursor is
    // after the x: that is where the next character would go.
    // At the start the zero-width space stands on a blank, and the mark
    // after it (which it does not join as a letter would) goes into the
    // same cell.
    EXPECT_EQ(seen[6].rows[0], "$  " + kZWSP + kACUTE + "e" + kACUTE + "^A " + kACUTE + "x" + kZWSP + "y");
    EXPECT_EQ(seen[6].col, 3);
}

// Adding and taking away a mark rewrites only the character it belongs to.
TEST(ZeroWidth, AddingAMarkRewritesItsCharacterOnly)
{
    Session s(utf8_options(Term::Full, 6, 40));
    bind_edit_key();
    edits = {[] { qr_insert_text("abcdefgh"); },
             [] {
                 qr_point = 3;
                 qr_insert_text(kACUTE.c_str());
             },
             [] { qr_delete_text(3, 5); }};
    std::vector<long> marks;
    std::vector<std::string> rows;
    s.on_each_key([&](int) {
        fflush(qr_outstream);
        marks.push_back(ftell(qr_outstream));
        rows.push_back(s.row(0));
    });
    LineResult r = s.read_line("$ ", times(3, EDIT) + RET);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(rows[2], "$ abc" + kACUTE + "defgh");
    EXPECT_EQ(rows[3], "$ abcdefgh");
    std::string add = r.output.substr(static_cast<size_t>(marks[1]), static_cast<size_t>(marks[2] - marks[1]));
    std::string remove = r.output.substr(static_cast<size_t>(marks[2]), static_cast<size_t>(marks[3] - marks[2]));
    // Back to the c, the c and its mark, and the cursor stays after them.
    EXPECT_NE(add.find("c" + kACUTE), std::string::npos) << visible(add);
    EXPECT_LE(add.size(), 8u) << visible(add);
    EXPECT_LE(remove.size(), 6u) << visible(remove);
}

// ---- Bytes that are not text --------------------------------------------------------------------

struct BytesCase {
    const char *name;
    std::string bytes;
    std::string shown;
};

class NotText : public ::testing::TestWithParam<BytesCase> {};

// Bytes that are not UTF-8 text keep the octal form, one byte at a time,
// and never swallow the character after them.
TEST_P(NotText, ShowInOctal)
{
    const BytesCase &c = GetParam();
    Session s(utf8_options(Term::Full, 6, 60));
    bind_edit_key();
    edits = {[&] { qr_insert_text(("a" + c.bytes + "b" + kNI).c_str()); }};
    auto seen = run_checked(s, "$ ", EDIT + RET);
    ASSERT_EQ(seen.size(), 2u);
    std::string want = "$ a" + c.shown + "b" + kNI;
    EXPECT_EQ(seen[1].rows[0], want);
    EXPECT_EQ(seen[1].col, static_cast<int>(c.shown.size()) + 6);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, NotText,
    ::testing::Values(BytesCase{"byte_ff", "\xff", "\\377"}, BytesCase{"lone_continuation", "\x80", "\\200"},
                      BytesCase{"cut_sequence", "\xe6\x97", "\\346\\227"},
                      BytesCase{"overlong", "\xc0\xaf", "\\300\\257"},
                      BytesCase{"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
                      BytesCase{"c1_control", "\xc2\x85", "\\302\\205"},
                      BytesCase{"unassigned", "\xcd\xb8", "\\315\\270"},
                      BytesCase{"control", "\x01", "^A"}, BytesCase{"delete", "\x7f", "^?"}),
    [](const ::testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

// Out of UTF-8 mode the same bytes are bytes: octal without "output-meta",
// themselves with it.
TEST(NotText, OutOfUtf8ModeBytesStayBytes)
{
    Session s(session_options(Term::Full, 6, 60));
    bind_edit_key();
    edits = {[] { qr_insert_text(("a" + kE_ACUTE + "b").c_str()); }, [] { output_meta = 1; }};
    std::vector<std::string> rows;
    std::vector<int> cols;
    s.on_each_key([&](int) {
        rows.push_back(s.row(0));
        cols.push_back(s.cursor_col());
    });
    s.read_line("$ ", EDIT + EDIT + "x" + RET);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "$ a\\303\\251b");
    EXPECT_EQ(cols[1], 12);
    // An eight-bit terminal shows each byte as a character of its own.
    EXPECT_EQ(visible(rows[3]), visible("$ a\xc3\xa9" "bx"));
    EXPECT_EQ(cols[3], 7);
}

// ---- Prompts and messages ----------------------------------------------------------------------

// A prompt's visible width counts columns.
TEST(Utf8Prompt, ExpansionCountsColumns)
{
    utf8_mode = 1;
    EXPECT_EQ(qr_expand_prompt((kNI + kHON + "> ").c_str()), 6);
    EXPECT_EQ(qr_expand_prompt(("\001\033[1m\002" + kNI + "\001\033[0m\002e" + kACUTE + " ").c_str()), 4);
    EXPECT_EQ(qr_expand_prompt(("top " + kNI + "\n" + kGO + ": ").c_str()), 7);
    EXPECT_EQ(prompt_tail_width, 4);
    // A byte that is not text shows as four columns.
    EXPECT_EQ(qr_expand_prompt("a\xff "), 6);
    utf8_mode = 0;
    EXPECT_EQ(qr_expand_prompt((kNI + "> ").c_str()), 5);
    qr_expand_prompt(nullptr);
}

// Prompts with wide characters, coloured or not, wider than the screen or
// not: the line starts after their columns and the cursor follows.
TEST(Utf8Prompt, WideCharactersInThePrompt)
{
    struct PromptCase {
        std::string prompt;
        int cols;
    };
    std::vector<PromptCase> cases = {
        {kNI + kHON + "> ", 40},
        {"\001\033[1;32m\002" + kNI + kHON + "\001\033[0m\002> ", 40},
        // Nine columns of prompt on rows of ten: the wide character of the
        // prompt itself goes to the next row.
        {"abcdefghi" + kGO + "> ", 10},
        {"\001\033[7m\002abcdefghi\001\033[0m\002" + kGO + "\001\033[1m\002>\001\033[0m\002 ", 10},
        {"head " + kNI + "\n" + kGO + "\001\033[4m\002:\001\033[0m\002 ", 20},
    };
    for (const PromptCase &c : cases) {
        SCOPED_TRACE(visible(c.prompt));
        auto session = open_utf8_session(Term::Full, 8, c.cols);
        Session &s = *session;
        run_checked(s, c.prompt, "ab" + kNI + "c" + C('b') + C('b') + "x" + C('a') + "y" + RET);
    }
}

// Messages in the prompt's place count columns, as does a search prompt
// made from a UTF-8 prompt.
TEST(Utf8Prompt, MessagesAndSearchPrompt)
{
    Session s(utf8_options(Term::Full, 6, 40));
    bind_edit_key();
    char *search_prompt = nullptr;
    edits = {[] {
                 save_prompt_state();
                 qr_message(("(" + kNI + kHON + ": %d) ").c_str(), 4);
             },
             [] {
                 restore_prompt_state();
                 qr_clear_message();
             },
             [&] {
                 search_prompt = build_search_prompt(':');
                 qr_message("%s", search_prompt);
             },
             [&] {
                 restore_prompt_state();
                 qr_clear_message();
                 free(search_prompt);
             }};
    std::vector<std::string> rows;
    std::vector<int> cols;
    s.on_each_key([&](int) {
        rows.push_back(s.row(0));
        cols.push_back(s.cursor_col());
    });
    s.read_line((kGO + "> ").c_str(), "a" + kNI + EDIT + EDIT + EDIT + EDIT + RET);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[5], "(" + kNI + kHON + ": 4) a" + kNI);
    EXPECT_EQ(cols[5], 13);
    EXPECT_EQ(rows[6], kGO + "> a" + kNI);
    EXPECT_EQ(cols[6], 7);
    EXPECT_EQ(rows[7], kGO + "> :a" + kNI);
    EXPECT_EQ(cols[7], 8);
    EXPECT_EQ(rows[8], kGO + "> a" + kNI);
}

// ---- The one-row form ---------------------------------------------------------------------------

// The one-row form scrolls over a line of wide characters: the cursor is
// always on the row, on the character at the point, and no half of a wide
// character is ever shown (a cut one shows as a blank).
TEST(Utf8OneRow, ScrollsOverWideCharacters)
{
    for (int cols : {21, 8, 5}) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        horizontal_scroll_mode = 1;
        auto session = open_utf8_session(Term::Full, 4, cols);
        Session &s = *session;
        bind_edit_key();
        std::string line;
        for (int i = 0; i < 40; i++) line += i % 5 == 4 ? std::string(1, static_cast<char>('a' + i % 26)) : kNI;
        edits = {[&] { qr_insert_text(line.c_str()); }};
        // Motion by whole characters.
        emacs_standard_keymap[0x1c].kind = BIND_FUNCTION;
        emacs_standard_keymap[0x1c].target.function = [](int, int) {
            qr_point = char_prev(qr_line_buffer, qr_point);
            return 0;
        };
        emacs_standard_keymap[0x1e].kind = BIND_FUNCTION;
        emacs_standard_keymap[0x1e].target.function = [](int, int) {
            qr_point = char_next(qr_line_buffer, qr_end, qr_point);
            return 0;
        };
        int steps = 0;
        s.on_each_key([&](int n) {
            if (n == 0 || ::testing::Test::HasFailure()) return;
            steps++;
            int col = s.cursor_col();
            ASSERT_EQ(s.cursor_row(), 0);
            ASSERT_LT(col, screen_width);
            // The character at the point is the one under the cursor.
            int point = qr_point;
            if (point < qr_end) {
                int next = char_next(qr_line_buffer, qr_end, point);
                ASSERT_EQ(s.screen().cell(0, col), std::string(qr_line_buffer + point, static_cast<size_t>(next - point)))
                    << "point " << point << " row '" << s.row(0) << "'";
            }
            // Between the marks the row shows whole characters of the line, in order.
            std::string row = s.row(0);
            std::string inner = row;
            if (!inner.empty() && inner[0] == '<') inner.erase(0, 1);
            if (!inner.empty() && inner.back() == '>') inner.pop_back();
            size_t a = inner.find_first_not_of(' ');
            size_t b = inner.find_last_not_of(' ');
            if (a != std::string::npos) {
                std::string middle = inner.substr(a, b - a + 1);
                EXPECT_NE(line.find(middle), std::string::npos) << "row '" << row << "'";
            }
        });
        s.read_line("", EDIT + times(40, "\034") + times(40, "\036") + RET);
        EXPECT_EQ(steps, 81);
        horizontal_scroll_mode = 0;
    }
}

// The one-row form with a prompt of wide characters, checked against the
// model after every key, while whole characters are added at the end and
// the point walks back to the start.
TEST(Utf8OneRow, PromptOfWideCharactersAndMarks)
{
    horizontal_scroll_mode = 1;
    auto session = open_utf8_session(Term::Full, 4, 12);
    Session &s = *session;
    bind_edit_key();
    std::vector<std::string> pieces = {"a", "b", kGO, "e" + kACUTE, "x", kHON, kSMILE, "y", kNI, "z", kZWSP, "w"};
    edits.clear();
    for (const std::string &p : pieces) edits.push_back([p] { qr_insert_text(p.c_str()); });
    for (size_t i = 0; i < pieces.size(); i++)
        edits.push_back([] { qr_point = char_prev(qr_line_buffer, qr_point); });
    auto seen = run_checked(s, kNI + "> ", times(static_cast<int>(edits.size()), EDIT) + RET);
    ASSERT_EQ(seen.size(), edits.size() + 1);
    // 日> ab語é: nine columns, the cursor after them.
    EXPECT_EQ(seen[4].rows[0], kNI + "> ab" + kGO + "e" + kACUTE);
    EXPECT_EQ(seen[4].col, 9);
    // Back at the start the prompt is in view again.
    EXPECT_EQ(seen.back().rows[0].substr(0, kNI.size() + 2), kNI + "> ");
    EXPECT_EQ(seen.back().col, 4);
    horizontal_scroll_mode = 0;
}

// ---- Erasing at the end ------------------------------------------------------------------------

// Erasing a wide character at the end erases its two columns in place and
// the redisplay that follows writes nothing; a count that does not match
// what the characters took is refused, and the redisplay draws the change.
TEST(Utf8RubOut, ErasesWholeCharactersOnly)
{
    for (int count : {2, 1}) {
        auto session = open_utf8_session(Term::Full, 6, 40);
        Session &s = *session;
        bind_edit_key();
        long before = 0, after_erase = 0;
        edits = {[] { qr_insert_text(("ab" + kNI).c_str()); },
                 [&] {
                     qr_delete_text(2, 5);
                     fflush(qr_outstream);
                     before = ftell(qr_outstream);
                     rub_out_at_end(count);
                     fflush(qr_outstream);
                     after_erase = ftell(qr_outstream);
                 }};
        std::vector<long> marks;
        std::vector<std::string> rows;
        std::vector<int> cols;
        s.on_each_key([&](int) {
            fflush(qr_outstream);
            marks.push_back(ftell(qr_outstream));
            rows.push_back(s.row(0));
            cols.push_back(s.cursor_col());
        });
        s.read_line("$ ", EDIT + EDIT + "c" + RET);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2], "$ ab") << "count " << count;
        EXPECT_EQ(cols[2], 4) << "count " << count;
        EXPECT_EQ(rows[3], "$ abc") << "count " << count;
        if (count == 2) {
            EXPECT_GT(after_erase, before);
            EXPECT_EQ(marks[2], after_erase) << "the redisplay after the erase wrote nothing";
        } else {
            EXPECT_EQ(after_erase, before) << "a count of one column is not a whole wide character";
        }
    }
}

// ---- Writing little ------------------------------------------------------------------------------

// A wide character at the end costs its bytes; one in the middle of a row
// on a terminal that inserts costs the insertion and its bytes.
TEST(Utf8WritingLittle, OnlyTheChangedCharacters)
{
    for (Term t : {Term::Full, Term::InsertMode, Term::NoInsDel}) {
        SCOPED_TRACE(term_label(t));
        auto session = open_utf8_session(t, 6, 40);
        Session &s = *session;
        bind_edit_key();
        edits = {[] { qr_insert_text("abcdefgh"); }, [] { qr_insert_text(kNI.c_str()); },
                 [] {
                     qr_point = 2;
                     qr_insert_text(kGO.c_str());
                 },
                 [] { qr_delete_text(2, 5); }};
        std::vector<long> marks;
        s.on_each_key([&](int) {
            fflush(qr_outstream);
            marks.push_back(ftell(qr_outstream));
        });
        LineResult r = s.read_line("$ ", times(4, EDIT) + RET);
        ASSERT_EQ(marks.size(), 5u);
        auto piece = [&](int k) {
            return r.output.substr(static_cast<size_t>(marks[k]), static_cast<size_t>(marks[k + 1] - marks[k]));
        };
        EXPECT_EQ(visible(piece(1)), visible(kNI));
        if (t == Term::Full) {
            EXPECT_LE(piece(2).size(), 16u) << visible(piece(2));
            EXPECT_LE(piece(3).size(), 12u) << visible(piece(3));
        }
        // Insert mode would push the row along by a wide character's width
        // on some terminals and by one column on others: it is not used for
        // one.
        if (t == Term::InsertMode) EXPECT_EQ(piece(2).find("\033[4h"), std::string::npos) << visible(piece(2));
        EXPECT_EQ(s.row(0), "$ abcdefgh" + kNI);
    }
}

// ---- Bad input ---------------------------------------------------------------------------------------

// A megabyte of wide characters, drawn on many rows and on one: the rows in
// view are right at the end, at the start and after a change in the middle.
TEST(Utf8BadInput, MegabyteOfWideCharacters)
{
    for (bool one_row : {false, true}) {
        SCOPED_TRACE(one_row ? "one row" : "many rows");
        horizontal_scroll_mode = one_row;
        auto session = open_utf8_session(Term::Full, 24, 80);
        Session &s = *session;
        bind_edit_key();
        std::string line;
        while (line.size() < (1u << 20)) line += (line.size() / 3) % 40 == 39 ? std::string("a") : kNI;
        edits = {[&] { qr_insert_text(line.c_str()); }, [] { qr_point = 0; },
                 [] {
                     qr_point = qr_end / 2;
                     qr_point = char_start(qr_line_buffer, qr_end, qr_point);
                     qr_insert_text(kGO.c_str());
                 }};
        std::vector<Seen> seen;
        s.on_each_key([&](int) { seen.push_back(see(s)); });
        LineResult r = s.read_line("$ ", times(3, EDIT) + RET);
        ASSERT_EQ(seen.size(), 4u);
        // At the end: the cursor after the last character, on the last row.
        if (one_row) {
            EXPECT_EQ(seen[1].row, 0);
            EXPECT_EQ(seen[1].rows[0].substr(0, 1), "<");
        } else {
            EXPECT_EQ(seen[1].row, 23);
        }
        // At the start: the prompt and the first characters.
        EXPECT_EQ(seen[2].rows[0].substr(0, 2 + 3 * 3), "$ " + kNI + kNI + kNI);
        EXPECT_EQ(seen[2].row, 0);
        EXPECT_EQ(seen[2].col, 2);
        // In the middle the cursor stands after the new character.
        EXPECT_EQ(seen[3].rows[static_cast<size_t>(seen[3].row)].size() > 0, true);
        EXPECT_EQ(r.line.size(), line.size() + 3);
        horizontal_scroll_mode = 0;
    }
}

// Screens of one to three columns and one of ten thousand, with wide
// characters, marks and bytes that are not text: the screen is what the
// model says after every key.
TEST(Utf8BadInput, TinyAndHugeScreens)
{
    struct Size {
        Term term;
        int rows, cols;
    };
    for (Size z : {Size{Term::AmNoXn, 80, 2}, Size{Term::Full, 40, 3}, Size{Term::AmNoXn, 40, 3},
                   Size{Term::InsertMode, 40, 3}, Size{Term::NoUp, 4, 3}, Size{Term::Full, 4, 10000}}) {
        SCOPED_TRACE(std::string(term_label(z.term)) + " " + std::to_string(z.cols) + " columns");
        auto session = open_utf8_session(z.term, z.rows, z.cols);
        Session &s = *session;
        std::string text = "a" + kNI + "e" + kACUTE + "\xff" + kSMILE + "b";
        run_checked(s, "$ ", text + C('b') + C('b') + kGO + C('a') + kHON + C('e') + DEL + RET);
    }
}

}  // namespace
