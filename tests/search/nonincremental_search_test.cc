// Non-incremental search (its own one-line input and the remembered text)
// and the prefix searches, and the rule that keeps the loaded line and the
// history position in step: no search may leave one entry's text or undo
// list where another entry, or the typed line, will take it.
#include "search/search_fixtures.h"

using namespace qrtest;
using namespace searchtest;

namespace {

TEST(NonIncrementalSearch, SearchAgainGoesOnFromTheLastPosition)
{
    set_history(example_history());
    Session s(search_options());
    KeyLog log(s);
    std::string keys = M('p') + "make" + RET + M('p') + RET + M('p') + RET;
    LineResult r = s.read_line("> ", keys + RET);
    // The input shows the prompt and the search character.
    EXPECT_EQ(log.row_after(2), "> :");
    EXPECT_EQ(log.row_after(6), "> :make");
    EXPECT_EQ(log.col_after(6), 7);
    // Found: the line with the point at 0.
    EXPECT_EQ(log.row_after(7), "> make install");
    EXPECT_EQ(log.col_after(7), 2);
    // An empty text searches again from where the last search stopped.
    EXPECT_EQ(log.row_after(10), "> make all");
    // Before the oldest line no position can be set: the search runs from
    // the current position, past the newest line.
    EXPECT_EQ(log.row_after(13), "> make install");
    EXPECT_EQ(r.line, "make install");
    EXPECT_EQ(r.bells, 0);
    EXPECT_EQ(history_texts(), example_history());
}

TEST(NonIncrementalSearch, InputFoundNotFoundAndCancel)
{
    expect_search_cases({
        {"the history position does not move", M('p') + "ls" + RET + C('p') + RET, "make install"},
        {"the point goes to 0", M('p') + "make" + RET + "X" + RET, "Xmake install"},
        {"anchored", M('p') + "^ls" + RET + RET, "ls -l"},
        {"anchored, not at the start: the typed line, point 0", "abc" + M('p') + "^ake" + RET + "X" + RET, "Xabc", 1},
        {"not found", "abc" + M('p') + "zzz" + RET + RET, "abc", 1},
        {"Control-G gives the line back with its point", "abc" + C('b') + M('p') + "ma" + C('g') + "X" + RET, "abXc",
         1},
        {"Control-C too", "abc" + M('p') + "ma" + C('c') + "X" + RET, "abcX", 1},
        {"DEL on an empty text leaves without the bell", "abc" + C('b') + M('p') + DEL + "X" + RET, "abXc"},
        {"Control-H likewise", "abc" + M('p') + C('h') + "X" + RET, "abcX"},
        {"DEL deletes within the text", M('p') + "lx" + DEL + "s" + RET + RET, "ls -l"},
        {"Control-U discards the text", M('p') + "xyz" + C('u') + "ls" + RET + RET, "ls -l"},
        {"Control-W rubs out a word", M('p') + "ls foo" + C('w') + RET + RET, "ls -l"},
        {"Control-J ends the text", M('p') + "ls" + C('j') + RET, "ls -l"},
        {"NUL ends the text", M('p') + "ls" + std::string(1, '\0') + RET, "ls -l"},
        {"an empty text with nothing remembered", "abc" + M('p') + RET + RET, "abc", 1},
        {"forward from the oldest line", C('p') + C('p') + C('p') + M('n') + "make" + RET + RET, "make install"},
        {"forward from the typed line finds nothing", M('n') + "make" + RET + RET, "", 1},
        {"undo takes the search back", "abc" + M('p') + "ls" + RET + C('_') + RET, "abc"},
        {"while browsing, from the line shown", C('p') + C('p') + M('p') + "make" + RET + RET, "make all"},
        {"cancel while browsing gives the entry back", C('p') + C('p') + M('p') + "zz" + C('g') + RET, "ls -l", 1},
        {"not found while browsing gives the entry back", C('p') + C('p') + M('p') + "zz" + RET + RET, "ls -l", 1},
        {"again before any search", "abc" + again_reverse() + RET, "abc", 1},
        {"again after a search", M('p') + "make" + RET + again_reverse() + RET, "make all"},
        {"again in both directions",
         M('p') + "make" + RET + again_reverse() + again_forward() + RET, "make install"},
        {"again that finds nothing gives the line back", M('p') + "ls" + RET + again_reverse() + RET, "ls -l", 1},
    });
}

TEST(NonIncrementalSearch, TheSearchPromptFollowsTheLinePrompt)
{
    struct Row {
        const char *prompt;
        std::string keys;
        const char *shown;
    } rows[] = {
        {"$ ", M('p'), "$ :"},
        {"100% ", M('p'), "100% :"},
        {"$ ", M('n'), "$ :"},
    };
    for (const Row &row : rows) {
        set_history(example_history());
        Session s(search_options());
        KeyLog log(s);
        s.read_line(row.prompt, row.keys + "ls" + RET + RET);
        EXPECT_EQ(log.row_after(2), row.shown) << row.prompt;
        EXPECT_EQ(log.row_after(4), std::string(row.shown) + "ls") << row.prompt;
    }
}

// Writes an init file for one test and removes it at the end.
struct TempInputrc {
    std::string path;
    explicit TempInputrc(const std::string &text)
    {
        char name[] = "/tmp/quorel-search-rc-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            (void)!write(fd, text.data(), text.size());
            close(fd);
        }
        path = name;
    }
    ~TempInputrc() { unlink(path.c_str()); }
    SessionOptions options() const
    {
        SessionOptions o;
        o.inputrc = path;
        return o;
    }
};

