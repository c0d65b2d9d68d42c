// The character rules: where characters begin and end in UTF-8 text
// (clusters, invalid bytes, controls), widths, word characters and case.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/chars.h"

namespace {

// Turns UTF-8 mode on for one test and back off after it.
struct Utf8Mode {
    int saved = utf8_mode;
    explicit Utf8Mode(int on) { utf8_mode = on; }
    ~Utf8Mode() { utf8_mode = saved; }
};

// The characters of text as split by stepping forward.
std::vector<std::string> split_forward(const std::string &text)
{
    std::vector<std::string> out;
    int n = static_cast<int>(text.size());
    for (int pos = 0; pos < n;) {
        int next = char_next(text.data(), n, pos);
        EXPECT_GT(next, pos);
        out.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

// The characters of text as split by stepping backward from its end.
std::vector<std::string> split_backward(const std::string &text)
{
    std::vector<std::string> out;
    for (int pos = static_cast<int>(text.size()); pos > 0;) {
        int prev = char_prev(text.data(), pos);
        EXPECT_LT(prev, pos);
        out.insert(out.begin(), text.substr(prev, pos - prev));
        pos = prev;
    }
    return out;
}

struct SplitCase {
    const char *what;
    std::string text;
    std::vector<std::string> chars;
};

TEST(Chars, SplitsIntoWholeCharactersBothWays)
{
    Utf8Mode on(1);
    const std::string e_acute_combining = "e\xcc\x81";            // e + U+0301
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";  // man ZWJ woman
    const std::string flag_fr = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";            // two regional indicators
    const std::string flag_de = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
    const std::vector<SplitCase> cases = {
        {"ascii", "abc", {"a", "b", "c"}},
        {"two-byte letters", "caf\xc3\xa9", {"c", "a", "f", "\xc3\xa9"}},
        {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac", {"\xe6\x97\xa5", "\xe6\x9c\xac"}},
        {"combining mark joins its base", "a" + e_acute_combining + "b", {"a", e_acute_combining, "b"}},
        {"zero-width joiner sequence", family + "x", {family, "x"}},
        {"regional indicators pair up", flag_fr + flag_de, {flag_fr, flag_de}},
        {"variation selector joins", "\xe2\x9c\x8c\xef\xb8\x8f!", {"\xe2\x9c\x8c\xef\xb8\x8f", "!"}},
        {"lone continuation bytes", "a\x80\x80" "b", {"a", "\x80", "\x80", "b"}},
        {"overlong form", "\xc0\xaf", {"\xc0", "\xaf"}},
        {"encoded surrogate", "\xed\xa0\x80", {"\xed", "\xa0", "\x80"}},
        {"sequence cut at the end", "x\xe6\x97", {"x", "\xe6", "\x97"}},
        {"lead byte then ascii", "\xe6" "ab", {"\xe6", "a", "b"}},
        {"controls stand alone", "\r\n\t", {"\r", "\n", "\t"}},
        {"mark after a control is its own", "\t\xcc\x81", {"\t", "\xcc\x81"}},
        {"bytes past U+10FFFF", "\xf4\x90\x80\x80", {"\xf4", "\x90", "\x80", "\x80"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(split_forward(c.text), c.chars) << c.what;
        EXPECT_EQ(split_backward(c.text), c.chars) << c.what;
    }
}

TEST(Chars, OutOfUtf8ModeEveryByteIsACharacter)
{
    Utf8Mode off(0);
    std::string text = "caf\xc3\xa9";
    EXPECT_EQ(split_forward(text), (std::vector<std::string>{"c", "a", "f", "\xc3", "\xa9"}));
    EXPECT_EQ(char_prev(text.data(), 5), 4);
    EXPECT_EQ(char_width("\xc3", 1), 1);
    EXPECT_EQ(char_width("\x01", 1), -1);
}

TEST(Chars, StartFindsTheCharacterContainingAnyByte)
{
    Utf8Mode on(1);
    std::string text = "a\xe6\x97\xa5" "e\xcc\x81" "\x80" "z";
    int n = static_cast<int>(text.size());
    // Byte offsets and the start of the character holding each.
    const int expected[] = {0, 1, 1, 1, 4, 4, 4, 7, 8};
    for (int pos = 0; pos < n; pos++) EXPECT_EQ(char_start(text.data(), n, pos), expected[pos]) << pos;
    EXPECT_EQ(char_start(text.data(), n, n), n);
    EXPECT_TRUE(char_is_boundary(text.data(), n, 4));
    EXPECT_FALSE(char_is_boundary(text.data(), n, 5));
}

TEST(Chars, CountedStepsStopAtTheEnds)
{
    Utf8Mode on(1);
    std::string text = "\xc3\xa9\xe6\x97\xa5x";
    int n = static_cast<int>(text.size());
    int moved = -1;
    EXPECT_EQ(char_forward(text.data(), n, 0, 2, &moved), 5);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(char_forward(text.data(), n, 0, 100, &moved), n);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(char_backward(text.data(), n, 100, &moved), 0);
    EXPECT_EQ(moved, 3);
}

TEST(Chars, AVeryLongRunOfMarksIsCutAndStaysBounded)
{
    Utf8Mode on(1);
    // A hundred times the cut is as long as any run needs to be to show it;
    // each step costs a bounded look back, so longer runs only take longer.
    const int marks = 100 * CHAR_MAX_CODE_POINTS;
    std::string text = "a";
    for (int i = 0; i < marks; i++) text += "\xcc\x81";
    int n = static_cast<int>(text.size());
    int first = char_next(text.data(), n, 0);
    EXPECT_EQ(first, 1 + 2 * (CHAR_MAX_CODE_POINTS - 1));
    // Past the cut every mark stands alone, and stepping back finds the same
    // characters as stepping forward.
    EXPECT_EQ(char_next(text.data(), n, first), first + 2);
    std::vector<std::string> forward = split_forward(text);
    EXPECT_EQ(forward.size(), static_cast<size_t>(1 + marks - (CHAR_MAX_CODE_POINTS - 1)));
    EXPECT_EQ(split_backward(text), forward);
    EXPECT_EQ(char_start(text.data(), n, 5), 0);
    EXPECT_EQ(char_start(text.data(), n, first + 1), first);
}

// Flags pair up from the first indicator of a run, however long the run is
// up to CHAR_MAX_REGIONAL_RUN indicators; past that they stand alone.  Both
// ways of stepping agree on every length.
TEST(Chars, LongRunsOfFlagsPairUpAndStayBounded)
{
    Utf8Mode on(1);
    const std::string indicator = "\xf0\x9f\x87\xab";
    for (int count : {2, 3, 67, 68, CHAR_MAX_REGIONAL_RUN - 1, CHAR_MAX_REGIONAL_RUN, CHAR_MAX_REGIONAL_RUN + 5, 2000}) {
        SCOPED_TRACE(count);
        std::string text = "x";
        for (int i = 0; i < count; i++) text += indicator;
        text += "y";
        std::vector<std::string> forward = split_forward(text);
        EXPECT_EQ(split_backward(text), forward);
        int paired = count < CHAR_MAX_REGIONAL_RUN ? count : CHAR_MAX_REGIONAL_RUN;
        size_t flags = static_cast<size_t>(paired / 2 + paired % 2 + (count - paired));
        EXPECT_EQ(forward.size(), flags + 2);
        EXPECT_EQ(forward[1], indicator + indicator);
    }
}

TEST(Chars, Widths)
{
    Utf8Mode on(1);
    struct {
        const char *text;
        int width;
    } cases[] = {
        {"a", 1},
        {"\xc3\xa9", 1},              // é
        {"\xe6\x97\xa5", 2},          // 日
        {"\xef\xbc\xa1", 2},          // fullwidth A
        {"e\xcc\x81", 1},             // e + combining acute
        {"\xcc\x81", 0},              // a mark alone
        {"\xe2\x80\x8b", 0},          // zero-width space
        {"\xc2\xb1", 1},              // ambiguous width: one column
        {"\x1b", -1},
        {"\x7f", -1},
        {"\xc2\x85", -1},             // C1 control
        {"\xff", -1},                 // invalid byte
    };
    for (const auto &c : cases) {
        int n = static_cast<int>(strlen(c.text));
        EXPECT_EQ(char_width(c.text, n), c.width) << c.text;
    }
}

TEST(Chars, WordCharactersOfEveryScript)
{
    Utf8Mode on(1);
    const char *words[] = {"a", "Z", "7", "\xc3\xa9", "\xe6\x97\xa5", "\xd0\x96", "\xd9\xa3", "e\xcc\x81"};
    const char *separators[] = {" ", "-", "_", "\xe3\x80\x82", "\xc2\xa0", "\x80", "\xe2\x80\x94"};
    for (const char *w : words) EXPECT_TRUE(char_is_word(w, static_cast<int>(strlen(w)))) << w;
    for (const char *s : separators) EXPECT_FALSE(char_is_word(s, static_cast<int>(strlen(s)))) << s;
}

TEST(Chars, CaseChangesTheBaseAndKeepsMarks)
{
    Utf8Mode on(1);
    struct {
        const char *in;
        int upper;
        const char *out;
    } cases[] = {
        {"\xc3\xa9", 1, "\xc3\x89"},        // é → É
        {"\xc3\x89", 0, "\xc3\xa9"},
        {"e\xcc\x81", 1, "E\xcc\x81"},
        {"\xd0\xb6", 1, "\xd0\x96"},        // ж → Ж
        {"\xe6\x97\xa5", 1, "\xe6\x97\xa5"},  // no case
        {"\xff", 1, "\xff"},                // invalid stays
        {"\xc9\x90", 1, "\xe2\xb1\xaf"},    // ɐ → Ɐ grows by a byte
    };
    for (const auto &c : cases) {
        char out[16];
        int n = char_change_case(c.in, static_cast<int>(strlen(c.in)), c.upper, out);
        EXPECT_EQ(std::string(out, n), c.out) << c.in;
    }
    EXPECT_TRUE(char_is_upper("\xc3\x89", 2));
    EXPECT_TRUE(char_is_lower("\xc3\xa9", 2));
    EXPECT_EQ(code_point_fold(0xC9), 0xE9);
}

TEST(Chars, DecodeAndSequenceLength)
{
    Utf8Mode on(1);
    int cp;
    EXPECT_EQ(char_decode("\xe6\x97\xa5", 3, &cp), 3);
    EXPECT_EQ(cp, 0x65E5);
    EXPECT_EQ(char_decode("\xe6\x97", 2, &cp), 1);
    EXPECT_EQ(cp, -1);
    EXPECT_EQ(char_sequence_length(0xe6), 3);
    EXPECT_EQ(char_sequence_length(0x80), 0);
    EXPECT_EQ(char_sequence_length(0xc1), 0);
    char out[4];
    EXPECT_EQ(char_encode(0x1F600, out), 4);
    EXPECT_EQ(char_decode(out, 4, &cp), 4);
    EXPECT_EQ(cp, 0x1F600);
}

}  // namespace
