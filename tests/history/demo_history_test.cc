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

}  // namespace
