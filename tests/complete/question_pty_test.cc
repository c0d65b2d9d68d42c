// The "Display all" question on a real pseudo-terminal while something else
// happens to the terminal: the window changes size, or the job is stopped
// and continued.  The library is still waiting for y or n, so the question
// is what must be on the screen, with the cursor after it; the answer then
// acts as usual.
#include <gtest/gtest.h>

#include <string>

#include "complete_fixtures.h"
#include "harness/harness.h"

using namespace qrtest;

namespace {

const std::string question = "Display all 150 possibilities? (y or n)";

// A directory of 150 files f001 .. f150, the working directory of the test
// and so of the hosts it starts.
void make_files(const comptest::ScratchDir &dir)
{
    for (int i = 1; i <= 150; i++) {
        char name[8];
        snprintf(name, sizeof name, "f%03d", i);
        dir.file(name);
    }
}

// True when the cursor stands right after the question on its row.
bool cursor_after_question(const Screen &s)
{
    return s.row(s.cursor_row()) == question && s.cursor_col() == static_cast<int>(question.size());
}

TEST(CompletionQuestion, AResizeDrawsTheQuestionAgain)
{
    comptest::ScratchDir dir;
    make_files(dir);
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 12, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("ls f" + M('?'));
    ASSERT_TRUE(host.wait_for(cursor_after_question)) << host.screen().text();

    host.resize(12, 50);
    // The window changed, the question is still being asked.
    ASSERT_TRUE(host.wait_for(cursor_after_question)) << host.screen().text();
    // Nothing else arrives to draw the line over it.
    EXPECT_FALSE(host.wait_for([](const Screen &s) { return !cursor_after_question(s); }, 300))
        << host.screen().text();

    host.type("n");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(s.cursor_row()) == "> ls f"; }))
        << host.screen().text();
    host.type("\r");
    // The host's answer, then the library has the terminal again.
    ASSERT_TRUE(wait_next_prompt(host, "[ls f]")) << host.screen().text();
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(CompletionQuestion, StoppedAndContinuedTheQuestionIsAskedAgain)
{
    comptest::ScratchDir dir;
    make_files(dir);
    PtyHost host({build_dir() + "/tests/hosts/job_host", "> "}, 12, 60);
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(1) == ">"; })) << host.screen().text();
    host.type("f" + M('?'));
    ASSERT_TRUE(host.wait_for(cursor_after_question)) << host.screen().text();

    host.type(C('z'));
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(s.cursor_row()).empty() &&
                                                           s.text().find("[stopped]") != std::string::npos; }))
        << host.screen().text();
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    host.type("fg\n");
    ASSERT_TRUE(host.wait_for(cursor_after_question)) << host.screen().text();
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));

    host.type("n");
    ASSERT_TRUE(host.wait_for([](const Screen &s) { return s.row(s.cursor_row()) == "> f"; }))
        << host.screen().text();
    host.type("\r");
    ASSERT_TRUE(wait_next_prompt(host, "[f]")) << host.screen().text();
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[exit 0]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

}  // namespace
