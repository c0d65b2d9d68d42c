// Colour as the line is typed and the suggestion after it, as the terminal
// shows them: the colouring hook's styles on the right cells after every
// edit, only the cells whose style changed written again, no colour codes
// for cursor motion, attributes off before clearing and (where the
// terminal asks for it) before moving, a plain screen on a terminal without
// colours, and the suggestion drawn after the line in its style and gone
// when the line is accepted.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "bind/settings.h"
#include "core/core.h"
#include "display/display.h"
#include "display_fixtures.h"
#include "keymaps/commands.h"
#include "quorel/history.h"
#include "quorel/quorel.h"
#include "terminal/terminal.h"

using namespace disptest;
using namespace qrtest;

namespace {

// Digits in style 1 (red); the words "if" and "then" in style 2 (bold).
int hook_calls = 0;

void colour_digits_and_keywords(const char *line, int length, int point, unsigned char *styles)
{
    (void)point;
    hook_calls++;
    for (int i = 0; i < length; i++)
        if (isdigit(static_cast<unsigned char>(line[i]))) styles[i] = 1;
    for (int i = 0; i < length;) {
        int j = i;
        while (j < length && isalpha(static_cast<unsigned char>(line[j]))) j++;
        std::string word(line + i, static_cast<size_t>(j - i));
        if (word == "if" || word == "then")
            for (int k = i; k < j; k++) styles[k] = 2;
        i = j > i ? j : i + 1;
    }
}

void use_colours()
{
    ASSERT_EQ(qr_set_style(1, "red"), 0);
    ASSERT_EQ(qr_set_style(2, "bold"), 0);
    qr_colour_hook = colour_digits_and_keywords;
    hook_calls = 0;
}

// What the terminal should show for a cell of style.
std::string attrs_of(int style)
{
    if (style == 1) return "fg=1";
    if (style == 2) return "bold";
    return "";
}

// Checks that the row of the screen shows the line after the prompt with
// every character in the style the hook gives it (one column a byte:
// the lines here are ASCII).
void expect_coloured_row(Session &s, int row, const std::string &prompt, const std::string &line)
{
    std::vector<unsigned char> styles(line.size() + 1, 0);
    colour_digits_and_keywords(line.data(), static_cast<int>(line.size()), 0, styles.data());
    hook_calls--;
    EXPECT_EQ(s.row(row), rtrim(prompt + line));
    for (size_t i = 0; i < line.size(); i++)
        EXPECT_EQ(s.screen().attrs(row, static_cast<int>(prompt.size() + i)), attrs_of(styles[i]))
            << "column " << prompt.size() + i << " of '" << line << "'";
    // Nothing after the line is coloured.
    EXPECT_EQ(s.screen().attrs(row, static_cast<int>(prompt.size() + line.size())), "");
}

// The output of each key of a line, sliced from the whole output.
struct PerKey {
    std::vector<std::string> output;
    std::vector<std::string> lines;
};

PerKey run_per_key(Session &s, const char *prompt, const std::string &keys,
                   std::function<void(int)> check = nullptr)
{
    std::vector<long> marks;
    PerKey p;
    s.on_each_key([&](int n) {
        fflush(qr_outstream);
        marks.push_back(ftell(qr_outstream));
        p.lines.push_back(std::string(qr_line_buffer, qr_end));
        if (check) check(n);
    });
    LineResult r = s.read_line(prompt, keys);
    s.on_each_key(nullptr);
    size_t base = 0;
    for (size_t i = 0; i + 1 < marks.size(); i++)
        p.output.push_back(r.output.substr(static_cast<size_t>(marks[i]) - base, static_cast<size_t>(marks[i + 1] - marks[i])));
    return p;
}

// True when the bytes hold an attribute sequence: a CSI ending in 'm'.
bool has_attribute_codes(const std::string &bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i++) {
        if (bytes[i] != '\033' || bytes[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) j++;
        if (j < bytes.size() && bytes[j] == 'm') return true;
    }
    return false;
}

TEST(Colour, TypedDigitsAreColouredAsTheyAreTyped)
{
    Session s(session_options(Term::Full, 6, 40));
    use_colours();
    run_per_key(s, "$ ", "ab12cd3 x9" + RET, [&](int n) {
        if (n == 0) return;
        expect_coloured_row(s, 0, "$ ", std::string(qr_line_buffer, qr_end));
    });
}

// The colour of text that did not change follows an edit beside it: "i"
// becomes part of the keyword "if" when f is typed after it, and plain
// again when another letter makes it "iff"; only the cells whose style
// changed are written again.
TEST(Colour, TheColourFollowsAnEditInTheMiddle)
{
    Session s(session_options(Term::Full, 6, 40));
    use_colours();
    PerKey p = run_per_key(s, "$ ", "i then 42" + std::string(8, C('b')[0]) + "f" + "f" + RET, [&](int n) {
        if (n == 0) return;
        expect_coloured_row(s, 0, "$ ", std::string(qr_line_buffer, qr_end));
    });
    ASSERT_EQ(p.lines.size(), 20u);
    EXPECT_EQ(p.lines[18], "if then 42");
    EXPECT_EQ(p.lines[19], "iff then 42");
    // Typing f after i: the i again in bold, f inserted in bold.
    EXPECT_LT(p.output[17].size(), 30u) << visible(p.output[17]);
    EXPECT_LT(p.output[18].size(), 30u) << visible(p.output[18]);
}

// Moving the cursor changes no style: no attribute codes are written, and
// the hook is not asked.
TEST(Colour, MotionWritesNoColourCodes)
{
    Session s(session_options(Term::Full, 6, 40));
    use_colours();
    int calls_before_motion = -1;
    PerKey p = run_per_key(s, "$ ", "if 12 then 3" + C('a') + C('e') + C('b') + C('b') + M('b') + RET, [&](int n) {
        if (n == 12) calls_before_motion = hook_calls;
    });
    ASSERT_EQ(p.output.size(), 18u);
    for (size_t k = 12; k < 18; k++)
        EXPECT_FALSE(has_attribute_codes(p.output[k])) << "key " << k << ": " << visible(p.output[k]);
    EXPECT_EQ(hook_calls, calls_before_motion);
    expect_coloured_row(s, 0, "$ ", "if 12 then 3");
}

// Erasing the last character at the end, which the display does in place,
// still recolours what the erase changed the colour of.
TEST(Colour, ErasingAtTheEndRecoloursWhatIsLeft)
{
    Session s(session_options(Term::Full, 6, 40));
    use_colours();
    run_per_key(s, "$ ", "x if" + DEL + "f" + DEL + DEL + RET, [&](int n) {
        if (n == 0) return;
        expect_coloured_row(s, 0, "$ ", std::string(qr_line_buffer, qr_end));
    });
}

// A key at the end of a long coloured line costs the character and the
// codes around it, however long the line.
TEST(Colour, AKeyOnALongColouredLineWritesLittle)
{
    Session s(session_options(Term::Full, 24, 80));
    use_colours();
    std::string line;
    for (int i = 0; line.size() < 1000; i++) line += i % 3 == 0 ? "if " : (i % 3 == 1 ? "123 " : "word ");
    line.resize(1000);
    emacs_standard_keymap[0x1d].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1d].target.function = [](int, int) { return 0; };
    static std::string preset;
    preset = line;
    qr_startup_hook = [] {
        qr_insert_text(preset.c_str());
        return 0;
    };
    PerKey p = run_per_key(s, "$ ", "7" + std::string("x") + RET);
    qr_startup_hook = nullptr;
    ASSERT_EQ(p.output.size(), 2u);
    EXPECT_LT(p.output[0].size(), 20u) << visible(p.output[0]);
    EXPECT_LT(p.output[1].size(), 20u) << visible(p.output[1]);
}

