// Match lists and the file-name generator: the common prefix in entry 0,
// duplicates dropped, the directory part kept as typed, tilde, hooks, and
// directories that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "complete_fixtures.h"
#include "core/core.h"

using namespace comptest;
using Strings = std::vector<std::string>;

namespace {

// Every candidate of the file-name generator for a text, sorted.
Strings file_candidates(const char *text)
{
    Strings out;
    for (int state = 0;; state++) {
        char *name = filename_completion_function(text, state);
        if (name == nullptr) break;
        out.push_back(name);
        free(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh list in the layout the engine builds: prefix slot, matches, null.
char **make_list(const Strings &entries)
{
    char **list = static_cast<char **>(malloc((entries.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < entries.size(); i++) list[i] = strdup(entries[i].c_str());
    list[entries.size()] = nullptr;
    return list;
}

TEST(MatchList, CommonPrefixSingleMatchAndNone)
{
    struct Case {
        Strings words;
        const char *text;
        Strings expected;
    } cases[] = {
        {{"abc", "abd", "abe"}, "ab", {"ab", "abc", "abd", "abe"}},
        {{"foo"}, "f", {"foo"}},
        {{}, "x", {"<null>"}},
        // Nothing in common: the typed text stands as the prefix.
        {{"xa", "yb"}, "", {"", "xa", "yb"}},
        {{"abc", "abcd"}, "a", {"abc", "abc", "abcd"}},
    };
    for (const Case &c : cases) {
        generator_words() = c.words;
        EXPECT_EQ(take_list(completion_matches(c.text, list_generator)), c.expected) << c.text;
    }
}

TEST(MatchList, ManyCandidatesGrowTheArray)
{
    Strings words;
    for (int i = 0; i < 12; i++) words.push_back("w" + std::to_string(100 + i));
    generator_words() = words;
    Strings got = take_list(completion_matches("w", list_generator));
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0], "w1");
    EXPECT_EQ(got[12], "w111");

    // A generator with a hundred thousand names is still a defined list.
    words.clear();
    for (int i = 0; i < 100000; i++) words.push_back("n" + std::to_string(i));
    generator_words() = words;
    got = take_list(completion_matches("n", list_generator));
    EXPECT_EQ(got.size(), 100001u);
    EXPECT_EQ(got[0], "n");
}

TEST(MatchList, IgnoreCaseTakesThePrefixFromTheFirstMatch)
{
    completion_ignore_case = 1;
    generator_words() = {"Makefile", "MANIFEST"};
    // The generator here matches exactly, so hand it the matches' own case.
    EXPECT_EQ(take_list(completion_matches("M", list_generator)), (Strings{"Ma", "Makefile", "MANIFEST"}));
    completion_ignore_case = 0;
    EXPECT_EQ(take_list(completion_matches("M", list_generator)), (Strings{"M", "Makefile", "MANIFEST"}));
}

TEST(MatchList, DuplicatesDropped)
{
    struct Case {
        Strings in;
        Strings out;
    } cases[] = {
        {{"", "a", "b", "a"}, {"", "a", "b"}},
        {{"x", "x", "x"}, {"x"}},  // two equal matches are one match
        {{"b", "c", "b", "a"}, {"b", "a", "b", "c"}},
    };
    for (const Case &c : cases) {
        char **list = make_list(c.in);
        char **unique = drop_duplicate_matches(list);
        free(list);
        EXPECT_EQ(take_list(unique), c.out);
    }
}

TEST(FileNames, EmptyTextListsEverythingButDotAndDotDot)
{
    ScratchDir dir;
    dir.file("alpha");
    dir.file(".hidden");
    dir.dir("sub");
    EXPECT_EQ(file_candidates(""), (Strings{".hidden", "alpha", "sub"}));
    EXPECT_EQ(qr_filename_completion_desired, 1);
    EXPECT_EQ(file_candidates("al"), (Strings{"alpha"}));
    EXPECT_EQ(file_candidates("zz"), (Strings{}));
}

TEST(FileNames, DirectoryPartKeptAsTyped)
{
    ScratchDir dir;
    dir.dir("usr");
    dir.dir("usr/local");
    dir.dir("usr/lib");
    dir.file("usr/lost");
    std::string base = dir.path() + "/usr/lo";
    EXPECT_EQ(file_candidates(base.c_str()), (Strings{dir.path() + "/usr/local", dir.path() + "/usr/lost"}));
    EXPECT_EQ(file_candidates("usr/lo"), (Strings{"usr/local", "usr/lost"}));
}

TEST(FileNames, TildeKeptOrExpanded)
{
    ScratchDir dir;
    dir.file("xray");
    dir.file("xenon");
    setenv("HOME", dir.path().c_str(), 1);
    expand_tilde = 0;
    EXPECT_EQ(file_candidates("~/x"), (Strings{"~/xenon", "~/xray"}));
    expand_tilde = 1;
    EXPECT_EQ(file_candidates("~/x"), (Strings{dir.path() + "/xenon", dir.path() + "/xray"}));
    expand_tilde = 0;
}

TEST(FileNames, IgnoreCase)
{
    ScratchDir dir;
    dir.file("Makefile");
    dir.file("MANIFEST");
    dir.file("other");
    completion_ignore_case = 1;
    EXPECT_EQ(file_candidates("ma"), (Strings{"MANIFEST", "Makefile"}));
    completion_ignore_case = 0;
    EXPECT_EQ(file_candidates("ma"), (Strings{}));
}

TEST(FileNames, UnreadableOrMissingDirectoryGivesNothing)
{
    ScratchDir dir;
    dir.dir("locked");
    dir.file("locked/inside");
    chmod((dir.path() + "/locked").c_str(), 0);
    // As root the directory may still be readable; either way no crash, and
    // what comes out is only what is really there.
    Strings got = file_candidates("locked/");
    EXPECT_TRUE(got.empty() || got == Strings{"locked/inside"});
    EXPECT_EQ(file_candidates("nowhere/x"), (Strings{}));
    EXPECT_EQ(take_list(completion_matches("nowhere/", filename_completion_function)), (Strings{"<null>"}));
}

// The hook frees what it replaces and hands back a malloc'ed name.
int hook_calls = 0;
int redirect_hook(char **name)
{
    hook_calls++;
    if (strcmp(*name, "alias/") != 0) return 0;
    free(*name);
    *name = strdup("real/");
    return 1;
}

TEST(FileNames, DirectoryHookReplacesTheName)
{
    ScratchDir dir;
    dir.dir("real");
    dir.file("real/target");
    qr_directory_completion_hook = redirect_hook;
    EXPECT_EQ(file_candidates("alias/t"), (Strings{"real/target"}));
    EXPECT_EQ(file_candidates("real/t"), (Strings{"real/target"}));
    EXPECT_GE(hook_calls, 2);
    qr_directory_completion_hook = nullptr;
}

TEST(FileNames, AbandonedSearchIsReleasedByTheNextStart)
{
    ScratchDir dir;
    dir.file("a1");
    dir.file("a2");
    char *first = filename_completion_function("a", 0);
    ASSERT_NE(first, nullptr);
    free(first);
    EXPECT_EQ(file_candidates("a"), (Strings{"a1", "a2"}));
}

TEST(FileNames, OddBytesInNamesComeBackUnchanged)
{
    ScratchDir dir;
    std::string odd[] = {"n\nl", "c\001x", "h\xe9\x9b"};
    for (const std::string &name : odd) dir.file(name);
    Strings got = file_candidates("");
    Strings want(std::begin(odd), std::end(odd));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

}  // namespace
