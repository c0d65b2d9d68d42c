// Vi editing end to end: a host on a real pseudo-terminal, keys typed one
// at a time and pasted at once, with the screen and cursor as a terminal
// shows them.
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "vi/vi_fixture.h"

using namespace qrtest;

namespace {

// Types keys one at a time, giving the host time to act on each.  A cursor
// key's ESC [ x goes as one piece, as a terminal sends it.
void type_slowly(PtyHost &host, const std::string &keys)
{
    for (size_t i = 0; i < keys.size(); i++) {
        size_t n = 1;
        if (keys[i] == '\033' && i + 2 < keys.size() && keys[i + 1] == '[') n = 3;
        host.type(keys.substr(i, n));
        i += n - 1;
        host.wait_for([](const Screen &) { return false; }, 15);
    }
}

TEST(ViEndToEnd, CursorFollowsModesOnTheScreen)
{
    vitest::InitFile init("set editing-mode vi\n");
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 40, {"INPUTRC=" + init.path()});
    ASSERT_TRUE(host.wait_for_text(">"));
    type_slowly(host, "abc def");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(0) == "> abc def" && s.cursor_col() == 9; }));
    // ESC steps back onto the last character.
    type_slowly(host, ESC);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 8; }));
    type_slowly(host, "0");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 2; }));
    type_slowly(host, "dw");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(0) == "> def" && s.cursor_col() == 2; }));
    type_slowly(host, "A!" + LEFT + "?" + RET);
    ASSERT_TRUE(wait_next_prompt(host, "[def?!]"));
    host.type(std::string(1, 4));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

// True once the host has shown a line in brackets and the prompt after it:
// only then does the library have the terminal again, so a key typed
// earlier would meet the host's line discipline instead.
bool answered_and_prompted(const Screen &s)
{
    std::string text = s.text();
    size_t close = text.rfind(']');
    return text.find('[') != std::string::npos && close != std::string::npos &&
           text.find('>', close) != std::string::npos;
}

// The same keys typed one by one and pasted in one piece give the same line.
TEST(ViEndToEnd, TypedAndPastedAgree)
{
    vitest::InitFile init("set editing-mode vi\n");
    const std::string keys[] = {
        "one two three" + ESC + "bcwX" + ESC + "0.",
        "hello" + ESC + "0rJlx~A!" + ESC + "..",
        "axbxc" + ESC + "0fxd;u2~" + LEFT + "iZ" + LEFT + LEFT + "Y",
        "abc def" + ESC + "0d2" + ESC + "yyPx",
    };
    for (const std::string &k : keys) {
        SCOPED_TRACE(describe_keys(k));
        std::string typed, pasted;
        {
            PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 60, {"INPUTRC=" + init.path()});
            ASSERT_TRUE(host.wait_for_text(">"));
            type_slowly(host, k + RET);
            ASSERT_TRUE(host.wait_for(answered_and_prompted));
            typed = host.output();
            host.type(std::string(1, 4));
            EXPECT_EQ(host.wait_exit(), 0);
        }
        {
            PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 60, {"INPUTRC=" + init.path()});
            ASSERT_TRUE(host.wait_for_text(">"));
            host.type(k + RET);
            ASSERT_TRUE(host.wait_for(answered_and_prompted));
            pasted = host.output();
            host.type(std::string(1, 4));
            EXPECT_EQ(host.wait_exit(), 0);
        }
        auto returned = [](const std::string &out) {
            // The host prints the line in brackets; an ESC [ is the start
            // of a terminal sequence (the paste mode switched on for the
            // next line), not the host's bracket.
            size_t open = out.rfind('[');
            while (open != std::string::npos && open > 0 && out[open - 1] == '\033')
                open = open == 1 ? std::string::npos : out.rfind('[', open - 2);
            size_t close = open == std::string::npos ? open : out.find(']', open);
            return open == std::string::npos || close == std::string::npos ? std::string("?")
                                                                          : out.substr(open, close - open + 1);
        };
        EXPECT_EQ(returned(typed), returned(pasted));
        EXPECT_NE(returned(typed), "?");
    }
}

// Undo and repeat as a vi user expects them, on a real terminal, typed one
// key at a time and pasted in one piece.
TEST(ViEndToEnd, UndoAndRepeatTypedAndPasted)
{
    vitest::InitFile init("set editing-mode vi\n");
    const struct {
        std::string keys;
        std::string want;
    } rows[] = {
        {"ls -l" + ESC + "A /tmp" + ESC + "u", "[ls -l]"},
        {"abc" + ESC + "aX" + ESC + "u", "[abc]"},
        {"abc" + ESC + "ylpu", "[abc]"},
        {"one two" + ESC + "0iab" + DEL + ESC + "w.x", "[aone two]"},
        {ESC + "Chi" + ESC, "[hi]"},
        {"axbxc" + ESC + "0d3fx", "[axbxc]"},
    };
    for (const auto &row : rows) {
        for (bool slowly : {true, false}) {
            SCOPED_TRACE(describe_keys(row.keys) + (slowly ? " typed" : " pasted"));
            PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 60, {"INPUTRC=" + init.path()});
            ASSERT_TRUE(host.wait_for_text(">"));
            if (slowly)
                type_slowly(host, row.keys + RET);
            else
                host.type(row.keys + RET);
            // The next prompt shows the library has the terminal again.
            EXPECT_TRUE(wait_next_prompt(host, row.want)) << host.screen().text();
            host.type(std::string(1, 4));
            EXPECT_EQ(host.wait_exit(), 0);
            EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
        }
    }
}

}  // namespace