// The row is cleared only with the attributes off, and on a terminal that
// cannot move with attributes on ("ms") the cursor moves only with them
// off: following the output, a clear or a motion never comes while a
// style is on.
TEST(Colour, AttributesOffBeforeClearingAndMoving)
{
    TempTerminfo info;
    ASSERT_TRUE(info.add("qrt-colour-noms|colour terminal that cannot move with attributes on,\n\tam, xenl,\n"
                         "\tcr=\\r, cub1=^H, clear=\\E[H\\E[2J, bel=^G, cols#80, lines#24, colors#8,\n"
                         "\tcuu1=\\E[A, el=\\E[K, ich=\\E[%p1%d@, dch=\\E[%p1%dP, dch1=\\E[P,\n"
                         "\tsetaf=\\E[3%p1%dm, bold=\\E[1m, sgr0=\\E[0m,\n"));
    for (bool ms : {true, false}) {
        SessionOptions o;
        o.rows = 6;
        o.cols = 20;
        o.term = ms ? "xterm" : "qrt-colour-noms";
        if (!ms) o.terminfo = info.path();
        auto session = std::make_unique<Session>(o);
        if (library_initialized) qr_reset_terminal(nullptr);
        Session &s = *session;
        use_colours();
        // Colour, edits at the end and in the middle, a line that wraps and
        // shrinks again.
        std::string keys = "if 12 then 34 56 78 90" + std::string(6, C('b')[0]) + "x" + DEL + DEL + C('e') + DEL + DEL +
                           C('a') + "1" + RET;
        LineResult r = s.read_line("$ ", keys);
        EXPECT_EQ(terminal_moves_with_attributes(), ms ? 1 : 0);
        const std::string &out = r.output;
        bool on = false;
        for (size_t i = 0; i < out.size(); i++) {
            if (out[i] == '\033' && i + 1 < out.size() && out[i + 1] == '[') {
                size_t j = i + 2;
                std::string params;
                while (j < out.size() && (isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) params += out[j++];
                if (j >= out.size()) break;
                char final = out[j];
                if (final == 'm') on = !(params.empty() || params == "0");
                if (final == 'K') ASSERT_FALSE(on) << "clear with a style on at byte " << i << ": " << visible(out);
                if (!ms && (final == 'A' || final == 'C' || final == 'D' || final == 'G' || final == '@' || final == 'P'))
                    ASSERT_FALSE(on) << "motion with a style on at byte " << i << ": " << visible(out);
                if (ms && (final == '@' || final == 'P'))
                    ASSERT_FALSE(on) << "insert or delete with a style on at byte " << i << ": " << visible(out);
                i = j;
            } else if (out[i] == '\n' || (!ms && (out[i] == '\r' || out[i] == '\b'))) {
                // A newline may scroll and fill a row with the attributes
                // in force: never with a style on.
                ASSERT_FALSE(on) << "motion with a style on at byte " << i << ": " << visible(out);
            }
        }
        EXPECT_FALSE(on) << "the line ends with a style on";
        EXPECT_EQ(r.line, "1if 12 then 34 5 78 ");
        qr_colour_hook = nullptr;
    }
}

// On a terminal without colours the screen is the plain one, and no
// attribute code is sent.
TEST(Colour, ATerminalWithoutColourShowsThePlainLine)
{
    for (bool hook : {false, true}) {
        Session s(session_options(Term::NoInsDel, 6, 40));
        if (hook) use_colours();
        LineResult r = s.read_line("$ ", "if 12 then 3" + C('b') + "4" + RET);
        EXPECT_EQ(r.line, "if 12 then 43");
        EXPECT_EQ(s.row(0), "$ if 12 then 43");
        EXPECT_FALSE(has_attribute_codes(r.output)) << visible(r.output);
        for (int c = 0; c < 20; c++) EXPECT_EQ(s.screen().attrs(0, c), "") << "column " << c;
        qr_colour_hook = nullptr;
    }
}

// Styles no one gave attributes draw plainly and cost nothing.
TEST(Colour, StylesWithoutAttributesArePlain)
{
    Session s(session_options(Term::Full, 6, 40));
    qr_colour_hook = [](const char *, int length, int, unsigned char *styles) {
        for (int i = 0; i < length; i++) styles[i] = 77;
    };
    LineResult r = s.read_line("$ ", "abc" + RET);
    EXPECT_EQ(s.row(0), "$ abc");
    EXPECT_FALSE(has_attribute_codes(r.output)) << visible(r.output);
    qr_colour_hook = nullptr;
}

// Wide characters and marks keep their style, and a change of style alone
// rewrites the cells of the characters whose style changed, whole.
TEST(Colour, WideCharactersTakeTheirStyleWhole)
{
    Session s(utf8_options(Term::Full, 6, 40));
    ASSERT_EQ(qr_set_style(3, "underline"), 0);
    static int colour_from = 0;
    qr_colour_hook = [](const char *, int length, int, unsigned char *styles) {
        for (int i = colour_from; i < length; i++) styles[i] = 3;
    };
    emacs_standard_keymap[0x1d].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1d].target.function = [](int, int) {
        qr_insert_text("\xe6\x97\xa5" "e\xcc\x81" "x");
        return 0;
    };
    emacs_standard_keymap[0x1c].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1c].target.function = [](int, int) {
        colour_from = 3;  // from the é on
        qr_insert_text("y");
        return 0;
    };
    std::vector<std::vector<std::string>> attrs;
    s.on_each_key([&](int) {
        std::vector<std::string> row;
        for (int c = 0; c < 10; c++) row.push_back(s.screen().attrs(0, c));
        attrs.push_back(row);
    });
    s.read_line("$ ", "\035\034" + RET);
    ASSERT_EQ(attrs.size(), 3u);
    // 日 (columns 2-3, the emulator keeps the attributes on the first), é
    // (4), x (5): all underlined.
    for (int c : {2, 4, 5}) EXPECT_EQ(attrs[1][static_cast<size_t>(c)], "underline") << "column " << c;
    EXPECT_EQ(attrs[1][6], "");
    // After the change only é, x and y are.
    EXPECT_EQ(attrs[2][2], "");
    for (int c = 4; c <= 6; c++) EXPECT_EQ(attrs[2][static_cast<size_t>(c)], "underline") << "column " << c;
    EXPECT_EQ(s.row(0), "$ \xe6\x97\xa5" "e\xcc\x81" "xy");
    qr_colour_hook = nullptr;
}