TEST(NonIncrementalSearch, SlashAndQuestionMarkShowThemselves)
{
    TempInputrc rc("\"/\": non-incremental-reverse-search-history\n"
                   "\"?\": non-incremental-forward-search-history\n");
    set_history(example_history());
    Session s(rc.options());
    KeyLog log(s);
    LineResult r = s.read_line("> ", "/ls" + RET + RET);
    EXPECT_EQ(log.row_after(1), "> /");
    EXPECT_EQ(log.row_after(3), "> /ls");
    EXPECT_EQ(r.line, "ls -l");
    set_history(example_history());
    Session s2(rc.options());
    KeyLog log2(s2);
    r = s2.read_line("> ", C('p') + C('p') + C('p') + "?ls" + RET + RET);
    EXPECT_EQ(log2.row_after(4), "> ?");
    EXPECT_EQ(log2.row_after(6), "> ?ls");
    EXPECT_EQ(r.line, "ls -l");
}

TEST(NonIncrementalSearch, AgainWithoutAnyTextRefuses)
{
    set_history(example_history());
    EXPECT_EQ(cmd_non_incremental_reverse_search_history_again(1, 0), -1);
    EXPECT_EQ(cmd_non_incremental_forward_search_history_again(1, 0), -1);
}

TEST(PrefixSearch, WalksTheLinesThatBeginWithTheTextBeforeThePoint)
{
    expect_search_cases({
        {"the newest line with the prefix, the point kept", "ma" + hs_backward() + "X" + RET, "maXke install"},
        {"again: the older one", "ma" + hs_backward() + hs_backward() + RET, "make all"},
        {"a third time: the typed line and the bell", "ma" + hs_backward() + hs_backward() + hs_backward() + RET,
         "ma", 1},
        {"a count past the matches loads the older, no bell", "ma" + M('3') + hs_backward() + RET, "make all"},
        {"...with the position on it", "ma" + M('3') + hs_backward() + C('n') + RET, "ls -l"},
        {"with the point at 0 every line counts", hs_backward() + hs_backward() + "X" + RET, "Xls -l"},
        {"forward past the newest: the typed line", "ma" + hs_backward() + hs_forward() + RET, "ma", 1},
        {"forward after going back twice", "ma" + hs_backward() + hs_backward() + hs_forward() + RET,
         "make install"},
        {"a negative count turns the direction", "ma" + hs_backward() + hs_backward() + M('-') + hs_backward() + RET,
         "make install"},
        {"a zero count does nothing", "ma" + M('0') + hs_backward() + RET, "ma"},
        {"no line begins with it", "zz" + hs_backward() + RET, "zz", 1},
        {"forward from the typed line", "ma" + hs_forward() + RET, "ma", 1},
        {"from a recalled line", C('p') + C('a') + C('f') + C('f') + hs_backward() + RET, "make all"},
    });
    // Equal lines are passed over while the command repeats.
    expect_search_cases(
        {
            {"equal lines count once", "ec" + hs_backward() + hs_backward() + RET, "echo b"},
            {"a different command starts afresh", "ec" + hs_backward() + C('f') + C('b') + hs_backward() + RET,
             "echo a"},
        },
        {"echo a", "echo b", "echo a", "echo a"});
}

// The example of a prefix search that runs out: the typed line comes back
// with the position past the newest entry, so Return leaves every entry as
// it was (it used to turn "make all" into an empty line).
TEST(SearchHistoryPosition, APrefixSearchThatRunsOutLeavesTheHistoryAlone)
{
    set_history(example_history());
    Session s(search_options());
    LineResult r = s.read_line("> ", "ma" + hs_backward() + hs_backward() + hs_backward() + RET);
    EXPECT_EQ(r.line, "ma");
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(history_texts(), example_history());
    EXPECT_EQ(entries_with_undo(), 0);
    // The next line starts past the newest entry, as usual.
    r = s.read_line("> ", C('p') + RET);
    EXPECT_EQ(r.line, "make install");
}

