// The keys people press: Home, End and Delete as the terminal's description
// gives them and in the forms terminals commonly send, and Control-Left and
// Control-Right, on the emacs and vi movement keymaps.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "core/core.h"
#include "harness/harness.h"
#include "quorel/history.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "terminal/terminal.h"
#include "harness/fixtures.h"

using namespace qrtest;

namespace {

struct EditKey {
    const char *name;
    std::string keys;
};

// Every form of each key that must work, whatever TERM says.
const EditKey home_keys[] = {{"ESC [ H", ESC + "[H"}, {"ESC O H", ESC + "OH"}, {"ESC [ 1 ~", ESC + "[1~"},
                             {"ESC [ 7 ~", ESC + "[7~"}};
const EditKey end_keys[] = {{"ESC [ F", ESC + "[F"}, {"ESC O F", ESC + "OF"}, {"ESC [ 4 ~", ESC + "[4~"},
                            {"ESC [ 8 ~", ESC + "[8~"}};
const EditKey delete_keys[] = {{"ESC [ 3 ~", ESC + "[3~"}};

// Each key form gets a fresh Session under each TERM value, so nothing left by one form can make
// another pass. Typing abc, then Home, then X gives Xabc only if the whole sequence moved the
// cursor to the start and none of its bytes was inserted.
TEST(EditKeys, HomeEndAndDeleteUnderCommonTerminals)
{
    for (const char *term : {"xterm", "screen"}) {
        SCOPED_TRACE(term);
        for (const EditKey &k : home_keys) {
            Session s({.term = term});
            EXPECT_EQ(s.read_line("> ", "abc" + k.keys + "X" + RET).line, "Xabc") << k.name;
        }
        for (const EditKey &k : end_keys) {
            Session s({.term = term});
            // Control-A first moves the cursor to the start, so only an End that was recognized
            // can put the X back at the end.
            LineResult r = s.read_line("> ", "abc" + C('a') + k.keys + "X" + RET);
            EXPECT_EQ(r.line, "abcX") << k.name;
            // No bell shows that every byte of the sequence was taken up by the binding and none
            // rang as unbound.
            EXPECT_EQ(r.bells, 0) << k.name;
        }
        for (const EditKey &k : delete_keys) {
            Session s({.term = term});
            LineResult r = s.read_line("> ", "abc" + C('a') + k.keys + RET);
            EXPECT_EQ(r.line, "bc") << k.name << ": the character under the cursor goes, no ~";
        }
        // One Session reads both lines. From the end of "one two", ESC [ 1 ; 5 D moves back to the
        // start of "two", giving "one Xtwo". After Control-A, ESC [ 1 ; 5 C stops at the end of
        // "one", giving "oneX two".
        Session s({.term = term});
        EXPECT_EQ(s.read_line("> ", "one two" + ESC + "[1;5D" + "X" + RET).line, "one Xtwo");
        EXPECT_EQ(s.read_line("> ", "one two" + C('a') + ESC + "[1;5C" + "X" + RET).line, "oneX two");
    }
}

// Looks up the raw bytes of keyseq in map and returns the bound command. A slot holding anything
// but a function gives nullptr. kind starts at -1, so a lookup that never sets it also gives
// nullptr.
command_fn bound(const std::string &keyseq, qr_keymap map)
{
    int kind = -1;
    void *target = qr_function_of_keyseq(keyseq.c_str(), map, &kind);
    return kind == BIND_FUNCTION ? reinterpret_cast<command_fn>(target) : nullptr;
}

// Reads the vi movement keymap directly rather than by typing, after qr_initialize has run with a
// screen Session in place.
TEST(EditKeys, TheViMovementKeymapHasThemToo)
{
    Session s({.term = "screen"});
    qr_initialize();
    for (const EditKey &k : home_keys) EXPECT_EQ(bound(k.keys, vi_movement_keymap), cmd_beginning_of_line) << k.name;
    for (const EditKey &k : end_keys) EXPECT_EQ(bound(k.keys, vi_movement_keymap), cmd_end_of_line) << k.name;
    EXPECT_EQ(bound(ESC + "[3~", vi_movement_keymap), cmd_delete_char);
    EXPECT_EQ(bound(ESC + "[1;5D", vi_movement_keymap), cmd_backward_word);
    EXPECT_EQ(bound(ESC + "[1;5C", vi_movement_keymap), cmd_forward_word);
    // EXPECT_NE rules out only delete-char; the insertion keymap may leave the slot unbound or
    // hold another binding.
    EXPECT_NE(bound(ESC + "[3~", vi_insertion_keymap), cmd_delete_char) << "vi insertion keymap is left alone";
}

// qr_set_key takes the \\e spelling, while bound takes raw bytes. The two keys bound this way
// before the Session keep their commands. ESC [ F, bound to nothing before, still gets
// end-of-line.
TEST(EditKeys, KeysAlreadyBoundKeepTheirBinding)
{
    // Bound before the first line, as an init file would.
    ASSERT_EQ(qr_set_key("\\e[3~", cmd_kill_line, emacs_standard_keymap), 0);
    ASSERT_EQ(qr_set_key("\\e[H", cmd_upcase_word, emacs_standard_keymap), 0);
    Session s;
    qr_initialize();
    EXPECT_EQ(bound(ESC + "[3~", emacs_standard_keymap), cmd_kill_line);
    EXPECT_EQ(bound(ESC + "[H", emacs_standard_keymap), cmd_upcase_word);
    EXPECT_EQ(bound(ESC + "[F", emacs_standard_keymap), cmd_end_of_line);
}

TEST(EditKeys, TheDescriptionsEndAndDeleteKeysAreBound)
{
    // Key strings no terminal commonly sends, so that only the description
    // can have bound them.
    qrtest::TempTerminfo db;
    // The entry defines the terminfo capabilities kend, kdch1, kll and khome (End, Delete,
    // lower-left and Home) as ESC [ Z sequences.
    ASSERT_TRUE(db.add("qrkeys|quorel key test,\n\tcols#80, lines#24, cr=^M,\n"
                       "\tkend=\\E[Z9, kdch1=\\E[Z8, kll=\\E[Z7, khome=\\E[Z6,\n"));
    db.use();
    // qr_reset_terminal reads the entry that db.use() made visible, and stores the End and Delete
    // strings in term_key_end_other and term_key_delete.
    qr_reset_terminal("qrkeys");
    EXPECT_STREQ(term_key_end_other, "\033[Z9");
    EXPECT_STREQ(term_key_delete, "\033[Z8");
    for (qr_keymap map : {emacs_standard_keymap, vi_movement_keymap}) {
        EXPECT_EQ(bound(ESC + "[Z9", map), cmd_end_of_line);
        EXPECT_EQ(bound(ESC + "[Z8", map), cmd_delete_char);
        EXPECT_EQ(bound(ESC + "[Z7", map), cmd_end_of_line) << "the kH binding stays";
        EXPECT_EQ(bound(ESC + "[Z6", map), cmd_beginning_of_line);
    }
}

// ---- Keys with no binding ----------------------------------------------------

// What common terminals send for keys the editor leaves unbound.
const EditKey unbound_keys[] = {
    {"Insert", ESC + "[2~"},
    {"F1 (SS3)", ESC + "OP"},
    {"F4 (SS3)", ESC + "OS"},
    {"F1 (CSI)", ESC + "[11~"},
    {"F5", ESC + "[15~"},
    {"F9", ESC + "[20~"},
    {"F12", ESC + "[24~"},
    {"Shift-F1", ESC + "[1;2P"},
    {"Shift-F5", ESC + "[15;2~"},
    {"Control-Page-Up", ESC + "[5;5~"},
    {"Shift-Up", ESC + "[1;2A"},
    {"Alt-Insert", ESC + "[2;3~"},
    {"Shift-Tab", ESC + "[Z"},
    {"console F1", ESC + "[[A"},
    {"shifted F1 ended by $", ESC + "[23$"},
    {"keypad plus in application mode", ESC + "Ok"},
    {"SS3 with a modifier", ESC + "O2P"},
    {"a sequence with an intermediate byte", ESC + "[1 q"},
};

// Each unbound sequence sits between "ab" and "c", fed both typed and pasted. A line of "abc" with
// exactly one bell shows that the whole sequence was taken as one key: no stray byte was inserted
// and no byte rang on its own.
TEST(UnboundKeys, LeaveNothingInTheLineAndRingOnce)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        SCOPED_TRACE(feed == Feed::Typed ? "typed" : "pasted");
        for (const EditKey &k : unbound_keys) {
            Session s;
            LineResult r = s.read_line("> ", "ab" + k.keys + "c" + RET, feed);
            EXPECT_EQ(r.line, "abc") << k.name;
            EXPECT_EQ(r.bells, 1) << k.name;
        }
    }
}

