// End to end on a pseudo-terminal: the demo keeps its history in a file
// from one run to the next and expands history references as a shell does.
#include <gtest/gtest.h>

#include "file_fixture.h"
#include "harness/harness.h"

using namespace qrtest;

namespace {

TEST(DemoHistory, TheHistoryFileSurvivesTwoRuns)
{
    histfile::ScratchDir dir;
    const std::string file = dir.file("demo_history");
    const std::vector<std::string> env = {"HOME=" + dir.path(), "QUOREL_DEMO_HISTORY=" + file};
    {
        PtyHost host({build_dir() + "/examples/quorel-demo"}, 12, 60, env);
        ASSERT_TRUE(host.wait_for_text("demo>"));
        host.type("echo one\r");
        ASSERT_TRUE(host.wait_for_text("got: \"echo one\""));
        host.type("ls >out\r");
        ASSERT_TRUE(host.wait_for_text("got: \"ls >out\""));
        host.type("exit\r");
        EXPECT_EQ(host.wait_exit(), 0);
    }
    EXPECT_EQ(histfile::get_file(file), "echo one\nls >out\n");

    {
        PtyHost host({build_dir() + "/examples/quorel-demo"}, 24, 60, env);
        ASSERT_TRUE(host.wait_for_text("demo>"));
        // The previous run's lines are there to recall and to expand.
        host.type(std::string("\x10") + "\r");  // Control-P, Return
        ASSERT_TRUE(host.wait_for_text("got: \"ls >out\""));
        host.type("echo !$\r");
        ASSERT_TRUE(host.wait_for_text("got: \"echo out\""));
        host.type("!1:p\r");
        ASSERT_TRUE(host.wait_for([](const Screen &s) {
            for (int r = 0; r < s.rows(); r++)
                if (s.row(r) == "echo one") return true;
            return false;
        }));
        host.type("!nosuch\r");
        ASSERT_TRUE(host.wait_for_text("!nosuch: event not found"));
        host.type("^one^two\r");
        ASSERT_TRUE(host.wait_for_text("got: \"echo two\""));
        host.type("exit\r");
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
    EXPECT_EQ(histfile::get_file(file), "echo one\nls >out\nls >out\necho out\necho one\necho two\n");
}

// Each line is in the file as soon as it is entered: Control-C (which ends
// the demo), a hang-up or a kill loses nothing of the session.  A line that
// was being typed when Control-C came is not one of them.
TEST(DemoHistory, ControlCKeepsTheSessionsLines)
{
    histfile::ScratchDir dir;
    const std::string file = dir.file("demo_history");
    const std::vector<std::string> env = {"HOME=" + dir.path(), "QUOREL_DEMO_HISTORY=" + file};
    histfile::put_file(file, "from before\n");
    {
        PtyHost host({build_dir() + "/examples/quorel-demo"}, 12, 60, env);
        ASSERT_TRUE(host.wait_for_text("demo>"));
        host.type("echo one\r");
        ASSERT_TRUE(wait_next_prompt(host, "got: \"echo one\"", "demo>"));
        host.type("!!:p\r");
        ASSERT_TRUE(wait_next_prompt(host, "echo one", "demo>"));
        host.type("half typed");
        ASSERT_TRUE(host.wait_for_text("demo> half typed"));
        host.type("\x03");
        host.wait_exit();
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
    EXPECT_EQ(histfile::get_file(file), "from before\necho one\necho one\n");
    {
        // And the next run recalls them.
        PtyHost host({build_dir() + "/examples/quorel-demo"}, 12, 60, env);
        ASSERT_TRUE(host.wait_for_text("demo>"));
        host.type(std::string("\x10\x10\x10") + "\r");
        ASSERT_TRUE(wait_next_prompt(host, "got: \"from before\"", "demo>")) << host.screen().text();
        host.type(std::string(1, 4));
        EXPECT_EQ(host.wait_exit(), 0);
    }
    EXPECT_EQ(histfile::get_file(file), "from before\necho one\necho one\nfrom before\n");
}

}  // namespace
