// Keyboard macros: recording, replaying with counts, nesting, and the way
// refusals end every replay.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "services/services.h"

using namespace qrtest;

namespace {

const std::string START = C('x') + "(";
const std::string END = C('x') + ")";
const std::string CALL = C('x') + "e";

TEST(KeyboardMacro, RecordAndReplayWithCounts)
{
    struct Case {
        const char *name;
        std::string keys;
        std::string line;
        int bells;
    } cases[] = {
        {"replay once", START + "ab" + END + CALL, "abab", 0},
        {"replay three more times", START + "ab" + END + M('3') + CALL, "abababab", 0},
        {"count 0 replays nothing", START + "ab" + END + M('0') + CALL, "ab", 0},
        {"negative count replays nothing", START + "ab" + END + M('-') + CALL, "ab", 0},
        // The stray C-x stays recorded; replayed, it takes the Return typed
        // after it as its second key, which is unbound.
        {"calling while recording rings and drops the key", START + "a" + CALL + END + CALL, "aa", 2},
        {"ending while not recording aborts", END + "z", "z", 1},
        {"calling with no macro aborts", CALL + "y", "y", 1},
    };
    for (const Case &c : cases) {
        Session s;
        macro_cancel_all();
        LineResult r = s.read_line("", c.keys + RET);
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.bells, c.bells) << c.name;
    }
}

TEST(KeyboardMacro, EndWithACountReplaysTheRest)
{
    Session s;
    qr_initialize();
    cmd_start_kbd_macro(1, 0);
    macro_record_key('x');
    macro_record_key(ctrl_key('x'));
    macro_record_key(')');
    // As for C-x ): one key read, one prefix descent, one more key read.
    keys_in_sequence = 3;
    cmd_end_kbd_macro(3, ')');
    EXPECT_STREQ(macro_buffer, "x");
    std::string replayed;
    for (int key; (key = macro_next_key()) != 0;) replayed += static_cast<char>(key);
    EXPECT_EQ(replayed, "xx");
}

TEST(KeyboardMacro, ExplicitArgumentAppendsToTheLastMacro)
{
    Session s;
    s.read_line("", START + "pq" + END + RET);
    EXPECT_STREQ(macro_buffer, "pq");
    s.read_line("", M('1') + START + "r" + END + RET);
    EXPECT_STREQ(macro_buffer, "pqpqr");
}

TEST(KeyboardMacro, ABoundMacroRecordsItsKeyAndItsKeys)
{
    Session s;
    emacs_standard_keymap[ctrl_key('o')].kind = BIND_MACRO;
    emacs_standard_keymap[ctrl_key('o')].target.macro = xstrdup("hello");
    LineResult r = s.read_line("", START + C('o') + END + RET);
    EXPECT_EQ(r.line, "hello");
    EXPECT_EQ(std::string(macro_buffer), C('o') + "hello");
}

TEST(KeyboardMacro, LargeCountsKeepOneCopy)
{
    Session s;
    // A macro that ends in an unbound key aborts on its first replay, which
    // ends every replay however large the count was.
    s.read_line("", START + "k" + C('c') + END + RET);
    LineResult r = s.read_line("", M('9') + "99999999" + CALL + RET);
    EXPECT_EQ(r.line, "k");
    EXPECT_EQ(r.bells, 1);
}

TEST(KeyboardMacro, RepeatedReplaysRunInOrderAroundNestedOnes)
{
    Session s;
    emacs_standard_keymap[ctrl_key('o')].kind = BIND_MACRO;
    emacs_standard_keymap[ctrl_key('o')].target.macro = xstrdup("-");
    s.read_line("", START + "a" + C('o') + "b" + END + RET);
    // The bound key and the key it replayed were both recorded.
    EXPECT_EQ(std::string(macro_buffer), "a" + C('o') + "-b");
    LineResult r = s.read_line("", M('3') + CALL + RET);
    EXPECT_EQ(r.line, "a--ba--ba--b");
}

TEST(KeyboardMacro, AbortWhileRecordingKeepsWhatWasRecorded)
{
    Session s;
    // The abort key itself was recorded, so the replay rings again.
    LineResult r = s.read_line("", START + "xy" + C('g') + CALL + RET);
    EXPECT_EQ(r.line, "xyxy");
    EXPECT_EQ(r.bells, 2);
    EXPECT_EQ(macro_recording, 0);
}

}  // namespace

