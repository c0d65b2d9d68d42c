// Terminal capabilities, screen size, bell, keypad and meta strings, and the
// cursor keys a description binds, with descriptions compiled by tic.
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"


namespace {

// The capabilities of a terminal that has every string the library reads,
// by terminfo name.  Tests drop or change entries to make variants.
std::map<std::string, std::string> full_caps()
{
    return {
        {"am", ""}, {"xenl", ""}, {"km", ""}, {"cols", "#100"}, {"lines", "#30"},
        {"dch", "=\\E[%p1%dP"}, {"ich", "=\\E[%p1%d@"}, {"el", "=\\E[K"},
        {"clear", "=\\E[H\\E[2J"}, {"cr", "=^M"}, {"dch1", "=\\E[P"},
        {"rmir", "=\\E[4l"}, {"ich1", "=\\E[@"}, {"smir", "=\\E[4h"},
        {"kcud1", "=\\EOB"}, {"khome", "=\\EOH"}, {"kll", "=\\EOF"},
        {"kcub1", "=\\EOD"}, {"kcuf1", "=\\EOC"}, {"kcuu1", "=\\EOA"},
        {"smkx", "=\\E[?1h"}, {"rmkx", "=\\E[?1l"}, {"cub1", "=\\E[D"},
        {"smm", "=\\E[?1034h"}, {"pad", "=!"}, {"cuu1", "=\\E[A"},
        {"flash", "=\\E[?5h\\E[?5l"},
    };
}

// A terminfo source for an entry of the given name and capabilities.
std::string entry_source(const std::string &name, const std::map<std::string, std::string> &caps)
{
    std::string source = name + "|quorel test terminal,\n";
    for (const auto &[cap, value] : caps) source += "\t" + cap + value + ",\n";
    return source;
}

std::map<std::string, std::string> without(std::map<std::string, std::string> caps, const std::vector<std::string> &names)
{
    for (const std::string &n : names) caps.erase(n);
    return caps;
}

// Gives each test a private terminfo database, no size from the
// environment, no terminal on the library's streams, and captured output.
class TerminalCaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("COLUMNS");
        unsetenv("LINES");
        db.use();
        qr_instream = fopen("/dev/null", "r");
        qr_outstream = open_memstream(&out_buffer, &out_length);
        ASSERT_NE(qr_instream, nullptr);
        ASSERT_NE(qr_outstream, nullptr);
    }
    void TearDown() override
    {
        fclose(qr_instream);
        fclose(qr_outstream);
        qr_instream = nullptr;
        qr_outstream = nullptr;
        free(out_buffer);
    }

    void add(const std::string &name, const std::map<std::string, std::string> &caps)
    {
        ASSERT_TRUE(db.add(entry_source(name, caps)));
    }

    // Everything written to the output stream since the last call.
    std::string take_output()
    {
        fflush(qr_outstream);
        std::string text(out_buffer, out_length);
        std::string fresh = text.substr(taken);
        taken = text.size();
        return fresh;
    }

    qrtest::TempTerminfo db;
    char *out_buffer = nullptr;
    size_t out_length = 0;
    size_t taken = 0;
};

std::string str(const char *s)
{
    return s == nullptr ? std::string("(null)") : std::string(s);
}

// Every string variable with the terminfo capability that fills it.
struct string_cap {
    const char *terminfo;
    char **variable;
};
const string_cap string_caps[] = {
    {"dch", &term_delete_chars},     {"ich", &term_insert_chars},   {"el", &term_clear_eol},
    {"clear", &term_clear_screen},   {"dch1", &term_delete_char},   {"rmir", &term_insert_mode_end},
    {"ich1", &term_insert_char},     {"smir", &term_insert_mode_begin}, {"kcud1", &term_key_down},
    {"khome", &term_key_home},       {"kll", &term_key_end},        {"kcub1", &term_key_left},
    {"kcuf1", &term_key_right},      {"kcuu1", &term_key_up},       {"smkx", &term_keypad_on},
    {"rmkx", &term_keypad_off},      {"cub1", &term_cursor_left},   {"smm", &term_meta_on},
    {"cuu1", &term_cursor_up},       {"flash", &term_visible_bell},
};

