// Vi commands on UTF-8 text: every command that acts on "a character" acts
// on a whole one (a base with its marks, a wide character, an invalid byte
// alone), counts count characters, words hold letters and digits of every
// script, and the cursor in command mode sits on the start of a character.
// The rows check the returned line and the point (byte offsets), typed one
// key at a time and pasted at once.
#include "vi/vi_fixture.h"

#include "core/chars.h"

using namespace vitest;

namespace {

const std::string E_ACUTE = "\xC3\xA9";      // é as one code point, two bytes
const std::string E_MARK = "e\xCC\x81";      // e and a combining acute, three bytes
const std::string NICHI = "\xE6\x97\xA5";    // 日, wide, three bytes
const std::string HON = "\xE6\x9C\xAC";      // 本, wide, three bytes
const std::string BAD = "\xFF";              // not UTF-8: a character of its own
const std::string U_UML = "\xC3\xBC";        // ü
const std::string E_ACUTE_UP = "\xC3\x89";   // É
const std::string MARK = "\xCC\x81";         // the combining acute alone

// The mixed line and where its characters start:
//   x 0 | é 1 | e+mark 3 | 日 6 | 本 9 | invalid 12 | y 13 | end 14
const std::string L = "x" + E_ACUTE + E_MARK + NICHI + HON + BAD + "y";

// Bytes 128 to 255 are text, as they are in UTF-8 mode.
const std::string EIGHT_BIT = "set input-meta on\nset convert-meta off\nset output-meta on\n";

// Runs the rows in one UTF-8 session each for typed and pasted keys.  The
// line is loaded so that the ESC that leaves insertion mode lands on the
// row's point.
void run_utf8_cases(const std::vector<ViCase> &cases, const std::string &extra_init = "")
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        ViSession vs(EIGHT_BIT + extra_init, true);
        ASSERT_EQ(utf8_mode, 1);
        for (const ViCase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ": keys " + describe_keys(c.keys) +
                         (feed == Feed::Pasted ? " (pasted)" : " (typed)"));
            start_line = c.line;
            int n = static_cast<int>(c.line.size());
            start_point = c.point == 0 ? 0 : char_next(c.line.data(), n, c.point);
            LineResult r = vs.session().read_line("> ", ESC + c.keys + RET, feed);
            ASSERT_FALSE(r.eof);
            EXPECT_EQ(r.line, c.want_line);
            EXPECT_EQ(qr_point, c.want_point);
            EXPECT_EQ(current_mode(), c.want_mode);
            if (c.want_bells >= 0) EXPECT_EQ(r.bells, c.want_bells);
            EXPECT_EQ(r.errors, "");
        }
    }
}

TEST(ViUtf8, TextCommandsActOnWholeCharacters)
{
    run_utf8_cases({
        {"x on a two-byte character", L, 1, "x", "x" + E_MARK + NICHI + HON + BAD + "y", 1, 'c', 0},
        {"x on a character with a mark", L, 3, "x", "x" + E_ACUTE + NICHI + HON + BAD + "y", 3, 'c', 0},
        {"x on a wide character", L, 6, "x", "x" + E_ACUTE + E_MARK + HON + BAD + "y", 6, 'c', 0},
        {"x on an invalid byte", L, 12, "x", "x" + E_ACUTE + E_MARK + NICHI + HON + "y", 12, 'c', 0},
        {"x on the last character", L, 13, "x", "x" + E_ACUTE + E_MARK + NICHI + HON + BAD, 12, 'c', 0},
        {"3x counts characters", L, 1, "3x", "x" + HON + BAD + "y", 1, 'c', 0},
        {"2x at the end steps back a character", L, 12, "2x", "x" + E_ACUTE + E_MARK + NICHI + HON, 9, 'c', 0},
        {"x .", L, 1, "x.", "x" + NICHI + HON + BAD + "y", 1, 'c', 0},
        {"r on a wide character", L, 6, "rZ", "x" + E_ACUTE + E_MARK + "Z" + HON + BAD + "y", 6, 'c', 0},
        {"r on a character with a mark", L, 3, "rZ", "x" + E_ACUTE + "Z" + NICHI + HON + BAD + "y", 3, 'c', 0},
        {"r with a two-byte character", L, 0, "r" + U_UML, U_UML + E_ACUTE + E_MARK + NICHI + HON + BAD + "y", 0,
         'c', 0},
        {"r with a wide character", L, 13, "r" + NICHI, "x" + E_ACUTE + E_MARK + NICHI + HON + BAD + NICHI, 13,
         'c', 0},
        {"r with an invalid byte", L, 6, "r\xFE", "x" + E_ACUTE + E_MARK + "\xFE" + HON + BAD + "y", 6, 'c', 0},
        {"3r counts characters", L, 1, "3rZ", "xZZZ" + HON + BAD + "y", 3, 'c', 0},
        {"3r with a wide character", "abcd", 0, "3r" + HON, HON + HON + HON + "d", 6, 'c', 0},
        {"r then .", L, 1, "r" + NICHI + "fy.", "x" + NICHI + E_MARK + NICHI + HON + BAD + NICHI, 14, 'c', 0},
        {"r on an invalid byte", L, 12, "rZ", "x" + E_ACUTE + E_MARK + NICHI + HON + "Zy", 12, 'c', 0},
        {"~ on a two-byte letter", L, 1, "~", "x" + E_ACUTE_UP + E_MARK + NICHI + HON + BAD + "y", 3, 'c', 0},
        {"~ keeps the mark", L, 3, "~", "x" + E_ACUTE + "E\xCC\x81" + NICHI + HON + BAD + "y", 6, 'c', 0},
        {"3~ counts characters", L, 0, "3~", "X" + E_ACUTE_UP + "E\xCC\x81" + NICHI + HON + BAD + "y", 6, 'c', 0},
        {"~ steps over a wide character", L, 6, "~", L, 9, 'c', 0},
        {"~ steps over an invalid byte", L, 12, "~", L, 13, 'c', 0},
        {"7~ to the end", L, 0, "7~", "X" + E_ACUTE_UP + "E\xCC\x81" + NICHI + HON + BAD + "Y", 13, 'c', 0},
        {"~ .", L, 1, "~.", "x" + E_ACUTE_UP + "E\xCC\x81" + NICHI + HON + BAD + "y", 6, 'c', 0},
        {"~ on a letter whose other case is longer", "\xC8\xBA", 0, "~", "\xE2\xB1\xA5", 0, 'c', 0},
        {"s on a wide character", L, 6, "sQ" + ESC, "x" + E_ACUTE + E_MARK + "Q" + HON + BAD + "y", 6, 'c', 0},
        {"2s counts characters", L, 1, "2sZ" + ESC, "xZ" + NICHI + HON + BAD + "y", 1, 'c', 0},
        {"s then .", L, 1, "sZ" + ESC + "fy.", "xZ" + E_MARK + NICHI + HON + BAD + "Z", 12, 'c', 0},
    });
}

