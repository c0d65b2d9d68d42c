// Bad input during the searches: the end of input in each search's own key
// loop, every byte as the key that ends a search, very long search texts,
// an empty history, and keys pasted at once against keys typed one by one.
#include "search/search_fixtures.h"

#include <signal.h>

using namespace qrtest;
using namespace searchtest;

namespace {

// Ends the test process if a case hangs, rather than the whole run.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
};

TEST(SearchInput, EndOfInputInsideEachSearch)
{
    Watchdog watchdog(60);
    struct Row {
        std::string name;
        std::string keys;  // the input ends right after these
        bool eof;
        std::string line;
    } rows[] = {
        {"incremental, typed text", "abc" + C('r') + "b", false, "abc"},
        {"incremental, after a find", "abc" + C('r') + "ma", false, "abc"},
        {"incremental, empty line", C('r') + "m", true, ""},
        {"incremental, from a recalled entry", C('p') + C('r') + "l", false, "make install"},
        {"non-incremental, typed text", "abc" + M('p') + "ma", false, "abc"},
        {"non-incremental, empty line", M('p') + "ma", true, ""},
        {"non-incremental, nothing typed yet", M('n'), true, ""},
        {"non-incremental, from a recalled entry", C('p') + C('p') + M('p') + "x", false, "ls -l"},
    };
    for (const Row &row : rows) {
        for (Feed feed : {Feed::Typed, Feed::Pasted}) {
            SCOPED_TRACE(row.name + (feed == Feed::Typed ? " (typed)" : " (pasted)"));
            set_history(example_history());
            Session s(search_options());
            LineResult r = s.read_line("> ", row.keys, feed);
            EXPECT_EQ(r.eof, row.eof);
            if (!row.eof) EXPECT_EQ(r.line, row.line);
            EXPECT_EQ(history_texts(), example_history());
            EXPECT_EQ(entries_with_undo(), 0);
        }
    }
}

// Whatever single key ends a search, the history is left as it was: at
// most the line found is edited, and accepting it puts its entry back.
TEST(SearchInput, AnyKeyAfterASearchLeavesTheHistoryAlone)
{
    Watchdog watchdog(120);
    for (int b = 0; b < 256; b++) {
        std::string key(1, static_cast<char>(b));
        std::string prefixes[] = {
            C('r') + "ma" + key,
            C('r') + "ma" + C('r') + C('s') + key,
            M('p') + "ma" + key + RET,
            "ma" + hs_backward() + key,
            C('p') + C('r') + "l" + key,
        };
        for (const std::string &keys : prefixes) {
            SCOPED_TRACE(describe_keys(keys));
            set_history(example_history());
            Session s(search_options());
            s.read_line("> ", keys + RET);
            EXPECT_EQ(history_texts(), example_history());
            EXPECT_EQ(entries_with_undo(), 0);
        }
    }
}

TEST(SearchInput, EightBitBytesInTheSearchText)
{
    std::vector<std::string> history = {"caf\xe9 au lait", "plain"};
    expect_search_cases(
        {
            {"non-incremental", M('p') + "\xe9" + RET + RET, "caf\xe9 au lait"},
            {"anchored", M('p') + "^caf\xe9" + RET + RET, "caf\xe9 au lait"},
            {"not there", M('p') + "\xff\xfe" + RET + RET, "", 1},
        },
        history);
}

TEST(SearchInput, AHundredKilobyteSearchText)
{
    Watchdog watchdog(120);
    std::string big(100 * 1024, 'q');
    std::string long_line = "start " + std::string(3000, 'w') + " end";
    std::vector<std::string> history = {long_line, "short"};
    for (Feed feed : {Feed::Pasted, Feed::Typed}) {
        SCOPED_TRACE(feed == Feed::Typed ? "typed" : "pasted");
        set_history(history);
        Session s(search_options(200));
        LineResult r = s.read_line("> ", C('r') + big + RET, feed);
        EXPECT_EQ(r.line, "");
        EXPECT_EQ(r.bells, static_cast<int>(big.size()));

        if (feed == Feed::Pasted) {
            // Typed key by key this would redraw a growing line 100,000 times.
            r = s.read_line("> ", M('p') + big + RET + RET, feed);
            EXPECT_EQ(r.line, "");
            EXPECT_EQ(r.bells, 1);
        }

        // A long text that is there is found.
        std::string tail = std::string(2500, 'w') + " end";
        r = s.read_line("> ", C('r') + tail + RET, feed);
        EXPECT_EQ(r.line, long_line);
        r = s.read_line("> ", M('p') + tail + RET + RET, feed);
        EXPECT_EQ(r.line, long_line);
        EXPECT_EQ(history_texts(), history);
        EXPECT_EQ(entries_with_undo(), 0);
    }
}

TEST(SearchInput, AnEmptyHistory)
{
    expect_search_cases(
        {
            {"incremental backwards", C('r') + "x" + C('r') + RET, "", 2},
            // Again forwards at the end of the text rings once for the end and
            // once for the failed search.
            {"incremental forwards", "ab" + C('s') + "a" + C('s') + C('r') + RET, "ab", 3},
            {"incremental abort", "ab" + C('r') + "a" + C('g') + RET, "ab"},
            {"non-incremental", "ab" + M('p') + "a" + RET + RET, "ab", 1},
            {"non-incremental forwards", M('n') + "a" + RET + RET, "", 1},
            {"again", again_reverse() + again_forward() + RET, "", 2},
            {"prefix backwards", "ab" + hs_backward() + RET, "ab", 1},
            {"prefix forwards", "ab" + hs_forward() + RET, "ab", 1},
            {"prefix with the point at 0", hs_backward() + hs_forward() + RET, "", 2},
        },
        {});
}

TEST(SearchInput, PastedKeysGiveTheSameLineAsTypedOnes)
{
    std::vector<std::string> sequences = {
        C('r') + "ma" + C('r') + RET,
        C('r') + "ma" + C('r') + C('s') + C('s') + "X" + RET,
        C('r') + "install" + ESC + "b" + "X" + RET,
        M('p') + "make" + RET + M('p') + RET + RET,
        "abc" + M('p') + "zz" + DEL + DEL + "ls" + RET + RET,
        "ma" + hs_backward() + hs_backward() + "X" + RET,
    };
    for (const std::string &keys : sequences) {
        SCOPED_TRACE(describe_keys(keys));
        std::string lines[2];
        int i = 0;
        for (Feed feed : {Feed::Typed, Feed::Pasted}) {
            set_history(example_history());
            Session s(search_options());
            LineResult r = s.read_line("> ", keys, feed);
            lines[i++] = r.line;
            EXPECT_EQ(history_texts(), example_history());
        }
        EXPECT_EQ(lines[0], lines[1]);
    }
}

}  // namespace
