// Searching with UTF-8 text: characters typed into the search text (typed
// or pasted) are searched for whole, the search steps over whole
// characters, and the search text's own editing removes whole characters.
#include "search/search_fixtures.h"

#include <string.h>

#include "core/chars.h"

using namespace qrtest;
using namespace searchtest;

namespace {

// Four lines whose accented and multi-byte characters sit at different positions, plus one line in
// plain ASCII.
const std::vector<std::string> &utf8_history()
{
    static const std::vector<std::string> lines = {"caf\xc3\xa9 au lait", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text",
                                                   "na\xc3\xafve caf\xc3\xa9", "plain"};
    return lines;
}

// Runs the cases in UTF-8 sessions over the history, typed and pasted.
void expect_utf8_search_cases(const std::vector<SearchCase> &cases)
{
    // Each case runs once typed and once pasted; set_history before every run also clears the
    // searches' remembered text, so no case starts with another's search.
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        for (const SearchCase &c : cases) {
            SCOPED_TRACE(c.name + (feed == Feed::Typed ? " (typed): " : " (pasted): ") + describe_keys(c.keys));
            set_history(utf8_history());
            SessionOptions options = search_options();
            // search_options leaves the session out of UTF-8, so each case turns it on here.
            options.utf8 = true;
            Session s(options);
            LineResult r = s.read_line("> ", c.keys, feed);
            EXPECT_FALSE(r.eof);
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.bells, c.bells);
            // Only the texts are compared; whether an entry holds an undo list is not checked
            // here.
            EXPECT_EQ(history_texts(), utf8_history());
        }
    }
}

TEST(Utf8Search, IncrementalSearchTakesWholeCharacters)
{
    // Worked case: C-r with the two-byte letter finds the newest line holding it, the one ending
    // "caf" plus that letter. C-j leaves the point on the match, and C-d removes both bytes,
    // giving "na\xc3\xafve caf". One more C-r before C-j moves to the older line instead, so C-d
    // yields "caf au lait".
    expect_utf8_search_cases({
        {"a wide character", C('r') + "\xe6\x97\xa5\xe6\x9c\xac" + RET, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text"},
        {"a two-byte letter", C('r') + "\xc3\xaf" + RET, "na\xc3\xafve caf\xc3\xa9"},
        {"the cursor on the match", C('r') + "\xc3\xa9" + C('j') + C('d') + RET, "na\xc3\xafve caf"},
        {"again finds the older line", C('r') + "\xc3\xa9" + C('r') + C('j') + C('d') + RET, "caf au lait"},
        {"text not there", C('r') + "\xe8\xaa\x9e\xc3\xa9" + C('g') + RET, "", 1},
        {"a byte that is no character is text too", C('r') + "\xff" + C('g') + RET, "", 1},
    });
}

TEST(Utf8Search, AgainStepsOverWholeCharacters)
{
    // On a line of two copies of one two-byte character, each search is repeated once and one C-d
    // follows. A single whole character left and no bell mean every step landed between
    // characters.
    std::vector<SearchCase> cases = {
        {"backward", C('r') + "\xc3\xa9" + C('r') + C('j') + C('d') + RET, "\xc3\xa9"},
        {"forward", M('<') + C('a') + C('s') + "\xc3\xa9" + C('s') + C('j') + C('d') + RET, "\xc3\xa9"},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // History is set per case here, not by example_history.
        set_history({"\xc3\xa9\xc3\xa9", "x"});
        SessionOptions options = search_options();
        options.utf8 = true;
        Session s(options);
        LineResult r = s.read_line("> ", c.keys);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.bells, 0);
    }
}

TEST(Utf8Search, NonIncrementalSearchText)
{
    // DEL twice drops the last two three-byte characters, and typing the second again rebuilds a
    // two-character text. Two C-w remove the character word and then "x ", so only "plain" is
    // searched.
    expect_utf8_search_cases({
        {"a word with an accent", M('p') + "caf\xc3\xa9" + RET + RET, "na\xc3\xafve caf\xc3\xa9"},
        {"anchored", M('p') + "^na\xc3\xaf" + RET + RET, "na\xc3\xafve caf\xc3\xa9"},
        {"DEL removes whole characters", M('p') + "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" + DEL + DEL + "\xe6\x9c\xac" + RET + RET,
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text"},
        {"C-w removes a word of them", M('p') + "x \xe6\x97\xa5\xe6\x9c\xac" + C('w') + C('w') + "plain" + RET + RET,
         "plain"},
    });
}

// A search text too long for the prompt is cut at its front, between
// characters.
TEST(Utf8Search, LongSearchTextIsCutBetweenCharacters)
{
    // The prompt is formatted directly, with no session, so the global UTF-8 flag must be set by
    // hand.
    utf8_mode = 1;
    std::string string;
    // 60 three-byte characters make 180 bytes, more than the 128-byte buffer, so the text must be
    // cut.
    for (int i = 0; i < 60; i++) string += "\xe6\x97\xa5";
    char buffer[128];
    // Prepending 0, 1 or 2 ASCII bytes shifts the character boundaries, so the cut must find a
    // boundary rather than rely on a fixed byte count.
    for (int shift = 0; shift < 3; shift++) {
        std::string text = std::string(shift, 'a') + string;
        isearch_format_prompt(buffer, sizeof buffer, text.c_str(), 1);
        std::string prompt = buffer;
        size_t start = prompt.find("...") + 3;
        size_t end = prompt.rfind("': ");
        ASSERT_NE(end, std::string::npos);
        std::string kept = prompt.substr(start, end - start);
        // A kept length divisible by 3 means only whole characters survive. It must equal the
        // text's tail and exceed 60 bytes.
        EXPECT_EQ(kept.size() % 3, 0u) << "shift " << shift;
        EXPECT_EQ(text.compare(text.size() - kept.size(), kept.size(), kept), 0);
        EXPECT_GT(kept.size(), 60u);
    }
}

}  // namespace
