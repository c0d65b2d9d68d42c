// End to end: host programs on a real pseudo-terminal, typed into and read
// back through the emulated screen, leaving the terminal as they found it.
#include <gtest/gtest.h>

#include <unistd.h>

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

// In a UTF-8 locale, text typed on a real terminal comes back byte for
// byte: a character's bytes typed one at a time (with pauses between them)
// and a whole line arriving at once give the same line.
TEST(EndToEnd, Utf8TextComesBackExactly)
{
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 10, 60, {"LANG=C.UTF-8"});
    host.screen().set_utf8(true);
    ASSERT_TRUE(host.wait_for_text(">"));
    const std::string text = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
    for (char c : text) {
        host.type(std::string(1, c));
        usleep(20 * 1000);
    }
    host.type("\r");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(1).find(']') != std::string::npos; }));
    host.type(text + "\r");
    host.type(std::string(1, 4));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    std::string out = host.output();
    size_t first = out.find("[" + text + "]");
    ASSERT_NE(first, std::string::npos) << "typed a byte at a time";
    EXPECT_NE(out.find("[" + text + "]", first + 1), std::string::npos) << "typed at once";
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

// The demo in a UTF-8 terminal, out of the box: text of every kind is read,
// edited by whole characters and handed back.
TEST(EndToEnd, DemoTakesUtf8Text)
{
    PtyHost host({build_dir() + "/examples/quorel-demo"}, 10, 60, {"HOME=/tmp", "LANG=C.UTF-8",
                                                                  "QUOREL_DEMO_HISTORY=/dev/null"});
    host.screen().set_utf8(true);
    ASSERT_TRUE(host.wait_for_text("demo>"));
    // Typed, then the wide character before the end deleted with C-b C-d.
    host.type("na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac\x02\x04\r");
    host.type("exit\r");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_NE(host.output().find("got: \"na\xc3\xafve \xe6\x97\xa5\""), std::string::npos);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

}  // namespace