TEST_F(TerminalCaps, FullEntryFillsEveryStringFlagAndTermcapVariable)
{
    add("qrfull", full_caps());
    EXPECT_EQ(qr_reset_terminal("qrfull"), 0);

    const std::map<std::string, std::string> expected = {
        {"dch", "\033[%p1%dP"}, {"ich", "\033[%p1%d@"}, {"el", "\033[K"}, {"clear", "\033[H\033[2J"},
        {"dch1", "\033[P"}, {"rmir", "\033[4l"}, {"ich1", "\033[@"}, {"smir", "\033[4h"},
        {"kcud1", "\033OB"}, {"khome", "\033OH"}, {"kll", "\033OF"}, {"kcub1", "\033OD"},
        {"kcuf1", "\033OC"}, {"kcuu1", "\033OA"}, {"smkx", "\033[?1h"}, {"rmkx", "\033[?1l"},
        {"cub1", "\033[D"}, {"smm", "\033[?1034h"}, {"cuu1", "\033[A"}, {"flash", "\033[?5h\033[?5l"},
    };
    for (const string_cap &cap : string_caps) EXPECT_EQ(str(*cap.variable), expected.at(cap.terminfo)) << cap.terminfo;
    EXPECT_EQ(str(term_carriage_return), "\r");

    EXPECT_EQ(PC, '!');
    EXPECT_EQ(BC, term_cursor_left);
    EXPECT_EQ(UP, term_cursor_up);
    EXPECT_EQ(term_autowrap, 1);
    EXPECT_EQ(term_can_insert, 1);
    EXPECT_EQ(term_has_meta_key, 1);
    EXPECT_EQ(screen_width, 100);
    EXPECT_EQ(screen_height, 30);
    EXPECT_EQ(screen_chars, 3000);
}

TEST_F(TerminalCaps, MissingCapabilitiesLeaveTheirVariablesEmpty)
{
    struct variant {
        const char *name;
        std::vector<std::string> dropped;
        std::function<void()> check;
    };
    const std::vector<variant> variants = {
        {"qrnoup", {"cuu1"}, [] {
             EXPECT_EQ(term_cursor_up, nullptr);
             EXPECT_EQ(UP, nullptr);
         }},
        {"qrnoce", {"el"}, [] { EXPECT_EQ(term_clear_eol, nullptr); }},
        {"qrnocr", {"cr"}, [] { EXPECT_EQ(str(term_carriage_return), "\r"); }},
        {"qrnole", {"cub1"}, [] {
             EXPECT_EQ(term_cursor_left, nullptr);
             EXPECT_EQ(BC, nullptr);
         }},
        {"qrnopad", {"pad"}, [] { EXPECT_EQ(PC, 0); }},
        {"qrnoinsert", {"ich", "smir", "ich1"}, [] { EXPECT_EQ(term_can_insert, 0); }},
        {"qronlyich1", {"ich", "smir"}, [] { EXPECT_EQ(term_can_insert, 1); }},
        {"qronlysmir", {"ich", "ich1"}, [] { EXPECT_EQ(term_can_insert, 1); }},
        {"qrnokm", {"km"}, [] {
             EXPECT_EQ(term_has_meta_key, 0);
             EXPECT_EQ(term_meta_on, nullptr);
         }},
        {"qrnovb", {"flash"}, [] { EXPECT_EQ(term_visible_bell, nullptr); }},
    };
    // Each variant is read right after the full terminal, as a host calling
    // qr_reset_terminal would, so nothing of the full one may linger.
    add("qrfull", full_caps());
    for (const variant &v : variants) {
        SCOPED_TRACE(v.name);
        add(v.name, without(full_caps(), v.dropped));
        qr_reset_terminal("qrfull");
        qr_reset_terminal(v.name);
        v.check();
        // The strings that are still there are still read correctly.
        if (std::find(v.dropped.begin(), v.dropped.end(), "el") == v.dropped.end()) EXPECT_EQ(str(term_clear_eol), "\033[K");
        EXPECT_EQ(str(term_key_up), "\033OA");
    }
}