// ---- The suggestion ---------------------------------------------------------------------

// The first row as each key finds it (before the key is handled): its
// text, the cursor's column and the attributes of its first columns.
struct Seen {
    std::string row;
    int col;
    std::vector<std::string> attrs;
};

// Records a Seen for every key the session reads from now on; the vector
// lives as long as the session's callback may run.
std::vector<Seen> &watch_first_row(Session &s, int columns)
{
    static std::vector<Seen> seen;
    seen.clear();
    s.on_each_key([&s, columns](int) {
        Seen v{s.row(0), s.cursor_col(), {}};
        for (int c = 0; c < columns; c++) v.attrs.push_back(s.screen().attrs(0, c));
        seen.push_back(v);
    });
    return seen;
}

// Options for a session with suggestions on.
SessionOptions suggestion_options(int rows, int cols)
{
    static TempTerminfo unused;  // keeps a directory for the init file
    static std::string inputrc = [] {
        std::string path = unused.path() + "/inputrc";
        FILE *f = fopen(path.c_str(), "w");
        if (f) {
            fputs("set history-suggestions on\n", f);
            fclose(f);
        }
        return path;
    }();
    SessionOptions o = session_options(Term::Full, rows, cols);
    o.inputrc = inputrc;
    return o;
}

// The suggestion shows after the line in its style with the cursor at the
// line's end; taking it with Right makes it the line's own, plain; typing
// something else takes it away; accepting the line leaves the line alone
// on its row.
TEST(Suggestion, DrawnInItsStyleAndGoneWhenTheLineIsAccepted)
{
    Session s(suggestion_options(6, 40));
    ASSERT_EQ(qr_set_style(255, "underline"), 0);
    add_history("make install");
    add_history("ls -l");
    const std::vector<Seen> &seen = watch_first_row(s, 16);
    LineResult r = s.read_line("$ ", "mak" + RET);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].row, "$ make install");
    EXPECT_EQ(seen[1].col, 3);
    EXPECT_EQ(seen[1].attrs[2], "");
    for (int c = 3; c < 14; c++) EXPECT_EQ(seen[1].attrs[static_cast<size_t>(c)], "underline") << "column " << c;
    EXPECT_EQ(seen[3].row, "$ make install");
    EXPECT_EQ(seen[3].col, 5);
    // Accepted: the line alone, plain, and the cursor below it.
    EXPECT_EQ(r.line, "mak");
    EXPECT_EQ(s.row(0), "$ mak");
    for (int c = 0; c < 16; c++) EXPECT_EQ(s.screen().attrs(0, c), "") << "column " << c;
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 0);

    // Taken with Right: the whole line, plain.
    r = s.read_line("$ ", "ls" + RIGHT + RET);
    EXPECT_EQ(r.line, "ls -l");
    EXPECT_EQ(s.row(1), "$ ls -l");
    for (int c = 0; c < 10; c++) EXPECT_EQ(s.screen().attrs(1, c), "") << "column " << c;
}

