// Seeded random editing against the emulated terminal.  After every command
// the screen must show the prompt (or the message in its place) followed by
// the display form of the line, nothing else on the line's rows, and the
// cursor at the point, on every terminal kind and screen size.  Lines grow
// a few rows taller than the screen on purpose: the screen then shows a
// full screen of consecutive rows of the line, the point's row among them.
//
// Each case runs QUOREL_DISPLAY_SEEDS seeds (default 3) from
// QUOREL_DISPLAY_SEED (default 1), QUOREL_DISPLAY_STEPS commands each
// (default 300).  The long run in the README takes seeds 1 to 200 at 3,000.
#include <stdlib.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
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

struct PropertyCase {
    Term term;
    int rows;
    int cols;
    bool scroll_mode;  // "horizontal-scroll-mode"
    bool utf8;         // a UTF-8 locale and terminal, and UTF-8 text
};

std::string case_name(const PropertyCase &c)
{
    std::ostringstream s;
    s << term_label(c.term) << "_" << c.cols << "x" << c.rows << (c.scroll_mode ? "_hscroll" : "")
      << (c.utf8 ? "_utf8" : "");
    return s.str();
}

int env_int(const char *name, int fallback)
{
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

// The state the driver command works on; one per test process.
struct Driver {
    std::mt19937 rng;
    const PropertyCase *pc = nullptr;
    std::string prompt_line;   // last line of the host's prompt, markers included
    int head_lines = 0;        // lines of the prompt before it
    bool message = false;
    std::string message_text;
    std::string log;           // what the last commands did, for failures
    bool output_meta_on = false;
    bool ever_tall = false;    // the line has needed more rows than the screen has
    bool colour = false;       // the colouring hook styles this line
    bool check_attrs = false;  // the prompt sets no attributes, so every cell's are known
    int first_row = 0;         // screen row of the line's first row at the last check

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
};

Driver driver;

// Characters of UTF-8 text the driver mixes in: two-byte letters, wide
// ideographs and syllables, a wide pictograph, combining marks (which join
// the character before them, or stand on a blank after a control
// character or at the start), a zero-width space (which joins the cell
// before it), and bytes that are not UTF-8: a lone continuation byte, a
// byte that cannot begin a character, a sequence cut short, an overlong
// form, an encoded surrogate, and a C1 control.
const char *const kUtf8Pieces[] = {
    "\xc3\xa9", "\xc3\xb1", "\xce\xbb", "\xd0\x96",                   // é ñ λ Ж
    "\xe6\x97\xa5", "\xe6\x9c\xac", "\xe8\xaa\x9e", "\xea\xb0\x80",  // 日 本 語 가
    "\xef\xbc\xa1", "\xf0\x9f\x98\x80",                              // Ａ 😀
    "\xcc\x81", "\xcc\x88", "\xcc\xa3",                               // combining marks
    "\xe2\x80\x8b",                                                  // zero-width space
    "\x80", "\xff", "\xe6\x97", "\xc0\xaf", "\xed\xa0\x80", "\xc2\x85",
};

// The bytes the driver inserts: mostly letters and spaces, sometimes tabs,
// control characters, newlines and bytes from 128 up; in UTF-8 runs also
// the characters above.
std::string random_text(int length)
{
    std::string s;
    for (int i = 0; i < length; i++) {
        if (driver.pc->utf8 && driver.pick(3) == 0) {
            int piece = driver.pick(static_cast<int>(sizeof kUtf8Pieces / sizeof kUtf8Pieces[0]));
            // The emulator keeps a wrap pending after a carriage return when
            // a wide character fills its row from the first column (the
            // cursor did not move), which terminals do not: a screen of two
            // columns gets no wide characters.
            // (A sequence cut short, followed by a continuation byte, makes
            // a wide character too.)
            if (driver.pc->cols <= 2 && ((piece >= 4 && piece <= 9) || piece == 16)) piece = driver.pick(4);
            s += kUtf8Pieces[piece];
            continue;
        }
        int k = driver.pick(100);
        if (k < 70)
            s += static_cast<char>('a' + driver.pick(26));
        else if (k < 80)
            s += ' ';
        else if (k < 84)
            s += '\t';
        else if (k < 88)
            s += static_cast<char>(1 + driver.pick(26));
        else if (k < 91)
            s += '\n';
        else if (k < 93)
            s += '\177';
        else if (driver.pc->utf8) {
            // Loose bytes from 128 up would make any character with their
            // neighbours, some of which terminals measure differently;
            // UTF-8 runs take their bytes that are not text from the pieces.
            int piece = 14 + driver.pick(6);
            if (driver.pc->cols <= 2 && piece == 16) piece = 15;
            s += kUtf8Pieces[piece];
        } else
            // C1 codes are controls to a terminal even when written as
            // themselves, so output-meta runs use printable high bytes.
            s += static_cast<char>(driver.output_meta_on ? 160 + driver.pick(96) : 128 + driver.pick(128));
    }
    return s;
}

// A prompt of visible text and coloured runs, up to a few screen widths
// wide, so that hidden runs fall on any row and across row breaks.  Now and
// then a run is left open (it lasts to the end) or the prompt is only hidden.
std::string random_prompt(int cols)
{
    static const char *const runs[] = {"\001\033[1;32m\002", "\001\033[0m\002", "\001\033[4m\002", "\001\033[7m\002"};
    std::string p;
    int width = 0;
    int target = 1 + driver.pick(2 * cols + 4);
    int parts = 1 + driver.pick(5);
    for (int i = 0; i < parts; i++) {
        if (driver.pick(2) == 0) p += runs[driver.pick(4)];
        int n = 1 + driver.pick(target);
        for (int k = 0; k < n && width < target; k++, width++) {
            if (driver.pc->utf8 && driver.pick(4) == 0)
                p += kUtf8Pieces[driver.pick(cols <= 2 ? 4 : 10)];  // letters and wide characters
            else
                p += static_cast<char>(driver.pick(6) == 0 ? ' ' : 'a' + driver.pick(26));
        }
    }
    int ending = driver.pick(8);
    if (ending < 3)
        p += "\001\033[0m\002";
    else if (ending == 3)
        p += "\001\033[1m";  // never closed
    else if (ending == 4)
        p = runs[driver.pick(4)];
    return p;
}

// Visible columns of a host prompt line.
int visible_width(const std::string &line)
{
    ModelLayout m = model_layout(line, false, "", false, true, 1 << 20);
    int width = 0;
    for (auto &c : m.cells) width += !c.hidden;
    return width;
}

bool multi_row_form()
{
    return !display_one_row_form;
}

// The colouring hook of the runs that colour: the style of each byte is
// its value plus the number of spaces before it, modulo four, so that an
// edit recolours text it did not touch.
void property_styles(const char *line, int length, unsigned char *styles)
{
    int spaces = 0;
    for (int i = 0; i < length; i++) {
        styles[i] = static_cast<unsigned char>((static_cast<unsigned char>(line[i]) + spaces) % 4);
        if (line[i] == ' ') spaces++;
    }
}

void property_colour_hook(const char *line, int length, int, unsigned char *styles)
{
    property_styles(line, length, styles);
}

// What the terminal shows for a cell of style: on a terminal with colours
// style 1 is red, 2 bold and 3 reverse; on the others every style is plain.
std::string attrs_of(int style)
{
    if (driver.pc->term != Term::Full || style == 0) return "";
    return style == 1 ? "fg=1" : (style == 2 ? "bold" : "reverse");
}

// True when the prompt sets no attributes of its own.  The line after a
// prompt that does shows in whatever the prompt's sequences left on,
// which depends on how much of the prompt is drawn (a message or the
// one-row form's scroll may leave them out): its cells are not checked.
bool prompt_is_plain(const std::string &prompt)
{
    return prompt.find('\033') == std::string::npos;
}

// The model of the current state.
ModelLayout current_layout()
{
    std::string prompt = driver.message ? driver.message_text : driver.prompt_line;
    std::vector<unsigned char> styles;
    if (driver.colour) {
        styles.assign(static_cast<size_t>(qr_end) + 1, 0);
        property_styles(qr_line_buffer, qr_end, styles.data());
    }
    return model_layout(prompt, false, std::string(qr_line_buffer, qr_end), output_meta != 0, multi_row_form(),
                        screen_width, styles);
}

// Rows the line would take with the given buffer contents.
int rows_needed(const std::string &line, const std::string &prompt)
{
    ModelLayout m = model_layout(prompt, false, line, output_meta != 0, true, screen_width);
    return static_cast<int>(layout_rows(m, m.index_of.back()).rows.size());
}

// Rows a line may grow beyond the screen's height.
const int kTallerThanScreen = 3;

// Whether the driver lets a line of this content be made: lines reach a few
// rows past the screen's height, and on one row a few hundred bytes.
bool fits(const std::string &line, const std::string &prompt)
{
    if (!multi_row_form()) return line.size() < 400;
    return rows_needed(line, prompt) + driver.head_lines <= driver.pc->rows + kTallerThanScreen;
}

bool fits(const std::string &line)
{
    return fits(line, driver.message ? driver.message_text : driver.prompt_line);
}

std::string line_now()
{
    return std::string(qr_line_buffer, qr_end);
}

// Where an edit at byte at may cut the line: in UTF-8 runs only where a
// run of bytes from 128 up begins, so that an edit never splices bytes of
// two characters (or of bytes that are not text) into a new character,
// which could be one that terminals measure differently from each other;
// elsewhere anywhere.
int cut_point(int at)
{
    if (!driver.pc->utf8) return at;
    while (at > 0 && at < qr_end && static_cast<unsigned char>(qr_line_buffer[at]) >= 0x80 &&
           static_cast<unsigned char>(qr_line_buffer[at - 1]) >= 0x80)
        at--;
    return at;
}

// One random edit, as a bound command would make it.
int driver_command(int, int)
{
    std::string line = line_now();
    int op = driver.pick(100);
    std::ostringstream what;
    if (op < 30) {
        qr_point = cut_point(qr_point);
        std::string text = random_text(1 + driver.pick(op < 10 ? 40 : 4));
        std::string next = line;
        next.insert(qr_point, text);
        if (fits(next)) {
            qr_insert_text(text.c_str());
            what << "insert '" << visible(text) << "'";
        } else if (qr_end > 0) {
            int from = cut_point(driver.pick(qr_end));
            qr_delete_text(from, qr_end);
            if (qr_point > qr_end) qr_point = qr_end;
            what << "cut from " << from;
        }
    } else if (op < 40) {
        // Typing at the end through the real command.
        int c = 'a' + driver.pick(26);
        if (fits(line + static_cast<char>(c))) {
            qr_point = qr_end;
            cmd_self_insert(1, c);
            what << "self-insert " << static_cast<char>(c);
        }
    } else if (op < 50) {
        // Erasing at the end through the real command, which erases the
        // character on the screen itself.
        qr_point = qr_end;
        if (qr_point > 0) {
            cmd_backward_delete_char(1, 127);
            what << "backward-delete-char";
        }
    } else if (op < 62) {
        if (qr_end > 0) {
            int from = cut_point(driver.pick(qr_end));
            int to = from + 1 + driver.pick(op < 55 ? 3 : 30);
            if (to > qr_end) to = qr_end;
            to = cut_point(to);
            if (to <= from) to = char_next(qr_line_buffer, qr_end, from);
            qr_delete_text(from, to);
            if (qr_point > qr_end) qr_point = qr_end;
            what << "delete " << from << ".." << to;
        }
    } else if (op < 80) {
        // Motion: by a character, by a word, to either end, anywhere.
        int kind = driver.pick(5);
        if (kind == 0 && qr_point > 0) qr_point--;
        if (kind == 1 && qr_point < qr_end) qr_point++;
        if (kind == 2) {
            int p = qr_point;
            while (p < qr_end && qr_line_buffer[p] == ' ') p++;
            while (p < qr_end && qr_line_buffer[p] != ' ') p++;
            qr_point = p;
        }
        if (kind == 3) {
            int p = qr_point;
            while (p > 0 && qr_line_buffer[p - 1] == ' ') p--;
            while (p > 0 && qr_line_buffer[p - 1] != ' ') p--;
            qr_point = p;
        }
        if (kind == 4) qr_point = driver.pick(qr_end + 1);
        what << "move to " << qr_point;
    } else if (op < 86) {
        if (!driver.message) {
            char text[MESSAGE_BUFFER_SIZE];
            snprintf(text, sizeof text, "(arg: %d) ", driver.pick(100));
            if (fits(line, text)) {
                save_prompt_state();
                driver.message = true;
                driver.message_text = text;
                qr_message("%s", text);
                what << "message";
            }
        } else {
            restore_prompt_state();
            driver.message = false;
            qr_clear_message();
            what << "clear message";
        }
    } else if (op < 90) {
        qr_delete_text(0, qr_end);
        qr_point = 0;
        what << "kill whole line";
    } else {
        // Grow to near the limit, then shrink: lines that wrap and unwrap.
        qr_point = cut_point(qr_point);
        std::string text = random_text(10 + driver.pick(60));
        std::string next = line;
        next.insert(qr_point, text);
        while (!text.empty() && !fits(next)) {
            text.pop_back();
            next = line;
            next.insert(qr_point, text);
        }
        qr_insert_text(text.c_str());
        what << "long insert " << text.size();
    }
    driver.log += what.str() + "; ";
    if (driver.log.size() > 600) driver.log.erase(0, driver.log.size() - 600);
    return 0;
}

// Checks the multi-row picture.  The cursor's row says where the line
// stands: the point's row is there.  Until the line has needed more rows
// than the screen has, its first row stays below the prompt's head; a line
// that fits is shown whole; a taller one fills the screen with consecutive
// rows.  Every other screen row is blank, except the head above the line.
void check_rows(Session &s)
{
    ModelLayout m = current_layout();
    RowsPicture pic = layout_rows(m, m.index_of[static_cast<size_t>(qr_point)]);
    int height = s.screen().rows();
    int count = static_cast<int>(pic.rows.size());
    if (count + driver.head_lines > height) driver.ever_tall = true;
    int first = s.cursor_row() - pic.cursor_row;
    driver.first_row = first;
    ASSERT_EQ(s.cursor_col(), pic.cursor_col);
    if (!driver.ever_tall) ASSERT_EQ(first, driver.head_lines) << "the line moved on the screen";
    // An empty last row (after a newline or a full row) shows nothing; it
    // need not be in view unless the cursor is on it.
    // (A full row followed by a newline leaves two such rows.)
    int needed = count;
    while (needed > 1 && pic.rows[needed - 1].empty() && pic.cursor_row < needed - 1) needed--;
    if (needed <= height) {
        // With empty last rows beyond the screen, either the first rows or
        // those empty rows may be the ones left out.
        ASSERT_GE(first, count <= height ? 0 : height - count) << "a line that fits lost its first row";
        ASSERT_LE(first + needed, height) << "a line that fits lost its last row";
    } else {
        // The line may stand lower (the prompt's head still above it) only
        // when the rows it would have shown at the bottom are empty ones
        // the cursor never had to go down to.
        for (int r = height - first; r < height && r < count; r++)
            ASSERT_EQ(pic.rows[r], "") << "a tall line leaves the screen's first row unused";
        ASSERT_GE(first + count, height) << "a tall line leaves the screen's last row unused";
    }
    for (int r = 0; r < height; r++) {
        int line_row = r - first;
        std::string want;
        if (line_row >= 0 && line_row < count)
            want = rtrim(pic.rows[line_row]);
        else if (driver.head_lines && r == first - 1)
            want = "top line";
        ASSERT_EQ(visible(s.row(r)), visible(want)) << "screen row " << r << ", line row " << line_row << "\n" << s.screen().text();
        if (!driver.check_attrs || line_row < 0 || line_row >= count) continue;
        const std::vector<int> &styles = pic.styles[static_cast<size_t>(line_row)];
        for (size_t c = 0; c < styles.size(); c++)
            if (styles[c] >= 0)
                ASSERT_EQ(s.screen().attrs(r, static_cast<int>(c)), attrs_of(styles[c]))
                    << "screen row " << r << " column " << c << "\n" << s.screen().text();
    }
}

// Checks the one-row picture: the window of the image that starts at the
// engine's margin, with its scroll marks, and the cursor inside it.  A wide
// character cut by an edge or a mark shows as blanks.
void check_one_row(Session &s, int top)
{
    ModelLayout model = current_layout();
    int p = model.index_of[static_cast<size_t>(qr_point)];
    int m = display_scroll_margin();
    ASSERT_GE(m, 0);
    ASSERT_LE(m, p);
    OneRowPicture want = one_row_window(model, m, p, screen_width);
    ASSERT_EQ(visible(s.row(top)), visible(rtrim(want.row))) << "margin " << m;
    if (driver.check_attrs)
        for (size_t c = 0; c < want.styles.size(); c++)
            if (want.styles[c] >= 0)
                ASSERT_EQ(s.screen().attrs(top, static_cast<int>(c)), attrs_of(want.styles[c])) << "column " << c;
    for (int r = top + 1; r < s.screen().rows(); r++) ASSERT_EQ(s.row(r), "") << "screen row " << r;
    ASSERT_EQ(s.cursor_row(), top);
    ASSERT_EQ(s.cursor_col(), want.cursor_col) << "margin " << m;
    ASSERT_LT(want.cursor_col, screen_width + 1);
}

class DisplayProperty : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(DisplayProperty, ScreenAlwaysShowsTheLine)
{
    const PropertyCase &pc = GetParam();
    ASSERT_TRUE(TerminfoDir::get().ok()) << "tic could not build the test terminals";
    int steps = env_int("QUOREL_DISPLAY_STEPS", 300);
    int first_seed = env_int("QUOREL_DISPLAY_SEED", 1);
    int seeds = env_int("QUOREL_DISPLAY_SEEDS", 3);
    driver.pc = &pc;

    horizontal_scroll_mode = pc.scroll_mode;
    ASSERT_EQ(qr_set_style(1, "red"), 0);
    ASSERT_EQ(qr_set_style(2, "bold"), 0);
    ASSERT_EQ(qr_set_style(3, "reverse"), 0);
    Session s(pc.utf8 ? utf8_options(pc.term, pc.rows, pc.cols) : session_options(pc.term, pc.rows, pc.cols));
    emacs_standard_keymap[0x1d].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1d].target.function = driver_command;
    emacs_standard_keymap[0x1c].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1c].target.function = [](int, int) {
        // Attributes a prompt left on are turned off: each line starts plain.
        fputs("\033[0m", qr_outstream);
        clear_whole_screen();
        qr_forced_update_display();
        return 0;
    };

    // Prompts: plain, empty, coloured, several lines, one wider than small
    // screens, and generated ones with hidden runs anywhere.
    std::vector<std::string> prompts = {
        "$ ", "", "\001\033[1;32m\002>\001\033[0m\002 ", "\001\033[7m\002", "top line\nnext> ",
        "a-rather-long-prompt-text: ", "\001\033[4m\002tag\001\033[0m\002:",
    };
    if (pc.utf8 && pc.cols > 2) {
        // Wide characters and a mark in the prompt, plain and coloured.
        prompts.push_back("\xe6\x97\xa5\xe6\x9c\xac> ");
        prompts.push_back("\001\033[1m\002caf\x65\xcc\x81\001\033[0m\002\xe8\xaa\x9e: ");
    }

    int lines = 1 + steps / 40;
    for (int seed = first_seed; seed < first_seed + seeds; seed++) {
        driver.rng.seed(static_cast<unsigned>(seed) +
                        static_cast<unsigned>(pc.cols * 131 + pc.rows * 7 + static_cast<int>(pc.term) * 1009 +
                                              (pc.scroll_mode ? 5 : 0)));
        for (int line = 0; line < lines; line++) {
            std::string prompt = driver.pick(3) == 0 ? random_prompt(pc.cols)
                                                     : prompts[driver.pick(static_cast<int>(prompts.size()))];
            size_t nl = prompt.rfind('\n');
            driver.prompt_line = nl == std::string::npos ? prompt : prompt.substr(nl + 1);
            driver.head_lines = nl == std::string::npos ? 0 : 1;
            // The head must fit on its row, and the prompt must leave room for
            // the line: such cases get a plain prompt.
            if ((driver.head_lines && pc.cols < 20) || visible_width(driver.prompt_line) > 3 * pc.cols) {
                prompt = "$ ";
                driver.prompt_line = prompt;
                driver.head_lines = 0;
            }
            driver.message = false;
            driver.output_meta_on = driver.pick(2) == 1;
            driver.colour = driver.pick(2) == 1;
            qr_colour_hook = driver.colour ? property_colour_hook : nullptr;
            driver.check_attrs = prompt_is_plain(prompt);
            output_meta = driver.output_meta_on;
            driver.log.clear();

            // Begin every line with a cleared screen so the line starts at the
            // top and may use every row.
            std::string keys = "\034";
            for (int k = 0; k < 40; k++) keys += "\035";
            keys += RET;

            driver.ever_tall = false;
            bool first_key = true;
            s.on_each_key([&](int n) {
                // Before the first key the line stands wherever the last one
                // ended; the clear-screen key puts it at the top.
                if (first_key || ::testing::Test::HasFatalFailure()) {
                    first_key = false;
                    return;
                }
                SCOPED_TRACE("seed " + std::to_string(seed) + " line " + std::to_string(line) + " key " + std::to_string(n) + " prompt '" +
                             visible(prompt) + "' line '" + visible(line_now()) + "' point " +
                             std::to_string(qr_point) + " after: " + driver.log);
                if (multi_row_form()) {
                    check_rows(s);
                } else {
                    if (driver.head_lines) ASSERT_EQ(s.row(0), "top line");
                    check_one_row(s, driver.head_lines);
                }
            });
            LineResult r = s.read_line(prompt.c_str(), keys);
            if (::testing::Test::HasFatalFailure()) return;
            SCOPED_TRACE("seed " + std::to_string(seed) + " line " + std::to_string(line) + " accepted, prompt '" +
                         visible(prompt) + "' after: " + driver.log);
            ASSERT_FALSE(r.eof);
            std::string accepted_prompt = driver.message ? driver.message_text : driver.prompt_line;
            // The message, when one was left up, is not part of the result.
            if (driver.message) {
                restore_prompt_state();
                driver.message = false;
            }
            // After accepting, the cursor is at the start of the row below the
            // line's last row (the screen's last row once the line has reached
            // it), and the line's rows above it are the whole line.
            ASSERT_EQ(s.cursor_col(), 0) << "after accepting '" << visible(r.line) << "'";
            int below = driver.head_lines + 1;
            if (multi_row_form()) {
                ModelLayout m = model_layout(accepted_prompt, false, r.line, output_meta != 0, true, screen_width);
                RowsPicture pic = layout_rows(m, m.index_of.back());
                int rows = static_cast<int>(pic.rows.size());
                if (rows > 1 && pic.rows.back().empty()) rows--;
                below = driver.first_row + rows;
                if (below > pc.rows - 1) below = pc.rows - 1;
                for (int k = 1; k <= rows && below - k >= 0; k++)
                    ASSERT_EQ(visible(s.row(below - k)), visible(rtrim(pic.rows[rows - k])))
                        << "accepted line's row " << rows - k << " screen:\n" << s.screen().text();
            }
            if (below < pc.rows)
                ASSERT_EQ(s.cursor_row(), below) << "after accepting '" << visible(r.line) << "' prompt '"
                                                 << visible(accepted_prompt) << "' screen:\n"
                                                 << s.screen().text();
        }
    }
}

std::vector<PropertyCase> property_cases()
{
    std::vector<PropertyCase> cases;
    const Term terms[] = {Term::Full,  Term::NoInsDel,   Term::NoClearEol, Term::NoUp,
                          Term::AmNoXn, Term::RightNoCol, Term::InsertMode};
    const int sizes[][2] = {{24, 80}, {6, 20}, {4, 7}, {3, 2}};
    for (bool utf8 : {false, true}) {
        for (Term t : terms)
            for (auto &size : sizes) cases.push_back({t, size[0], size[1], false, utf8});
        for (auto &size : sizes) cases.push_back({Term::Full, size[0], size[1], true, utf8});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, DisplayProperty, ::testing::ValuesIn(property_cases()),
                         [](const ::testing::TestParamInfo<PropertyCase> &info) { return case_name(info.param); });

}  // namespace
