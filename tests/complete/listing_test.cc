// The listing of candidates as the terminal shows it: the column
// arithmetic, down and across, the question for long lists and its
// answers, type characters, and names whose bytes must not reach the
// terminal as controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "complete_fixtures.h"
#include "core/core.h"
#include "harness/harness.h"

using namespace comptest;
using namespace qrtest;

namespace {

// Words w01, w02, ... of the given total width, count of them.
std::vector<std::string> numbered(const std::string &stem, int count, int width)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; i++) {
        std::string n = std::to_string(i);
        std::string w = stem + std::string(width - stem.size() - n.size(), '0') + n;
        out.push_back(w);
    }
    return out;
}

// The text of candidates joined with the padding of a column width.
std::string row_of(const std::vector<std::string> &words, const std::vector<int> &which, int width)
{
    std::string out;
    for (size_t k = 0; k < which.size(); k++) {
        std::string w = words[which[k] - 1];
        out += w;
        if (k + 1 < which.size()) out += std::string(width - w.size(), ' ');
    }
    return out;
}

TEST(Listing, EightyColumnsLongestEightGivesSevenColumns)
{
    std::vector<std::string> words = numbered("name", 14, 8);
    generator_words() = words;
    qr_completion_entry_function = list_generator;
    Session s;
    LineResult r = s.read_line("> ", "n" + M('?') + RET);
    EXPECT_EQ(r.line, "n");
    EXPECT_EQ(s.row(1), row_of(words, {1, 3, 5, 7, 9, 11, 13}, 10));
    EXPECT_EQ(s.row(2), row_of(words, {2, 4, 6, 8, 10, 12, 14}, 10));
    EXPECT_EQ(s.row(3), "> n");
}

TEST(Listing, SevenInThreeColumnsDownAndAcross)
{
    std::vector<std::string> words = numbered("w", 7, 8);
    generator_words() = words;
    qr_completion_entry_function = list_generator;
    SessionOptions o;
    o.cols = 35;  // 35 / 10: three columns
    {
        Session s(o);
        s.read_line("> ", "w" + M('?') + RET);
        EXPECT_EQ(s.row(1), row_of(words, {1, 4, 7}, 10));
        EXPECT_EQ(s.row(2), row_of(words, {2, 5}, 10));
        EXPECT_EQ(s.row(3), row_of(words, {3, 6}, 10));
        EXPECT_EQ(s.row(4), "> w");
    }
    print_completions_horizontally = 1;
    {
        Session s(o);
        s.read_line("> ", "w" + M('?') + RET);
        EXPECT_EQ(s.row(1), row_of(words, {1, 2, 3}, 10));
        EXPECT_EQ(s.row(2), row_of(words, {4, 5, 6}, 10));
        EXPECT_EQ(s.row(3), row_of(words, {7}, 10));
        EXPECT_EQ(s.row(4), "> w");
    }
    print_completions_horizontally = 0;
}

TEST(Listing, SingleMatchOnItsOwnLine)
{
    generator_words() = {"lonely"};
    qr_completion_entry_function = list_generator;
    Session s;
    LineResult r = s.read_line("> ", "lo" + M('?') + RET);
    EXPECT_EQ(r.line, "lo");
    EXPECT_EQ(s.row(1), "lonely");
    EXPECT_EQ(s.row(2), "> lo");
}

TEST(Listing, QuestionAtTheQueryLimit)
{
    qr_completion_entry_function = list_generator;
    struct Case {
        int count;
        std::string answer;
        bool asked;
        bool listed;
        int bells;
    } cases[] = {
        {99, "", false, true, 0},  {100, "n", true, false, 0}, {100, "y", true, true, 0},
        {150, "n", true, false, 0}, {150, " ", true, true, 0},  {150, "x" + DEL, true, false, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words = numbered("c", c.count, 4);
        generator_words() = words;
        SessionOptions o;
        o.rows = 40;
        Session s(o);
        LineResult r = s.read_line("> ", "c" + M('?') + c.answer + RET);
        std::string what = std::to_string(c.count) + " answer " + describe_keys(c.answer);
        EXPECT_EQ(r.line, "c") << what;
        EXPECT_EQ(r.bells, c.bells) << what;
        std::string question = "Display all " + std::to_string(c.count) + " possibilities? (y or n)";
        EXPECT_EQ(s.screen().text().find(question) != std::string::npos, c.asked) << what;
        EXPECT_EQ(s.screen().text().find(words.back()) != std::string::npos, c.listed) << what;
        if (c.asked && !c.listed) {
            EXPECT_EQ(s.row(1), question) << what;
            EXPECT_EQ(s.row(2), "> c") << what;
        }
    }
}

TEST(Listing, EndOfInputAtTheQuestionAnswersNo)
{
    generator_words() = numbered("c", 120, 4);
    qr_completion_entry_function = list_generator;
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s;
        LineResult r = s.read_line("> ", "c" + M('?'), feed);
        EXPECT_FALSE(r.eof);
        EXPECT_EQ(r.line, "c");
        EXPECT_EQ(r.bells, 0);
        EXPECT_EQ(s.screen().text().find("c120"), std::string::npos);
    }
}