TEST_F(TerminalCaps, AutowrapNeedsBothAmAndXn)
{
    struct variant {
        const char *name;
        std::vector<std::string> dropped;
        int autowrap;
        int width;
    };
    const variant variants[] = {
        {"qrwrapboth", {}, 1, 100},
        {"qrwrapamonly", {"xenl"}, 0, 99},
        {"qrwrapxnonly", {"am"}, 0, 99},
        {"qrwrapnone", {"am", "xenl"}, 0, 99},
    };
    for (const variant &v : variants) {
        SCOPED_TRACE(v.name);
        add(v.name, without(full_caps(), v.dropped));
        qr_reset_terminal(v.name);
        EXPECT_EQ(term_autowrap, v.autowrap);
        EXPECT_EQ(screen_width, v.width);
        EXPECT_EQ(screen_chars, v.width * 30);
    }
}

// The capability area holds 2032 bytes; strings are fetched in a fixed
// order and one that does not fit in what is left counts as absent, while
// shorter ones after it still get in.  Under the address sanitizer any
// write past the area fails the test too.
TEST_F(TerminalCaps, StringsThatDoNotFitTheAreaCountAsAbsent)
{
    auto caps = full_caps();
    caps["smkx"] = "=" + std::string(3000, 'K');
    add("qrlongks", caps);
    qr_reset_terminal("qrlongks");
    EXPECT_EQ(term_keypad_on, nullptr);
    EXPECT_EQ(str(term_keypad_off), "\033[?1l");
    EXPECT_EQ(str(term_cursor_left), "\033[D");
    EXPECT_EQ(str(term_visible_bell), "\033[?5h\033[?5l");

    // Exactly at the boundary: "cl" is the only string before "up" that
    // uses the area (no "cr" here), so 2031 bytes and its NUL fill it.
    struct boundary {
        const char *name;
        size_t clear_length;
        bool clear_fits;
    };
    const boundary cases[] = {{"qrfill2031", 2031, true}, {"qrfill2032", 2032, false}};
    for (const boundary &b : cases) {
        SCOPED_TRACE(b.name);
        add(b.name, {{"clear", "=" + std::string(b.clear_length, 'c')}, {"cuu1", "=\\E[A"}});
        qr_reset_terminal(b.name);
        if (b.clear_fits) {
            ASSERT_NE(term_clear_screen, nullptr);
            EXPECT_EQ(strlen(term_clear_screen), b.clear_length);
            EXPECT_EQ(term_cursor_up, nullptr) << "the area is full";
        } else {
            EXPECT_EQ(term_clear_screen, nullptr);
            EXPECT_EQ(str(term_cursor_up), "\033[A");
        }
    }

    // Every initialisation fills the area again from its start, so reading
    // a long entry many times never runs out of room.
    for (int i = 0; i < 5; i++) qr_reset_terminal("qrfill2031");
    ASSERT_NE(term_clear_screen, nullptr);
    EXPECT_EQ(strlen(term_clear_screen), 2031u);
}

TEST_F(TerminalCaps, UnknownTerminalIsDumbAndIgnoresTheEnvironment)
{
    setenv("COLUMNS", "132", 1);
    setenv("LINES", "50", 1);
    setenv("TERM", "qr-no-such-terminal", 1);
    EXPECT_EQ(terminal_initialize(nullptr), 0);
    EXPECT_EQ(screen_width, 79);
    EXPECT_EQ(screen_height, 24);
    EXPECT_EQ(screen_chars, 1896);
    EXPECT_EQ(str(term_carriage_return), "\r");
    for (const string_cap &cap : string_caps) EXPECT_EQ(*cap.variable, nullptr) << cap.terminfo;
    EXPECT_EQ(term_can_insert, 0);
    EXPECT_EQ(term_autowrap, 0);
}

