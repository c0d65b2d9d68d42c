// Vi behaviour at the edges: a full line buffer under an operator, keys
// handed back inside keyboard macros and behind typed-ahead keys, the text
// "." repeats after a backspace, end of input in the middle of a command,
// and every key in both modes on odd lines.
#include "vi/vi_fixture.h"

#include "services/services.h"

using namespace vitest;

namespace {

// An operator lengthens the line by a blank while its motion runs; on a
// line that fills the 256-byte buffer that blank needs a bigger buffer, and
// a count followed by a key that is no motion must leave no blank behind.
TEST(ViFaults, OperatorBlankOnAFullBuffer)
{
    const std::string full(255, 'a');
    struct {
        const char *what;
        std::string keys;
        std::string want;
        int bells;
    } rows[] = {
        {"d2g", "d2g", full, 1},
        {"d2 ESC", "d2" + ESC, full, 1},
        {"d then a non-motion", "dz", full, 1},
        {"dw takes the word", "dw", "", 0},
        {"d$", "d$", "", 0},
        {"c2 then ESC", "c2" + ESC, full, 1},
        {"y2w then P", "y2wP", full + full, 0},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh session each time, so the buffer is the first 256 bytes.
        ViSession vs;
        // Start from the first buffer's size, as a new process would.
        qr_line_buffer = static_cast<char *>(realloc(qr_line_buffer, 256));
        line_buffer_size = 256;
        LineResult r = vs.run(full, 0, row.keys);
        ASSERT_FALSE(r.eof);
        EXPECT_EQ(r.line, row.want);
        EXPECT_EQ(r.bells, row.bells);
        EXPECT_EQ(qr_end, static_cast<int>(row.want.size()));
        EXPECT_EQ(qr_line_buffer[qr_end], '\0');
    }
}

// A key handed back by an operator is read before the rest of a replaying
// macro and before keys typed ahead.
TEST(ViFaults, HandedBackKeysComeFirstInMacrosAndTypeAhead)
{
    run_vi_cases(
        {
            {"macro d2w then x", "one two three four", 0, "Q", "hree four", 0, 'c', 0},
            {"macro D then x", "abc def", 4, "K", "abc", 2, 'c', 0},
            {"macro with a count before it", "a b c d e f", 0, "2Q", " d e f", 0, 'c', 0},
        },
        Feed::Typed, "set keymap vi-command\n\"Q\": \"d2wx\"\n\"K\": \"Dx\"\n");
    // Pasted, everything after the operator is already in the ring.
    run_vi_cases(
        {
            {"pasted d2w then x", "one two three four", 0, "d2wx", "hree four", 0, 'c', 0},
            {"pasted D then x", "abc def", 4, "Dx", "abc", 2, 'c', 0},
            {"pasted r after typing", "abcd", 0, "iXY" + ESC + "rZ", "XZabcd", 1, 'c', 0},
            {"pasted f after typing", "abcd", 0, "iXY" + ESC + "fcx", "XYabd", 4, 'c', 0},
        },
        Feed::Pasted);
}

// A keyboard macro recorded in command mode replays the counts, motions
// and characters its commands read.
TEST(ViFaults, KeyboardMacroRecordsWhatViCommandsRead)
{
    run_vi_cases(
        {
            {"d2w twice", "a b c d e f", 0, C('x') + "(d2w" + C('x') + ")" + C('x') + "e", "e f", 0, 'c', 0},
            {"r and l", "abcd", 0, C('x') + "(rZl" + C('x') + ")" + C('x') + "e", "ZZcd", 2, 'c', 0},
            {"f and x", "axbxcx", 0, C('x') + "(fxx" + C('x') + ")" + C('x') + "e", "abcx", 2, 'c', 0},
            {"D then replay", "abc def", 4, C('x') + "(Dh" + C('x') + ")" + C('x') + "e", "ab", 0, 'c', 0},
            {"cw text", "one two", 0, C('x') + "(cwX" + ESC + "w" + C('x') + ")" + C('x') + "e", "X X", 2, 'c', 1},
            {"x and .", "abcdefgh", 0, C('x') + "(x." + C('x') + ")" + C('x') + "e", "efgh", 0, 'c', 0},
            {"cw and . in the macro", "a b c d", 0, C('x') + "(cwX" + ESC + "w." + C('x') + ")" + "w" + C('x') + "e",
             "X X X X", 6, 'c', 0},
            {"ma and `a", "abcdef", 1, C('x') + "(mal`a" + C('x') + ")" + "ll" + C('x') + "e", "abcdef", 3, 'c', 0},
        },
        Feed::Typed,
        "set keymap vi-command\n\"\\C-x(\": start-kbd-macro\n\"\\C-x)\": end-kbd-macro\n"
        "\"\\C-xe\": call-last-kbd-macro\n");
}

// An ESC followed at once by more keys (pasted, or typed fast) still ends
// up in a recorded macro, and the key after it keeps its own loop step.
TEST(ViFaults, EscapeFollowedAtOnceByTheMacroEnd)
{
    const std::string init =
        "set keymap vi-command\n\"\\C-x(\": start-kbd-macro\n\"\\C-x)\": end-kbd-macro\n"
        "\"\\C-xe\": call-last-kbd-macro\n";
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        run_vi_cases({{"A x ESC recorded", "ab", 0, C('x') + "(Ax" + ESC + C('x') + ")" + C('x') + "e",
                       "abxx", 3, 'c', 0}},
                     feed, init);
    }
}