TEST(ViUtf8, CharacterSearches)
{
    const std::string M = NICHI + "a" + NICHI + "b" + NICHI;  // 日 0 | a 3 | 日 4 | b 7 | 日 8
    run_utf8_cases({
        {"f a wide character", L, 0, "f" + NICHI, L, 6, 'c', 0},
        {"f a base finds it with its mark", L, 0, "fe", L, 3, 'c', 0},
        {"f an invalid byte", L, 0, "f" + BAD, L, 12, 'c', 0},
        {"f the last character", L, 0, "fy", L, 13, 'c', 0},
        {"t stops on the character before", L, 0, "t" + HON, L, 6, 'c', 0},
        {"t before an invalid byte", L, 0, "t" + BAD, L, 9, 'c', 0},
        {"F back onto a two-byte character", L, 13, "F" + E_ACUTE, L, 1, 'c', 0},
        {"T back to the character after", L, 13, "T" + E_ACUTE, L, 3, 'c', 0},
        {"T after a wide character", L, 13, "T" + NICHI, L, 9, 'c', 0},
        {"f not found", L, 0, "f" + U_UML, L, 0, 'c', 1},
        {"2f counts occurrences", M, 0, "2f" + NICHI, M, 8, 'c', 0},
        {"f then ;", M, 0, "f" + NICHI + ";", M, 8, 'c', 0},
        {"f then ; then ,", M, 0, "f" + NICHI + ";,", M, 4, 'c', 0},
        {"F then ,", M, 8, "F" + NICHI + ",", M, 8, 'c', 0},
        {"dt", L, 0, "dt" + HON, HON + BAD + "y", 0, 'c', 0},
        {"df", L, 1, "df" + HON, "x" + BAD + "y", 1, 'c', 0},
        {"dF takes the character under the cursor", L, 13, "dF" + E_ACUTE, "x", 0, 'c', 0},
        {"df then .", M, 0, "df" + NICHI + ".", "", 0, 'c', 0},
        {"d3f with two", M, 0, "d3f" + NICHI, M, 0, 'c', 2},
    });
}