// M-f takes one word of the suggestion at a time, and what is left of it
// stays dim after the cursor; a key that does not agree with it takes the
// rest away, leaving nothing dim on the row.
TEST(Suggestion, MetaFTakesAWordAndADisagreeingKeyTakesTheRestAway)
{
    Session s(suggestion_options(6, 40));
    ASSERT_EQ(qr_set_style(255, "underline"), 0);
    add_history("git commit --amend");
    const std::vector<Seen> &seen = watch_first_row(s, 24);
    // g, i, M-f (ESC f), x, RET: what each key leaves is seen before the next.
    LineResult r = s.read_line("$ ", "gi" + M("f") + "x" + RET);
    ASSERT_GE(seen.size(), 5u);
    const Seen &after_word = seen[seen.size() - 2];
    const Seen &after_x = seen[seen.size() - 1];
    // After M-f: "git" is the line's own and plain, " commit --amend" dim.
    EXPECT_EQ(after_word.row, "$ git commit --amend");
    EXPECT_EQ(after_word.col, 5);
    for (int c = 2; c < 5; c++) EXPECT_EQ(after_word.attrs[static_cast<size_t>(c)], "") << "column " << c;
    for (int c = 5; c < 20; c++) EXPECT_EQ(after_word.attrs[static_cast<size_t>(c)], "underline") << "column " << c;
    // After x: no entry starts with "gitx", so nothing is suggested.
    EXPECT_EQ(after_x.row, "$ gitx");
    EXPECT_EQ(after_x.col, 6);
    for (int c = 0; c < 24; c++) EXPECT_EQ(after_x.attrs[static_cast<size_t>(c)], "") << "column " << c;
    EXPECT_EQ(r.line, "gitx");
}

