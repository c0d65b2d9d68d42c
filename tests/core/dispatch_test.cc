// Key dispatch and the numeric argument: prefix keymaps, meta keys as ESC
// plus key, do-lowercase-version, macros, and the return to top level.
#include <gtest/gtest.h>

#include <limits.h>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"

using namespace qrtest;

namespace {

// A command that records how it was called.
struct Call {
    // The count and key passed to the command, and the global explicit_arg at the time it ran.
    int count;
    int key;
    int explicit_arg;
};
// Shared by every test here; each test clears it before the keys that should call the recorder.
std::vector<Call> calls;

int record_call(int count, int key)
{
    calls.push_back({count, key, explicit_arg});
    return 0;
}

// Writes straight into a slot of a global keymap. The loops below bind only after creating each
// Session.
void bind_slot(qr_keymap map, int key, command_fn f)
{
    map[key].kind = BIND_FUNCTION;
    map[key].target.function = f;
}

// C-o is unbound in the emacs keymap; tests bind their recorder there.
const std::string REC = C('o');

TEST(NumericArgument, MetaDigitsAccumulateEitherWay)
{
    // meta() gives a single byte with the high bit set, M() gives ESC followed by the key; both
    // read M-1 M-2 as 12. In the third case '-' after a digit is inserted five times instead of
    // negating.
    expect_key_cases({
        {"single meta bytes", meta('1') + meta('2') + "x", std::string(12, 'x')},
        {"ESC sequences", M('1') + M('2') + "x", std::string(12, 'x')},
        {"minus after digits ends the argument", M('5') + "-", "-----"},
        {"plain digits after M-digit", M('3') + "4x", std::string(34, 'x')},
    }, "");
}

TEST(NumericArgument, NegativeArgumentsFromMetaMinus)
{
    struct Case {
        const char *name;
        std::string keys;
        int count;
        int explicit_arg;
    } cases[] = {
        // Single bytes: the loop reads M-5 itself, so the 5 replaces the 1.
        {"M-- M-5 as bytes", meta('-') + meta('5') + REC, -5, 1},
        // As ESC sequences the ESC ends the first loop (a lone minus: an
        // explicit 1) and the second loop appends the 5.
        {"M-- M-5 as ESC sequences", M('-') + M('5') + REC, -15, 1},
        {"M-- alone", M('-') + REC, -1, 1},
        {"no argument", REC, 1, 0},
    };
    for (const Case &c : cases) {
        Session s;
        calls.clear();
        // The recorder goes on C-o, the key REC sends.
        bind_slot(emacs_standard_keymap, ctrl_key('o'), record_call);
        s.read_line("", c.keys + RET);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].count, c.count) << c.name;
        EXPECT_EQ(calls[0].explicit_arg, c.explicit_arg) << c.name;
    }
}

TEST(NumericArgument, UniversalArgument)
{
    // C-u alone multiplies the count by four without making it explicit, so two give 4 × 4 = 16
    // with explicit_arg 0. A digit replaces the product and makes it explicit.
    struct Case {
        const char *name;
        std::string keys;
        int count;
        int explicit_arg;
        int key;
    } cases[] = {
        {"C-u C-u", C('u') + C('u') + REC, 16, 0, ctrl_key('o')},
        {"C-u 3 replaces the product", C('u') + "3" + REC, 3, 1, ctrl_key('o')},
        {"C-u 3 C-u ends the argument", C('u') + "3" + C('u') + REC, 3, 1, ctrl_key('o')},
        {"C-u - gives -1", C('u') + "-" + REC, -1, 1, ctrl_key('o')},
    };
    for (const Case &c : cases) {
        Session s;
        calls.clear();
        bind_slot(emacs_standard_keymap, ctrl_key('u'), cmd_universal_argument);
        bind_slot(emacs_standard_keymap, ctrl_key('o'), record_call);
        s.read_line("", c.keys + RET);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].count, c.count) << c.name;
        EXPECT_EQ(calls[0].explicit_arg, c.explicit_arg) << c.name;
        EXPECT_EQ(calls[0].key, c.key) << c.name;
    }
}

TEST(NumericArgument, ArgumentMessageReplacesThePromptAndGoesAway)
{
    Session s;
    std::vector<std::string> first_rows;
    // Runs before each key is read, keeping the first screen row as it was at that moment.
    s.on_each_key([&](int) { first_rows.push_back(s.row(0)); });
    // M('5') is ESC then 5, so four keys are read in all: ESC, 5, x, Return.
    s.read_line("> ", M('5') + "x" + RET);
    // Before ESC, before 5 (the message shows 1 until the digit is taken),
    // before x (the message shows 5), before Return (the prompt is back).
    ASSERT_EQ(first_rows.size(), 4u);
    EXPECT_EQ(first_rows[0], ">");
    EXPECT_EQ(first_rows[1], ">");
    EXPECT_EQ(first_rows[2], "(arg: 5)");
    EXPECT_EQ(first_rows[3], "> xxxxx");
}

