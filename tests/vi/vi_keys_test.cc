// Vi key sequences through the real command loop: each row starts from a
// line and a point in command mode, types keys, and checks the line, the
// point, the mode and the bells.  Every table runs typed one key at a time
// and pasted at once; both must give the same result.
#include "vi/vi_fixture.h"

#include <climits>

#include "history/history.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace vitest;

namespace {

// Prefixed to a key, as BIG + "w", it types ten count digits, so the count reaches the largest int
// without going past it; INT_MAX w on "a b c" stops on the last word at 4 with no bell.
const std::string BIG = "2147483647";    // INT_MAX typed as count digits
// Eleven digits; the rows that use it, with l and inside d, expect one bell and the motion cut
// short at the edge of the line.
const std::string HUGE = "99999999999";  // beyond INT_MAX: the count saturates

// Each pass is a separate call to run_vi_cases, so each builds its own ViSession; within a pass
// the rows run in table order and share state such as the kill ring, so a row may depend on the
// rows before it.
void run_both(const std::vector<ViCase> &cases)
{
    run_vi_cases(cases, Feed::Typed);
    // The pasted pass hands each row's keys over in one piece and checks the same expected values,
    // so a command that waits for a further key must act the same when that key is already there.
    run_vi_cases(cases, Feed::Pasted);
}

TEST(ViMotions, WordMotions)
{
    // On "foo.bar baz", w stops at 3 because the '.' is a word of its own, then at 4 and 8, while
    // W skips all of foo.bar to 8; e goes to 2, then 3 (the '.' alone), then 6, while E goes
    // straight to 6.
    run_both({
        {"w", "foo.bar baz", 0, "w", "foo.bar baz", 3, 'c', 0},
        {"w w", "foo.bar baz", 0, "ww", "foo.bar baz", 4, 'c', 0},
        {"w w w", "foo.bar baz", 0, "www", "foo.bar baz", 8, 'c', 0},
        {"3w", "foo.bar baz", 0, "3w", "foo.bar baz", 8, 'c', 0},
        {"W", "foo.bar baz", 0, "W", "foo.bar baz", 8, 'c', 0},
        {"b", "foo.bar baz", 8, "b", "foo.bar baz", 4, 'c', 0},
        {"b b", "foo.bar baz", 8, "bb", "foo.bar baz", 3, 'c', 0},
        {"b b b", "foo.bar baz", 8, "bbb", "foo.bar baz", 0, 'c', 0},
        {"B", "foo.bar baz", 8, "B", "foo.bar baz", 0, 'c', 0},
        {"e", "foo.bar baz", 0, "e", "foo.bar baz", 2, 'c', 0},
        {"e e", "foo.bar baz", 0, "ee", "foo.bar baz", 3, 'c', 0},
        {"e e e", "foo.bar baz", 0, "eee", "foo.bar baz", 6, 'c', 0},
        {"E", "foo.bar baz", 0, "E", "foo.bar baz", 6, 'c', 0},
        {"E on two words", "ab cd", 0, "E", "ab cd", 1, 'c', 0},
        {"E E", "ab cd", 0, "EE", "ab cd", 4, 'c', 0},
        {"e e like E", "ab cd", 0, "ee", "ab cd", 4, 'c', 0},
        {"underscore is a word character", "a_b c", 0, "w", "a_b c", 4, 'c', 0},
        {"w at the last character", "abc", 2, "w", "abc", 2, 'c', 1},
        {"w on an empty line", "", 0, "w", "", 0, 'c', 1},
        {"b at the start", "abc", 0, "b", "abc", 0, 'c', 1},
        {"INT_MAX w", "a b c", 0, BIG + "w", "a b c", 4, 'c', 0},
        {"INT_MAX b", "a b c", 4, BIG + "b", "a b c", 0, 'c', 0},
        {"INT_MAX e", "a b c", 0, BIG + "e", "a b c", 4, 'c', 0},
        {"INT_MAX B then W", "a b c", 4, BIG + "B" + BIG + "W", "a b c", 4, 'c', 0},
    });
}

TEST(ViMotions, CharacterMotions)
{
    // Columns for | count from 1: 5| lands on index 4, and 10| on a six-character line is cut to
    // index 5 with no bell, whereas 9l also stops on the last character but rings.
    run_both({
        {"h", "abcdef", 3, "h", "abcdef", 2, 'c', 0},
        {"2h", "abcdef", 3, "2h", "abcdef", 1, 'c', 0},
        {"2l", "abcdef", 3, "2l", "abcdef", 5, 'c', 0},
        {"9l stops on the last", "abcdef", 3, "9l", "abcdef", 5, 'c', 1},
        {"space", "abcdef", 0, " ", "abcdef", 1, 'c', 0},
        {"$", "abcdef", 0, "$", "abcdef", 5, 'c', 0},
        {"0", "abcdef", 4, "0", "abcdef", 0, 'c', 0},
        {"^", "   abc", 0, "^", "   abc", 3, 'c', 0},
        {"^ on blanks only", "   ", 0, "^", "   ", 2, 'c', 0},
        {"5|", "abcdef", 0, "5|", "abcdef", 4, 'c', 0},
        {"10| goes to the end", "abcdef", 0, "10|", "abcdef", 5, 'c', 0},
        {"| alone", "abcdef", 4, "|", "abcdef", 0, 'c', 0},
        {"1 0 makes ten", "abcdefghijkl", 0, "10|", "abcdefghijkl", 9, 'c', 0},
        {"saturated count l", "abcde", 0, HUGE + "l", "abcde", 4, 'c', 1},
        {"INT_MAX |", "abcde", 0, BIG + "|", "abcde", 4, 'c', 0},
    });
}

TEST(ViMotions, CharacterSearch)
{
    // 3fx on "axbxc" finds only the x at 1 and at 3, so the point ends on the second and the bell
    // rings for the missing third; after Fx from 4 the comma searches forward, finds no x after 3,
    // and rings.
    run_both({
        {"f x", "axbxc", 0, "fx", "axbxc", 1, 'c', 0},
        {"2 f x", "axbxc", 0, "2fx", "axbxc", 3, 'c', 0},
        {"t c", "axbxc", 0, "tc", "axbxc", 3, 'c', 0},
        {"F a", "axbxc", 4, "Fa", "axbxc", 0, 'c', 0},
        {"T a", "axbxc", 4, "Ta", "axbxc", 1, 'c', 0},
        {"f x ;", "axbxc", 0, "fx;", "axbxc", 3, 'c', 0},
        {"f x ; ,", "axbxc", 0, "fx;,", "axbxc", 1, 'c', 0},
        {"F x , goes forward", "axbxc", 4, "Fx,", "axbxc", 3, 'c', 1},
        {"f not found", "axbxc", 0, "fz", "axbxc", 0, 'c', 1},
        {"3 f x finds two", "axbxc", 0, "3fx", "axbxc", 3, 'c', 1},
        {"INT_MAX f x", "axbxc", 0, BIG + "fx", "axbxc", 3, 'c', 1},
        {"f then ESC searches for ESC", "abc", 0, "f" + ESC, "abc", 0, 'c', 1},
    });
}

TEST(ViMotions, BracketMatching)
{
    // From a non-bracket, % scans ahead to the first bracket: on "x (y)" it reaches '(' at 2 and
    // jumps to its match at 4; on "x (ab" the point still moves to the unmatched '(' at 2 before
    // the bell, while a closing bracket ahead leaves it at 0.
    run_both({
        {"% forward", "(a[b]c)", 0, "%", "(a[b]c)", 6, 'c', 0},
        {"% backward", "(a[b]c)", 6, "%", "(a[b]c)", 0, 'c', 0},
        {"% inner", "(a[b]c)", 2, "%", "(a[b]c)", 4, 'c', 0},
        {"% looks ahead", "x (y)", 0, "%", "x (y)", 4, 'c', 0},
        {"% to a closing bracket ahead", "x )y", 0, "%", "x )y", 0, 'c', 1},
        {"% unmatched", "x (ab", 0, "%", "x (ab", 2, 'c', 1},
        {"% on an empty line", "", 0, "%", "", 0, 'c', 1},
        {"% at the last character", "abc", 2, "%", "abc", 2, 'c', 1},
        {"% with no bracket", "abc", 0, "%", "abc", 0, 'c', 1},
        {"% braces nest", "{a{b}c}", 0, "%", "{a{b}c}", 6, 'c', 0},
    });
}

TEST(ViOperators, DeleteChangeYankWithMotions)
{
    // Counts before and after the operator multiply: 2d2w deletes four words of "a b c d e f" and
    // leaves "e f"; d2| from 4 on "abcdef" removes "bcd", from column 2 up to the point, leaving
    // "aef" with the point on 'e' at 1.
    run_both({
        {"dw", "foo bar", 0, "dw", "bar", 0, 'c', 0},
        {"de", "foo bar", 0, "de", " bar", 0, 'c', 0},
        {"dW", "a.b c", 0, "dW", "c", 0, 'c', 0},
        {"dE", "a.b c", 0, "dE", " c", 0, 'c', 0},
        {"db", "foo bar", 4, "db", "bar", 0, 'c', 0},
        {"dB", "a.b c", 4, "dB", "c", 0, 'c', 0},
        {"dw on the last word", "foo bar", 4, "dw", "foo ", 3, 'c', 0},
        {"cw", "foo bar", 0, "cwx" + ESC, "x bar", 0, 'c', 0},
        {"cW", "a.b c", 0, "cWx" + ESC, "x c", 0, 'c', 0},
        {"ce", "foo bar", 0, "cex" + ESC, "x bar", 0, 'c', 0},
        {"cb", "foo bar", 4, "cbx" + ESC, "xbar", 0, 'c', 0},
        {"dd", "foo bar", 3, "dd", "", 0, 'c', 0},
        {"cc", "foo bar", 3, "cc", "", 0, 'i', 0},
        {"S", "foo bar", 3, "S", "", 0, 'i', 0},
        {"S then text", "foo bar", 3, "Sxy", "xy", 2, 'i', 0},
        {"D", "foo bar", 4, "D", "foo ", 3, 'c', 0},
        {"C", "foo bar", 4, "Cbaz" + ESC, "foo baz", 6, 'c', 0},
        {"dh", "abc", 2, "dh", "ac", 1, 'c', 0},
        {"dl", "abc", 0, "dl", "bc", 0, 'c', 0},
        {"d space", "abc", 0, "d ", "bc", 0, 'c', 0},
        {"d$", "abc", 1, "d$", "a", 0, 'c', 0},
        {"d0", "abcd", 2, "d0", "cd", 0, 'c', 0},
        {"d^", "  abcd", 4, "d^", "  cd", 2, 'c', 0},
        {"d|", "abcdef", 4, "d2|", "aef", 1, 'c', 0},
        {"d2w", "one two three four", 0, "d2w", "three four", 0, 'c', 0},
        {"2dw", "one two three four", 0, "2dw", "three four", 0, 'c', 0},
        {"2d2w", "a b c d e f", 0, "2d2w", "e f", 0, 'c', 0},
        {"d23w", "one two three four", 0, "d23w", "", 0, 'c', 0},
        {"dx refuses", "one two", 0, "dx", "one two", 0, 'c', 1},
        {"d%", "(ab) c", 0, "d%", " c", 0, 'c', 0},
        {"y% then P", "(ab) c", 0, "y%P", "(ab(ab) c", 2, 'c', 0},
        {"dtc", "axbxc", 0, "dtc", "c", 0, 'c', 0},
        {"dfx", "axbxc", 0, "dfx", "bxc", 0, 'c', 0},
        {"dTa", "axbxc", 4, "dTa", "a", 0, 'c', 0},
        {"dFa", "axbxc", 4, "dFa", "", 0, 'c', 0},
        {"d;", "axbxcx", 0, "fxd;", "acx", 1, 'c', 0},
        {"yy then P", "foo bar", 2, "yyP", "fofoo baro bar", 8, 'c', 0},
        {"Y then P", "foo bar", 4, "YP", "foo barbar", 6, 'c', 0},
        {"yw keeps the point", "foo bar", 0, "ywP", "foo foo bar", 3, 'c', 0},
        {"dd on an empty line", "", 0, "dd", "", 0, 'c', 0},
        {"dw on an empty line", "", 0, "dw", "", 0, 'c', 2},
        {"d then ESC", "abc", 0, "d" + ESC, "abc", 0, 'c', 1},
        {"d then a key that is no motion", "abc", 0, "dq", "abc", 0, 'c', 1},
        {"dc mixes operators", "abc", 0, "dc", "abc", 0, 'c', 1},
        {"d2 then ESC", "abc def", 0, "d2" + ESC, "abc def", 0, 'c', 1},
        {"d2g", "abc def", 0, "d2g", "abc def", 0, 'c', 1},
        {"d2d deletes the line", "abc def", 2, "d2d", "", 0, 'c', 0},
        {"INT_MAX dw", "a b c", 0, BIG + "dw", "", 0, 'c', 0},
        {"d INT_MAX w", "a b c", 0, "d" + BIG + "w", "", 0, 'c', 0},
        {"INT_MAX d INT_MAX w", "a b c", 0, BIG + "d" + BIG + "w", "", 0, 'c', 0},
        {"saturated count inside d", "a b c", 2, "d" + HUGE + "h", "b c", 0, 'c', 1},
    });
}

TEST(ViOperators, TextCommands)
{
    // A count larger than what is left is cut rather than refused: INT_MAX rX at 1 on "abcd"
    // overwrites the three remaining characters and ends on the last at 3; xx on "abc" leaves "c"
    // and p puts back only "b", so kills made by x do not join.
    run_both({
        {"x", "abcd", 1, "x", "acd", 1, 'c', 0},
        {"3x", "abcd", 2, "3x", "ab", 1, 'c', 0},
        {"x on an empty line", "", 0, "x", "", 0, 'c', 1},
        {"INT_MAX x", "abcd", 1, BIG + "x", "a", 0, 'c', 0},
        {"X", "abcd", 2, "X", "acd", 1, 'c', 0},
        {"r", "abcd", 0, "rX", "Xbcd", 0, 'c', 0},
        {"3r", "abcd", 0, "3rX", "XXXd", 2, 'c', 0},
        {"r ESC", "abcd", 0, "r" + ESC, "abcd", 0, 'c', 0},
        {"r C-c", "abcd", 0, "r" + C('c'), "abcd", 0, 'c', 0},
        {"INT_MAX r", "abcd", 1, BIG + "rX", "aXXX", 3, 'c', 0},
        {"3s", "abcd", 0, "3s", "d", 0, 'i', 0},
        {"3s then text", "abcd", 0, "3sZ", "Zd", 1, 'i', 0},
        {"~", "aB1", 0, "~", "AB1", 1, 'c', 0},
        {"3~", "aB1", 0, "3~", "Ab1", 2, 'c', 1},
        {"3~ past the end", "ab", 0, "3~", "AB", 1, 'c', 0},
        {"INT_MAX ~", "ab-c", 0, BIG + "~", "AB-C", 3, 'c', 0},
        {"x then p", "bac", 0, "xp", "abc", 1, 'c', 0},
        {"x then P", "bac", 0, "xP", "bac", 0, 'c', 0},
        {"p at the end", "ab", 1, "xp", "ab", 1, 'c', 0},
        {"two kills in a row keep the second", "abc", 0, "xxp", "cb", 1, 'c', 0},
        {"i", "xy", 0, "iab", "abxy", 2, 'i', 0},
        {"a", "xy", 0, "aab", "xaby", 3, 'i', 0},
        {"A", "xy", 0, "Aab", "xyab", 4, 'i', 0},
        {"I", "xy", 1, "Iab", "abxy", 2, 'i', 0},
        {"ESC at 0 stays", "xy", 0, "i" + ESC, "xy", 0, 'c', 0},
        {"ESC steps back", "abcdef", 0, "A" + ESC, "abcdef", 5, 'c', 0},
        {"U reverts", "abc", 0, "xxU", "abc", 1, 'c', 0},
    });
}

TEST(ViRepeat, DotAfterEachKindOfChange)
{
    // After iabc ESC on "xy" the line is "abcxy" with the point stepped back to 2; the dot inserts
    // "abc" before that 'c', giving "ababccxy" with the point on the last inserted character at 4;
    // a count given to the dot replaces the original one, as 3x then 2. shows.
    run_both({
        {"i then .", "xy", 0, "iabc" + ESC + ".", "ababccxy", 4, 'c', 0},
        {"3. repeats the text three times", "xy", 0, "iab" + ESC + "3.", "aabababbxy", 6, 'c', 0},
        {"x then .", "abcdef", 0, "x.", "cdef", 0, 'c', 0},
        {"3x then .", "abcdefgh", 0, "3x.", "gh", 0, 'c', 0},
        {"2. overrides the count", "abcdefgh", 0, "3x2.", "fgh", 0, 'c', 0},
        {"a does not replace the x", "abcdef", 0, "xaZZ" + ESC + ".", "bZcdef", 2, 'c', 0},
        {"dw then .", "one two three", 0, "dw.", "three", 0, 'c', 0},
        {"d2w then .", "a b c d e", 0, "d2w.", "e", 0, 'c', 0},
        {"dd then .", "abc", 0, "dd.", "", 0, 'c', 0},
        {"D then .", "abcdef", 3, "Dh.", "a", 0, 'c', 0},
        {"cw then . elsewhere", "one two three", 0, "cwxyz" + ESC + "w.", "xyz xyz three", 7, 'c', 0},
        {"c2w then .", "a b c d e", 0, "c2wX" + ESC + "w.", "X X e", 3, 'c', 0},
        {"C then .", "abc def", 4, "CZ" + ESC + "0.", "Z", 0, 'c', 0},
        {"cc then .", "abc", 0, "ccZ" + ESC + ".", "Z", 0, 'c', 0},
        {"r then .", "abcd", 0, "rXl.", "XXcd", 1, 'c', 0},
        {"3r then .", "abcdefg", 0, "3rXl.", "XXXXXXg", 5, 'c', 0},
        {"s then .", "abcd", 0, "sZ" + ESC + "l.", "ZZcd", 2, 'c', 0},
        {"~ then .", "abcd", 0, "~.", "ABcd", 2, 'c', 0},
        {"p then .", "ab", 0, "xp.", "baa", 2, 'c', 0},
        {"y then . keeps the line", "ab", 0, "yw.", "ab", 0, 'c', 0},
        {"dfx then . reuses the character", "axbxcxd", 0, "dfx.", "cxd", 0, 'c', 0},
        {"t next to the cursor does not move", "axbxcx", 0, "dtx", "axbxcx", 0, 'c', 1},
        {"dtx then ; keeps working", "abcxdx", 0, "dtx;", "xdx", 1, 'c', 0},
        {"INT_MAX . is refused", "xy", 0, "iab" + ESC + BIG + ".", "abxy", 1, 'c', 1},
    });
}

// As a worked case, dw on "one two three" puts "one " back with the point after it at 4, and d2w
// likewise leaves it at 8, after "one two ".
TEST(ViUndo, OneUndoTakesBackAWholeChange)
{
    // Undo puts deleted text back with the point after it, as it does in
    // emacs editing; command mode then keeps the point on a character.
    run_both({
        {"dw u", "one two three", 0, "dwu", "one two three", 4, 'c', 0},
        {"d2w u", "one two three", 0, "d2wu", "one two three", 8, 'c', 0},
        {"cw u", "one two three", 0, "cwxyz" + ESC + "u", "one two three", 3, 'c', 0},
        {"cc u", "one two", 0, "ccxyz" + ESC + "u", "one two", 6, 'c', 0},
        {"C u", "one two", 4, "Cxyz" + ESC + "u", "one two", 6, 'c', 0},
        {"s u", "abcd", 0, "2sxyz" + ESC + "u", "abcd", 2, 'c', 0},
        {"S u", "abcd", 0, "Sxyz" + ESC + "u", "abcd", 3, 'c', 0},
        {"3r u", "abcd", 0, "3rXu", "abcd", 1, 'c', 0},
        {"3~ u", "abcd", 0, "3~u", "abcd", 1, 'c', 0},
        {"dd u", "abcd", 0, "ddu", "abcd", 3, 'c', 0},
        {"R u", "hello", 0, "RXY" + ESC + "u", "hello", 1, 'c', 0},
        {"s . u", "abcd", 0, "sZ" + ESC + "l.u", "Zbcd", 2, 'c', 0},
        {"cw . u", "ab cd", 0, "cwX" + ESC + "w.u", "X cd", 3, 'c', 0},
        {"x x u u", "abcd", 0, "xxuu", "abcd", 1, 'c', 0},
        {"C-_ undoes too", "abcd", 0, "x" + C('_'), "abcd", 1, 'c', 0},
        {"u with nothing to undo", "abcd", 0, "u", "abcd", 0, 'c', 1},
        {"2u takes back two changes", "abcd", 0, "xx2u", "abcd", 1, 'c', 0},
    });
}

TEST(ViReplace, OverstrikeAndTakeBack)
{
    // RXY then two DELs restores both overwritten letters and ends at 0; a third DEL, or a DEL
    // before any overstrike, has nothing to take back and rings; past the line's end R appends, so
    // on "ab" from 1, xyz replaces 'b' and adds two characters.
    run_both({
        {"R over text", "hello", 0, "RXY", "XYllo", 2, 'r', 0},
        {"R then DEL DEL", "hello", 0, "RXY" + DEL + DEL, "hello", 0, 'r', 0},
        {"a third DEL rings", "hello", 0, "RXY" + DEL + DEL + DEL, "hello", 0, 'r', 1},
        {"C-h takes back too", "hello", 0, "RXY" + C('h'), "Xello", 1, 'r', 0},
        {"R past the end appends", "ab", 1, "Rxyz", "axyz", 4, 'r', 0},
        {"R then ESC", "hello", 0, "RXY" + ESC, "XYllo", 1, 'c', 0},
        {"R DEL at once rings", "hello", 2, "R" + DEL, "hello", 2, 'r', 1},
        {"R control key unbound", "hello", 0, "RX" + C('a'), "Xello", 1, 'r', 1},
    });
}

TEST(ViMarks, LetteredMarksAndTheMark)
{
    // The mark set at 5 lies past the end of "def" once 03x has deleted three characters, yet `a
    // rings no bell and the point lands on the last character at 2; the last row shows that a set
    // on earlier lines of this session is gone.
    run_both({
        {"ma then `a", "abcdef", 3, "ma0`a", "abcdef", 3, 'c', 0},
        {"unset mark", "abcdef", 3, "`b", "abcdef", 3, 'c', 1},
        {"m then a capital", "abcdef", 3, "mA", "abcdef", 3, 'c', 1},
        {"` then a digit", "abcdef", 3, "`1", "abcdef", 3, 'c', 1},
        {"mark past a shorter line", "abcdef", 5, "ma03x`a", "def", 2, 'c', 0},
        {"marks start unset on a new line", "abcdef", 3, "`a", "abcdef", 3, 'c', 1},
    });
}

// The backquote twice goes to the editor's mark, which need not lie in the
// line: outside it, the bell rings and the point stays.
TEST(ViMarks, BackquoteToTheMarkOnlyWithinTheLine)
{
    // Each run loads "abcde" and reaches point 4 through the ESC; the startup hook also copies
    // start_mark into the editor's mark, so each row's value is in place before the backquotes.
    ViSession vs;
    struct {
        int mark;
        int want_point;
        int want_bells;
    } rows[] = {{1, 1, 0}, {-1, 4, 1}, {50, 4, 1}, {6, 4, 1}, {5, 4, 0}};
    for (auto row : rows) {
        SCOPED_TRACE("mark " + std::to_string(row.mark));
        start_mark = row.mark;
        // After `` the point is at the mark; i then inserts there.
        LineResult r = vs.run("abcde", 4, "``");
        EXPECT_EQ(r.line, "abcde");
        EXPECT_EQ(r.bells, row.want_bells);
        // Command mode keeps the point on a character.
        EXPECT_EQ(qr_point, row.want_point == 5 ? 4 : row.want_point);
        // Set again so that the second run's hook loads the same mark as the first.
        start_mark = row.mark;
        r = vs.run("abcde", 4, "``iX");
        ASSERT_FALSE(r.eof);
        // Six characters means exactly one X went in, and its index shows where the backquotes
        // left the point.
        EXPECT_EQ(r.line.size(), 6u);
        EXPECT_EQ(r.line.find('X'), static_cast<size_t>(row.want_point));
    }
    // Reset so that later runs of the startup hook load a mark of 0.
    start_mark = 0;
}

TEST(ViModes, EofMaybeAcceptsAndEndsAnEmptyLine)
{
    ViSession vs;
    load_for_command_mode("abc", 1);
    // No Return is typed: C-d alone finishes the line, accepting "abc" when it has text and giving
    // end of file when it is empty.
    LineResult r = vs.session().read_line("> ", ESC + C('d'));
    ASSERT_FALSE(r.eof);
    EXPECT_EQ(r.line, "abc");
    load_for_command_mode("", 0);
    r = vs.session().read_line("> ", ESC + C('d'));
    EXPECT_TRUE(r.eof);
    // In insertion mode too.
    load_for_command_mode("xyz", 0);
    // Without an ESC the C-d meets insertion mode; a point of 0 makes load_for_command_mode load 0
    // unchanged.
    r = vs.session().read_line("> ", C('d'));
    ASSERT_FALSE(r.eof);
    EXPECT_EQ(r.line, "xyz");
}

// Text typed at the start of a line is not kept for "."; with no text kept
// yet, "." starts an insertion.
TEST(ViRepeat, DotWithNoTextStartsAnInsertion)
{
    ViSession vs;
    // Loaded directly rather than through load_for_command_mode; hello then ESC leaves the point
    // on 'o' at 4, and the dot, with no text kept yet, starts an insertion there, so X goes in
    // before the 'o'.
    start_line = "";
    start_point = 0;
    LineResult r = vs.session().read_line("> ", "hello" + ESC + ".X" + RET);
    EXPECT_EQ(r.line, "hellXo");
    EXPECT_EQ(current_mode(), 'i');
}

// The repeat text and the character-search state outlive the line; the
// change to repeat does not.
TEST(ViRepeat, StateAcrossLines)
{
    ViSession vs;
    // iab ESC keeps "ab" as the repeat text and fy sets the character search; both are used again
    // on the following lines.
    LineResult r = vs.run("xy", 0, "iab" + ESC + "fy");
    EXPECT_EQ(r.line, "abxy");
    r = vs.run("xy", 0, ".");
    EXPECT_EQ(r.line, "abxy");  // "." is an insertion of the kept text
    // The semicolon repeats fy from 0 on "ayby" and stops on the y at 1 without a bell.
    r = vs.run("ayby", 0, ";");
    EXPECT_EQ(qr_point, 1);
    EXPECT_EQ(r.bells, 0);
    // A change in one line is not repeated in the next.
    r = vs.run("abc", 0, "x");
    // The x of the line before is not repeated: the dot still inserts the kept "ab" before the
    // point at 0, giving "ababc".
    r = vs.run("abc", 0, ".");
    EXPECT_EQ(r.line, "ababc");
}

TEST(ViHistory, HistoryMotions)
{
    // The five entries go in before the session starts; k and - step to older entries and j and +
    // to newer ones, so --+ ends on "five"; G takes an entry by number, counting "one" as 1, and
    // both G alone and 6G, past the five, give "one".
    for (const char *line : {"one", "two a", "three", "four", "five"}) add_history(line);
    ViSession vs;
    struct {
        std::string keys;
        const char *want;
    } rows[] = {
        {"k", "five"}, {"kk", "four"}, {"kkj", "five"}, {"-", "five"}, {"--+", "five"},
        {"G", "one"}, {"2G", "two a"}, {"6G", "one"}, {"5G", "five"}, {"3k", "three"},
    };
    for (auto row : rows) {
        SCOPED_TRACE(row.keys);
        LineResult r = vs.run("", 0, row.keys);
        EXPECT_EQ(r.line, row.want);
    }
    // History lines are shown with the point at 0.
    LineResult r = vs.run("", 0, "kx");
    EXPECT_EQ(r.line, "ive");
}

TEST(ViHistory, YankArgInsertsAWordOfThePreviousLine)
{
    add_history("ls /tmp /var");
    ViSession vs;
    // With no count _ takes the last word, /var; a count n takes the nth word, counting ls as 1;
    // the word goes in after the 'd' at point 1, preceded by a space, and the editor is left in
    // insertion mode.
    LineResult r = vs.run("cd", 1, "_");
    EXPECT_EQ(r.line, "cd /var");
    EXPECT_EQ(current_mode(), 'i');
    r = vs.run("cd", 1, "2_");
    EXPECT_EQ(r.line, "cd /tmp");
    r = vs.run("cd", 1, "1_");
    EXPECT_EQ(r.line, "cd ls");
}

// Arrow keys send ESC and a tail; in insertion mode they move and the
// insertion goes on.
TEST(ViModes, ArrowKeysInInsertionModeStillMove)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        ViSession vs;
        start_line = "";
        start_point = 0;
        // Each feed gets a fresh ViSession with an empty line in insertion mode; after abc the two
        // lefts put the point at 1, where X goes in.
        LineResult r = vs.session().read_line("> ", "abc" + LEFT + LEFT + "X" + RET, feed);
        EXPECT_EQ(r.line, "aXbc");
        EXPECT_EQ(current_mode(), 'i');
        EXPECT_EQ(r.bells, 0);
        add_history("older");
        // UP in insertion mode brings up the newest history entry, which replaces the typed "ab".
        r = vs.session().read_line("> ", "ab" + UP + RET, feed);
        EXPECT_EQ(r.line, "older");
        // In command mode the arrows move too.
        r = vs.session().read_line("> ", "abcd" + ESC + LEFT + LEFT + "x" + RET, feed);
        EXPECT_EQ(r.line, "acd");
        // ESC followed by an ordinary key is still the switch.
        r = vs.session().read_line("> ", "abcd" + ESC + "0x" + RET, feed);
        EXPECT_EQ(r.line, "bcd");
    }
}

