// Incremental search: what the screen shows after each key, again, reverse
// and abort, the keys that end the search and run on the line found, and
// what the search leaves in the history.
#include "search/search_fixtures.h"

#include <string.h>

#include "display/display.h"

using namespace qrtest;
using namespace searchtest;

namespace {

TEST(IncrementalSearch, ScreenShowsPromptLineAndCursorAtTheMatch)
{
    set_history(example_history());
    Session s(search_options());
    KeyLog log(s);
    std::string keys = C('r') + "ma" + C('r') + C('g');
    LineResult r = s.read_line("> ", keys + RET);
    EXPECT_EQ(r.line, "");

    // Rows are read back without their trailing blanks.
    const std::string empty_prompt = "(reverse-i-search)`': ";
    EXPECT_EQ(log.row_after(1), "(reverse-i-search)`':");
    EXPECT_EQ(log.col_after(1), static_cast<int>(empty_prompt.size()));

    // m: the newest line holding it, the cursor on its m.
    const std::string m_prompt = "(reverse-i-search)`m': ";
    EXPECT_EQ(log.row_after(2), m_prompt + "make install");
    EXPECT_EQ(log.col_after(2), static_cast<int>(m_prompt.size()));

    // ma: still the same line, the match at 0.
    const std::string ma_prompt = "(reverse-i-search)`ma': ";
    EXPECT_EQ(log.row_after(3), ma_prompt + "make install");
    EXPECT_EQ(log.col_after(3), static_cast<int>(ma_prompt.size()));

    // Again: ls -l has no match, so the oldest line.
    EXPECT_EQ(log.row_after(4), ma_prompt + "make all");
    EXPECT_EQ(log.col_after(4), static_cast<int>(ma_prompt.size()));

    // Control-G: the prompt and the empty line, no bell.
    EXPECT_EQ(log.row_after(5), ">");
    EXPECT_EQ(log.col_after(5), 2);
    EXPECT_EQ(r.bells, 0);
}

TEST(IncrementalSearch, CursorStandsOnTheRightmostMatchGoingBackAndLeftmostGoingForward)
{
    set_history({"echo abc abc", "true"});
    Session s(search_options());
    KeyLog log(s);
    std::string keys = C('r') + "abc" + C('r') + C('r') + C('s') + C('s');
    s.read_line("> ", keys + C('g') + RET);
    const std::string back = "(reverse-i-search)`abc': ";
    const std::string fwd = "(i-search)`abc': ";
    EXPECT_EQ(log.row_after(4), back + "echo abc abc");
    EXPECT_EQ(log.col_after(4), static_cast<int>(back.size()) + 9);
    // Again: the occurrence before it in the same line.
    EXPECT_EQ(log.col_after(5), static_cast<int>(back.size()) + 5);
    // Again: nothing older; the bell, the prompt says so, and the shown
    // line does not move.
    const std::string failed_back = "(failed reverse-i-search)`abc': ";
    EXPECT_EQ(log.bells_after(6), 1);
    EXPECT_EQ(log.row_after(6), failed_back + "echo abc abc");
    EXPECT_EQ(log.col_after(6), static_cast<int>(failed_back.size()) + 5);
    // Reverse: forwards from the same position finds the same occurrence,
    // and the prompt is an ordinary one again.
    EXPECT_EQ(log.row_after(7), fwd + "echo abc abc");
    EXPECT_EQ(log.col_after(7), static_cast<int>(fwd.size()) + 5);
    // Again forwards: the next occurrence.
    EXPECT_EQ(log.col_after(8), static_cast<int>(fwd.size()) + 9);
}

TEST(IncrementalSearch, KeysAgainReverseAbortAndTheKeysThatEndIt)
{
    expect_search_cases({
        {"again finds the older line", C('r') + "ma" + C('r') + RET, "make all"},
        {"a search for ls", C('r') + "ls" + RET, "ls -l"},
        {"again with an empty string does nothing", C('r') + C('r') + RET, ""},
        {"no match: the bell, the line stays", C('r') + "mx" + RET, "make install", 1},
        {"again after a failure keeps failing", C('r') + "x" + C('r') + RET, "", 2},
        {"Control-S reverses; the next one searches forwards",
         C('r') + "ma" + C('r') + C('s') + C('s') + RET, "make install"},
        {"Control-G brings back the line and the point", "abc" + C('b') + C('r') + "ma" + C('r') + C('g') + "X" + RET,
         "abXc"},
        {"Control-G leaves the history position alone", C('r') + "ls" + C('g') + C('p') + RET, "make install"},
        {"Return loads the line found with the position on it", C('r') + "ls" + C('j') + C('p') + RET, "make all"},
        {"Control-J ends the search and keeps the line for editing", C('r') + "ls" + C('j') + "X" + RET, "Xls -l"},
        {"Control-E runs on the line found", C('r') + "ls" + C('e') + "X" + RET, "ls -lX"},
        {"DEL takes back the last character", C('r') + "ls" + DEL + RET, "make install"},
        {"ESC with a key after it runs as a sequence", C('r') + "install" + ESC + "b" + "X" + RET, "Xmake install"},
        {"forward from the oldest line", C('p') + C('p') + C('p') + C('s') + "ls" + RET, "ls -l"},
        {"forward to the typed line", "zz" + C('p') + C('p') + C('s') + "z" + RET, "zz"},
        {"a match in the typed line itself", "xmake" + C('r') + "ma" + C('e') + RET, "xmake"},
        {"a count does not change what is found", M('3') + C('r') + "ma" + RET, "make install"},
        {"reverse with an empty string only turns", C('r') + C('s') + "ls" + RET, "", 2},
    });
}

TEST(IncrementalSearch, RepeatedTextsAreFoundOnce)
{
    std::vector<std::string> history = {"echo a", "echo b", "echo a", "echo a"};
    expect_search_cases(
        {
            {"the second find skips the equal line", C('r') + "echo" + C('r') + RET, "echo b"},
            {"then the oldest", C('r') + "echo" + C('r') + C('r') + RET, "echo a"},
            {"the oldest is loaded with the position on it",
             C('r') + "echo" + C('r') + C('r') + C('j') + C('n') + RET, "echo b"},
            {"and nothing after it", C('r') + "echo" + C('r') + C('r') + C('r') + RET, "echo a", 1},
        },
        history);
}

// After a failure the line, its text and the match position all go back
// to the line last found: a reverse search then starts from that match.
TEST(IncrementalSearch, AFailureGoesBackToTheLineLastFound)
{
    expect_search_cases({
        {"forward failure past a long typed line, then reverse",
         "zzzz" + C('p') + C('p') + C('p') + C('s') + "ma" + C('s') + C('r') + RET, "make install", 1},
        {"backward failure, then forwards from the same match",
         C('r') + "ma" + C('r') + C('r') + C('s') + C('s') + RET, "make install", 1},
    });
}

TEST(IncrementalSearch, AnEditedRecalledLineIsSearchedWithItsEdits)
{
    set_history(example_history());
    Session s(search_options());
    LineResult r = s.read_line("> ", C('p') + "X" + C('p') + C('s') + "X" + RET);
    EXPECT_EQ(r.line, "make installX");
    // Accepted on that entry: it gets its own text back.
    EXPECT_EQ(history_texts(), example_history());

    // The typed line of a browsing user is searched too.
    set_history(example_history());
    r = s.read_line("> ", "typed" + C('p') + C('p') + C('s') + "yp" + RET);
    EXPECT_EQ(r.line, "typed");
    EXPECT_EQ(r.bells, 0);
    EXPECT_EQ(history_texts(), example_history());
}

TEST(IncrementalSearch, TheUndoListOfTheLineFoundComesWithIt)
{
    set_history(example_history());
    Session s(search_options());
    // Edit ls -l and leave it, then find it by searching: its undo list
    // comes back with it, so revert-line restores the text.
    LineResult r = s.read_line("> ", C('p') + C('p') + "Z" + C('n') + C('n') + C('r') + "lZ" + C('j') + M('r') + RET);
    EXPECT_EQ(r.line, "ls -l");
    EXPECT_EQ(history_texts(), example_history());
    EXPECT_EQ(entries_with_undo(), 0);
}

TEST(IncrementalSearch, ALongSearchStringShowsItsEnd)
{
    std::string text = std::string(150, 'x') + "END";
    set_history({text + " tail", "short line"});
    Session s(search_options(200));
    KeyLog log(s);
    LineResult r = s.read_line("> ", C('r') + text + C('g') + RET);
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 0);
    // The prompt as shown after each of the last characters of the string:
    // cut at the front, with the character just typed in view.
    for (size_t typed = text.size() - 2; typed <= text.size(); typed++) {
        const std::string &row = log.row_after(1 + typed);
        EXPECT_EQ(row.rfind("(reverse-i-search)`...", 0), 0u) << row;
        EXPECT_NE(row.find(text.substr(typed - 5, 5) + "': "), std::string::npos) << row;
        EXPECT_EQ(row.find("': "), static_cast<size_t>(MESSAGE_BUFFER_SIZE) - 4) << row;
    }
}

