// The editing commands on UTF-8 text: every command that acts on "a
// character" acts on a whole one (a base with its marks, a wide character,
// an invalid byte standing alone), on a line that mixes them.  Each case runs
// with its keys typed one by one and again with them all arriving at once,
// which must give the same line, point and bells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"
#include "harness/harness.h"
#include "services/services.h"

using namespace qrtest;

namespace {

const std::string E_ACUTE = "\xc3\xa9";       // é, one code point of two bytes
const std::string E_MARK = "e\xcc\x81";       // e followed by U+0301: one character of three bytes
const std::string NI = "\xe6\x97\xa5";        // 日, wide
const std::string HON = "\xe6\x9c\xac";       // 本, wide
const std::string BAD = "\xff";               // never valid in UTF-8
// Characters start at 0, 1, 3, 6, 9, 12 and 13; the line is 14 bytes.
const std::string MIXED = "a" + E_ACUTE + E_MARK + NI + HON + BAD + "z";

// Point that load_start_line places before the first key; every case sets it before reading.
std::string start_line;
int start_point = 0;

// Same startup hook as in the byte-oriented tests, except that the mark is always reset to 0.
int load_start_line()
{
    int n = static_cast<int>(start_line.size());
    ensure_line_capacity(n);
    memcpy(qr_line_buffer, start_line.data(), n);
    qr_line_buffer[n] = '\0';
    qr_end = n;
    qr_point = start_point;
    qr_mark = 0;
    return 0;
}

struct EditCase {
    const char *what;
    std::string line;
    int point;
    std::string keys;   // typed before Return
    std::string want_line;
    int want_point;
    int want_bells;
};

// UTF-8 sessions differ from the defaults only by the utf8 option.
SessionOptions utf8_session()
{
    SessionOptions options;
    options.utf8 = true;
    return options;
}

// Runs each case as one line in a UTF-8 session, with the keys typed and
// then pasted.
void run_cases(const std::vector<EditCase> &cases)
{
    // Each feed gets its own fresh Session. The whole list runs once with the keys typed one at a
    // time and once with them arriving together, and both runs must match the same expectations.
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s(utf8_session());
        qr_startup_hook = load_start_line;
        for (const EditCase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (feed == Feed::Typed ? " (typed)" : " (pasted)") +
                         ": keys " + describe_keys(c.keys));
            start_line = c.line;
            start_point = c.point;
            LineResult r = s.read_line("> ", c.keys + RET, feed);
            ASSERT_FALSE(r.eof);
            EXPECT_EQ(r.line, c.want_line);
            EXPECT_EQ(qr_point, c.want_point);
            EXPECT_EQ(r.bells, c.want_bells);
            EXPECT_EQ(r.errors, "");
        }
        qr_startup_hook = nullptr;
    }
}

// Repeats text n times; n of zero or less gives an empty string. Used for expected lines, while
// times builds key sequences.
std::string times_text(int n, const std::string &text)
{
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
}

// The seven characters of MIXED start at 0, 1, 3, 6, 9, 12 and 13. So seven C-f from 0 reach 14,
// and an eighth rings. In the last case, six C-f end at 13, and four C-b step back through 12, 9
// and 6 to 3.
TEST(Utf8Commands, CharacterMotion)
{
    run_cases({
        {"C-f over a two-byte letter", MIXED, 1, C('f'), MIXED, 3, 0},
        {"C-f over a letter and its mark", MIXED, 3, C('f'), MIXED, 6, 0},
        {"C-f over a wide character", MIXED, 6, C('f'), MIXED, 9, 0},
        {"C-f over an invalid byte", MIXED, 12, C('f'), MIXED, 13, 0},
        {"seven C-f reach the end", MIXED, 0, M("7") + C('f'), MIXED, 14, 0},
        {"eight C-f ring at the end", MIXED, 0, M("8") + C('f'), MIXED, 14, 1},
        {"C-b over a letter and its mark", MIXED, 6, C('b'), MIXED, 3, 0},
        {"three C-b", MIXED, 13, M("3") + C('b'), MIXED, 6, 0},
        {"C-b past the start", MIXED, 3, M("3") + C('b'), MIXED, 0, 1},
        {"negative C-f goes back by characters", MIXED, 9, M("-2") + C('f'), MIXED, 3, 0},
        {"each step one character", MIXED, 0, times(6, C('f')) + times(4, C('b')), MIXED, 3, 0},
    });
}