// Control-G at the question gives up the listing: the question stays on
// its row and the line is drawn again below it, not over it.
TEST(Listing, ControlGAtTheQuestionAborts)
{
    generator_words() = numbered("c", 120, 4);
    qr_completion_entry_function = list_generator;
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s;
        LineResult r = s.read_line("> ", "c" + M('?') + C('g') + "d" + RET, feed);
        EXPECT_EQ(r.line, "cd");
        EXPECT_EQ(r.bells, 1);
        EXPECT_EQ(s.row(0), "> c");
        EXPECT_EQ(s.row(1), "Display all 120 possibilities? (y or n)");
        EXPECT_EQ(s.row(2), "> cd");
        EXPECT_EQ(s.row(3), "");
    }
}

TEST(Listing, TypeCharactersWithVisibleStats)
{
    ScratchDir dir;
    dir.dir("tdir");
    dir.file("texec", 0755);
    dir.file("tplain", 0644);
    visible_stats = 1;
    Session s;
    s.read_line("> ", "ls t" + M('?') + RET);
    // Longest name 6, so columns of 8; the type character is in the width.
    EXPECT_EQ(s.row(1), "tdir/   texec*  tplain");
    // With a directory part, only the name is shown, and it is looked up
    // in that directory.
    s.read_line("> ", "ls " + dir.path() + "/t" + M('?') + RET);
    EXPECT_NE(s.screen().text().find("tdir/   texec*  tplain"), std::string::npos);
    visible_stats = 0;
}

// Maps the directory "alias" (with or without its slash) to "real"; the
// old string is freed and a malloc'ed one handed back.  It returns 0 so the
// matches keep "alias/" as typed, and the listing must then look the names
// up through the hook again.
int alias_hook(char **name)
{
    if (strcmp(*name, "alias/") != 0 && strcmp(*name, "alias") != 0) return 0;
    bool slash = (*name)[5] == '/';
    free(*name);
    *name = strdup(slash ? "real/" : "real");
    return 0;
}

TEST(Listing, TypeCharactersThroughTheDirectoryHook)
{
    ScratchDir dir;
    dir.dir("real");
    dir.dir("real/tdir");
    dir.file("real/texec", 0755);
    visible_stats = 1;
    qr_directory_completion_hook = alias_hook;
    Session s;
    LineResult r = s.read_line("> ", "ls alias/te" + TAB + RET);
    EXPECT_EQ(r.line, "ls alias/texec ");
    s.read_line("> ", "ls alias/t" + M('?') + RET);
    EXPECT_EQ(s.row(1), "> ls alias/t");
    EXPECT_EQ(s.row(2), "tdir/  texec*");
    qr_directory_completion_hook = nullptr;
    visible_stats = 0;
}

TEST(Listing, NamesCannotSendControlsToTheTerminal)
{
    ScratchDir dir;
    dir.file("zc\001x");
    dir.file("ze\033[2J");
    dir.file("zh\x9b" "2J");
    dir.file("zn\nl");
    for (int meta : {0, 1}) {
        Session s;
        output_meta = meta;
        LineResult r = s.read_line("> ", "z" + M('?') + RET);
        EXPECT_EQ(r.line, "z");
        EXPECT_EQ(r.output.find("\033[2J"), std::string::npos);
        EXPECT_EQ(r.output.find('\x9b'), std::string::npos);
        EXPECT_EQ(r.output.find('\001'), std::string::npos);
        // Down the columns: zc^Ax, ze^[[2J, zh\2332J, zn^Jl; width 8 + 2.
        EXPECT_EQ(s.row(1), "zc^Ax     ze^[[2J   zh\\2332J  zn^Jl") << "output-meta " << meta;
        EXPECT_EQ(s.row(2), "> z");
    }
}

TEST(Listing, MultibyteNamesStayWholeWithEightBitOutput)
{
    ScratchDir dir;
    // U+0440 and U+0441 are encoded with second bytes 0x80 and 0x81.
    dir.file("p\xd1\x80\xd1\x81");
    dir.file("p\xc2\x9b");  // the encoded control U+009B
    Session s;
    output_meta = 1;
    LineResult r = s.read_line("> ", "p" + M('?') + RET);
    EXPECT_NE(r.output.find("p\xd1\x80\xd1\x81"), std::string::npos);
    EXPECT_EQ(r.output.find("\xc2\x9b"), std::string::npos);
}

TEST(Listing, TinyScreenAndLongNames)
{
    generator_words() = {std::string(200, 'a') + "1", std::string(200, 'a') + "2", "a3"};
    qr_completion_entry_function = list_generator;
    for (int cols : {1, 2, 5}) {
        SessionOptions o;
        o.cols = cols;
        Session s(o);
        LineResult r = s.read_line("> ", "a" + M('?') + RET);
        EXPECT_EQ(r.line, "a") << cols;
    }
}

}  // namespace