// A string that matches nothing keeps the line last found and says in the
// prompt that the search failed; the search still fails at once for every
// further character, and the prompt is an ordinary one again as soon as a
// key finds something.
TEST(IncrementalSearch, AFailingStringSaysSoInThePrompt)
{
    set_history(example_history());
    Session s(search_options());
    KeyLog log(s);
    LineResult r = s.read_line("> ", C('r') + "mz" + "zzz" + DEL + DEL + DEL + DEL + "a" + C('r') + C('r') + RET);
    EXPECT_EQ(log.row_after(3), "(failed reverse-i-search)`mz': make install");
    EXPECT_EQ(log.row_after(6), "(failed reverse-i-search)`mzzzz': make install");
    EXPECT_EQ(log.bells_after(6), 4);
    // Taken back to "m", which was found.
    EXPECT_EQ(log.row_after(10), "(reverse-i-search)`m': make install");
    EXPECT_EQ(log.row_after(11), "(reverse-i-search)`ma': make install");
    EXPECT_EQ(log.row_after(12), "(reverse-i-search)`ma': make all");
    // Again with nothing older: failed, the line found stays.
    EXPECT_EQ(log.row_after(13), "(failed reverse-i-search)`ma': make all");
    EXPECT_EQ(r.line, "make all");
    EXPECT_EQ(r.bells, 5);
}

