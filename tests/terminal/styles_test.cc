// Display styles: the words qr_set_style takes, and the bytes each style
// turns into on terminals with and without the strings it needs.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/fixtures.h"
#include "terminal/terminal.h"

namespace {

// Each test reads descriptions from a private database, with the library's
// output going nowhere.
class Styles : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("COLUMNS");
        unsetenv("LINES");
        qr_outstream = fopen("/dev/null", "w");
        ASSERT_NE(qr_outstream, nullptr);
    }
    void TearDown() override
    {
        fclose(qr_outstream);
        qr_outstream = nullptr;
    }
    // Compiles an entry into the private database and reads it.
    void use_entry(const std::string &source, const char *name)
    {
        ASSERT_TRUE(db.add(source));
        db.use();
        qr_reset_terminal(name);
    }
    qrtest::TempTerminfo db;
};

std::string on(int style)
{
    return terminal_style_on(style);
}

// An xterm of eight colours as its description gives it.
const char *const xterm_like =
    "qrxterm|test terminal with xterm's strings,\n"
    "\tam, xenl, msgr, colors#8, cols#80, lines#24,\n"
    "\tcr=\\r, el=\\E[K, cub1=^H, cuu1=\\E[A,\n"
    "\tbold=\\E[1m, dim=\\E[2m, sitm=\\E[3m, smul=\\E[4m, rev=\\E[7m,\n"
    "\tsgr0=\\E(B\\E[m, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n";

TEST_F(Styles, WordsBecomeTheTerminalsStrings)
{
    use_entry(xterm_like, "qrxterm");
    struct Case {
        const char *words;
        const char *bytes;
    } cases[] = {
        {"bold", "\033[1m"},
        {"dim", "\033[2m"},
        {"italic", "\033[3m"},
        {"underline", "\033[4m"},
        {"reverse", "\033[7m"},
        {"red", "\033[31m"},
        {"bold red", "\033[1m\033[31m"},
        {"BOLD,Underline  blue", "\033[1m\033[4m\033[34m"},
        {"fg=2 bg=4", "\033[32m\033[44m"},
        {"bg=yellow", "\033[43m"},
        {"white bg=black", "\033[37m\033[40m"},
        // Eight colours: a bright colour is its plain one drawn bold; a
        // bright background is the plain background; beyond sixteen, none.
        {"bright-red", "\033[1m\033[31m"},
        {"fg=9", "\033[1m\033[31m"},
        {"bg=bright-green", "\033[42m"},
        {"fg=200", ""},
        {"fg=200 underline", "\033[4m"},
        {"", ""},
        {"bold default", ""},
        {"bold default green", "\033[32m"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qr_set_style(7, c.words), 0) << c.words;
        EXPECT_EQ(on(7), c.bytes) << c.words;
    }
    EXPECT_EQ(std::string(terminal_style_off()), "\033(B\033[m");
    EXPECT_EQ(terminal_moves_with_attributes(), 1);
    EXPECT_EQ(on(0), "");
    EXPECT_EQ(on(8), "");  // never set: plain
}

TEST_F(Styles, UnknownWordsChangeNothing)
{
    use_entry(xterm_like, "qrxterm");
    ASSERT_EQ(qr_set_style(3, "underline green"), 0);
    const char *bad[] = {"blink", "bold purple", "fg=256", "fg=-1", "fg=", "bg=x", "bright-", "bright-fg=1",
                         "fg=1000", "fg= 1", "red=1", "bright-bright-red", "fg=+1"};
    for (const char *words : bad) {
        EXPECT_EQ(qr_set_style(3, words), -1) << words;
        EXPECT_EQ(on(3), "\033[4m\033[32m") << words;
    }
    // Numbers outside 1..255 are refused whatever the words.
    EXPECT_EQ(qr_set_style(0, "bold"), -1);
    EXPECT_EQ(qr_set_style(256, "bold"), -1);
    EXPECT_EQ(qr_set_style(-1, "bold"), -1);
    EXPECT_EQ(on(256), "");
    EXPECT_EQ(on(-5), "");
    EXPECT_EQ(qr_set_style(3, nullptr), 0);
    EXPECT_EQ(on(3), "");
}

TEST_F(Styles, TheSuggestionsStyleIsDimUntilSetAndDefaultBringsItBack)
{
    use_entry(xterm_like, "qrxterm");
    EXPECT_EQ(on(SUGGESTION_STYLE), "\033[2m");
    ASSERT_EQ(qr_set_style(SUGGESTION_STYLE, "italic cyan"), 0);
    EXPECT_EQ(on(SUGGESTION_STYLE), "\033[3m\033[36m");
    ASSERT_EQ(qr_set_style(SUGGESTION_STYLE, "default"), 0);
    EXPECT_EQ(on(SUGGESTION_STYLE), "\033[2m");
    ASSERT_EQ(qr_set_style(SUGGESTION_STYLE, ""), 0);
    EXPECT_EQ(on(SUGGESTION_STYLE), "");
}

