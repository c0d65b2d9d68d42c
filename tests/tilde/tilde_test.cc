// Tilde expansion and the shell-style utilities, against the real password
// database.  Every test runs in its own process, so changes to the
// environment and to the exported settings do not leak between tests.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tilde/tilde.h"

namespace {

// Takes ownership of a string the library allocated and returns it as a
// std::string; a null pointer becomes "<null>".
std::string take(char *text)
{
    if (text == nullptr) return "<null>";
    std::string copy(text);
    free(text);
    return copy;
}

// The current user's name and home directory from the password database.
struct current_user {
    std::string name;
    std::string home;
};

current_user lookup_current_user()
{
    struct passwd *entry = getpwuid(getuid());
    if (entry == nullptr) return {};
    return {entry->pw_name, entry->pw_dir};
}

// Shorthand for expanding a text.
std::string expand(const char *text) { return take(tilde_expand(text)); }

class TildeTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("HOME", "/home/u", 1); }
};

struct expansion_case {
    const char *text;
    const char *expected;
};

TEST_F(TildeTest, ExpandsOnlyAtTheStartOrAfterSpaceOrTab)
{
    const expansion_case cases[] = {
        {"~", "/home/u"},
        {"~/src", "/home/u/src"},
        {"cd ~/a ~/b", "cd /home/u/a /home/u/b"},
        {"x\t~/y", "x\t/home/u/y"},
        {"a~/x", "a~/x"},
        {"/x/~", "/x/~"},
        {"/x/~y", "/x/~y"},
        {"", ""},
        {"no tilde here", "no tilde here"},
        {"~ ~", "/home/u /home/u"},
        {"  ~", "  /home/u"},
        {"~/a\n~/b", "/home/u/a\n~/b"},   // a newline ends a word but starts none
        {"trailing ", "trailing "},
    };
    for (const auto &c : cases) EXPECT_EQ(expand(c.text), c.expected) << "text: " << c.text;
}

TEST_F(TildeTest, KnownUserExpandsOnlyTheWord)
{
    current_user me = lookup_current_user();
    ASSERT_FALSE(me.name.empty()) << "no password entry for the test's user";
    EXPECT_EQ(expand(("~" + me.name).c_str()), me.home);
    EXPECT_EQ(expand(("~" + me.name + " rest").c_str()), me.home + " rest");
    EXPECT_EQ(expand(("~" + me.name + "/bin ~" + me.name).c_str()), me.home + "/bin " + me.home);
    EXPECT_EQ(take(tilde_expand_word(("~" + me.name + "/x/y").c_str())), me.home + "/x/y");
}

TEST_F(TildeTest, UnknownUserIsLeftUnchanged)
{
    EXPECT_EQ(expand("~nosuchuser/x"), "~nosuchuser/x");
    EXPECT_EQ(expand("ls ~nosuchuser ~/a"), "ls ~nosuchuser /home/u/a");
    EXPECT_EQ(take(tilde_expand_word("~nosuchuser")), "~nosuchuser");
}

TEST_F(TildeTest, VeryLongUserNameIsHandledWhole)
{
    // A 10,000-byte name: no such user, so the word comes back unchanged,
    // and the failure hook sees the whole name.
    std::string name(10000, 'n');
    std::string word = "~" + name + "/tail";
    EXPECT_EQ(take(tilde_expand_word(word.c_str())), word);
    EXPECT_EQ(expand(("a " + word + " b").c_str()), "a " + word + " b");

    static size_t seen_length;
    seen_length = 0;
    tilde_expansion_failure_hook = [](char *user) -> char * {
        seen_length = strlen(user);
        return strdup("/long");
    };
    EXPECT_EQ(take(tilde_expand_word(word.c_str())), "/long/tail");
    EXPECT_EQ(seen_length, name.size());
}