TEST(NumericArgument, SaturatesInsteadOfOverflowing)
{
    Session s;
    calls.clear();
    bind_slot(emacs_standard_keymap, ctrl_key('o'), record_call);
    // Fifteen nines overflow int, so the count stops at INT_MAX.
    s.read_line("", M('9') + "99999999999999" + REC + RET);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, INT_MAX);

    calls.clear();
    bind_slot(emacs_standard_keymap, ctrl_key('u'), cmd_universal_argument);
    // Twenty C-u give 4^20 = 2^40, far past INT_MAX, which again clamps.
    s.read_line("", times(20, C('u')) + REC + RET);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, INT_MAX);

    calls.clear();
    s.read_line("", M('-') + "99999999999999" + REC + RET);
    ASSERT_EQ(calls.size(), 1u);
    // A negative argument clamps at -INT_MAX rather than INT_MIN.
    EXPECT_EQ(calls[0].count, -INT_MAX);
}

TEST(Dispatch, UnboundKeyRingsAndDropsTheArgument)
{
    Session s;
    // C-c is unbound: the bell rings and the argument given before it is gone.
    LineResult r = s.read_line("", "a" + M('3') + C('c') + "x" + RET);
    // "a" is inserted, M-3 is dropped at the unbound C-c, and "x" goes in once.
    EXPECT_EQ(r.line, "ax");
    EXPECT_EQ(r.bells, 1);
}

TEST(Dispatch, DoLowercaseVersionThroughTheMetaKeymap)
{
    // Both the meta byte and ESC Q reach the meta keymap's slot for q. The recorder sees key 'q'
    // and no bell rings.
    for (const std::string &keys : {meta('Q'), M('Q')}) {
        Session s;
        calls.clear();
        bind_slot(emacs_meta_keymap, 'q', record_call);
        LineResult r = s.read_line("", keys + RET);
        ASSERT_EQ(calls.size(), 1u) << describe_keys(keys);
        EXPECT_EQ(calls[0].key, 'q');
        EXPECT_EQ(r.bells, 0);
    }
}

TEST(Dispatch, DoLowercaseVersionThatWouldLoopCountsAsUnbound)
{
    Session s;
    // An init file can bind a lower-case key to do-lowercase-version, or the
    // lower-case slot can itself hold it; neither may recurse forever.
    bind_slot(emacs_standard_keymap, 'a', cmd_do_lowercase_version);
    // Lower-casing 'a' gives 'a' again, so the key counts as unbound: one bell and nothing
    // inserted.
    LineResult r = s.read_line("", "a" + RET);
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(r.line, "");

    bind_slot(emacs_standard_keymap, 'B', cmd_do_lowercase_version);
    bind_slot(emacs_standard_keymap, 'b', cmd_do_lowercase_version);
    // 'B' leads to 'b', which holds do-lowercase-version too. That chain also stops with one bell,
    // leaving only the "x" typed before it.
    r = s.read_line("", "xB" + RET);
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(r.line, "x");
}

TEST(Dispatch, MetaKeyWithoutEscPrefixRingsAndIsIgnored)
{
    Session s;
    // In the vi insertion keymap a meta byte is not turned into ESC plus key. It rings, is
    // dropped, and only "a" and "c" are inserted.
    current_keymap = vi_insertion_keymap;
    editing_mode = VI_EDITING;
    LineResult r = s.read_line("", "a" + meta('b') + "c" + RET);
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(r.line, "ac");
}

TEST(Dispatch, MacroSlotReplaysItsKeysOnce)
{
    Session s;
    emacs_standard_keymap[ctrl_key('o')].kind = BIND_MACRO;
    emacs_standard_keymap[ctrl_key('o')].target.macro = xstrdup("hey");
    // A numeric argument does not repeat a macro.
    LineResult r = s.read_line("", M('3') + C('o') + "!" + RET);
    EXPECT_EQ(r.line, "hey!");
}

TEST(Dispatch, PreviousCommandSkipsDigitArgument)
{
    Session s;
    bind_slot(emacs_standard_keymap, ctrl_key('u'), cmd_universal_argument);
    bind_slot(emacs_standard_keymap, ctrl_key('o'), record_call);
    // No Return is sent, so each read ends at end of input just after C-o runs.
    s.read_line("", C('u') + "3" + C('o'));
    EXPECT_EQ(previous_command, cmd_universal_argument);
    s.read_line("", M('3') + C('o'));
    EXPECT_EQ(previous_command, record_call);
}

TEST(Dispatch, KeyboardMacroRecordsEscAndKeyForAMetaByte)
{
    Session s;
    bind_slot(emacs_meta_keymap, 'q', record_call);
    calls.clear();
    // C-x ( and C-x ) bracket a keyboard macro. The meta byte is stored as ESC and Q, and C-x e
    // replays it into the q slot.
    s.read_line("", C('x') + "(" + meta('Q') + C('x') + ")" + RET);
    ASSERT_NE(macro_buffer, nullptr);
    EXPECT_EQ(std::string(macro_buffer), ESC + "Q");
    calls.clear();
    s.read_line("", C('x') + "e" + RET);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].key, 'q');
}

