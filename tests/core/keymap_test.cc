// Keymaps: the built-in tables, the four operations on keymaps, and the
// ANSI cursor keys bound at first initialisation.
#include <gtest/gtest.h>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"

using namespace qrtest;

namespace {

// Gives the function bound to the key only when the entry's kind is BIND_FUNCTION; a prefix or
// macro entry also gives nullptr, so an expected nullptr cannot tell an unbound key from one of
// those.
command_fn fn(qr_keymap map, int key)
{
    return map[key].kind == BIND_FUNCTION ? map[key].target.function : nullptr;
}

TEST(Keymaps, BuiltInTablesHoldTheDefaults)
{
    EXPECT_EQ(fn(emacs_standard_keymap, ctrl_key('a')), cmd_beginning_of_line);
    EXPECT_EQ(fn(emacs_standard_keymap, ctrl_key('c')), nullptr);
    EXPECT_EQ(emacs_standard_keymap[ESC_KEY].kind, BIND_KEYMAP);
    EXPECT_EQ(emacs_standard_keymap[ESC_KEY].target.keymap, emacs_meta_keymap);
    EXPECT_EQ(emacs_standard_keymap[ctrl_key('x')].target.keymap, emacs_ctlx_keymap);
    // 200 stands for any byte above 127: the standard table inserts it as text, while the meta
    // table leaves it unbound (checked two lines below).
    EXPECT_EQ(fn(emacs_standard_keymap, 200), cmd_self_insert);
    EXPECT_EQ(fn(emacs_meta_keymap, 'B'), cmd_do_lowercase_version);
    EXPECT_EQ(fn(emacs_meta_keymap, 200), nullptr);
    EXPECT_EQ(fn(emacs_ctlx_keymap, 'e'), cmd_call_last_kbd_macro);
    EXPECT_EQ(fn(vi_movement_keymap, 'u'), vi_undo_command);
    EXPECT_EQ(fn(vi_movement_keymap, ESC_KEY), nullptr);
    EXPECT_EQ(fn(vi_insertion_keymap, ESC_KEY), cmd_vi_movement_mode);
    EXPECT_EQ(fn(vi_insertion_keymap, 0), nullptr);
    EXPECT_EQ(fn(vi_insertion_keymap, ctrl_key('a')), cmd_self_insert);
}

TEST(Keymaps, BareAndTypingKeymaps)
{
    // In a bare keymap, upper-case letters go to do-lowercase-version and lower-case ones are
    // unbound; it holds no macros, so it is freed without a discard.
    qr_keymap bare = qr_make_bare_keymap();
    EXPECT_EQ(fn(bare, 'A'), cmd_do_lowercase_version);
    EXPECT_EQ(fn(bare, 'a'), nullptr);
    free(bare);

    // A typing keymap self-inserts printable and high bytes and Tab, deletes backward on C-h and
    // DEL, and leaves other control keys unbound; the caller frees the table after discarding it.
    qr_keymap typing = qr_make_keymap();
    EXPECT_EQ(fn(typing, 'A'), cmd_self_insert);
    EXPECT_EQ(fn(typing, 'a'), cmd_self_insert);
    EXPECT_EQ(fn(typing, '\t'), cmd_self_insert);
    EXPECT_EQ(fn(typing, ctrl_key('h')), cmd_backward_delete_char);
    EXPECT_EQ(fn(typing, DEL_KEY), cmd_backward_delete_char);
    EXPECT_EQ(fn(typing, ctrl_key('a')), nullptr);
    EXPECT_EQ(fn(typing, 255), cmd_self_insert);
    qr_discard_keymap(typing);
    free(typing);
}

TEST(Keymaps, CopySharesSubKeymapsButOwnsItsMacros)
{
    // A copy keeps the same sub-keymap pointers, so its ESC entry still leads into the built-in
    // meta table.
    qr_keymap copy = qr_copy_keymap(emacs_standard_keymap);
    EXPECT_EQ(copy[ESC_KEY].target.keymap, emacs_meta_keymap);

    qr_keymap source = qr_make_bare_keymap();
    source['m'].kind = BIND_MACRO;
    source['m'].target.macro = xstrdup("macro text");
    // The macro text is duplicated, so discarding the copy must leave the source's string
    // untouched.
    qr_keymap second = qr_copy_keymap(source);
    EXPECT_NE(second['m'].target.macro, source['m'].target.macro);
    qr_discard_keymap(second);
    free(second);
    // The source's macro is still its own (a use after free would fail
    // under the sanitizers).
    EXPECT_STREQ(source['m'].target.macro, "macro text");
    qr_discard_keymap(source);
    free(source);
    qr_discard_keymap(copy);
    free(copy);
    // Discarding a null keymap must return without touching anything.
    qr_discard_keymap(nullptr);
}

TEST(Keymaps, DiscardSparesBuiltInKeymapsAndVisitsEachOnce)
{
    // A macro living in a built-in keymap survives the discard of a host
    // keymap that leads into it.
    emacs_meta_keymap['q'].kind = BIND_MACRO;
    emacs_meta_keymap['q'].target.macro = xstrdup("kept");
    // The copy leads into emacs_meta_keymap through ESC; its discard has to stop at the built-in
    // table, so the macro stored there survives.
    qr_keymap host = qr_copy_keymap(emacs_standard_keymap);
    qr_discard_keymap(host);
    free(host);
    EXPECT_STREQ(emacs_meta_keymap['q'].target.macro, "kept");

    // A shared sub-keymap reached twice, and a keymap that leads to itself,
    // are each discarded once.
    qr_keymap top = qr_make_bare_keymap();
    qr_keymap sub = qr_make_bare_keymap();
    sub['z'].kind = BIND_MACRO;
    sub['z'].target.macro = xstrdup("once");
    top['a'].kind = BIND_KEYMAP;
    top['a'].target.keymap = sub;
    top['b'].kind = BIND_KEYMAP;
    top['b'].target.keymap = sub;
    sub['c'].kind = BIND_KEYMAP;
    sub['c'].target.keymap = top;
    qr_discard_keymap(top);
    free(sub);
    free(top);
}

TEST(Keymaps, AnsiCursorKeysAreBoundAtFirstInitialisation)
{
    Session s;
    qr_initialize();
    // Both the CSI and SS3 forms of the up arrow must reach previous-history in the emacs and vi
    // command tables.
    for (qr_keymap map : {(qr_keymap)emacs_standard_keymap, (qr_keymap)vi_movement_keymap}) {
        for (const char *seq : {"\033[A", "\033OA"}) {
            int kind = -1;
            // The key sequence is walked through the map and the kind of the entry it ends at is
            // reported through the out parameter.
            void *target = qr_function_of_keyseq(seq, map, &kind);
            EXPECT_EQ(kind, BIND_FUNCTION) << seq;
            EXPECT_EQ(reinterpret_cast<command_fn>(target), cmd_previous_history) << seq;
        }
        int kind = -1;
        void *target = qr_function_of_keyseq("\033OD", map, &kind);
        EXPECT_EQ(reinterpret_cast<command_fn>(target), cmd_backward_char);
    }
    // M-O followed by a letter other than A to D now leads nowhere.
    LineResult r = s.read_line("", "a" + M("Oz") + RET);
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(r.line, "a");
}

}  // namespace