// One deletion takes a whole character, whatever its byte length. For example, M-2 DEL at 9
// removes the wide character and the letter with its mark, so the point drops to 3. M-9 C-d at 6
// finds only four characters left, deletes them and rings once.
TEST(Utf8Commands, DeletingCharacters)
{
    run_cases({
        {"C-d a two-byte letter", MIXED, 1, C('d'), "a" + E_MARK + NI + HON + BAD + "z", 1, 0},
        {"C-d a letter with its mark", MIXED, 3, C('d'), "a" + E_ACUTE + NI + HON + BAD + "z", 3, 0},
        {"C-d a wide character", MIXED, 6, C('d'), "a" + E_ACUTE + E_MARK + HON + BAD + "z", 6, 0},
        {"C-d an invalid byte", MIXED, 12, C('d'), "a" + E_ACUTE + E_MARK + NI + HON + "z", 12, 0},
        {"DEL a letter with its mark", MIXED, 6, DEL, "a" + E_ACUTE + NI + HON + BAD + "z", 3, 0},
        {"DEL an invalid byte", MIXED, 13, DEL, "a" + E_ACUTE + E_MARK + NI + HON + "z", 12, 0},
        {"DEL a wide character at the end", "x" + NI, 4, DEL, "x", 1, 0},
        {"two C-d go to the kill ring", MIXED, 1, M("2") + C('d') + C('y'), MIXED, 6, 0},
        {"two DEL", MIXED, 9, M("2") + DEL, "a" + E_ACUTE + HON + BAD + "z", 3, 0},
        {"counted C-d past the end rings", MIXED, 6, M("9") + C('d'), "a" + E_ACUTE + E_MARK, 6, 1},
        {"negative C-d deletes backward", MIXED, 12, M("-2") + C('d'), "a" + E_ACUTE + E_MARK + BAD + "z", 6, 0},
    });
}

// Swapping characters of unequal byte length moves the point by bytes. At 3, the two-byte letter
// is dragged over the three-byte letter-with-mark, and the point ends after both at 6. In the
// counted case from 1, 'a' is carried over the wide character, "b" and "c" to byte 6.
TEST(Utf8Commands, TransposingCharacters)
{
    run_cases({
        {"C-t drags a letter over a letter with a mark", MIXED, 3, C('t'),
         "a" + E_MARK + E_ACUTE + NI + HON + BAD + "z", 6, 0},
        {"C-t at the end swaps the last two", MIXED, 14, C('t'), "a" + E_ACUTE + E_MARK + NI + HON + "z" + BAD, 14, 0},
        {"C-t over a wide character", MIXED, 9, C('t'), "a" + E_ACUTE + E_MARK + HON + NI + BAD + "z", 12, 0},
        {"counted C-t drags over characters", "a" + NI + "bc" + E_ACUTE, 1, M("3") + C('t'),
         NI + "bca" + E_ACUTE, 6, 0},
        {"negative C-t drags backward", NI + "ab", 4, M("-") + C('t'), "a" + NI + "b", 1, 0},
        {"C-t on one wide character rings", NI, 3, C('t'), NI, 3, 1},
        {"C-t undone in one step", MIXED, 9, C('t') + C('_'), MIXED, 9, 0},
    });
}

// A case change may alter a character's byte length, and the point follows the new bytes.
// Shortening a three-byte word to two bytes leaves the point at 2, and undo restores 3. In the
// negative case, upcasing the last word turns 6 bytes into 4, and the point moves from 6 to 4 so
// that it stays at the word's end. Wide characters count as word characters without having case;
// an invalid byte separates words.
TEST(Utf8Commands, CaseOfWords)
{
    run_cases({
        {"M-u", "caf" + E_ACUTE + " na\xc3\xafve", 0, M('u'), "CAF\xc3\x89 na\xc3\xafve", 5, 0},
        {"M-c", E_ACUTE + "lan vite", 0, M('c'), "\xc3\x89lan vite", 5, 0},
        {"M-l", "\xc3\x89" "COLE", 0, M('l'), E_ACUTE + "cole", 6, 0},
        {"M-u Greek", "\xce\xb1\xce\xb2 x", 0, M('u'), "\xce\x91\xce\x92 x", 4, 0},
        {"M-u Cyrillic", "\xd0\xb4\xd0\xb0", 0, M('u'), "\xd0\x94\xd0\x90", 4, 0},
        {"M-u keeps the mark", E_MARK + "t" + E_ACUTE, 0, M('u'), "E\xcc\x81T\xc3\x89", 6, 0},
        {"M-c with a mark on the first letter", E_MARK + "T" + E_ACUTE + " x", 0, M('c'), "E\xcc\x81t" + E_ACUTE + " x", 6, 0},
        {"M-u a letter that gets shorter", "\xc4\xb1x", 0, M('u'), "IX", 2, 0},
        {"M-u a letter that gets shorter, undone", "\xc4\xb1x", 0, M('u') + C('_'), "\xc4\xb1x", 3, 0},
        {"M-l a letter that gets longer", "\xc8\xba" "B", 0, M('l'), "\xe2\xb1\xa5" "b", 4, 0},
        {"negative M-u over two words", "foo " + E_ACUTE + "t" + E_ACUTE, 9, M("-2") + M('u'),
         "FOO \xc3\x89T\xc3\x89", 9, 0},
        {"negative M-u with a change of length", "a \xc4\xb1\xc4\xb1", 6, M("-") + M('u'), "a II", 4, 0},
        {"wide characters have no case", NI + HON, 0, M('u'), NI + HON, 6, 0},
        {"an invalid byte stays", "a" + BAD + "b", 0, M("2") + M('u'), "A" + BAD + "B", 3, 0},
    });
}