namespace {

TEST(KeyboardMacro, KeysPastedWhileRecordingAreRecorded)
{
    Session s;
    LineResult r = s.read_line("", C('x') + "(" + "abc" + C('x') + ")" + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "abc");
    ASSERT_NE(macro_buffer, nullptr);
    EXPECT_STREQ(macro_buffer, "abc");
}

}  // namespace

namespace {

TEST(KeyboardMacro, ANulKeyIsRecordedAndReplayedWhole)
{
    Session s;
    // Control-@ (set-mark) is the byte 0: the replay must not end there.
    LineResult r = s.read_line("", START + "a" + C('@') + "b" + END + CALL + RET);
    EXPECT_EQ(r.line, "abab");
    EXPECT_EQ(macro_length, 3);
}

TEST(KeyboardMacro, EndingWithACountRemovesExactlyTheEndingSequence)
{
    Session s;
    macro_cancel_all();
    // M-3 C-x ) ends the recording with a count of 3: the macro is "a",
    // replayed twice more at once.
    LineResult r = s.read_line("", START + "a" + M('3') + END + RET);
    EXPECT_EQ(r.line, "aaa");
    ASSERT_NE(macro_buffer, nullptr);
    EXPECT_EQ(std::string(macro_buffer, macro_length), "a");
    // The same with the count typed as digits after M-.
    macro_cancel_all();
    r = s.read_line("", START + "bc" + M('1') + "2" + END + RET);
    EXPECT_EQ(std::string(macro_buffer, macro_length), "bc");
    EXPECT_EQ(r.line, times(12, "bc"));
}

struct SelfMacroCase {
    const char *name;
    std::vector<std::pair<int, std::string>> macros;  // key, its macro
    std::string expect_prefix;                         // what the replays insert first
};

TEST(KeyboardMacro, AMacroThatReachesItselfStopsWithTheBell)
{
    const SelfMacroCase cases[] = {
        {"bound to its own key", {{ctrl_key('o'), C('o')}}, ""},
        {"inserting as it goes", {{ctrl_key('o'), "x" + C('o')}}, "xxxx"},
        {"through another macro", {{ctrl_key('o'), "1" + C('\\')}, {ctrl_key('\\'), "2" + C('o')}}, "1212"},
    };
    for (const SelfMacroCase &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        qr_initialize();
        for (const auto &[key, text] : c.macros) {
            emacs_standard_keymap[key].kind = BIND_MACRO;
            emacs_standard_keymap[key].target.macro = xstrdup(text.c_str());
        }
        LineResult r = s.read_line("", "<" + C('o') + ">" + RET);
        EXPECT_EQ(r.bells, 1);
        ASSERT_GE(r.line.size(), 2u);
        EXPECT_EQ(r.line.front(), '<');
        EXPECT_EQ(r.line.back(), '>') << "editing goes on after the bell";
        EXPECT_EQ(r.line.substr(1, c.expect_prefix.size()), c.expect_prefix);
        EXPECT_LE(r.line.size(), 2u + 64u) << "nesting stops at a fixed depth";
        EXPECT_FALSE(macro_is_replaying());
        for (const auto &[key, text] : c.macros) {
            free(emacs_standard_keymap[key].target.macro);
            emacs_standard_keymap[key].kind = BIND_FUNCTION;
            emacs_standard_keymap[key].target.function = nullptr;
        }
    }
}

TEST(KeyboardMacro, ChainedMacrosThatEndDoNotNestForever)
{
    Session s;
    qr_initialize();
    // A macro whose keys start another macro, which ends: nothing is left
    // replaying once the chain has run.
    emacs_standard_keymap[ctrl_key('o')].kind = BIND_MACRO;
    emacs_standard_keymap[ctrl_key('o')].target.macro = xstrdup("a\x1c");
    emacs_standard_keymap[ctrl_key('\\')].kind = BIND_MACRO;
    emacs_standard_keymap[ctrl_key('\\')].target.macro = xstrdup("b");
    LineResult r = s.read_line("", times(200, C('o')) + RET);
    EXPECT_EQ(r.line, times(200, "ab"));
    EXPECT_EQ(r.bells, 0);
}

}  // namespace