TEST_F(TildeTest, FailureHookSuppliesMissingUsers)
{
    static std::string seen;
    tilde_expansion_failure_hook = [](char *user) -> char * {
        seen = user;
        return strcmp(user, "nosuchuser") == 0 ? strdup("/tmp") : nullptr;
    };
    EXPECT_EQ(expand("~nosuchuser/x"), "/tmp/x");
    EXPECT_EQ(seen, "nosuchuser");
    // A hook that returns null leaves the word as it was.
    EXPECT_EQ(expand("~otheruser/x"), "~otheruser/x");
    EXPECT_EQ(seen, "otheruser");
    // The hook is not consulted for a bare tilde.
    seen.clear();
    EXPECT_EQ(expand("~/x"), "/home/u/x");
    EXPECT_EQ(seen, "");
}

TEST_F(TildeTest, FailureHookIsNotAskedAboutKnownUsers)
{
    current_user me = lookup_current_user();
    ASSERT_FALSE(me.name.empty());
    static int calls;
    calls = 0;
    tilde_expansion_failure_hook = [](char *) -> char * {
        calls++;
        return strdup("/wrong");
    };
    EXPECT_EQ(expand(("~" + me.name).c_str()), me.home);
    EXPECT_EQ(calls, 0);
}

TEST_F(TildeTest, PreexpansionHookComesFirst)
{
    current_user me = lookup_current_user();
    ASSERT_FALSE(me.name.empty());
    static std::string overridden;
    overridden = me.name;
    tilde_expansion_preexpansion_hook = [](char *user) -> char * {
        if (strcmp(user, "n") == 0) return strdup("/opt/n");
        if (user == overridden) return strdup("/elsewhere");
        return nullptr;
    };
    EXPECT_EQ(expand("~n/bin"), "/opt/n/bin");
    // Even a user the password database knows is taken from the hook.
    EXPECT_EQ(expand(("~" + me.name + "/x").c_str()), "/elsewhere/x");
    // A null answer lets the normal lookup run.
    EXPECT_EQ(expand("~nosuchuser/x"), "~nosuchuser/x");
    // A bare tilde never goes to the hook.
    EXPECT_EQ(expand("~/x"), "/home/u/x");
}

TEST_F(TildeTest, HookReturningEmptyDirectoryLeavesOnlyTheRest)
{
    tilde_expansion_preexpansion_hook = [](char *) -> char * { return strdup(""); };
    EXPECT_EQ(expand("~n/bin"), "/bin");
    EXPECT_EQ(expand("~n"), "");
}

TEST_F(TildeTest, HomeUnsetFallsBackToThePasswordDatabase)
{
    current_user me = lookup_current_user();
    ASSERT_FALSE(me.name.empty());
    unsetenv("HOME");
    EXPECT_EQ(expand("~"), me.home);
    EXPECT_EQ(expand("~/x"), me.home + "/x");
}

TEST_F(TildeTest, EmptyHomeDropsOnlyTheTilde)
{
    setenv("HOME", "", 1);
    EXPECT_EQ(expand("~/x"), "/x");
    EXPECT_EQ(expand("~"), "");
    EXPECT_EQ(expand("a ~/x b"), "a /x b");
}

TEST_F(TildeTest, ExpandWordOfPlainWordsAndNull)
{
    EXPECT_EQ(tilde_expand_word(nullptr), nullptr);
    EXPECT_EQ(tilde_expand(nullptr), nullptr);
    const expansion_case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"a~b", "a~b"},
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~//x", "/home/u//x"},
    };
    for (const auto &c : cases) EXPECT_EQ(take(tilde_expand_word(c.text)), c.expected) << c.text;
}

TEST_F(TildeTest, NullPrefixesExpandOnlyALeadingTilde)
{
    tilde_additional_prefixes = nullptr;
    EXPECT_EQ(expand("~/a ~/b"), "/home/u/a ~/b");
    EXPECT_EQ(expand("x ~/a"), "x ~/a");
}

TEST_F(TildeTest, NullSuffixesLetTheNameRunToSlashOrEnd)
{
    static std::string seen;
    tilde_additional_suffixes = nullptr;
    tilde_expansion_failure_hook = [](char *user) -> char * {
        seen = user;
        return nullptr;
    };
    EXPECT_EQ(expand("~u rest"), "~u rest");
    EXPECT_EQ(seen, "u rest");
    EXPECT_EQ(expand("~u rest/x"), "~u rest/x");
    EXPECT_EQ(seen, "u rest");
    // Without suffixes a bare tilde word still ends at '/'.
    EXPECT_EQ(expand("~/a"), "/home/u/a");
}