TEST(Utf8Commands, WordsOfEveryScript)
{
    const std::string slovo = "\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe";  // a Cyrillic word, 10 bytes
    // The word's letters are two bytes each, so M-f over it stops at byte 10, just before the
    // comma.
    run_cases({
        {"M-f over a word of wide characters", NI + HON + " x", 0, M('f'), NI + HON + " x", 6, 0},
        {"M-f over a Cyrillic word", slovo + ", x", 0, M('f'), slovo + ", x", 10, 0},
        {"M-b over a word with a mark", "x " + E_MARK + "t" + E_ACUTE, 8, M('b'), "x " + E_MARK + "t" + E_ACUTE, 2, 0},
        {"an invalid byte separates words", "ab" + BAD + "cd", 0, M('f'), "ab" + BAD + "cd", 2, 0},
        {"after the invalid byte", "ab" + BAD + "cd", 2, M('f'), "ab" + BAD + "cd", 5, 0},
        {"a typographic apostrophe separates words", "l\xe2\x80\x99x", 0, M('f'), "l\xe2\x80\x99x", 1, 0},
        {"digits of another script belong to words", "x \xd9\xa3\xd9\xa4 y", 2, M('f'), "x \xd9\xa3\xd9\xa4 y", 6, 0},
        {"M-d kills a word of wide characters", NI + HON + " x", 0, M('d'), " x", 0, 0},
        {"M-DEL kills back over it", "x " + NI + HON, 8, M(DEL), "x ", 2, 0},
        {"M-d then C-y", NI + HON + " x", 0, M('d') + C('y'), NI + HON + " x", 6, 0},
        {"M-t swaps words of different lengths", NI + " ab", 6, M('t'), "ab " + NI, 6, 0},
        {"C-w kills back to a blank", "foo " + NI + E_MARK, 10, C('w'), "foo ", 4, 0},
        {"C-w: a blank carrying a mark is not a blank", "a \xcc\x81" "b", 5, C('w'), "", 0, 0},
        {"M-\\ deletes the blanks around the point", "a  " + NI, 2, M('\\'), "a" + NI, 1, 0},
    });
}

// The search target is read as a whole character and matched only against whole characters, so "e"
// does not match the first byte of the letter with its mark. In the last case the lone first byte
// is the target. It matches nothing, so the search rings and the point stays at 0. The "x" after
// it is then inserted at 0, giving the point 1.
TEST(Utf8Commands, CharacterSearchTargetsWholeCharacters)
{
    run_cases({
        {"C-] finds a wide character", MIXED, 0, C(']') + HON, MIXED, 9, 0},
        {"C-] finds a two-byte letter", MIXED, 0, C(']') + E_ACUTE, MIXED, 1, 0},
        {"C-] e does not land inside e with its mark", MIXED, 0, C(']') + "e", MIXED, 0, 1},
        {"C-] finds an invalid byte", MIXED, 0, C(']') + BAD, MIXED, 12, 0},
        {"M-C-] finds backward", MIXED, 14, M(C(']')) + NI, MIXED, 6, 0},
        {"counted C-] counts characters", "x" + NI + "y" + NI, 0, M("2") + C(']') + NI, "x" + NI + "y" + NI, 5, 0},
        {"C-] for a character that is absent", MIXED, 0, C(']') + "\xe8\xaa\x9e", MIXED, 0, 1},
        // The lone first byte is the target; the key after it is typed.
        {"C-] for the first byte of one only", NI + "x", 0, C(']') + "\xe6" + "x", "x" + NI + "x", 1, 1},
    });
}