TEST(ViModes, SwitchingBetweenEmacsAndVi)
{
    // From emacs: M-C-j starts vi insertion; C-e in command mode goes back.
    Session s;
    // After M-C-j the d is typed in vi insertion, so the line is "abcd" before ESC 0 x removes the
    // 'a'.
    LineResult r = s.read_line("> ", "abc" + M(C('j')) + "d" + ESC + "0x" + RET);
    EXPECT_EQ(r.line, "bcd");
    EXPECT_EQ(editing_mode, VI_EDITING);
    // The editor is still in vi from the line before, so xy goes in by insertion; after ESC C-e
    // the keys are emacs ones, and C-a then z put the z at the start.
    r = s.read_line("> ", "xy" + ESC + C('e') + C('a') + "z" + RET);
    EXPECT_EQ(r.line, "zxy");
    EXPECT_EQ(editing_mode, EMACS_EDITING);
    EXPECT_EQ(current_keymap, emacs_standard_keymap);
    // The expected "a" matches x in vi command mode removing the 'b' that ESC steps back onto
    // after M-C-m.
    r = s.read_line("> ", "ab" + M(C('m')) + ESC + "x" + RET);
    EXPECT_EQ(r.line, "a");
}

TEST(ViModes, InitFileSelectsVi)
{
    ViSession vs;
    start_line = "";
    start_point = 0;
    // hello then ESC leaves the point on 'o'; b goes back to 0 and x removes the 'h'.
    LineResult r = vs.session().read_line("> ", "hello" + ESC + "bx" + RET);
    EXPECT_EQ(r.line, "ello");
    EXPECT_EQ(editing_mode, VI_EDITING);
}

