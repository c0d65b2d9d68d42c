// End to end: host programs on a real pseudo-terminal, typed into and read
// back through the emulated screen, leaving the terminal as they found it.
#include <gtest/gtest.h>

#include "harness/harness.h"

using namespace qrtest;

namespace {

TEST(EndToEnd, EchoHostReadsTypedLines)
{
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 40);
    ASSERT_TRUE(host.wait_for_text(">"));
    host.type("hello");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(0) == "> hello"; }));
    EXPECT_EQ(host.screen().cursor_col(), 7);
    struct termios editing = host.modes();
    EXPECT_EQ(editing.c_lflag & ICANON, 0u) << "character-at-a-time while editing";
    EXPECT_EQ(editing.c_lflag & ECHO, 0u) << "the editor draws, the terminal does not echo";
    host.type("\r");
    ASSERT_TRUE(wait_next_prompt(host, "[hello]"));
    host.type(std::string(1, 4));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(EndToEnd, PasteArrivesWhole)
{
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 200);
    ASSERT_TRUE(host.wait_for_text(">"));
    std::string text(150, 'p');
    host.type(text + "\r");
    ASSERT_TRUE(wait_next_prompt(host, "[" + text + "]"));
    host.type(std::string(1, 4));
    EXPECT_EQ(host.wait_exit(), 0);
}

TEST(EndToEnd, DemoShellShowsEachLine)
{
    PtyHost host({build_dir() + "/examples/quorel-demo"}, 10, 60, {"HOME=/tmp"});
    ASSERT_TRUE(host.wait_for_text("demo>"));
    host.type("first line\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"first line\"", "demo> "));
    host.type("exit\r");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

}  // namespace