// A suggestion longer than the row wraps like the line, and stops at the
// screen's last row; a narrower one after it clears what the longer one
// left.
TEST(Suggestion, WrapsAndStopsAtTheScreensRows)
{
    Session s(suggestion_options(4, 20));
    std::string long_entry = "echo " + std::string(200, 'z');
    add_history(long_entry.c_str());
    add_history("echo short");
    std::vector<std::vector<std::string>> screens;
    std::vector<int> cursor;
    s.on_each_key([&](int) {
        std::vector<std::string> rows;
        for (int r = 0; r < 4; r++) rows.push_back(s.row(r));
        screens.push_back(rows);
        cursor.push_back(s.cursor_row() * 100 + s.cursor_col());
    });
    LineResult r = s.read_line("$ ", "echo z" + DEL + "s" + DEL + RET);
    ASSERT_EQ(screens.size(), 10u);
    // "echo z": the long entry, on all four rows, the prompt still in view.
    EXPECT_EQ(screens[6][0], "$ echo zzzzzzzzzzzzz");
    EXPECT_EQ(screens[6][3], std::string(20, 'z'));
    EXPECT_EQ(cursor[6], 8);
    // "echo s": the short one; the rows below are clear again.
    EXPECT_EQ(screens[8][0], "$ echo short");
    EXPECT_EQ(screens[8][1], "");
    EXPECT_EQ(screens[8][3], "");
    EXPECT_EQ(cursor[8], 8);
    EXPECT_EQ(r.line, "echo ");
    EXPECT_EQ(s.row(0), "$ echo");
}

}  // namespace
