// End to end: the demo shell suggests from the lines typed before, on a
// real pseudo-terminal.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "harness/harness.h"

using namespace qrtest;

namespace {

TEST(DemoSuggestions, EarlierLinesAreSuggestedAndTaken)
{
    char path[] = "/tmp/quorel-demo-suggest-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    PtyHost host({build_dir() + "/examples/quorel-demo"}, 10, 60,
                 {"HOME=/tmp", std::string("QUOREL_DEMO_HISTORY=") + path, "INPUTRC=/nonexistent/quorel-test-inputrc"});
    ASSERT_TRUE(host.wait_for_text("demo>"));
    host.type("make test\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"make test\"", "demo> "));
    host.type("ls -l 10\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"ls -l 10\"", "demo> "));
    // Right takes the whole suggestion; C-e too; M-f one word.
    host.type("ma" + RIGHT + "\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"make test\"", "demo> "));
    host.type("l" + C('e') + "\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"ls -l 10\"", "demo> "));
    host.type("l" + M('f') + "\r");
    ASSERT_TRUE(wait_next_prompt(host, "got: \"ls\"", "demo> "));
    host.type("exit\r");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    unlink(path);
}

}  // namespace