// A found entry that holds the undo list of earlier edits: the emacs search
// leaves the position past the newest entry, so the line shown must not take
// that list (accepting would free it while the entry still holds it).
TEST(SearchHistoryPosition, AFoundEntryKeepsItsOwnUndoList)
{
    set_history(example_history());
    Session s(search_options());
    LineResult r = s.read_line("> ", C('p') + "X" + C('n') + RET);
    EXPECT_EQ(r.line, "");
    ASSERT_EQ(history_texts()[2], "make installX");
    ASSERT_EQ(entries_with_undo(), 1);

    r = s.read_line("> ", M('p') + "install" + RET + RET);
    EXPECT_EQ(r.line, "make installX");
    EXPECT_EQ(history_texts()[2], "make installX");
    EXPECT_EQ(entries_with_undo(), 1);

    // The entry's own list still works: revert-line takes the X away.
    r = s.read_line("> ", C('p') + M('r') + RET);
    EXPECT_EQ(r.line, "make install");
    EXPECT_EQ(history_texts(), example_history());
    EXPECT_EQ(entries_with_undo(), 0);

    // The same through the prefix search and the incremental search.
    r = s.read_line("> ", C('p') + "Y" + C('n') + RET);
    r = s.read_line("> ", "mak" + hs_backward() + RET);
    EXPECT_EQ(r.line, "make installY");
    EXPECT_EQ(history_texts(), example_history());
    r = s.read_line("> ", C('p') + "Y" + C('n') + RET);
    r = s.read_line("> ", C('r') + "lY" + RET);
    EXPECT_EQ(r.line, "make installY");
    EXPECT_EQ(history_texts(), example_history());
    EXPECT_EQ(entries_with_undo(), 0);
}

TEST(SearchHistoryPosition, EditsToTheLineBeingLeftAreKept)
{
    set_history(example_history());
    Session s(search_options());
    // Edited, then a search leaves the entry: the edit stays in it.
    LineResult r = s.read_line("> ", C('p') + "X" + M('p') + "ls" + RET + RET);
    EXPECT_EQ(r.line, "ls -l");
    EXPECT_EQ(history_texts()[2], "make installX");
    r = s.read_line("> ", C('p') + "Y" + "ma" + C('a') + C('f') + hs_backward() + RET);
    EXPECT_EQ(r.line, "make all");
    EXPECT_EQ(history_texts()[2], "make installXYma");
    r = s.read_line("> ", C('p') + "Z" + C('r') + "-l" + RET);
    EXPECT_EQ(r.line, "ls -l");
    EXPECT_EQ(history_texts()[2], "make installXYmaZ");
    // And all of it can be undone.
    r = s.read_line("> ", C('p') + M('r') + RET);
    EXPECT_EQ(r.line, "make install");
    EXPECT_EQ(history_texts(), example_history());
    EXPECT_EQ(entries_with_undo(), 0);
}

// Typing extends the newest undo record in place, so the list pointer of a
// recalled entry does not change with the edit: the text must decide.
TEST(SearchHistoryPosition, EditsToARecalledEntryAreNotLost)
{
    set_history({"one", "two"});
    Session s(search_options());
    LineResult r = s.read_line("> ", C('p') + "X" + C('p') + C('n') + "Y" + C('p') + C('n') + RET);
    EXPECT_EQ(r.line, "twoXY");
    EXPECT_EQ(history_texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(entries_with_undo(), 0);

    // Left edited and found again by each search.
    r = s.read_line("> ", C('p') + "X" + C('p') + C('n') + "Y" + C('n') + RET);
    EXPECT_EQ(history_texts()[1], "twoXY");
    r = s.read_line("> ", C('r') + "XY" + C('j') + M('r') + RET);
    EXPECT_EQ(r.line, "two");
    EXPECT_EQ(entries_with_undo(), 0);
}

TEST(NonIncrementalSearch, ViModeLeavesThePositionOnTheEntryFound)
{
    TempInputrc rc(
        "set editing-mode vi\n"
        "set keymap vi-insert\n"
        "\"\\C-t\": non-incremental-reverse-search-history\n"
        "\"\\C-o\": previous-history\n");
    set_history(example_history());
    {
        Session s(rc.options());
        LineResult r = s.read_line("> ", "abc" + C('t') + "make" + RET + RET);
        EXPECT_EQ(r.line, "make install");
        // From the entry found, the previous line is the next older one.
        r = s.read_line("> ", C('t') + "make" + RET + C('o') + RET);
        EXPECT_EQ(r.line, "ls -l");
        EXPECT_EQ(history_texts(), example_history());
        EXPECT_EQ(entries_with_undo(), 0);
    }
    // Control-G and Control-C insert themselves in vi's insertion keymap,
    // but in the search text they cancel, typed or pasted alike.
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        for (char cancel : {'g', 'c'}) {
            set_history(example_history());
            Session s(rc.options());
            LineResult r = s.read_line("> ", "abc" + C('t') + "ma" + C(cancel) + "X" + RET, feed);
            EXPECT_EQ(r.line, "abcX") << (feed == Feed::Typed ? "typed" : "pasted") << " C-" << cancel;
            EXPECT_EQ(r.bells, 1);
        }
    }
}

}  // namespace
