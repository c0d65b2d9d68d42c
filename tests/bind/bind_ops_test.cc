// Binding operations: single keys in the current or a given keymap, key
// sequences with prefix keymaps made on the way, macros, and the lookups by
// command name and by key sequence.
#include <gtest/gtest.h>

#include <string.h>

#include "bind/bind.h"
#include "bind_fixtures.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"

namespace {

int first_command(int, int) { return 0; }
int second_command(int, int) { return 0; }

// A bare keymap of the test's own with ESC leading to a second one.
struct MapPair {
    qr_keymap top = qr_make_bare_keymap();
    qr_keymap esc = qr_make_bare_keymap();
    MapPair()
    {
        top[27].kind = BIND_KEYMAP;
        top[27].target.keymap = esc;
    }
    ~MapPair()
    {
        // ESC may have been rebound, so the second map is released on its own.
        std::set<qr_keymap> seen;
        bindtest::release_keymap(top, &seen);
        bindtest::release_keymap(esc, &seen);
        current_keymap = emacs_standard_keymap;
    }
};

command_fn function_at(qr_keymap map, int key)
{
    EXPECT_EQ(map[key].kind, BIND_FUNCTION) << "key " << key;
    return map[key].target.function;
}

TEST(BindKey, BindsInCurrentKeymap)
{
    MapPair maps;
    current_keymap = maps.top;
    EXPECT_EQ(qr_bind_key('q', first_command), 0);
    EXPECT_EQ(function_at(maps.top, 'q'), first_command);
    EXPECT_EQ(qr_binding_keymap, maps.top);

    EXPECT_EQ(qr_unbind_key('q'), 0);
    EXPECT_EQ(function_at(maps.top, 'q'), nullptr);
}

TEST(BindKey, KeysOutsideByteRangeRefusedWithoutChange)
{
    MapPair maps;
    current_keymap = maps.top;
    convert_meta = 0;
    for (int key : {-1, -200, 256, 256 + 'q', 100000}) {
        EXPECT_EQ(qr_bind_key(key, first_command), key);
        EXPECT_EQ(qr_bind_key_in_map(key, first_command, maps.esc), key);
    }
    for (int k = 0; k < 256; k++) {
        if (maps.top[k].kind == BIND_FUNCTION) EXPECT_NE(maps.top[k].target.function, first_command) << k;
        EXPECT_NE(maps.esc[k].target.function, first_command) << k;
    }
}

TEST(BindKey, MetaKeyGoesThroughEscapeWhenConverting)
{
    MapPair maps;
    current_keymap = maps.top;
    convert_meta = 1;
    EXPECT_EQ(qr_bind_key(225, first_command), 0);
    EXPECT_EQ(function_at(maps.esc, 97), first_command);
    EXPECT_EQ(qr_binding_keymap, maps.esc);
    EXPECT_EQ(function_at(maps.top, 225), nullptr);

    convert_meta = 0;
    EXPECT_EQ(qr_bind_key(225, second_command), 0);
    EXPECT_EQ(function_at(maps.top, 225), second_command);
}

TEST(BindKey, MetaKeyRefusedWhenEscapeIsNoPrefix)
{
    convert_meta = 1;
    struct Case {
        const char *what;
        int kind;
    } cases[] = {{"ESC bound to a command", BIND_FUNCTION}, {"ESC a prefix with no keymap", BIND_KEYMAP}};
    for (const Case &c : cases) {
        bindtest::OwnedMap map;
        map[27].kind = static_cast<char>(c.kind);
        map[27].target.function = c.kind == BIND_FUNCTION ? first_command : nullptr;
        current_keymap = map;
        qr_binding_keymap = nullptr;
        EXPECT_EQ(qr_bind_key(225, second_command), 225) << c.what;
        EXPECT_EQ(function_at(map, 97), nullptr) << c.what;
        EXPECT_EQ(function_at(map, 225), nullptr) << c.what;
        EXPECT_EQ(map[27].kind, c.kind) << c.what;
        EXPECT_EQ(qr_binding_keymap, nullptr) << c.what;
    }
}

TEST(BindKey, InMapRestoresCurrentKeymap)
{
    MapPair maps;
    current_keymap = maps.top;
    EXPECT_EQ(qr_bind_key_in_map('z', first_command, maps.esc), 0);
    EXPECT_EQ(current_keymap, maps.top);
    EXPECT_EQ(function_at(maps.esc, 'z'), first_command);
    EXPECT_EQ(function_at(maps.top, 'z'), nullptr);

    EXPECT_EQ(qr_unbind_key_in_map('z', maps.esc), 0);
    EXPECT_EQ(function_at(maps.esc, 'z'), nullptr);
    EXPECT_EQ(current_keymap, maps.top);
}

TEST(BindKey, ReplacingMacroSlotFreesItsString)
{
    // Under the leak checker a lost macro string fails the run.
    bindtest::OwnedMap map;
    current_keymap = map;
    ASSERT_EQ(qr_macro_bind("m", "text", map), 0);
    ASSERT_EQ(map['m'].kind, BIND_MACRO);
    EXPECT_EQ(qr_bind_key('m', first_command), 0);
    EXPECT_EQ(function_at(map, 'm'), first_command);
}

TEST(GenericBind, SequenceThroughCommandMakesPrefix)
{
    bindtest::OwnedMap map;
    map[24].target.function = first_command;
    EXPECT_EQ(qr_set_key("\\C-xa", second_command, map), 0);
    ASSERT_EQ(map[24].kind, BIND_KEYMAP);
    qr_keymap sub = map[24].target.keymap;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(function_at(sub, 'a'), second_command);
    EXPECT_EQ(qr_binding_keymap, sub);
    // The new prefix is a bare keymap: upper case falls back to lower case.
    EXPECT_EQ(function_at(sub, 'A'), cmd_do_lowercase_version);

    // A second key through the same prefix reuses it.
    EXPECT_EQ(qr_set_key("\\C-xb", first_command, map), 0);
    EXPECT_EQ(map[24].target.keymap, sub);
    EXPECT_EQ(function_at(sub, 'b'), first_command);

    // Binding the prefix key alone replaces the prefix with the command.
    EXPECT_EQ(qr_set_key("\\C-x", first_command, map), 0);
    EXPECT_EQ(function_at(map, 24), first_command);
    EXPECT_EQ(qr_binding_keymap, map);
    qr_discard_keymap(sub);
    free(sub);
}

TEST(GenericBind, SequenceThroughMacroOrNullPrefix)
{
    bindtest::OwnedMap map;
    ASSERT_EQ(qr_macro_bind("q", "abc", map), 0);
    map['p'].kind = BIND_KEYMAP;  // a prefix slot without a keymap
    map['p'].target.keymap = nullptr;

    for (const char *seq : {"qx", "px"}) {
        EXPECT_EQ(qr_set_key(seq, first_command, map), 0) << seq;
        ASSERT_EQ(map[static_cast<int>(seq[0])].kind, BIND_KEYMAP) << seq;
        qr_keymap sub = map[static_cast<int>(seq[0])].target.keymap;
        ASSERT_NE(sub, nullptr) << seq;
        EXPECT_EQ(function_at(sub, 'x'), first_command) << seq;
    }
}

TEST(GenericBind, MetaBytesGoThroughEscape)
{
    MapPair maps;
    convert_meta = 1;
    EXPECT_EQ(qr_set_key("\xe1", first_command, maps.top), 0);
    EXPECT_EQ(function_at(maps.esc, 'a'), first_command);
    EXPECT_EQ(qr_binding_keymap, maps.esc);

    // With ESC no prefix, the key less 128 is bound where we stand.
    bindtest::OwnedMap plain;
    EXPECT_EQ(qr_set_key("\xe2", second_command, plain), 0);
    EXPECT_EQ(function_at(plain, 'b'), second_command);

    convert_meta = 0;
    EXPECT_EQ(qr_set_key("\xe3", second_command, maps.top), 0);
    EXPECT_EQ(function_at(maps.top, 0xe3), second_command);
}

// An eight-bit key written as an octal or hexadecimal escape names that key
// itself, even while convert-meta sends the raw byte through ESC: that is
// how the listings name the eight-bit slots so that they read back the same.
TEST(GenericBind, EightBitKeysWrittenAsNumbersAreThemselves)
{
    for (int meta : {1, 0}) {
        SCOPED_TRACE(meta ? "convert-meta on" : "convert-meta off");
        MapPair maps;
        convert_meta = meta;
        EXPECT_EQ(qr_set_key("\\351", first_command, maps.top), 0);
        EXPECT_EQ(qr_set_key("\\xe2", second_command, maps.top), 0);
        EXPECT_EQ(qr_set_key("\\333A", first_command, maps.top), 0);
        EXPECT_EQ(function_at(maps.top, 0351), first_command);
        EXPECT_EQ(function_at(maps.top, 0xe2), second_command);
        ASSERT_EQ(maps.top[0333].kind, BIND_KEYMAP);
        EXPECT_EQ(function_at(maps.top[0333].target.keymap, 'A'), first_command);
        // ESC's keymap is untouched: M-i, M-b and M-[ keep what they had.
        EXPECT_EQ(function_at(maps.esc, 'i'), nullptr);
        EXPECT_EQ(function_at(maps.esc, 'b'), nullptr);
        EXPECT_EQ(maps.esc['['].kind, BIND_FUNCTION);
        // Written with \M-, the key is ESC and the letter, as always.
        EXPECT_EQ(qr_set_key("\\M-i", second_command, maps.top), 0);
        EXPECT_EQ(function_at(maps.esc, 'i'), second_command);
    }
}

TEST(GenericBind, EmptyAndInvalidRequestsChangeNothing)
{
    bindtest::OwnedMap map;
    key_binding before[256];
    memcpy(before, map, sizeof before);
    qr_binding_keymap = nullptr;

    EXPECT_EQ(qr_set_key(nullptr, first_command, map), -1);
    EXPECT_EQ(qr_set_key("", first_command, map), -1);
    // A lone backslash translates to no key at all.
    EXPECT_EQ(qr_set_key("\\", first_command, map), -1);
    EXPECT_EQ(qr_generic_bind(7, "a", reinterpret_cast<void *>(first_command), map), -1);
    // A macro handed in is released even when nothing is bound (leak check).
    EXPECT_EQ(qr_generic_bind(BIND_MACRO, "", strdup("lost"), map), -1);
    EXPECT_EQ(qr_generic_bind(BIND_MACRO, "\\", strdup("lost"), map), -1);
    EXPECT_EQ(qr_macro_bind("", "lost", map), 0);

    EXPECT_EQ(memcmp(before, map, sizeof before), 0);
    EXPECT_EQ(qr_binding_keymap, nullptr);
}

TEST(GenericBind, BackslashAndNulKeysAreRealKeys)
{
    bindtest::OwnedMap map;
    EXPECT_EQ(qr_set_key("\\\\", first_command, map), 0);
    EXPECT_EQ(function_at(map, '\\'), first_command);
    EXPECT_EQ(qr_set_key("\\C-@", second_command, map), 0);
    EXPECT_EQ(function_at(map, 0), second_command);
}

TEST(MacroBind, TranslatesAndReplaces)
{
    bindtest::OwnedMap map;
    EXPECT_EQ(qr_macro_bind("\\C-t", "ab\\C-b\\e", map), 0);
    ASSERT_EQ(map[20].kind, BIND_MACRO);
    EXPECT_STREQ(map[20].target.macro, "ab\x02\x1b");

    // Over an existing macro: the old string is freed (leak check), the new
    // one is in place.
    EXPECT_EQ(qr_macro_bind("\\C-t", "xyz", map), 0);
    EXPECT_STREQ(map[20].target.macro, "xyz");

    // A null macro text binds an empty macro rather than failing.
    EXPECT_EQ(qr_macro_bind("\\C-t", nullptr, map), 0);
    ASSERT_EQ(map[20].kind, BIND_MACRO);
    EXPECT_STREQ(map[20].target.macro, "");
}

TEST(FunctionOfKeyseq, Lookups)
{
    MapPair maps;
    convert_meta = 1;
    qr_keymap ctlx = qr_make_bare_keymap();  // released with maps.top
    maps.top[24].kind = BIND_KEYMAP;
    maps.top[24].target.keymap = ctlx;
    ctlx['r'].target.function = first_command;
    maps.top[25].target.function = second_command;  // C-y is a plain command
    maps.esc['f'].target.function = second_command;
    ASSERT_EQ(qr_macro_bind("\\C-xm", "hello", maps.top), 0);
    maps.top['n'].kind = BIND_KEYMAP;  // prefix with no keymap
    maps.top['n'].target.keymap = nullptr;

    struct Case {
        std::string seq;
        void *target;
        int kind;
    } cases[] = {
        {"\x18r", reinterpret_cast<void *>(first_command), BIND_FUNCTION},
        {"\x18", ctlx, BIND_KEYMAP},
        {"\x19y", reinterpret_cast<void *>(second_command), BIND_FUNCTION},  // stops at a non-prefix
        {"\x1b" "f", reinterpret_cast<void *>(second_command), BIND_FUNCTION},
        {"\xe6", reinterpret_cast<void *>(second_command), BIND_FUNCTION},  // meta f through ESC
        {"\x18m", ctlx['m'].target.macro, BIND_MACRO},
        {"\x18q", nullptr, BIND_FUNCTION},
        {"n", nullptr, BIND_KEYMAP},
        {"nx", nullptr, BIND_KEYMAP},  // nothing lies behind a null prefix
    };
    for (const Case &c : cases) {
        int kind = -1;
        EXPECT_EQ(qr_function_of_keyseq(c.seq.c_str(), maps.top, &kind), c.target) << c.seq;
        EXPECT_EQ(kind, c.kind) << c.seq;
    }

    int kind = -1;
    EXPECT_EQ(qr_function_of_keyseq(nullptr, maps.top, &kind), nullptr);
    EXPECT_EQ(qr_function_of_keyseq("", maps.top, &kind), nullptr);
    EXPECT_EQ(kind, -1) << "nothing is reported for an empty sequence";
    EXPECT_EQ(qr_function_of_keyseq("\x18r", maps.top, nullptr), reinterpret_cast<void *>(first_command));

    // A null keymap means the current one.
    current_keymap = maps.top;
    EXPECT_EQ(qr_function_of_keyseq("\x18r", nullptr, nullptr), reinterpret_cast<void *>(first_command));
}

TEST(FunctionOfKeyseq, MetaByteWithoutEscapePrefixReportsEscapeSlot)
{
    bindtest::OwnedMap map;
    map[27].target.function = first_command;
    map['a'].target.function = second_command;
    convert_meta = 1;
    int kind = -1;
    EXPECT_EQ(qr_function_of_keyseq("\xe1", map, &kind), reinterpret_cast<void *>(first_command));
    EXPECT_EQ(kind, BIND_FUNCTION);
    convert_meta = 0;
    EXPECT_EQ(qr_function_of_keyseq("\xe1", map, &kind), nullptr);
}

TEST(NamedFunction, FindsByNameIgnoringCase)
{
    struct Case {
        const char *name;
        command_fn expected;
    } cases[] = {
        {"forward-char", cmd_forward_char}, {"FORWARD-CHAR", cmd_forward_char}, {"Re-Read-Init-File", cmd_re_read_init_file},
        {"vi-bWord", cmd_vi_bWord},         {"vi-bword", cmd_vi_bWord},         {"forward-cha", nullptr},
        {"", nullptr},                      {nullptr, nullptr},
    };
    for (const Case &c : cases) EXPECT_EQ(qr_named_function(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(AddDefun, NamesAndBindsHostCommand)
{
    current_keymap = qr_make_bare_keymap();
    EXPECT_EQ(qr_add_defun("my-command", first_command, 'k'), 0);
    EXPECT_EQ(qr_named_function("MY-COMMAND"), first_command);
    EXPECT_EQ(function_at(current_keymap, 'k'), first_command);

    // No key: named but bound nowhere.
    EXPECT_EQ(qr_add_defun("other-command", second_command, -1), 0);
    EXPECT_EQ(qr_named_function("other-command"), second_command);
    for (int k = 0; k < 256; k++)
        if (current_keymap[k].kind == BIND_FUNCTION) EXPECT_NE(current_keymap[k].target.function, second_command);
}

TEST(AddDefun, HostCommandNeverHidesBuiltinOfSameName)
{
    // Added before anything loaded the built-in table.
    EXPECT_EQ(qr_add_defun("yank", first_command, -1), 0);
    EXPECT_EQ(qr_named_function("yank"), cmd_yank);
    EXPECT_EQ(funmap_count(), 118);
}

TEST(BindIfUnbound, BindsOnlyFreeSequences)
{
    current_keymap = qr_make_bare_keymap();
    current_keymap['b'].target.function = first_command;

    bind_if_unbound("a", second_command);  // unbound
    bind_if_unbound("A", first_command);   // only do-lowercase-version there
    bind_if_unbound("b", second_command);  // taken
    bind_if_unbound("\x1b[A", second_command);
    bind_if_unbound(nullptr, second_command);

    EXPECT_EQ(function_at(current_keymap, 'a'), second_command);
    EXPECT_EQ(function_at(current_keymap, 'A'), first_command);
    EXPECT_EQ(function_at(current_keymap, 'b'), first_command);
    EXPECT_EQ(qr_function_of_keyseq("\x1b[A", nullptr, nullptr), reinterpret_cast<void *>(second_command));
}

}  // namespace