// After a successful initialisation, one that fails must not leave strings
// of the earlier terminal behind: the display would mix two terminals.
TEST_F(TerminalCaps, FailedReinitialisationForgetsTheEarlierTerminal)
{
    add("qrfull", full_caps());
    qr_reset_terminal("qrfull");
    ASSERT_NE(term_cursor_left, nullptr);
    ASSERT_EQ(PC, '!');

    EXPECT_EQ(qr_reset_terminal("qr-no-such-terminal"), 0);
    for (const string_cap &cap : string_caps) EXPECT_EQ(*cap.variable, nullptr) << cap.terminfo;
    EXPECT_EQ(str(term_carriage_return), "\r");
    EXPECT_EQ(PC, 0);
    EXPECT_EQ(BC, nullptr);
    EXPECT_EQ(UP, nullptr);
    EXPECT_EQ(term_autowrap, 0);
    EXPECT_EQ(term_can_insert, 0);
    EXPECT_EQ(term_has_meta_key, 0);
    EXPECT_EQ(screen_width, 79);
    EXPECT_EQ(screen_height, 24);

    // And the output operations act as on a dumb terminal.
    take_output();
    set_keypad_mode(1);
    send_meta_on();
    EXPECT_EQ(take_output(), "");
    backspace_cursor(2);
    EXPECT_EQ(take_output(), "\b\b");
}

TEST_F(TerminalCaps, UnsetTermLooksUpDumb)
{
    // A private "dumb" that differs from any real one shows which entry was read.
    add("dumb", {{"cols", "#50"}, {"lines", "#10"}, {"cub1", "=\\E[D"}});
    unsetenv("TERM");
    terminal_initialize(nullptr);
    EXPECT_EQ(screen_width, 49);
    EXPECT_EQ(screen_height, 10);
    EXPECT_EQ(str(term_cursor_left), "\033[D");

    setenv("TERM", "", 1);
    qr_reset_terminal("qr-no-such-terminal");
    terminal_initialize(nullptr);
    EXPECT_EQ(screen_width, 49) << "an empty TERM is no name either";
}

// ---- Screen size -----------------------------------------------------------

struct size_case {
    const char *what;
    int window_cols, window_rows;  // -1: no terminal to ask
    const char *columns, *lines;   // null: unset
    const char *co, *li;           // null: not in the entry
    bool autowrap;
    int width, height;             // the size found (and exported)
};

const size_case size_cases[] = {
    {"window wins", 120, 40, "132", "50", "#100", "#30", false, 120, 40},
    {"zero window falls to COLUMNS", 0, 0, "132", nullptr, "#100", "#30", false, 132, 30},
    {"COLUMNS of 1 without co", -1, -1, "1", nullptr, nullptr, nullptr, false, 80, 24},
    {"COLUMNS of 1 with co", -1, -1, "1", nullptr, "#100", nullptr, false, 80, 24},
    {"COLUMNS of 0 falls to co", -1, -1, "0", "0", "#100", "#30", false, 100, 30},
    {"garbage falls to co", -1, -1, "abc", "-5", "#100", "#30", false, 100, 30},
    {"leading digits count", -1, -1, "90x", "33 ", nullptr, nullptr, false, 90, 33},
    {"one column entry", -1, -1, nullptr, nullptr, "#1", "#1", false, 80, 1},
    {"nothing anywhere", -1, -1, nullptr, nullptr, nullptr, nullptr, false, 80, 24},
    {"ten thousand columns", -1, -1, "10000", "10000", nullptr, nullptr, false, 10000, 10000},
    {"absurd size is capped", -1, -1, "99999999999999999999", "4000000000", nullptr, nullptr, false, 32767, 32767},
    {"autowrap keeps full width", -1, -1, "132", nullptr, "#100", "#30", true, 132, 30},
};

void PrintTo(const size_case &c, std::ostream *os)
{
    *os << c.what;
}

class ScreenSize : public TerminalCaps, public ::testing::WithParamInterface<size_case> {};

