// Searches typed on a real pseudo-terminal: an ESC typed alone ends the
// search, an ESC that arrives with the rest of a key sequence runs it, and
// typing a search key by key or all at once gives the same line.
#include <gtest/gtest.h>

#include <signal.h>

#include "harness/harness.h"

using namespace qrtest;

namespace {

// Starts the history host and enters the example lines.  Each line is
// typed once the library has the terminal again: typed while the host
// prints its answer, keys meet the terminal's own line editing, where
// Control-R reprints the line instead of reaching the library.
void enter_example_history(PtyHost &host)
{
    ASSERT_TRUE(host.wait_for_text(">"));
    for (const char *line : {"make all", "ls -l", "make install"}) {
        host.type(std::string(line) + "\r");
        ASSERT_TRUE(wait_next_prompt(host, std::string("[") + line + "]"));
    }
}

// True when the row the cursor is on reads text.
std::function<bool(const Screen &)> cursor_row_is(const std::string &text)
{
    return [text](const Screen &s) { return s.row(s.cursor_row()) == text; };
}

TEST(SearchOnATerminal, EscTypedAloneEndsTheSearch)
{
    PtyHost host({build_dir() + "/tests/hosts/history_host", "> "}, 24, 80);
    enter_example_history(host);
    host.type("\x12" "ls");
    ASSERT_TRUE(host.wait_for(cursor_row_is("(reverse-i-search)`ls': ls -l")));
    host.type("\x1b");
    ASSERT_TRUE(host.wait_for(cursor_row_is("> ls -l")));
    // The point stayed at the match; a key typed later is an ordinary key.
    host.type("X");
    ASSERT_TRUE(host.wait_for(cursor_row_is("> Xls -l")));
    host.type("\r");
    ASSERT_TRUE(wait_next_prompt(host, "[Xls -l]"));
    host.type(std::string(1, 4));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(SearchOnATerminal, EscWithItsSequenceRunsOnTheLineFound)
{
    PtyHost host({build_dir() + "/tests/hosts/history_host", "> "}, 24, 80);
    enter_example_history(host);
    host.type("\x12" "install");
    ASSERT_TRUE(host.wait_for(cursor_row_is("(reverse-i-search)`install': make install")));
    host.type("\x1b" "b");  // Meta-b, backward-word, arriving at once
    ASSERT_TRUE(host.wait_for(cursor_row_is("> make install")));
    host.type("X\r");
    ASSERT_TRUE(wait_next_prompt(host, "[Xmake install]"));
    host.type(std::string(1, 4));
    EXPECT_EQ(host.wait_exit(), 0);
}

TEST(SearchOnATerminal, TypedAndPastedSearchesGiveTheSameLine)
{
    const std::string keys = "\x12" "ma" "\x12" "\x05" "X" "\r";
    for (bool pasted : {true, false}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        PtyHost host({build_dir() + "/tests/hosts/history_host", "> "}, 24, 80);
        enter_example_history(host);
        if (pasted) {
            host.type(keys);
        } else {
            for (char c : keys) {
                host.type(std::string(1, c));
                // Let each key be read and drawn before the next arrives.
                host.wait_for([](const Screen &) { return false; }, 30);
            }
        }
        ASSERT_TRUE(wait_next_prompt(host, "[make allX]")) << host.screen().text();
        host.type(std::string(1, 4));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

// Backspace in the search takes back a character whichever key the
// terminal uses for it: here its erase character is Control-H, which the
// search must treat as DEL, typed key by key or arriving all at once.
TEST(SearchOnATerminal, TheErasingKeyTakesBackACharacter)
{
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        PtyHost host({"/bin/sh", "-c", "stty erase '^H' && exec " + build_dir() + "/tests/hosts/history_host '> '"},
                     24, 80);
        enter_example_history(host);
        if (pasted) {
            host.type("\x12" "ls" "\x08" "\r");
        } else {
            host.type("\x12" "ls");
            ASSERT_TRUE(host.wait_for(cursor_row_is("(reverse-i-search)`ls': ls -l")));
            host.type("\x08");
            ASSERT_TRUE(host.wait_for(cursor_row_is("(reverse-i-search)`l': make install")));
            host.type("\r");
        }
        ASSERT_TRUE(wait_next_prompt(host, "[make install]")) << host.screen().text();
        host.type(std::string(1, 4));
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

}  // namespace