// A line given up in the middle of a change (as an interrupt does) leaves
// nothing of it to the next line.
TEST(ViFaults, ANewLineStartsWithNoChangeUnderWay)
{
    ViSession vs;
    vs.run("", 0, "");
    change_group_open = 1;
    repeating = 1;
    overstrike_count = 5;
    LineResult r = vs.run("abcd", 0, "rZ");
    EXPECT_EQ(r.line, "Zbcd");
    EXPECT_EQ(r.bells, 0);
    EXPECT_EQ(change_group_open, 0);
    EXPECT_EQ(undo_group_depth, 0);
    r = vs.run("abcd", 0, "R" + DEL);
    EXPECT_EQ(r.bells, 1);
}

// The text "." inserts is the text the insertion left in the line, less
// what was rubbed out; an insertion that left nothing repeats as nothing
// (and "." does not start an insertion that would take the next keys).
TEST(ViFaults, RepeatTextAfterBackspace)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted})
        run_vi_cases(
            {
                {"typed then rubbed out", "xy", 0, "iab" + DEL + ESC + ".", "aaxy", 0, 'c', 0},
                {"rubbed out in a change", "one two", 0, "cwab" + DEL + DEL + DEL + ESC + "w.", " ", 0, 'c', 1},
                {"i with nothing typed", "xy", 0, "iq" + ESC + "i" + ESC + ".", "qxy", 0, 'c', 0},
                {"all rubbed out", "xy", 0, "iq" + ESC + "iab" + DEL + DEL + ESC + ".", "qxy", 0, 'c', 0},
            },
            feed);
}

// End of input inside an operator, a count, or a command that reads a key:
// the bell rings, nothing changes, and the line ends by the loop's rule
// (accepted with its text, or end of input when empty).
TEST(ViFaults, EndOfInputInsideACommand)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        struct {
            std::string keys;
            int bells;
        } rows[] = {{"d", 1}, {"d2", 1}, {"d23", 1}, {"2d", 1}, {"c", 1}, {"y", 1}, {"f", 1},
                    {"t", 1}, {"r", 1}, {"m", 1}, {"`", 1}, {"3r", 1},
                    // the search finds nothing, then the operator has no motion
                    {"dt", 2}, {"cf", 2}};
        for (auto &row : rows) {
            const std::string &keys = row.keys;
            SCOPED_TRACE(keys + (feed == Feed::Typed ? " typed" : " pasted"));
            ViSession vs;
            load_for_command_mode("abc def", 2);
            LineResult r = vs.session().read_line("> ", ESC + keys, feed);
            ASSERT_FALSE(r.eof);
            EXPECT_EQ(r.line, "abc def");
            EXPECT_EQ(r.bells, row.bells);
            load_for_command_mode("", 0);
            r = vs.session().read_line("> ", ESC + keys, feed);
            EXPECT_TRUE(r.eof);
            // Nothing is left behind for the next line.
            load_for_command_mode("", 0);
            r = vs.session().read_line("> ", "ok" + RET, feed);
            EXPECT_EQ(r.line, "ok");
        }
    }
}

// Every key after ESC, and after each operator, on an empty line, a
// one-character line and a line of text: whatever it does, the line stays
// a proper string within the buffer and the point within the line.
TEST(ViFaults, EveryKeyInEitherMode)
{
    ViSession vs;
    const std::string lines[] = {"", "a", "foo (bar) baz_1"};
    const std::string prefixes[] = {"", "d", "c", "y", "2", "d2", "r", "f", "m", "`", "R", "i"};
    for (const std::string &line : lines) {
        for (const std::string &prefix : prefixes) {
            for (int key = 1; key < 256; key++) {
                if (key == '\r' || key == '\n' || key == 3 || key == 'G' || key == 'j' || key == 'k' ||
                    key == '+' || key == '-' || key == 16 || key == 14 || key == 18 || key == 19)
                    continue;  // history moves and searches would leave the line
                std::string keys = prefix + std::string(1, static_cast<char>(key));
                load_for_command_mode(line, static_cast<int>(line.size()) / 2);
                LineResult r = vs.session().read_line("> ", ESC + keys + ESC + ESC + RET);
                ASSERT_TRUE(qr_point >= 0 && qr_point <= qr_end) << describe_keys(keys);
                ASSERT_EQ(static_cast<int>(strlen(qr_line_buffer)), qr_end) << describe_keys(keys);
                ASSERT_LT(qr_end, line_buffer_size);
                ASSERT_EQ(r.errors, "") << describe_keys(keys);
            }
        }
    }
}

}  // namespace
