// Completion with UTF-8 names: file names completed and listed whole, a
// common prefix that never ends inside a character, case ignored for
// letters of every script, and listings laid out by columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "complete_fixtures.h"
#include "core/chars.h"
#include "core/core.h"
#include "harness/harness.h"

using namespace comptest;
using namespace qrtest;

namespace {

SessionOptions utf8_session()
{
    SessionOptions options;
    options.utf8 = true;
    return options;
}

TEST(Utf8Completion, FileNameCompletesWhole)
{
    ScratchDir dir;
    dir.file("caf\xc3\xa9" "1");
    dir.file("other");
    expect_key_cases(
        {
            {"from ascii", "ls ca" + TAB, "ls caf\xc3\xa9" "1 ", 0},
            {"from the accent", "ls caf\xc3\xa9" + TAB, "ls caf\xc3\xa9" "1 ", 0},
            {"from a letter with no match", "ls \xc3\xa9" + TAB, "ls \xc3\xa9", 1},
        },
        utf8_session(), Feed::Typed);
    expect_key_cases({{"pasted", "ls ca" + TAB, "ls caf\xc3\xa9" "1 ", 0}}, utf8_session(), Feed::Pasted);
}

TEST(Utf8Completion, FileNamesShareAPrefixOfWholeCharacters)
{
    ScratchDir dir;
    dir.file("caf\xc3\xa9" "1");  // é and è share their first byte
    dir.file("caf\xc3\xa8" "2");
    expect_key_cases({{"the common prefix stops before the letters", "ls c" + TAB, "ls caf", 1}}, utf8_session(),
                     Feed::Typed);
    Session s(utf8_session());
    LineResult r = s.read_line("> ", "ls c" + TAB + M('?') + RET);
    EXPECT_EQ(r.line, "ls caf");
    // Listed, the names show as they are, side by side.
    EXPECT_NE(r.output.find("caf\xc3\xa8" "2  caf\xc3\xa9" "1"), std::string::npos) << describe_keys(r.output);
    EXPECT_EQ(r.output.find("\\303"), std::string::npos);
}

TEST(Utf8Completion, CommonPrefixNeverEndsInsideACharacter)
{
    utf8_mode = 1;
    struct Case {
        const char *what;
        std::vector<std::string> words;
        std::string text;
        std::string prefix;
    } cases[] = {
        {"letters sharing a first byte", {"caf\xc3\xa9", "caf\xc3\xa8"}, "c", "caf"},
        {"wide characters sharing two bytes", {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9b\x9c"}, "", "\xe6\x97\xa5"},
        {"a base whose marks differ", {"cafe\xcc\x81", "cafe\xcc\x80"}, "c", "caf"},
        {"a base that one match marks", {"cafe", "cafe\xcc\x81"}, "c", "caf"},
        {"a base that the first match marks", {"cafe\xcc\x81", "cafe"}, "c", "caf"},
        {"nothing in common keeps the text", {"\xc3\xa9x", "\xc3\xa8x"}, "", ""},
        {"invalid bytes are characters", {"a\xff\xfe", "a\xff\xfd"}, "a", "a\xff"},
        {"whole characters in common", {"na\xc3\xafve", "na\xc3\xafvet\xc3\xa9"}, "n", "na\xc3\xafve"},
    };
    qr_completion_entry_function = list_generator;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        generator_words() = c.words;
        std::vector<std::string> list = take_list(completion_matches(c.text.c_str(), list_generator));
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0], c.prefix);
    }
    // Out of UTF-8 the prefix is counted in bytes, as before.
    utf8_mode = 0;
    generator_words() = {"caf\xc3\xa9", "caf\xc3\xa8"};
    EXPECT_EQ(take_list(completion_matches("c", list_generator))[0], "caf\xc3");
}

