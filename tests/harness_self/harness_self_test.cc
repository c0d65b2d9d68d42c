// The harness itself must tell the truth: these tests pin down that the
// emulated screen follows the bytes written and that keys reach the library
// as scripted.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "harness/harness.h"

using namespace qrtest;

TEST(ScreenOracle, FollowsWritesAndCursorMotion)
{
    Screen s(4, 10);
    s.feed("hello\r\nworld\033[1;3Hxy");
    EXPECT_EQ(s.row(0), "hexyo");
    EXPECT_EQ(s.row(1), "world");
    EXPECT_EQ(s.cursor_row(), 0);
    EXPECT_EQ(s.cursor_col(), 4);
    EXPECT_EQ(s.text(), "hexyo\nworld");
}

TEST(ScreenOracle, WrapsAtTheRightMargin)
{
    Screen s(3, 4);
    s.feed("abcdef");
    EXPECT_EQ(s.row(0), "abcd");
    EXPECT_EQ(s.row(1), "ef");
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 2);
}

TEST(ScreenOracle, ShowsLatin1BytesAsOneCell)
{
    Screen s(2, 10);
    s.feed("a\xe9z");
    EXPECT_EQ(s.row(0), "a\xe9z");
    EXPECT_EQ(s.cursor_col(), 3);
}

TEST(KeyNotation, DescribesKeys)
{
    EXPECT_EQ(C('a'), "\001");
    EXPECT_EQ(C('?'), "\177");
    EXPECT_EQ(M('f'), "\033f");
    EXPECT_EQ(meta('f'), "\346");
    EXPECT_EQ(describe_keys(C('a') + M('b') + byte(200) + DEL), "C-a ESC b \\310 DEL");
}

TEST(SessionRun, TypedKeysReturnTheLineAndShowIt)
{
    Session s;
    std::vector<int> seen;
    s.on_each_key([&](int n) { seen.push_back(n); });
    LineResult r = s.read_line("> ", "abc" + RET);
    EXPECT_FALSE(r.eof);
    EXPECT_EQ(r.line, "abc");
    EXPECT_EQ(s.row(0), "> abc");
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 0);
    // One check before every key: a, b, c and Return.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SessionRun, UnreadKeysStayForTheNextLine)
{
    Session s;
    EXPECT_EQ(s.read_line("1> ", "one" + RET + "two" + RET).line, "one");
    EXPECT_EQ(s.read_line("2> ", "").line, "two");
    EXPECT_TRUE(s.read_line("3> ", "").eof);
}

TEST(PtyHostRun, TypesIntoAHostAndRestoresTheTerminal)
{
    PtyHost host({build_dir() + "/tests/hosts/echo_host", "> "}, 24, 80);
    ASSERT_TRUE(host.wait_for_text(">"));
    host.type("hi\r");
    ASSERT_TRUE(wait_next_prompt(host, "[hi]"));
    host.type(C('d'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

// A parameter GoogleTest cannot print: its listing would show the object's
// bytes after the case name.
struct OpaqueCase {
    const char *name;
    int value;
};

class PlainNames : public testing::TestWithParam<OpaqueCase> {};

TEST_P(PlainNames, AreListed)
{
    EXPECT_GT(GetParam().value, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainNames, testing::Values(OpaqueCase{"one", 1}, OpaqueCase{"two", 2}),
                         [](const testing::TestParamInfo<OpaqueCase> &info) { return std::string(info.param.name); });

// ctest names its tests from this listing: a remark after a name would end
// up in the name, and in the width of every line of the test log.
TEST(TestListing, NamesCarryNoParameterRemarks)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string command = std::string("'") + self + "' --gtest_list_tests --gtest_filter='Cases/PlainNames.*'";
    FILE *listing = popen(command.c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::string text;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, listing)) > 0) text.append(buffer, got);
    EXPECT_EQ(pclose(listing), 0);
    EXPECT_EQ(text, "Cases/PlainNames.\n  AreListed/one\n  AreListed/two\n");
}