TEST(ViUtf8, MotionsAndOperatorsKeepWholeCharacters)
{
    run_utf8_cases({
        {"ESC steps back over a wide character", L, 0, "A" + NICHI + ESC, L + NICHI, 14, 'c', 0},
        {"ESC steps back over a mark", "ab", 0, "A" + E_MARK + ESC, "ab" + E_MARK, 2, 'c', 0},
        {"a appends after a wide character", L, 6, "aQ" + ESC, "x" + E_ACUTE + E_MARK + NICHI + "Q" + HON + BAD + "y",
         9, 'c', 0},
        {"$ lands on the start of the last character", "ab" + E_MARK, 0, "$", "ab" + E_MARK, 2, 'c', 0},
        {"$ on a wide character", "ab" + NICHI, 0, "$", "ab" + NICHI, 2, 'c', 0},
        {"| counts characters", L, 0, "4|", L, 6, 'c', 0},
        {"| past the last character", L, 0, "9|", L, 13, 'c', 0},
        {"% over wide characters", "(" + NICHI + HON + ")", 0, "%", "(" + NICHI + HON + ")", 7, 'c', 0},
        {"x then p", L, 6, "xp", "x" + E_ACUTE + E_MARK + HON + NICHI + BAD + "y", 9, 'c', 0},
        {"x then P", L, 6, "xP", L, 6, 'c', 0},
        {"dl takes a whole character", L, 1, "dl", "x" + E_MARK + NICHI + HON + BAD + "y", 1, 'c', 0},
        {"dh takes a whole character", L, 3, "dh", "x" + E_MARK + NICHI + HON + BAD + "y", 1, 'c', 0},
        {"i . inserts what was typed", L, 0, "i" + NICHI + ESC + ".", NICHI + NICHI + L, 0, 'c', 0},
        {"undo of a wide insertion", L, 6, "i" + NICHI + HON + ESC + "u", L, 6, 'c', 0},
        {"R over characters of each kind", L, 1, "RZZZ" + ESC, "xZZZ" + HON + BAD + "y", 3, 'c', 0},
        {"R with a wide character", L, 1, "R" + NICHI + ESC, "x" + NICHI + E_MARK + NICHI + HON + BAD + "y", 1,
         'c', 0},
        {"R with a mark joins it", L, 0, "Ra" + MARK + ESC, "a" + MARK + E_ACUTE + E_MARK + NICHI + HON + BAD + "y",
         0, 'c', 0},
        {"R then DEL takes back whole characters", L, 1, "R" + NICHI + "Z" + DEL + DEL, L, 1, 'r', 0},
    });
}

TEST(ViUtf8, WordsOfEveryScript)
{
    // café 0 | naïve 6 | 日本語 13 | x_1 23 | ١٢٣ 27 | ok 34; a«b: « is punctuation
    const std::string W = "caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E x_1 "
                          "\xD9\xA1\xD9\xA2\xD9\xA3 ok";
    const std::string P = "a\xC2\xAB" "b c";  // a 0 | « 1 | b 3 | blank 4 | c 5
    run_utf8_cases({
        {"w over a word with a two-byte letter", W, 0, "w", W, 6, 'c', 0},
        {"w w", W, 0, "ww", W, 13, 'c', 0},
        {"3w", W, 0, "3w", W, 23, 'c', 0},
        {"w over ideographs", W, 13, "w", W, 23, 'c', 0},
        {"w over other digits", W, 27, "w", W, 34, 'c', 0},
        {"e to the last letter", W, 0, "e", W, 3, 'c', 0},
        {"e over ideographs", W, 13, "e", W, 19, 'c', 0},
        {"b back over ideographs", W, 23, "b", W, 13, 'c', 0},
        {"b b", W, 23, "bb", W, 6, 'c', 0},
        {"W", W, 0, "W", W, 6, 'c', 0},
        {"B", W, 34, "B", W, 27, 'c', 0},
        {"E", W, 6, "E", W, 11, 'c', 0},
        {"w stops at punctuation", P, 0, "w", P, 1, 'c', 0},
        {"w after punctuation", P, 1, "w", P, 3, 'c', 0},
        {"e on punctuation", P, 0, "ee", P, 3, 'c', 0},
        {"b to punctuation", P, 3, "b", P, 1, 'c', 0},
        {"W over punctuation", P, 0, "W", P, 5, 'c', 0},
        {"dw", W, 0, "dw", W.substr(6), 0, 'c', 0},
        {"cw", W, 13, "cwZ" + ESC, W.substr(0, 13) + "Z" + W.substr(22), 13, 'c', 0},
        {"de", W, 6, "de", W.substr(0, 6) + W.substr(12), 6, 'c', 0},
        {"db", W, 23, "db", W.substr(0, 13) + W.substr(23), 13, 'c', 0},
    });
}

// A keyboard macro recorded over r and f with characters of several bytes
// replays them whole.
TEST(ViUtf8, MacrosKeepTheCharacterArguments)
{
    run_utf8_cases(
        {
            {"r", "a b c", 0, C('x') + "(r" + NICHI + "w" + C('x') + ")" + C('x') + "e", NICHI + " " + NICHI + " c",
             8, 'c', 0},
            {"f", NICHI + "a" + NICHI + "b" + NICHI, 0,
             C('x') + "(f" + NICHI + C('x') + ")" + "0" + C('x') + "e" + C('x') + "e",
             NICHI + "a" + NICHI + "b" + NICHI, 8, 'c', 0},
        },
        "set keymap vi-command\n\"\\C-x(\": start-kbd-macro\n\"\\C-x)\": end-kbd-macro\n"
        "\"\\C-xe\": call-last-kbd-macro\n");
}

// The screen of an ASCII line in a UTF-8 session is as it always was.
TEST(ViUtf8, AsciiScreenUnchanged)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        ViSession vs(EIGHT_BIT, true);
        start_line = "";
        start_point = 0;
        LineResult r = vs.session().read_line("> ", "one two" + ESC + "bcwX" + ESC + "0x" + RET, feed);
        EXPECT_EQ(r.line, "ne X");
        EXPECT_EQ(vs.session().row(0), "> ne X");
    }
}

}  // namespace