TEST(Utf8Completion, IgnoringCaseForLettersOfEveryScript)
{
    utf8_mode = 1;
    completion_ignore_case = 1;
    struct Case {
        const char *what;
        std::vector<std::string> words;
        std::string prefix;
    } cases[] = {
        {"accented capitals", {"\xc3\x89" "COLE1", "\xc3\xa9" "cole2"}, "\xc3\x89" "COLE"},
        {"Greek", {"\xce\x91\xce\x92\xce\x93", "\xce\xb1\xce\xb2\xce\xb4"}, "\xce\x91\xce\x92"},
        {"Cyrillic", {"\xd0\x94\xd0\xb0x", "\xd0\xb4\xd0\x90y"}, "\xd0\x94\xd0\xb0"},
        {"a letter whose other case is shorter", {"\xc4\xb1" "a", "Ia"}, ""},
        {"invalid bytes compare exactly", {"a\xff" "b", "A\xff" "c", "a\xfe"}, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        generator_words() = c.words;
        std::vector<std::string> list = take_list(completion_matches("", list_generator));
        ASSERT_EQ(list.size(), c.words.size() + 1);
        EXPECT_EQ(list[0], c.prefix);
    }
    completion_ignore_case = 0;
}

TEST(Utf8Completion, FileNamesIgnoringCase)
{
    ScratchDir dir;
    dir.file("\xc3\x89" "cole");
    dir.file("\xc3\xa9" "t\xc3\xa9");
    dir.file("zz");
    completion_ignore_case = 1;
    expect_key_cases(
        {
            {"a capital found from small letters", "ls \xc3\xa9" "co" + TAB, "ls \xc3\x89" "cole ", 0},
            {"small letters found from a capital", "ls \xc3\x89" "T" + TAB, "ls \xc3\xa9" "t\xc3\xa9 ", 0},
        },
        utf8_session(), Feed::Typed);
    completion_ignore_case = 0;
}

// What the listing wrote for the words, by possible-completions on their
// first letter.
std::string listing_of(const std::vector<std::string> &words, const std::string &typed, int cols = 80)
{
    generator_words() = words;
    qr_completion_entry_function = list_generator;
    SessionOptions options = utf8_session();
    options.cols = cols;
    Session s(options);
    LineResult r = s.read_line("> ", typed + M('?') + RET);
    EXPECT_EQ(r.line, typed);
    return r.output;
}

TEST(Utf8Completion, ListingShowsCharactersAndKeepsControlsOut)
{
    std::string out = listing_of({"p\xd1\x80\xd1\x81", "p\xc2\x9b", "p\xff", "p\x01", "pe\xcc\x81"}, "p");
    // A valid name lists as itself; an encoded C1 control and an invalid
    // byte in octal; a control byte as ^A.
    EXPECT_NE(out.find("p\xd1\x80\xd1\x81"), std::string::npos);
    EXPECT_NE(out.find("p\\302\\233"), std::string::npos);
    EXPECT_NE(out.find("p\\377"), std::string::npos);
    EXPECT_NE(out.find("p^A"), std::string::npos);
    EXPECT_NE(out.find("pe\xcc\x81"), std::string::npos);
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(out.find('\xff'), std::string::npos);
    EXPECT_EQ(out.find('\x01'), std::string::npos);
}

TEST(Utf8Completion, ListingColumnsCountColumnsNotBytes)
{
    // The widest name by columns is ten, by bytes thirteen: a column of
    // twelve, two of them on 26 columns, two blanks after the first name.
    std::string wide = "x\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5";
    std::string out = listing_of({"xabcdefghi", wide, "xz"}, "x", 26);
    EXPECT_NE(out.find("xabcdefghi  " + wide), std::string::npos) << describe_keys(out);
    // A letter with its mark is one column: five columns, then two blanks.
    out = listing_of({"e\xcc\x81" "abcd", "e\xcc\x81" "x"}, "e\xcc\x81");
    EXPECT_NE(out.find("e\xcc\x81" "abcd  e\xcc\x81" "x"), std::string::npos);
    // Columns that fit a 26-column screen by width: 8 + 2 = 10 each, two of
    // them (by bytes, 14 + 2 = 16, there would be one).
    std::vector<std::string> words;
    for (const char *tail : {"\xe4\xb8\x80", "\xe4\xba\x8c", "\xe4\xb8\x89", "\xe5\x9b\x9b"})
        words.push_back("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" + std::string(tail));
    out = listing_of(words, "\xe6\x97\xa5", 26);
    // Sorted by bytes: one, three, two, four; down the columns.
    EXPECT_NE(out.find(words[0] + "  " + words[1]), std::string::npos) << describe_keys(out);
}

}  // namespace
