// End to end on a pseudo-terminal: a host that sets up its terminal, reads
// lines, and leaves the terminal as it found it.
#include <termios.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"

using qrtest::C;
using qrtest::PtyHost;
using qrtest::RET;

namespace {

std::vector<std::string> host_command(const std::string &prompt, const std::vector<std::string> &settings = {})
{
    std::vector<std::string> argv = {qrtest::build_dir() + "/tests/hosts/term_modes_host", prompt};
    argv.insert(argv.end(), settings.begin(), settings.end());
    return argv;
}

// The next prompt showing is the sign that the terminal is prepared again,
// so keys for a new line are typed only after it.
using qrtest::wait_row;

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

TEST(TerminalModesEndToEnd, EditingModeDuringTheLineHostModesAfter)
{
    PtyHost host(host_command("> "), 10, 40);
    ASSERT_TRUE(host.wait_for_text(">"));
    struct termios editing = host.modes();
    EXPECT_FALSE(editing.c_lflag & ICANON);
    EXPECT_FALSE(editing.c_lflag & ECHO);
    EXPECT_TRUE(editing.c_lflag & ISIG);
    EXPECT_FALSE(editing.c_iflag & ICRNL);

    host.type("abc" + RET);
    ASSERT_TRUE(wait_row(host, 1, "[abc]"));
    ASSERT_TRUE(wait_row(host, 2, ">"));
    host.type(C('d'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    ASSERT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(qrtest::same_modes(host.modes(), host.initial_modes()));
    EXPECT_EQ(host.screen().row(0), "> abc");
    EXPECT_EQ(host.screen().row(1), "[abc]");
}

TEST(TerminalModesEndToEnd, ControlZAsTheTerminalsEndOfFileKey)
{
    // Control-Z is the end-of-file key and no longer suspends.
    PtyHost host(host_command("> ", {"eof=26", "susp=0"}), 10, 40);
    ASSERT_TRUE(host.wait_for_text(">"));
    host.type(C('d') + "ok" + RET);
    ASSERT_TRUE(wait_row(host, 1, "[ok]")) << "Control-D no longer ends input";
    ASSERT_TRUE(wait_row(host, 2, ">"));
    host.type(C('z'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_EQ(host.modes().c_cc[VEOF], 26) << "the host's setting is back";
}

TEST(TerminalModesEndToEnd, TerminalEraseAndKillKeysEditTheLine)
{
    // Control-G (abort) becomes the erase key, Control-Y (yank) the kill key.
    PtyHost host(host_command("> ", {"erase=7", "kill=25"}), 10, 40);
    ASSERT_TRUE(host.wait_for_text(">"));
    host.type("abc" + C('g') + RET);
    ASSERT_TRUE(wait_row(host, 1, "[ab]"));
    ASSERT_TRUE(wait_row(host, 2, ">"));
    host.type("xyz" + C('y') + "d" + RET);
    ASSERT_TRUE(wait_row(host, 3, "[d]"));
    ASSERT_TRUE(wait_row(host, 4, ">"));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

TEST(TerminalModesEndToEnd, EchoOffDrawsOnlyThePrompt)
{
    PtyHost host(host_command("pw> ", {"noecho"}), 10, 40);
    ASSERT_TRUE(host.wait_for_text("pw>"));
    host.type("secret" + C('h') + "s" + RET);
    ASSERT_TRUE(host.wait_for_text("[secres]"));
    ASSERT_TRUE(wait_row(host, 1, "pw>")) << host.screen().text();
    std::string text = host.screen().text();
    EXPECT_EQ(occurrences(text, "secre"), 1u) << text;
    EXPECT_EQ(occurrences(text, "pw>"), 2u) << "prompt drawn once per line:\n" << text;
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_FALSE(host.modes().c_lflag & ECHO) << "echo stays off for the host";
}

}  // namespace
