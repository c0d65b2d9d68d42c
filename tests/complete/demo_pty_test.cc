// The demo on a real pseudo-terminal: tab completes its command words at
// the start of a line and file names elsewhere, quoting names with blanks.
#include <gtest/gtest.h>

#include <string>

#include "complete_fixtures.h"
#include "harness/harness.h"

using namespace qrtest;

namespace {

TEST(DemoCompletion, CommandWordsAndFileNames)
{
    comptest::ScratchDir dir;
    dir.file("my file.txt");
    dir.dir("subdir");
    PtyHost host({build_dir() + "/examples/quorel-demo"}, 10, 60,
                 {"HOME=" + dir.path(), "QUOREL_DEMO_HISTORY=" + dir.path() + "/hist"});
    ASSERT_TRUE(host.wait_for_text("demo>"));
    host.type("hi\t");
    ASSERT_TRUE(host.wait_for_text("demo> history"));
    // The space after the word: the cursor stands one past it.
    EXPECT_TRUE(host.wait_for([](const Screen &s) { return s.cursor_col() == 14; }));
    host.type(std::string(1, 21));  // Control-U empties the line
    host.type("cat my\t\r");
    ASSERT_TRUE(host.wait_for_text("got: \"cat \"my file.txt\" \""));
    host.type("ls su\t\r");
    ASSERT_TRUE(host.wait_for_text("got: \"ls subdir/\""));
    host.type("exit\r");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

// Completing through quotes: a name the demo quoted (a quote in a
// directory name) completes further on the next tab; a name with '!' is
// written so that the demo's own history expansion leaves it; "~ro"
// completes the user name.
TEST(DemoCompletion, ThroughQuotesBangsAndUserNames)
{
    comptest::ScratchDir dir;
    dir.dir("q\"dir");
    dir.file("q\"dir/inner.txt");
    dir.file("wow!x");
    PtyHost host({build_dir() + "/examples/quorel-demo"}, 10, 70,
                 {"HOME=" + dir.path(), "QUOREL_DEMO_HISTORY=" + dir.path() + "/hist"});
    ASSERT_TRUE(host.wait_for_text("demo>"));
    host.type("ls \"q\t");
    ASSERT_TRUE(host.wait_for_text("demo> ls \"q\\\"dir/")) << host.screen().text();
    host.type("\t\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"ls \"q\\\"dir/inner.txt\" \"", "demo>")) << host.screen().text();
    host.type("cat wo\t\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"cat \"wow\"\\!\"x\" \"", "demo>")) << host.screen().text();
    host.type("cd ~ro\t\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"cd ~root/\"", "demo>")) << host.screen().text();
    host.type("exit\r");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

}  // namespace