TEST_F(Styles, TheSystemsXtermDescriptions)
{
    // The descriptions installed with the terminal library, not test ones.
    ASSERT_EQ(qr_set_style(1, "bold red"), 0);
    ASSERT_EQ(qr_set_style(2, "fg=200 bg=bright-blue"), 0);
    qr_reset_terminal("xterm");
    EXPECT_EQ(on(1), "\033[1m\033[31m");
    EXPECT_EQ(on(2), "\033[44m");
    EXPECT_EQ(on(SUGGESTION_STYLE), "\033[2m");
    // The termcap layer gives "me" without the character-set switch of the
    // terminfo sgr0 here.
    std::string off = terminal_style_off();
    EXPECT_TRUE(off == "\033[0m" || off == "\033(B\033[m") << off;
    qr_reset_terminal("xterm-256color");
    EXPECT_EQ(on(1), "\033[1m\033[31m");
    EXPECT_EQ(on(2), "\033[38;5;200m\033[104m");
}

TEST_F(Styles, ATerminalWithoutTheStringsShowsPlainText)
{
    ASSERT_EQ(qr_set_style(1, "bold red underline"), 0);
    ASSERT_EQ(qr_set_style(2, "fg=3"), 0);
    // No colours, no attributes at all.
    use_entry("qrplain|no attributes,\n\tam, cols#80, lines#24, cr=\\r, el=\\E[K,\n", "qrplain");
    EXPECT_EQ(on(1), "");
    EXPECT_EQ(on(2), "");
    EXPECT_EQ(on(SUGGESTION_STYLE), "");
    EXPECT_EQ(std::string(terminal_style_off()), "");
    EXPECT_EQ(terminal_moves_with_attributes(), 0);

    // Attributes but no way to turn them off: nothing may be turned on.
    use_entry("qrnosgr0|attributes without sgr0,\n\tcols#80, lines#24, bold=\\E[1m, dim=\\E[2m, setaf=\\E[3%p1%dm,\n",
              "qrnosgr0");
    EXPECT_EQ(on(1), "");
    EXPECT_EQ(on(SUGGESTION_STYLE), "");

    // Attributes without colours: the colours are left out.
    use_entry("qrmono|attributes only,\n\tcols#80, lines#24, bold=\\E[1m, smul=\\E[4m, sgr0=\\E[m,\n", "qrmono");
    EXPECT_EQ(on(1), "\033[1m\033[4m");
    EXPECT_EQ(on(2), "");
    EXPECT_EQ(on(SUGGESTION_STYLE), "");  // no dim

    // No description at all.
    qr_reset_terminal("qr-no-such-terminal");
    EXPECT_EQ(on(1), "");
    EXPECT_EQ(std::string(terminal_style_off()), "");
}

TEST_F(Styles, PaddingIsExpandedSoTheBytesCanBeWrittenAsTheyAre)
{
    use_entry("qrpadded|padded strings,\n\tcols#80, lines#24, bold=\\E[1m$<2>, rev=\\E[7m$<5/>, sgr0=\\E[m$<2>,\n",
              "qrpadded");
    ASSERT_EQ(qr_set_style(4, "bold reverse"), 0);
    EXPECT_EQ(on(4), "\033[1m\033[7m");
    EXPECT_EQ(std::string(terminal_style_off()), "\033[m");
}

TEST_F(Styles, SixteenAndMoreColours)
{
    // A terminal of sixteen colours takes the bright ones as they are.
    use_entry("qr16|sixteen colours,\n\tcols#80, lines#24, colors#16, sgr0=\\E[m,\n"
              "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m,\n",
              "qr16");
    ASSERT_EQ(qr_set_style(5, "bright-magenta"), 0);
    EXPECT_EQ(on(5), "\033[95m");
    ASSERT_EQ(qr_set_style(5, "fg=16"), 0);
    EXPECT_EQ(on(5), "");
    // A description with colour strings but no count is taken as eight.
    use_entry("qrnocount|colours without a count,\n\tcols#80, lines#24, sgr0=\\E[m, bold=\\E[1m, setaf=\\E[3%p1%dm,\n",
              "qrnocount");
    ASSERT_EQ(qr_set_style(5, "fg=12"), 0);
    EXPECT_EQ(on(5), "\033[1m\033[34m");
}

TEST_F(Styles, StylesSetBeforeTheTerminalIsReadAreBuiltWhenItIs)
{
    // Nothing read yet: every style is plain for now.
    ASSERT_EQ(qr_set_style(9, "underline"), 0);
    EXPECT_EQ(on(9), "");
    use_entry(xterm_like, "qrxterm");
    EXPECT_EQ(on(9), "\033[4m");
}

}  // namespace