TEST(UnboundKeys, LeaveNothingInViInsertionMode)
{
    // TempTerminfo is used only as a temporary directory to hold the init file that turns on vi
    // editing.
    qrtest::TempTerminfo none;
    std::string init = none.path() + "/inputrc";
    std::ofstream(init) << "set editing-mode vi\n";
    for (const EditKey &k : unbound_keys) {
        Session s({.inputrc = init});
        LineResult r = s.read_line("> ", "ab" + k.keys + "c" + RET, Feed::Pasted);
        EXPECT_EQ(r.line, "abc") << k.name;
        EXPECT_EQ(r.bells, 1) << k.name;
    }
}

TEST(UnboundKeys, LeaveNothingInViCommandMode)
{
    qrtest::TempTerminfo none;
    std::string init = none.path() + "/inputrc";
    std::ofstream(init) << "set editing-mode vi\n";
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        SCOPED_TRACE(feed == Feed::Typed ? "typed" : "pasted");
        for (const EditKey &k : unbound_keys) {
            Session s({.inputrc = init});
            // ESC leaves insertion on the "b"; the key; "a" appends after it.
            LineResult r = s.read_line("> ", "ab" + ESC + k.keys + "ac" + RET, feed);
            EXPECT_EQ(r.line, "abc") << k.name;
            EXPECT_EQ(r.bells, 1) << k.name;
        }
    }
}