TEST(EndOfInput, EmptyAndNonEmptyLines)
{
    Session s;
    // End of input on an empty line is eof. On a line with text it returns that text, while C-d on
    // an empty line is eof.
    EXPECT_TRUE(s.read_line("", "").eof);
    LineResult r = s.read_line("", "partial");
    EXPECT_FALSE(r.eof);
    EXPECT_EQ(r.line, "partial");
    EXPECT_TRUE(s.read_line("", C('d')).eof);
}

TEST(EndOfInput, InTheMiddleOfASequenceOrArgument)
{
    struct Case {
        const char *name;
        std::string keys;
        bool eof;
        std::string line;
    } cases[] = {
        {"after ESC on a non-empty line", "ab" + ESC, false, "ab"},
        {"after C-x on an empty line", C('x'), true, ""},
        {"inside a numeric argument", "q" + M('5'), false, "q"},
        {"inside universal-argument", M('-'), true, ""},
    };
    // Each case rings once. Eof is reported only where the line is still empty.
    for (const Case &c : cases) {
        Session s;
        LineResult r = s.read_line("", c.keys);
        EXPECT_EQ(r.eof, c.eof) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.bells, 1) << c.name;
    }
}

TEST(EndOfInput, StuffedEndOfInput)
{
    Session s;
    // Stuffing -1 queues end of input in qr_pending_input. The next read ends at once with eof and
    // no output, and keeps its prompt in qr_prompt.
    qr_stuff_char(-1);
    EXPECT_EQ(qr_pending_input, -1);
    LineResult r = s.read_line("first> ", "");
    EXPECT_TRUE(r.eof);
    EXPECT_STREQ(qr_prompt, "first> ");
    EXPECT_EQ(r.output, "");
    // The newline left in the ring is the next line's first key.
    r = s.read_line("second> ", "ignored");
    EXPECT_FALSE(r.eof);
    EXPECT_EQ(r.line, "");
}

// Inserts text and sets qr_done, so read_line returns before reading a key. The typed keys are
// left for the following read.
int set_done_hook()
{
    qr_insert_text("from hook");
    qr_done = 1;
    return 0;
}

TEST(StartupHook, SettingDoneReturnsTheLineAsItStands)
{
    Session s;
    qr_startup_hook = set_done_hook;
    LineResult r = s.read_line("", "typed" + RET);
    qr_startup_hook = nullptr;
    EXPECT_FALSE(r.eof);
    EXPECT_EQ(r.line, "from hook");
    EXPECT_EQ(s.read_line("", "").line, "typed");
}

TEST(TopLevel, AbortOutsideALoopStepReturnsToItsCaller)
{
    Session s;
    // Sets an argument by hand, then aborts outside any dispatch. The call returns here with the
    // argument reset to 1, not explicit, and no previous command.
    qr_initialize();
    numeric_arg = 7;
    explicit_arg = 1;
    abort_to_top_level();
    EXPECT_EQ(numeric_arg, 1);
    EXPECT_EQ(explicit_arg, 0);
    EXPECT_EQ(previous_command, nullptr);
}

TEST(EditingMode, SwitchingModesChangesTheKeymap)
{
    Session s;
    // M-C-j switches to vi; in vi insertion, ESC goes to command mode.
    s.read_line("", M(C('j')) + RET);
    EXPECT_EQ(editing_mode, VI_EDITING);
    EXPECT_EQ(current_keymap, vi_insertion_keymap);
    // ESC enters vi command mode, where C-e switches back to emacs.
    s.read_line("", ESC + C('e') + RET);
    EXPECT_EQ(editing_mode, EMACS_EDITING);
    EXPECT_EQ(current_keymap, emacs_standard_keymap);
}

}  // namespace

namespace {

TEST(DigitArgument, BoundToAKeyThatIsNoDigitItEndsTheArgument)
{
    Session s;
    qr_initialize();
    emacs_standard_keymap[ctrl_key('o')].kind = BIND_FUNCTION;
    // Bound to C-o, which is no digit. Alone it inserts nothing, and after M-5 it ends the
    // argument, so "x" is inserted once.
    emacs_standard_keymap[ctrl_key('o')].target.function = cmd_digit_argument;
    LineResult r = s.read_line("", "a" + C('o') + "b" + RET);
    EXPECT_EQ(r.line, "ab");
    r = s.read_line("", M('5') + C('o') + "x" + RET);
    EXPECT_EQ(r.line, "x") << "the argument ended at the key";
    // Clears the function pointer in the C-o slot again.
    emacs_standard_keymap[ctrl_key('o')].target.function = nullptr;
}

TEST(Dispatch, TheReturnToTopLevelClearsTheDispatchingFlag)
{
    Session s;
    std::vector<int> seen;
    // Records qr_dispatching before each key. The abort on C-g and the unbound C-c must both leave
    // it at 0.
    s.on_each_key([&](int) { seen.push_back(qr_dispatching); });
    // Control-G runs abort; Control-C is unbound.
    s.read_line("", "a" + C('g') + "b" + C('c') + "c" + RET);
    // At least a, C-g, b, C-c, c and Return are read.
    ASSERT_GE(seen.size(), 6u);
    for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], 0) << "before key " << i;
}

}  // namespace