TEST_P(ScreenSize, FirstSourceWithAValueWins)
{
    const size_case &c = GetParam();
    std::map<std::string, std::string> caps = {{"cr", "=^M"}};
    if (c.co) caps["cols"] = c.co;
    if (c.li) caps["lines"] = c.li;
    if (c.autowrap) {
        caps["am"] = "";
        caps["xenl"] = "";
    }
    add("qrsize", caps);
    if (c.columns) setenv("COLUMNS", c.columns, 1);
    if (c.lines) setenv("LINES", c.lines, 1);

    int master = -1, slave = -1;
    if (c.window_cols >= 0) {
        struct winsize ws = {};
        ws.ws_col = static_cast<unsigned short>(c.window_cols);
        ws.ws_row = static_cast<unsigned short>(c.window_rows);
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        fclose(qr_instream);
        qr_instream = fdopen(dup(slave), "r");
    }

    qr_reset_terminal("qrsize");
    int usable = c.autowrap ? c.width : c.width - 1;
    EXPECT_EQ(screen_width, usable);
    EXPECT_EQ(screen_height, c.height);
    EXPECT_EQ(screen_chars, usable * c.height);
    // The environment gets the size before the autowrap adjustment.
    EXPECT_EQ(str(getenv("COLUMNS")), std::to_string(c.width));
    EXPECT_EQ(str(getenv("LINES")), std::to_string(c.height));

    if (master >= 0) {
        close(master);
        close(slave);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ScreenSize, ::testing::ValuesIn(size_cases),
                         [](const ::testing::TestParamInfo<size_case> &info) {
                             std::string name = info.param.what;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The window size may come from the output terminal when the input is not one.
TEST_F(TerminalCaps, WindowSizeFromTheOutputTerminal)
{
    add("qrsize", {{"cols", "#100"}, {"lines", "#30"}});
    struct winsize ws = {};
    ws.ws_col = 66;
    ws.ws_row = 17;
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    FILE *saved = qr_outstream;
    qr_outstream = fdopen(dup(slave), "w");
    qr_reset_terminal("qrsize");
    fclose(qr_outstream);
    qr_outstream = saved;
    close(master);
    close(slave);
    EXPECT_EQ(screen_width, 65);
    EXPECT_EQ(screen_height, 17);
}

// A program whose standard output is a terminal but whose lines come from
// and go to elsewhere: the description's "co" and "li" are its own numbers,
// not the size of that other terminal.  Each name is read twice, since the
// termcap layer keeps descriptions it has read before.
TEST_F(TerminalCaps, DescriptionNumbersIgnoreTheWindowOfStandardOutput)
{
    struct number_case {
        const char *name;
        const char *columns, *lines;  // null: unset
        const char *co, *li;          // null: not in the entry
        int width, height;            // the size found
    };
    const number_case cases[] = {
        {"qrnum", nullptr, nullptr, "#100", "#30", 100, 30},
        {"qrnum", "0", "junk", "#100", "#30", 100, 30},
        {"qrnonum", nullptr, nullptr, nullptr, nullptr, 80, 24},
    };
    add("qrnum", {{"cols", "#100"}, {"lines", "#30"}});
    add("qrnonum", {{"cr", "=^M"}});

    struct winsize ws = {};
    ws.ws_col = 120;
    ws.ws_row = 40;
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);

    // Nothing may be reported while standard output is the other terminal,
    // so the sizes are collected first and checked afterwards.
    std::vector<std::pair<int, int>> found;
    fflush(stdout);
    int saved_stdout = dup(1);
    dup2(slave, 1);
    for (int pass = 0; pass < 2; pass++) {
        for (const number_case &c : cases) {
            if (c.columns) setenv("COLUMNS", c.columns, 1); else unsetenv("COLUMNS");
            if (c.lines) setenv("LINES", c.lines, 1); else unsetenv("LINES");
            qr_reset_terminal(c.name);
            found.emplace_back(screen_width, screen_height);
        }
    }
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    close(master);
    close(slave);

    size_t at = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (const number_case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(pass));
            EXPECT_EQ(found[at].first, c.width - 1);
            EXPECT_EQ(found[at].second, c.height);
            at++;
        }
    }
}

// ---- Bell, keypad, meta key ------------------------------------------------

using qrtest::capture_stderr;