// A count repeats a whole character, however many bytes it has. In "a counted first byte alone",
// the lone first byte counts as one character, so M-2 doubles it before "x".
TEST(Utf8Commands, InsertingWholeCharacters)
{
    run_cases({
        {"C-q inserts a whole character", "ab", 1, C('q') + NI, "a" + NI + "b", 4, 0},
        {"counted C-q repeats the character", "", 0, M("3") + C('q') + E_ACUTE, times_text(3, E_ACUTE), 6, 0},
        {"a counted character", "", 0, M("3") + E_ACUTE, times_text(3, E_ACUTE), 6, 0},
        {"a counted wide character", "", 0, M("3") + NI, times_text(3, NI), 9, 0},
        {"a counted first byte alone", "", 0, M("2") + "\xe6" + "x", "\xe6\xe6x", 3, 0},
        {"typed text of every kind", "", 0, "caf" + E_ACUTE + E_MARK + NI + HON, "caf" + E_ACUTE + E_MARK + NI + HON, 14, 0},
        {"inserted in the middle", "ab", 1, NI + E_MARK, "a" + NI + E_MARK + "b", 7, 0},
    });
}

// Invalid sequences go into the line unchanged, and each stray byte is one character to the motion
// and deletion commands. In the last case the first byte is a lead with no continuation, so C-f
// steps over it alone. C-d then deletes the two bytes after it, which form E_ACUTE.
TEST(Utf8Commands, BadInputIsKeptByteForByte)
{
    run_cases({
        {"lone continuation bytes", "", 0, "a\x80\x80" "b", "a\x80\x80" "b", 4, 0},
        {"an overlong form", "", 0, "\xc0\xaf", "\xc0\xaf", 2, 0},
        {"an encoded surrogate", "", 0, "\xed\xa0\x80", "\xed\xa0\x80", 3, 0},
        {"a code point past the last", "", 0, "\xf4\x90\x80\x80", "\xf4\x90\x80\x80", 4, 0},
        {"a five-byte form", "", 0, "\xf8\x88\x80\x80\x80", "\xf8\x88\x80\x80\x80", 5, 0},
        {"a character cut by a key", "", 0, "\xe6\x97" "x", "\xe6\x97x", 3, 0},
        {"a character cut by Return", "", 0, "ab\xe6\x97", "ab\xe6\x97", 4, 0},
        {"a cut character then a command", "", 0, "\xe6" + C('a') + "x", "x\xe6", 1, 0},
        {"each stray byte is one character", "", 0, "\x80\x81\x82" + C('b') + C('b') + C('d'), "\x80\x82", 1, 0},
        {"C-d then C-f over stray bytes", "\xc3\xc3\xa9", 0, C('f') + C('d'), "\xc3", 1, 0},
    });
}

// Typed characters join one undo record up to twenty characters, however
// many bytes each takes; a paste is one insertion.
TEST(Utf8Commands, TypedCharactersAreUndoneTwentyAtATime)
{
    Session s(utf8_session());
    // Typing 25 characters makes a first record of 20 and a second of 5, so one undo leaves 20.
    // Three wide characters and the four characters "a", "b", letter-with-mark and "c" each fit in
    // one record. Twenty-one wide characters need two undos.
    LineResult r = s.read_line("> ", times_text(25, E_ACUTE) + C('_') + RET);
    EXPECT_EQ(r.line, times_text(20, E_ACUTE));
    r = s.read_line("> ", times_text(3, NI) + C('_') + RET);
    EXPECT_EQ(r.line, "");
    r = s.read_line("> ", times_text(21, NI) + C('_') + C('_') + RET);
    EXPECT_EQ(r.line, "");
    r = s.read_line("> ", "ab" + E_MARK + "c" + C('_') + RET);
    EXPECT_EQ(r.line, "") << "a mark typed alone joins the record like a letter";
    EXPECT_EQ(r.bells, 0);
}