TEST(UnboundKeys, ShowNoTraceOnTheScreen)
{
    Session s({.rows = 4, .cols = 30});
    int checked = 0;
    const std::string keys = "abc" + ESC + "[15~" + ESC + "[2~" + ESC + "OQ";
    // The check runs only when n equals the byte length of keys. By then "abc" and the three
    // unbound sequences are in, but Return is not. Column 5 is the two prompt characters plus
    // three letters, and checked shows that this moment came exactly once.
    s.on_each_key([&](int n) {
        if (n != static_cast<int>(keys.size())) return;
        EXPECT_EQ(s.row(0), "> abc");
        EXPECT_EQ(s.row(1), "");
        EXPECT_EQ(s.cursor_col(), 5);
        checked++;
    });
    LineResult r = s.read_line("> ", keys + RET);
    EXPECT_EQ(r.line, "abc");
    EXPECT_EQ(r.bells, 3);
    EXPECT_EQ(checked, 1);
}

// Each cut-off sequence is dropped with one bell, and the byte that broke it runs as its own key.
// Control-A moves to the start, so X lands first, giving "Xab". Return ends the line, so "never"
// is never read into it.
TEST(UnboundKeys, AByteThatBreaksASequenceActsAsItself)
{
    const std::vector<KeyCase> cases = {
        {"Control-A after a cut-off sequence", "ab" + ESC + "[5" + C('a') + "X", "Xab", 1},
        {"Return after a cut-off sequence ends the line", "ab" + ESC + "[1;" + RET + "never", "ab", 1},
        {"Control-A after a cut-off SS3 sequence", "ab" + ESC + "O" + C('a') + "X", "Xab", 1},
    };
    expect_key_cases(cases);
}

TEST(UnboundKeys, AMetaKeyTypedSlowlyIsStillOne)
{
    // ESC and a key that is no part of any terminal sequence: Meta-key,
    // however the two arrive.
    const std::vector<KeyCase> cases = {
        {"M-b", "one two" + M('b') + "X", "one Xtwo"},
        {"M-u", "one" + C('a') + M('u'), "ONE"},
        {"M-[ then a letter is an unbound sequence", "one" + ESC + "[x" + "y", "oney", 1},
    };
    // M-b moves back a word from the end, so X lands before "two"; M-u upcases "one" from the
    // start. ESC [ x instead counts as one unbound sequence: x is dropped with a bell and only y
    // is inserted.
    expect_key_cases(cases);
}