TEST_F(TildeTest, HostSetPrefixesAndSuffixes)
{
    static char prefix_equals[] = "=~";
    static char prefix_empty[] = "";
    static char *prefixes[] = {prefix_empty, prefix_equals, nullptr};
    static char suffix_colon[] = ":";
    static char suffix_empty[] = "";
    static char *suffixes[] = {suffix_empty, suffix_colon, nullptr};
    tilde_additional_prefixes = prefixes;
    tilde_additional_suffixes = suffixes;
    // An empty prefix or suffix marks nothing; the others work as given.
    EXPECT_EQ(expand("PATH=~/bin:~/x"), "PATH=/home/u/bin:~/x");
    EXPECT_EQ(expand("a ~/b"), "a ~/b");
    EXPECT_EQ(expand("~:x"), "/home/u:x");
}

TEST_F(TildeTest, TextIsNeverLostWithOddSettings)
{
    // A suffix that matches the '~' itself ends the word before it starts:
    // the text must still come back whole.
    static char suffix_tilde[] = "~";
    static char *suffixes[] = {suffix_tilde, nullptr};
    tilde_additional_suffixes = suffixes;
    EXPECT_EQ(expand("~abc def"), "~abc def");
    EXPECT_EQ(expand("x ~abc"), "x ~abc");
}

TEST(ShellUtilTest, ExportScreenSize)
{
    export_screen_size(25, 80);
    EXPECT_STREQ(getenv("LINES"), "25");
    EXPECT_STREQ(getenv("COLUMNS"), "80");
    EXPECT_STREQ(lookup_environment("LINES"), "25");

    // A later size replaces the earlier one, also after the host changed
    // the variables itself.
    setenv("LINES", "7", 1);
    unsetenv("COLUMNS");
    export_screen_size(-2147483647 - 1, 2147483647);
    EXPECT_STREQ(getenv("LINES"), "-2147483648");
    EXPECT_STREQ(getenv("COLUMNS"), "2147483647");
}

TEST(ShellUtilTest, LookupEnvironmentReturnsTheEnvironmentsOwnString)
{
    setenv("QUOREL_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(lookup_environment("QUOREL_TEST_VARIABLE"), getenv("QUOREL_TEST_VARIABLE"));
    EXPECT_STREQ(lookup_environment("QUOREL_TEST_VARIABLE"), "value");
    unsetenv("QUOREL_TEST_VARIABLE");
    EXPECT_EQ(lookup_environment("QUOREL_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(lookup_environment(nullptr), nullptr);
}

TEST(ShellUtilTest, SingleQuoteText)
{
    const expansion_case cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"it's", "'it'\\''s'"},
        {"'", "''\\'''"},
        {"''", "''\\'''\\'''"},
        {"a b\\c\"d$e", "'a b\\c\"d$e'"},
    };
    for (const auto &c : cases) EXPECT_EQ(take(single_quote_text(c.text)), c.expected) << c.text;
    EXPECT_EQ(take(single_quote_text(nullptr)), "''");
}

TEST(ShellUtilTest, SingleQuotedTextRoundTripsThroughAShell)
{
    // What the quoting is for: a shell reading the result gets the text back.
    const char *text = "it's a \"test\" with $HOME and `x` and \\n";
    std::string quoted = take(single_quote_text(text));
    std::string command = "printf '%s' " + quoted;
    FILE *shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char buffer[256] = {0};
    size_t n = fread(buffer, 1, sizeof buffer - 1, shell);
    pclose(shell);
    EXPECT_EQ(std::string(buffer, n), text);
}

TEST(ShellUtilTest, CurrentUserHome)
{
    current_user me = lookup_current_user();
    ASSERT_FALSE(me.name.empty());
    const char *home = current_user_home();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::string(home), me.home);
}

}  // namespace