TEST_F(TerminalCaps, BellFollowsItsStyle)
{
    add("qrfull", full_caps());
    add("qrnovb", without(full_caps(), {"flash"}));
    struct bell_case {
        const char *terminal;
        int style;
        int echo;
        int result;
        const char *on_stderr;
        const char *on_output;
    };
    const bell_case cases[] = {
        {"qrfull", 1, 1, 0, "\a", ""},
        {"qrfull", 2, 1, 0, "", "\033[?5h\033[?5l"},
        {"qrnovb", 2, 1, 0, "\a", ""},
        {"qr-no-such-terminal", 2, 1, 0, "\a", ""},
        {"qrfull", 0, 1, 0, "", ""},
        {"qrfull", 1, 0, -1, "", ""},
        {"qrfull", 2, 0, -1, "", ""},
    };
    for (const bell_case &c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + " style " + std::to_string(c.style) + " echo " + std::to_string(c.echo));
        qr_reset_terminal(c.terminal);
        take_output();
        bell_style = c.style;
        terminal_echo = c.echo;
        int result = 99;
        std::string err = capture_stderr([&] { result = ring_bell(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err, c.on_stderr);
        EXPECT_EQ(take_output(), c.on_output);
    }
}

TEST_F(TerminalCaps, KeypadAndMetaStringsAreSentOnlyWhenPresent)
{
    add("qrfull", full_caps());
    add("qrnokeypad", without(full_caps(), {"smkx", "rmkx"}));
    add("qrnokm", without(full_caps(), {"km"}));
    add("qrkmnomm", without(full_caps(), {"smm"}));

    // Mode strings go only to a terminal.
    qrtest::TerminalOutput terminal;
    FILE *memory = qr_outstream;
    qr_outstream = terminal.stream();

    qr_reset_terminal("qrfull");
    terminal.take();
    set_keypad_mode(1);
    EXPECT_EQ(terminal.take(), "\033[?1h");
    set_keypad_mode(0);
    EXPECT_EQ(terminal.take(), "\033[?1l");
    send_meta_on();
    EXPECT_EQ(terminal.take(), "\033[?1034h");

    qr_reset_terminal("qrnokeypad");
    terminal.take();
    set_keypad_mode(1);
    set_keypad_mode(0);
    EXPECT_EQ(terminal.take(), "");
    const char *no_meta[] = {"qrnokm", "qrkmnomm"};
    for (const char *name : no_meta) {
        SCOPED_TRACE(name);
        qr_reset_terminal(name);
        terminal.take();
        send_meta_on();
        EXPECT_EQ(terminal.take(), "");
    }

    // The same full description with output into memory (a pipe, a file):
    // not one byte.
    qr_outstream = memory;
    qr_reset_terminal("qrfull");
    take_output();
    set_keypad_mode(1);
    set_keypad_mode(0);
    send_meta_on();
    EXPECT_EQ(take_output(), "");
}

// ---- Output operations on an emulated screen ------------------------------

TEST_F(TerminalCaps, BackspaceCursorMovesLeftOnScreen)
{
    add("qrfull", full_caps());
    add("qrnole", without(full_caps(), {"cub1"}));
    struct bs_case {
        const char *terminal;
        int count;
    };
    const bs_case cases[] = {{"qrfull", 0}, {"qrfull", 1}, {"qrfull", 4}, {"qrnole", 0}, {"qrnole", 3}, {"qrnole", 6}};
    for (const bs_case &c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + " x" + std::to_string(c.count));
        qr_reset_terminal(c.terminal);
        take_output();
        output_chars("abcdef", 6);
        std::string before = take_output();
        EXPECT_EQ(backspace_cursor(c.count), 0);
        std::string moves = take_output();
        if (c.count == 0) EXPECT_EQ(moves, "");
        qrtest::Screen screen(5, 20);
        screen.feed(before + moves);
        EXPECT_EQ(screen.row(0), "abcdef");
        EXPECT_EQ(screen.cursor_row(), 0);
        EXPECT_EQ(screen.cursor_col(), 6 - c.count);
    }
}