// Completion keys: the point moves past the big word first; * and \ go on
// in insertion mode, = stays in command mode.
TEST(ViCompletion, PositionAndMode)
{
    ViSession vs;
    // For these three completion keys only the mode afterwards is checked, not the line.
    vs.run("foo.c bar", 0, "=");
    EXPECT_EQ(current_mode(), 'c');
    vs.run("foo.c bar", 1, "*");
    EXPECT_EQ(current_mode(), 'i');
    vs.run("foo.c bar", 0, "\\");
    EXPECT_EQ(current_mode(), 'i');
    // Stopped before any completion, the point sits just after the word.
    load_for_command_mode("foo.c bar", 1);
    // Starting from 1 inside foo.c, the point must end past the big word, whose end is at 5.
    LineResult r = vs.session().read_line("> ", ESC + "\\" + RET);
    EXPECT_EQ(r.line.substr(0, 5), "foo.c");
    EXPECT_GE(qr_point, 5);
}

}  // namespace

namespace {

// The commands that no default key reaches in a way the tables above show.
TEST(ViCommands, DirectCalls)
{
    ViSession vs;
    vs.run("", 0, "");  // first initialisation
    // These checks give a positive value for the opening '(' and a negative one for the closing
    // '}'; any other key, and -1, give 0.
    EXPECT_EQ(cmd_vi_bracktype('(', 0), 1);
    EXPECT_EQ(cmd_vi_bracktype('}', 0), -3);
    EXPECT_EQ(cmd_vi_bracktype('x', 0), 0);
    EXPECT_EQ(cmd_vi_bracktype(-1, 0), 0);
    // vi-search with a key that is neither / nor ? only rings the bell;
    // vi-search-again with another key does nothing at all.
    LineResult r = vs.run("abc", 1, "");
    EXPECT_EQ(cmd_vi_search(1, 'x'), 0);
    EXPECT_EQ(cmd_vi_search_again(1, 'x'), 0);
    EXPECT_EQ(r.line, "abc");
    // The motions with a count of 0 or a negative count stay in bounds.
    start_line = "a b c";
    // Calling the hook by hand puts "a b c" in the buffer without a read_line, and the point is
    // then set directly.
    load_start_line();
    qr_point = 2;
    // In these checks a count of -1 reverses the motion: next-word from 2 goes back to 0 and
    // prev-word from 2 goes forward to 4.
    EXPECT_EQ(cmd_vi_next_word(-1, 'w'), 0);
    EXPECT_EQ(qr_point, 0);
    qr_point = 2;
    EXPECT_EQ(cmd_vi_prev_word(-1, 'b'), 0);
    EXPECT_EQ(qr_point, 4);
    EXPECT_EQ(cmd_vi_end_word(-1, 'e'), -1);
    // INT_MIN as a column leaves the point at 0, not before the start of the line.
    EXPECT_EQ(cmd_vi_column(INT_MIN, '|'), 0);
    EXPECT_EQ(qr_point, 0);
    // A count of 0 leaves the point at 0, where the column motion put it.
    EXPECT_EQ(cmd_vi_fword(0, 'w'), 0);
    EXPECT_EQ(qr_point, 0);
}

}  // namespace
