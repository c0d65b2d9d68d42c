// The keys people press: Home, End and Delete as the terminal's description
// gives them and in the forms terminals commonly send, and Control-Left and
// Control-Right, on the emacs and vi movement keymaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "core/core.h"
#include "harness/harness.h"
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
            LineResult r = s.read_line("> ", "abc" + C('a') + k.keys + "X" + RET);
            EXPECT_EQ(r.line, "abcX") << k.name;
            EXPECT_EQ(r.bells, 0) << k.name;
        }
        for (const EditKey &k : delete_keys) {
            Session s({.term = term});
            LineResult r = s.read_line("> ", "abc" + C('a') + k.keys + RET);
            EXPECT_EQ(r.line, "bc") << k.name << ": the character under the cursor goes, no ~";
        }
        Session s({.term = term});
        EXPECT_EQ(s.read_line("> ", "one two" + ESC + "[1;5D" + "X" + RET).line, "one Xtwo");
        EXPECT_EQ(s.read_line("> ", "one two" + C('a') + ESC + "[1;5C" + "X" + RET).line, "oneX two");
    }
}

command_fn bound(const std::string &keyseq, qr_keymap map)
{
    int kind = -1;
    void *target = qr_function_of_keyseq(keyseq.c_str(), map, &kind);
    return kind == BIND_FUNCTION ? reinterpret_cast<command_fn>(target) : nullptr;
}

TEST(EditKeys, TheViMovementKeymapHasThemToo)
{
    Session s({.term = "screen"});
    qr_initialize();
    for (const EditKey &k : home_keys) EXPECT_EQ(bound(k.keys, vi_movement_keymap), cmd_beginning_of_line) << k.name;
    for (const EditKey &k : end_keys) EXPECT_EQ(bound(k.keys, vi_movement_keymap), cmd_end_of_line) << k.name;
    EXPECT_EQ(bound(ESC + "[3~", vi_movement_keymap), cmd_delete_char);
    EXPECT_EQ(bound(ESC + "[1;5D", vi_movement_keymap), cmd_backward_word);
    EXPECT_EQ(bound(ESC + "[1;5C", vi_movement_keymap), cmd_forward_word);
    EXPECT_NE(bound(ESC + "[3~", vi_insertion_keymap), cmd_delete_char) << "vi insertion keymap is left alone";
}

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
    ASSERT_TRUE(db.add("qrkeys|quorel key test,\n\tcols#80, lines#24, cr=^M,\n"
                       "\tkend=\\E[Z9, kdch1=\\E[Z8, kll=\\E[Z7, khome=\\E[Z6,\n"));
    db.use();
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

}  // namespace