TEST_F(TerminalCaps, OutputCharWritesTheLowByte)
{
    EXPECT_EQ(output_char('A' + 0x100), 'A');
    EXPECT_EQ(output_char(-1), 255);
    output_newline();
    output_chars("xy", 2);
    output_chars("ignored", 0);
    EXPECT_EQ(take_output(), std::string("A\377\nxy"));
}

// ---- Cursor keys from the description ---------------------------------------

command_fn bound(const char *keyseq, qr_keymap map)
{
    int kind = -1;
    void *target = qr_function_of_keyseq(keyseq, map, &kind);
    return kind == BIND_FUNCTION ? reinterpret_cast<command_fn>(target) : nullptr;
}

TEST_F(TerminalCaps, CursorKeysAreBoundInEmacsAndViMovementMaps)
{
    add("qrfull", full_caps());
    qr_keymap before = current_keymap;
    qr_reset_terminal("qrfull");
    EXPECT_EQ(current_keymap, before) << "the current keymap is restored";
    struct key_case {
        const char *keys;
        command_fn function;
    };
    const key_case keys[] = {
        {"\033OA", cmd_previous_history}, {"\033OB", cmd_next_history}, {"\033OC", cmd_forward_char},
        {"\033OD", cmd_backward_char},    {"\033OH", cmd_beginning_of_line}, {"\033OF", cmd_end_of_line},
    };
    qr_keymap maps[] = {emacs_standard_keymap, vi_movement_keymap};
    for (qr_keymap map : maps)
        for (const key_case &k : keys) EXPECT_EQ(bound(k.keys, map), k.function) << qrtest::describe_keys(k.keys);
    EXPECT_NE(bound("\033OA", vi_insertion_keymap), cmd_previous_history) << "vi insertion keymap is left alone";
}

TEST_F(TerminalCaps, HostBindingsStayAndTheUpperCaseFallbackIsReplaced)
{
    add("qrfull", full_caps());
    ASSERT_EQ(qr_set_key("\\eOH", cmd_kill_line, emacs_standard_keymap), 0);
    ASSERT_EQ(qr_set_key("\\eOF", cmd_do_lowercase_version, emacs_standard_keymap), 0);
    qr_reset_terminal("qrfull");
    EXPECT_EQ(bound("\033OH", emacs_standard_keymap), cmd_kill_line);
    EXPECT_EQ(bound("\033OF", emacs_standard_keymap), cmd_end_of_line);
    EXPECT_EQ(bound("\033OH", vi_movement_keymap), cmd_beginning_of_line);
}

// Key strings are raw bytes; a backslash in one is a key like any other and
// must not start an escape when the sequence is bound.
TEST_F(TerminalCaps, KeyStringWithBackslashIsBoundAsTheRawBytes)
{
    auto caps = full_caps();
    caps["khome"] = "=\\E[\\\\a";  // ESC [ \ a
    caps["kll"] = "=\\E[\\\\\\\\"; // ESC [ \ backslash
    add("qrbackslash", caps);
    qr_reset_terminal("qrbackslash");
    ASSERT_EQ(str(term_key_home), "\033[\\a");
    ASSERT_EQ(str(term_key_end), "\033[\\\\");
    qr_keymap maps[] = {emacs_standard_keymap, vi_movement_keymap};
    for (qr_keymap map : maps) {
        EXPECT_EQ(bound("\033[\\a", map), cmd_beginning_of_line);
        EXPECT_EQ(bound("\033[\\\\", map), cmd_end_of_line);
        EXPECT_EQ(bound("\033[\a", map), nullptr) << "the backslash was read as an escape";
    }
}

TEST_F(TerminalCaps, KeysBehindABoundPrefixAreNotBound)
{
    // ESC \ is a command in the emacs meta keymap, so ESC \ x cannot be a key.
    auto caps = full_caps();
    caps["khome"] = "=\\E\\\\x";
    add("qrprefix", caps);
    qr_reset_terminal("qrprefix");
    EXPECT_NE(bound("\033\\", emacs_standard_keymap), cmd_beginning_of_line);
    EXPECT_NE(bound("\033\\", emacs_standard_keymap), nullptr);
}

}  // namespace