// Keys read by a command for itself (a quoted key, a search target) and the
// bytes of a character typed one at a time are part of a keyboard macro.
TEST(Utf8Commands, MacrosKeepWholeCharacters)
{
    Session s(utf8_session());
    const std::string start = C('x') + "(", end = C('x') + ")", call = C('x') + "e";
    LineResult r = s.read_line("> ", start + E_ACUTE + NI + end + call + RET);
    EXPECT_EQ(r.line, E_ACUTE + NI + E_ACUTE + NI);
    r = s.read_line("> ", start + C('q') + HON + end + call + RET);
    EXPECT_EQ(r.line, HON + HON);
    // Search inside a macro. The macro records C-] followed by the wide character while the point
    // is at 0, which moves the point to the first wide character at 1. Replaying it skips the
    // character at the point and lands on the second one at 5, where "x" is inserted before it.
    r = s.read_line("> ", "a" + NI + "b" + NI + "c" + C('a') + start + C(']') + NI + end + call + "x" + RET);
    EXPECT_EQ(r.line, "a" + NI + "b" + "x" + NI + "c");
    EXPECT_EQ(r.bells, 0);
}

// Between any two keys the line holds whole characters only, however the
// bytes of a character arrive.
TEST(Utf8Commands, NoHalfCharacterBetweenKeys)
{
    Session s(utf8_session());
    int half = 0;
    s.on_each_key([&](int) {
        // Called before every key; a positive result from char_bytes_missing means the line ended
        // partway through a character at that moment.
        if (char_bytes_missing(qr_line_buffer, qr_end) > 0) half++;
    });
    LineResult r = s.read_line("> ", "caf" + E_ACUTE + NI + E_MARK + M("2") + HON + C('q') + NI + RET);
    EXPECT_EQ(r.line, "caf" + E_ACUTE + NI + E_MARK + HON + HON + NI);
    EXPECT_EQ(half, 0);
}

// The same keys typed and pasted give the same line, for text of every
// kind, also when the paste is longer than the type-ahead ring and a
// character straddles the ring's end.
TEST(Utf8Commands, TypedAndPastedTextGiveTheSameLine)
{
    std::string text;
    // 300 pieces in three kinds, 900 bytes in all. The outer loop adds 0 to 3 leading "a" bytes to
    // shift where each character falls within the input.
    for (int i = 0; i < 300; i++) text += (i % 3 == 0 ? NI : i % 3 == 1 ? E_MARK : "x" + E_ACUTE);
    for (int shift = 0; shift < 4; shift++) {
        std::string keys = std::string(shift, 'a') + text;
        std::vector<KeyCase> cases = {{"long mixed text", keys, keys, 0}};
        expect_key_cases(cases, utf8_session(), Feed::Typed);
        expect_key_cases(cases, utf8_session(), Feed::Pasted);
    }
}

// A megabyte of wide characters pasted: nothing lost, and the commands that
// step over it stay whole.
TEST(Utf8Commands, AMegabyteOfWideCharacters)
{
    // 349525 wide characters of 3 bytes each make 1048575 bytes. C-b C-b C-d removes the
    // second-to-last character, C-a C-d the first, and C-e DEL the last. That is three characters,
    // or 9 bytes.
    const int count = 1024 * 1024 / 3;
    std::string text = times_text(count, NI);
    Session s(utf8_session());
    LineResult r = s.read_line("> ", text + C('b') + C('b') + C('d') + C('a') + C('d') + C('e') + DEL + RET,
                               Feed::Pasted);
    EXPECT_EQ(r.line.size(), text.size() - 9);
    EXPECT_TRUE(r.line == times_text(count - 3, NI));
    EXPECT_EQ(r.bells, 0);
}

// The kill ring and the words of earlier lines carry UTF-8 text whole.
TEST(Utf8Commands, KillRingAndWordsOfEarlierLines)
{
    Session s(utf8_session());
    // History is emptied first so that the single entry added next is the one yank-last-arg and
    // yank-nth-arg read from.
    clear_history();
    add_history(("ls caf" + E_ACUTE + " " + NI + HON + "/x" + E_MARK).c_str());
    using_history();
    // Two M-d in a row join into one kill, so each C-y inserts the whole line again. In the last
    // case C-y inserts the newer kill "b" + E_ACUTE, and M-y replaces it with the older "a" + NI.
    expect_key_cases(
        {
            {"yank-last-arg", M('.'), NI + HON + "/x" + E_MARK, 0},
            {"yank-nth-arg", M("1") + M(C('y')), "caf" + E_ACUTE, 0},
            {"kills joined and yanked", NI + " " + E_MARK + HON + C('a') + M('d') + M('d') + C('y') + C('y'),
             NI + " " + E_MARK + HON + NI + " " + E_MARK + HON, 0},
            {"yank-pop over UTF-8 kills", "a" + NI + C('w') + "b" + E_ACUTE + C('w') + C('y') + M('y'), "a" + NI, 0},
        },
        utf8_session(), Feed::Typed);
}

}  // namespace