// Backspace (DEL, and the terminal's erase character) takes back the last
// character of the search text and returns to where the search stood
// before it was typed: the match of the shorter text, the line the search
// started from when no text is left.
TEST(IncrementalSearch, BackspaceReturnsToTheMatchOfTheShorterText)
{
    std::vector<std::string> history = {"cat notes", "cd src", "cargo test"};
    expect_search_cases(
        {
            {"back to the match of the shorter text", C('r') + "cd" + DEL + RET, "cargo test"},
            {"back past an again to where the character was typed", C('r') + "c" + C('r') + "a" + DEL + RET,
             "cd src"},
            {"back to the start: the line and point as they were",
             "abc" + C('b') + C('r') + "cd" + DEL + DEL + C('j') + "X" + RET, "abXc"},
            {"then searching afresh from the start", C('r') + "cd" + DEL + DEL + "ca" + RET, "cargo test"},
            {"with no text left: the bell, the search goes on", C('r') + DEL + "cd" + RET, "cd src", 1},
            {"after a failure: the failing character goes", C('r') + "cdx" + DEL + RET, "cd src", 1},
            {"a failure taken back lets longer text be found",
             C('r') + "cdx" + DEL + DEL + "at" + RET, "cat notes", 1},
            {"forwards as well", C('p') + C('p') + C('p') + C('a') + C('s') + "cd" + DEL + RET, "cat notes"},
            {"Control-G after it still brings back the line", "zz" + C('r') + "cd" + DEL + C('g') + RET, "zz"},
        },
        history);
    // Typed one key at a time or all at once: the same.
    expect_search_cases({{"pasted", C('r') + "c" + C('r') + "a" + DEL + RET, "cd src"}}, history, Feed::Pasted);
}

TEST(IncrementalSearch, PromptFormatKeepsTheEndOfALongString)
{
    char buffer[MESSAGE_BUFFER_SIZE];
    std::string text(500, 'a');
    text += "xyz";
    isearch_format_prompt(buffer, sizeof buffer, text.c_str(), 1);
    std::string shown = buffer;
    EXPECT_EQ(shown.size(), sizeof buffer - 1);
    EXPECT_EQ(shown.substr(shown.size() - 6), "xyz': ");
    isearch_format_prompt(buffer, sizeof buffer, "ma", 0);
    EXPECT_STREQ(buffer, "(i-search)`ma': ");
    // Exactly as long as fits: shown whole.
    std::string fits(sizeof buffer - 1 - strlen("(i-search)`': "), 'q');
    isearch_format_prompt(buffer, sizeof buffer, fits.c_str(), 0);
    EXPECT_EQ(std::string(buffer), "(i-search)`" + fits + "': ");
    // A failed search says so in front, and still keeps the end in view.
    isearch_format_prompt(buffer, sizeof buffer, "ma", 0, 1);
    EXPECT_STREQ(buffer, "(failed i-search)`ma': ");
    isearch_format_prompt(buffer, sizeof buffer, text.c_str(), 1, 1);
    shown = buffer;
    EXPECT_EQ(shown.size(), sizeof buffer - 1);
    EXPECT_EQ(shown.substr(0, 29), "(failed reverse-i-search)`...");
    EXPECT_EQ(shown.substr(shown.size() - 6), "xyz': ");
}

TEST(IncrementalSearch, ALargeHistory)
{
    std::vector<std::string> lines;
    char text[32];
    for (int i = 0; i < 100000; i++) {
        snprintf(text, sizeof text, "entry-%06d", i);
        lines.push_back(text);
    }
    set_history(lines);
    Session s(search_options());
    LineResult r = s.read_line("> ", C('r') + "entry-000000" + RET);
    EXPECT_EQ(r.line, "entry-000000");
    EXPECT_EQ(r.bells, 0);
    r = s.read_line("> ", C('r') + "entry-0500" + C('r') + C('r') + RET);
    EXPECT_EQ(r.line, "entry-050097");
    r = s.read_line("> ", C('r') + "#" + RET);
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(history_length, 100000);
    EXPECT_STREQ(history_list()[0]->line, "entry-000000");
}

}  // namespace