// Page Up replaces the typed "xy" with the oldest entry, "one". Page Down after it brings back the
// line being edited. After Control-P, Page Down returns to "xy", so z appends to give "xyz".
TEST(PageKeys, GoToTheOldestAndTheNewestLine)
{
    add_history("one");
    add_history("two");
    add_history("three");
    const std::string page_up = ESC + "[5~";
    const std::string page_down = ESC + "[6~";
    Session s;
    EXPECT_EQ(s.read_line("> ", "xy" + page_up + RET).line, "one");
    EXPECT_EQ(s.read_line("> ", "xy" + page_up + page_down + RET).line, "xy");
    EXPECT_EQ(s.read_line("> ", "xy" + C('p') + page_down + "z" + RET).line, "xyz");
    for (qr_keymap map : {emacs_standard_keymap, vi_movement_keymap}) {
        EXPECT_EQ(bound(page_up, map), cmd_beginning_of_history);
        EXPECT_EQ(bound(page_down, map), cmd_end_of_history);
        EXPECT_EQ(bound(ESC + "[200~", map), cmd_bracketed_paste_begin);
    }
}

TEST(PageKeys, AnInitFileBindingIsKept)
{
    qrtest::TempTerminfo none;
    std::string init = none.path() + "/inputrc";
    // The init file binds Page Up to kill-line, so "abc", Control-A and Page Up clear the line,
    // leaving only "x". Page Down is not named in the file and still gets end-of-history.
    std::ofstream(init) << "\"\\e[5~\": kill-line\n\"\\e[200~\": upcase-word\n";
    Session s({.inputrc = init});
    EXPECT_EQ(s.read_line("> ", "abc" + C('a') + ESC + "[5~" + "x" + RET).line, "x");
    EXPECT_EQ(bound(ESC + "[200~", emacs_standard_keymap), cmd_upcase_word);
    EXPECT_EQ(bound(ESC + "[6~", emacs_standard_keymap), cmd_end_of_history) << "the free one is bound";
}

// ---- ESC in vi command mode -------------------------------------------------------

class ViEscape : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(init) << "set editing-mode vi\n"; }
    // dir is declared before init, so it is constructed first and its path exists when init is
    // built from it.
    qrtest::TempTerminfo dir;
    std::string init = dir.path() + "/inputrc";
};

TEST_F(ViEscape, EscEscXDeletesACharacter)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s({.inputrc = init});
        // The first ESC leaves "abc" in command mode on the c. The second ESC, alone in command
        // mode, rings once, and x then deletes the c, leaving "ab". Whether typed or pasted, the
        // second ESC must not take the x as the start of a sequence.
        LineResult r = s.read_line("> ", "abc" + ESC + ESC + "x" + RET, feed);
        EXPECT_EQ(r.line, "ab");
        EXPECT_EQ(r.bells, 1);
    }
}

// From command mode on the c: a second ESC before Return rings and changes nothing. ESC then 0
// rings, 0 goes to the start and x deletes the a. The arrow moves onto b, which x deletes with no
// bell. 0 then Delete removes the a with no bell.
TEST_F(ViEscape, AKeyAfterEscThatLeadsNowhereRunsAsItself)
{
    const KeyCase cases[] = {
        {"ESC then Return", "abc" + ESC + ESC + RET, "abc", 1},
        {"ESC then 0", "abc" + ESC + ESC + "0x", "bc", 1},
        {"ESC then an arrow moves", "abc" + ESC + LEFT + "x", "ac", 0},
        {"ESC then Delete", "abc" + ESC + "0" + ESC + "[3~", "bc", 0},
    };
    for (const KeyCase &c : cases) {
        Session s({.inputrc = init});
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.bells, c.bells) << c.name;
    }
}

TEST_F(ViEscape, AKeySequenceIsNotACommandForDot)
{
    // The last byte of an arrow key ("D") or of Delete ("~") shares its
    // character with a command; "." still repeats the last real change.
    const KeyCase cases[] = {
        {"x, an arrow, then .", "abcd" + ESC + "x" + LEFT + ".", "ac"},
        {"x, Delete, then .", "abcde" + ESC + "0x" + ESC + "[3~" + ".", "de"},
    };
    // In the first case, x removes d, the arrow moves onto b, and . deletes b, giving "ac". In the
    // second, x removes a, Delete removes b, and . removes c, giving "de". Had the arrow's D or
    // Delete's ~ been recorded as a command, . would repeat that instead.
    for (const KeyCase &c : cases) {
        Session s({.inputrc = init});
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.bells, 0) << c.name;
    }
}

}  // namespace
