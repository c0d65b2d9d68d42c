// One line of customisation text: key names with their prefixes, quoted key
// sequences, macros, the meta prefix, "set" lines for every variable, and
// the keymap names.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "bind_fixtures.h"
#include "core/core.h"
#include "keymaps/commands.h"

namespace {

// Parses a copy of text (the parser cuts its line in place).
int parse(const std::string &text)
{
    // Copies the text into a writable buffer with a trailing NUL, because the parser cuts the line
    // in place and a std::string's c_str() buffer must not be written through.
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    return qr_parse_and_bind(line.data());
}

// Makes current_keymap a fresh bare keymap whose ESC leads to another.
struct TestMaps {
    qr_keymap top = qr_make_bare_keymap();
    qr_keymap esc = qr_make_bare_keymap();
    TestMaps()
    {
        // Binding ESC in the top map to the second map is what lets meta keys, with convert_meta
        // on, land in esc, where the cases look for them.
        top[27].kind = BIND_KEYMAP;
        top[27].target.keymap = esc;
        current_keymap = top;
        // With convert_meta on, M- names are bound as ESC followed by the key; a test that wants
        // the one-byte form clears it itself.
        convert_meta = 1;
    }
    ~TestMaps()
    {
        // ESC may have been rebound, so the second map is released on its own.
        std::set<qr_keymap> seen;
        bindtest::release_keymap(top, &seen);
        bindtest::release_keymap(esc, &seen);
        // Restores the default keymap, so tests that read current_keymap, such as
        // VariableBind.Defaults, see emacs_standard_keymap.
        current_keymap = emacs_standard_keymap;
    }
};

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values, which
// is undefined; the result checks that variable names match in any case.
std::string upper(std::string s)
{
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each case names the map its key should land in. Example: "C-M-x" is C-x (24) plus the meta bit,
// 24 + 128 = 152, and with convert_meta on it becomes ESC then 24 in esc; "C-?" keeps '?' (63) AND
// 31, giving 31.
TEST(ParseKeyName, KeyWordsBindTheRightSlot)
{
    struct Case {
        const char *line;
        bool in_escape_map;
        int key;
    } cases[] = {
        {"Control-u: universal-argument", false, 21},
        {"C-M-x: universal-argument", true, 24},     // 152 lands on C-x after ESC
        {"Meta-Rubout: universal-argument", true, 127},
        {"M-a: universal-argument", true, 'a'},
        {"Return: universal-argument", false, 13},
        {"ESC-x: universal-argument", false, 24},    // "C-" occurs in "ESC-x"
        {"ctrl-a: universal-argument", false, 1},
        {"CONTROL-b universal-argument", false, 2},  // no colon needed
        {"C-?: universal-argument", false, 31},      // '?' AND 31
        {"M--: universal-argument", true, '-'},      // the dash itself is the key
        {"DEL: universal-argument", false, 127},
        {"rubout: universal-argument", false, 127},
        {"ESC: universal-argument", false, 27},
        {"  \tx:universal-argument", false, 'x'},
        {"Space: universal-argument", false, ' '},
    };
    for (const Case &c : cases) {
        // Fresh maps for each case, so a binding made by one line cannot satisfy the check of
        // another.
        TestMaps maps;
        EXPECT_EQ(parse(c.line), 0) << c.line;
        qr_keymap map = c.in_escape_map ? maps.esc : maps.top;
        EXPECT_EQ(map[c.key].kind, BIND_FUNCTION) << c.line;
        EXPECT_EQ(map[c.key].target.function, cmd_universal_argument) << c.line;
    }
}

TEST(ParseKeyName, MetaOfHighByteStaysAByte)
{
    TestMaps maps;
    // With convert_meta off, a meta key is bound as a single byte in the top map rather than
    // through ESC.
    convert_meta = 0;
    // M- on a Latin-1 letter: bit 7 is already set and stays set.
    EXPECT_EQ(parse("M-\xe9: universal-argument"), 0);
    EXPECT_EQ(maps.top[0xe9].target.function, cmd_universal_argument);
    // Checks that no other slot, such as 0x69 ('i', the same letter without bit 7), picked up the
    // command.
    for (int k = 0; k < 256; k++)
        if (k != 0xe9 && maps.top[k].kind == BIND_FUNCTION) EXPECT_NE(maps.top[k].target.function, cmd_universal_argument);

    convert_meta = 1;
    // With convert_meta on, 0xe8 loses bit 7: 0xe8 - 0x80 = 0x68 ('h'), bound after ESC in esc.
    EXPECT_EQ(parse("M-\xe8: universal-argument"), 0);
    EXPECT_EQ(maps.esc[0x68].target.function, cmd_universal_argument);
}

TEST(ParseKeyName, UnknownCommandUnbindsAndMacroTargets)
{
    TestMaps maps;
    // Pre-binding q shows that the unknown command name clears an existing binding, not just
    // leaves an empty slot alone.
    maps.top['q'].target.function = cmd_yank;
    EXPECT_EQ(parse("q: no-such-command"), 0);
    EXPECT_EQ(maps.top['q'].target.function, nullptr);

    struct Case {
        const char *line;
        int key;
        const char *macro;
    } cases[] = {
        {"w: \"typed text\"", 'w', "typed text"},
        {"w: 'single quoted'", 'w', "single quoted"},
        {"w: \"unclosed runs to the end", 'w', "unclosed runs to the end"},
        {"w: \"a\\\"b\" trailing words", 'w', "a\"b"},
        {"\\: \"backslash key\"", '\\', "backslash key"},
        {"C-@: \"nul key\"", 0, "nul key"},
        {"C-w: \"\\C-a\\e\"", 23, "\x01\x1b"},
    };
    // All cases share one set of maps; each line rebinds its key, so the macro read back is always
    // the one just parsed.
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.line), 0) << c.line;
        // ASSERT, so a slot that is not a macro stops the case before target.macro is read as a
        // string.
        ASSERT_EQ(maps.top[c.key].kind, BIND_MACRO) << c.line;
        EXPECT_STREQ(maps.top[c.key].target.macro, c.macro) << c.line;
    }
}

TEST(ParseKeyName, PrefixMeta)
{
    TestMaps maps;
    // PREFIX-META makes C-o (15) point at the shared emacs_meta_keymap instead of a command.
    EXPECT_EQ(parse("C-o: PREFIX-META"), 0);
    ASSERT_EQ(maps.top[15].kind, BIND_KEYMAP);
    EXPECT_EQ(maps.top[15].target.keymap, emacs_meta_keymap);
}

TEST(ParseKeyseq, QuotedSequences)
{
    TestMaps maps;
    // A sequence of more than one key makes its first key, C-x (24), a prefix keymap holding the
    // last key.
    EXPECT_EQ(parse("\"\\C-xq\": yank"), 0);
    ASSERT_EQ(maps.top[24].kind, BIND_KEYMAP);
    EXPECT_EQ(maps.top[24].target.keymap['q'].target.function, cmd_yank);

    // \e goes through top[27], which TestMaps bound to esc, so the macro lands in esc.
    EXPECT_EQ(parse("\"\\ex\": \"macro\""), 0);
    ASSERT_EQ(maps.esc['x'].kind, BIND_MACRO);
    EXPECT_STREQ(maps.esc['x'].target.macro, "macro");

    EXPECT_EQ(parse("\"t\": 'in single quotes'"), 0);
    ASSERT_EQ(maps.top['t'].kind, BIND_MACRO);
    EXPECT_STREQ(maps.top['t'].target.macro, "in single quotes");

    // A quote inside the key part, escaped, does not end it; colons and
    // blanks inside the quotes are part of the sequence.
    EXPECT_EQ(parse("\"\\\": \" yank"), 0);
    // The key part is the three bytes '"', ':' and ' ', giving a chain of two prefix maps before
    // the command.
    ASSERT_EQ(maps.top['"'].kind, BIND_KEYMAP);
    ASSERT_EQ(maps.top['"'].target.keymap[':'].kind, BIND_KEYMAP);
    EXPECT_EQ(maps.top['"'].target.keymap[':'].target.keymap[' '].target.function, cmd_yank);

    // An unknown command leaves the sequence bound to nothing.
    EXPECT_EQ(parse("\"ab\": nothing-like-this"), 0);
    // The prefix map for 'a' is still made; only the final slot is left with a null function.
    ASSERT_EQ(maps.top['a'].kind, BIND_KEYMAP);
    EXPECT_EQ(maps.top['a'].target.keymap['b'].kind, BIND_FUNCTION);
    EXPECT_EQ(maps.top['a'].target.keymap['b'].target.function, nullptr);
}

TEST(ParseKeyseq, MissingClosingQuoteReported)
{
    TestMaps maps;
    for (const char *line : {"\"\\C-t: yank", "\"abc\\", "\"", "\"\\\""}) {
        // A fresh capture per line, so each report is checked on its own.
        bindtest::StderrCapture capture;
        EXPECT_EQ(parse(line), 1) << line;
        std::string text = capture.text();
        EXPECT_NE(text.find(": no closing `\"' in key binding\n"), std::string::npos) << line << " gave " << text;
        // Nothing was read from a file yet: the report says so plainly.
        EXPECT_EQ(text.rfind("quorel: (no file): line ", 0), 0u) << text;
    }
    // C-t is 20; the first unclosed line must not have bound it.
    EXPECT_EQ(maps.top[20].target.function, nullptr);
}

TEST(ParseLine, NothingBoundForAssignmentsCommentsAndSkipping)
{
    TestMaps maps;
    key_binding before[256];
    // A byte copy of all 256 slots, compared at the end to prove no line bound anything.
    memcpy(before, maps.top, sizeof before);
    bindtest::StderrCapture capture;
    for (const char *line : {"Control-t:= yank", "\"\\C-t\":= yank", "# Control-t: yank", "   ", "",
                             "\t# comment after blanks", ": yank"}) {
        EXPECT_EQ(parse(line), 0) << line;
    }
    EXPECT_EQ(qr_parse_and_bind(nullptr), 0);

    // While skipping, both a binding and a set line are ignored: completion-query-items stays at
    // 100. Skipping is cleared before the checks so later parsing is normal.
    init_skipping = 1;
    EXPECT_EQ(parse("Control-t: yank"), 0);
    EXPECT_EQ(parse("set completion-query-items 7"), 0);
    init_skipping = 0;

    EXPECT_EQ(memcmp(before, maps.top, sizeof before), 0);
    EXPECT_EQ(qr_completion_query_items, 100);
    // None of these lines, skipped or not, produces a report.
    EXPECT_EQ(capture.text(), "");
}

TEST(ParseLine, HugeAndOddLines)
{
    TestMaps maps;
    bindtest::StderrCapture capture;
    // A 1 MiB line checks that nothing is cut to a fixed-size buffer.
    std::string huge(1 << 20, 'x');
    EXPECT_EQ(parse(huge), 0);
    EXPECT_EQ(parse("\"" + huge), 1);
    EXPECT_EQ(parse("\"k\": \"" + huge + "\""), 0);
    ASSERT_EQ(maps.top['k'].kind, BIND_MACRO);
    // The whole megabyte macro is kept, not truncated.
    EXPECT_EQ(strlen(maps.top['k'].target.macro), huge.size());
    EXPECT_EQ(parse("set " + huge + " " + huge), 0);
    // Escapes at the edges of their ranges (\777, \x1ff, a trailing \C-) inside a key part still
    // parse.
    EXPECT_EQ(parse("\"\\777\\x1ff\\C-\": yank"), 0);
    EXPECT_EQ(parse("\x80\xfe: yank"), 0);
    // Only the unclosed quote of the second call is reported; the other odd lines pass silently.
    EXPECT_EQ(bindtest::count_reports(capture.text()), 1);  // the unclosed quote only
}

// The boolean variables a user can set, with the setting each one drives,
// written out here rather than taken from the library's table.
struct BooleanVariable {
    const char *name;
    int *setting;
};
// meta-flag and input-meta share &input_meta, so setting either changes the other; the tests
// compare by pointer to allow for that.
const BooleanVariable boolean_variable_list[] = {
    {"completion-ignore-case", &completion_ignore_case},
    {"convert-meta", &convert_meta},
    {"disable-completion", &qr_inhibit_completion},
    {"enable-keypad", &enable_keypad},
    {"expand-tilde", &expand_tilde},
    {"history-suggestions", &history_suggestions},
    {"horizontal-scroll-mode", &horizontal_scroll_mode},
    {"input-meta", &input_meta},
    {"mark-directories", &mark_directories},
    {"mark-modified-lines", &mark_modified_lines},
    {"meta-flag", &input_meta},
    {"output-meta", &output_meta},
    {"print-completions-horizontally", &print_completions_horizontally},
    {"show-all-if-ambiguous", &show_all_if_ambiguous},
    {"visible-stats", &visible_stats},
};

TEST(VariableBind, BooleansByNameInAnyCase)
{
    struct Value {
        const char *text;
        int result;
    } values[] = {{"on", 1}, {"off", 0}, {"ON", 1}, {"1", 1}, {"0", 0}, {"", 1}, {"yes", 0}, {"On ", 0}};
    for (const BooleanVariable &v : boolean_variable_list) {
        for (const Value &value : values) {
            *v.setting = !value.result;
            // Values that turn a setting on use the name in upper case, the others use it as
            // listed, so both spellings are covered.
            std::string name = (value.result ? upper(v.name) : std::string(v.name));
            EXPECT_EQ(qr_variable_bind(name.c_str(), value.text), 0);
            EXPECT_EQ(*v.setting, value.result) << name << " = '" << value.text << "'";
        }
    }
}

TEST(VariableBind, EachBooleanNameSetsItsOwnSettingOnly)
{
    for (const BooleanVariable &v : boolean_variable_list) {
        SCOPED_TRACE(v.name);
        for (const BooleanVariable &w : boolean_variable_list) *w.setting = 0;
        EXPECT_EQ(qr_variable_bind(v.name, "on"), 0);
        // Pointer comparison: when v is meta-flag, input-meta must read 1 as well, since both
        // drive input_meta.
        for (const BooleanVariable &w : boolean_variable_list)
            EXPECT_EQ(*w.setting, w.setting == v.setting ? 1 : 0) << "after setting " << v.name << ": " << w.name;

        // The reverse pass: everything on, then the one name turned off must clear only its own
        // setting.
        for (const BooleanVariable &w : boolean_variable_list) *w.setting = 1;
        EXPECT_EQ(qr_variable_bind(v.name, "off"), 0);
        for (const BooleanVariable &w : boolean_variable_list)
            EXPECT_EQ(*w.setting, w.setting == v.setting ? 0 : 1) << "after clearing " << v.name << ": " << w.name;
    }
}

TEST(VariableBind, Defaults)
{
    struct Case {
        const char *name;
        int value;
        int expected;
    } cases[] = {
        {"completion-ignore-case", completion_ignore_case, 0},
        {"convert-meta", convert_meta, 1},
        {"disable-completion", qr_inhibit_completion, 0},
        {"enable-keypad", enable_keypad, 0},
        {"expand-tilde", expand_tilde, 0},
        {"history-suggestions", history_suggestions, 0},
        {"horizontal-scroll-mode", horizontal_scroll_mode, 0},
        {"input-meta", input_meta, 0},
        {"mark-directories", mark_directories, 1},
        {"mark-modified-lines", mark_modified_lines, 0},
        {"output-meta", output_meta, 0},
        {"print-completions-horizontally", print_completions_horizontally, 0},
        {"show-all-if-ambiguous", show_all_if_ambiguous, 0},
        {"visible-stats", visible_stats, 0},
        {"bell-style", bell_style, 1},
        {"completion-query-items", qr_completion_query_items, 100},
        {"editing-mode", editing_mode, EMACS_EDITING},
    };
    // The values were read when the array was built, at the start of this test, before anything
    // here changes them.
    for (const Case &c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(comment_begin, nullptr);
    EXPECT_EQ(current_keymap, emacs_standard_keymap);
}

// Rows run in order on shared state; a row marked unchanged expects the result of the row before.
// A value that starts with a mode name ("vim", "emacsen") is taken, a shorter one ("v") is not.
// "keymap" changes only current_keymap, never editing_mode, and its names match exactly.
TEST(VariableBind, EditingModeAndKeymap)
{
    struct Case {
        const char *name;
        const char *value;
        int mode;
        qr_keymap map;
    } cases[] = {
        {"editing-mode", "vi", VI_EDITING, vi_insertion_keymap},
        {"editing-mode", "EMACS", EMACS_EDITING, emacs_standard_keymap},
        {"EDITING-MODE", "vim", VI_EDITING, vi_insertion_keymap},
        {"editing-mode", "foo", VI_EDITING, vi_insertion_keymap},  // unchanged
        {"editing-mode", "", VI_EDITING, vi_insertion_keymap},
        {"editing-mode", "emacsen", EMACS_EDITING, emacs_standard_keymap},
        {"editing-mode", "v", EMACS_EDITING, emacs_standard_keymap},
        {"keymap", "vi-insert", EMACS_EDITING, vi_insertion_keymap},
        {"keymap", "VI-INSERT", EMACS_EDITING, vi_insertion_keymap},  // names are exact: unchanged
        {"Keymap", "emacs-ctlx", EMACS_EDITING, emacs_ctlx_keymap},
        {"keymap", "nonesuch", EMACS_EDITING, emacs_ctlx_keymap},
        {"keymap", "vi-command", EMACS_EDITING, vi_movement_keymap},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qr_variable_bind(c.name, c.value), 0);
        EXPECT_EQ(editing_mode, c.mode) << c.name << " " << c.value;
        EXPECT_EQ(current_keymap, c.map) << c.name << " " << c.value;
    }
}

TEST(VariableBind, BellStyleAndCounts)
{
    struct Case {
        const char *name;
        const char *value;
        int bell;
    } bells[] = {
        {"bell-style", "none", 0},        {"bell-style", "", 1},           {"bell-style", "OFF", 0},
        {"bell-style", "Visible", 2},     {"bell-style", "bogus", 2},      {"bell-style", "on", 1},
        {"bell-style", "visible", 2},     {"bell-style", "audible", 1},    {"prefer-visible-bell", "on", 2},
        {"prefer-visible-bell", "", 1},   {"prefer-visible-bell", "1", 2}, {"prefer-visible-bell", "off", 1},
        {"PREFER-VISIBLE-BELL", "ON", 2},
    };
    // Rows run in order: "bogus" keeps the 2 left by "Visible". An empty value or "on" gives 1;
    // prefer-visible-bell maps on to 2 and off to 1.
    for (const Case &c : bells) {
        qr_variable_bind(c.name, c.value);
        EXPECT_EQ(bell_style, c.bell) << c.name << " '" << c.value << "'";
    }

    struct Count {
        const char *value;
        int items;
    } counts[] = {{"-5", 0}, {"", 100}, {"250", 250}, {"12abc", 12}, {"abc", 0}, {"99999999999999999999", 2147483647}};
    for (const Count &c : counts) {
        qr_variable_bind("Completion-Query-Items", c.value);
        EXPECT_EQ(qr_completion_query_items, c.items) << c.value;
    }
}

TEST(VariableBind, CommentBeginAndUnknownNames)
{
    EXPECT_EQ(qr_variable_bind("comment-begin", "//"), 0);
    EXPECT_STREQ(comment_begin, "//");
    EXPECT_EQ(qr_variable_bind("COMMENT-BEGIN", "; "), 0);
    EXPECT_STREQ(comment_begin, "; ");
    // An empty value leaves the previous comment-begin in place.
    EXPECT_EQ(qr_variable_bind("comment-begin", ""), 0);
    EXPECT_STREQ(comment_begin, "; ");

    bindtest::StderrCapture capture;
    EXPECT_EQ(qr_variable_bind("no-such-variable", "on"), 0);
    EXPECT_EQ(qr_variable_bind(nullptr, "on"), 0);
    // A null value, like an empty one, turns a boolean on; none of these calls prints anything.
    EXPECT_EQ(qr_variable_bind("show-all-if-ambiguous", nullptr), 0);
    EXPECT_EQ(show_all_if_ambiguous, 1);
    EXPECT_EQ(capture.text(), "");
}

TEST(ParseLine, SetLines)
{
    EXPECT_EQ(parse("set editing-mode vi"), 0);
    EXPECT_EQ(editing_mode, VI_EDITING);
    // The word "set" and the variable name are matched in any case.
    EXPECT_EQ(parse("SET Editing-Mode emacs"), 0);
    EXPECT_EQ(editing_mode, EMACS_EDITING);
    // Blanks after the name are skipped; from there the value runs to the end of the line, '#' and
    // trailing blanks included.
    EXPECT_EQ(parse("set\tcomment-begin   # and more  "), 0);
    EXPECT_STREQ(comment_begin, "# and more  ");  // the value runs to the end of the line
    // A boolean with no value turns on.
    EXPECT_EQ(parse("set mark-directories"), 0);
    EXPECT_EQ(mark_directories, 1);
    EXPECT_EQ(parse("set mark-directories off"), 0);
    EXPECT_EQ(mark_directories, 0);
    EXPECT_EQ(parse("set bell-style visible "), 0);  // trailing blank is part of the value
    EXPECT_EQ(bell_style, 1);
    EXPECT_EQ(parse("set"), 0);
}

TEST(KeymapNames, ByNameAndNameOf)
{
    struct Case {
        const char *name;
        qr_keymap map;
    } cases[] = {
        {"emacs", emacs_standard_keymap},    {"emacs-standard", emacs_standard_keymap},
        {"emacs-meta", emacs_meta_keymap},   {"emacs-ctlx", emacs_ctlx_keymap},
        {"vi", vi_movement_keymap},          {"vi-move", vi_movement_keymap},
        {"vi-command", vi_movement_keymap},  {"vi-insert", vi_insertion_keymap},
        {"Emacs", nullptr},                  {"vi-insertion", nullptr},
        {"", nullptr},                       {nullptr, nullptr},
    };
    // Names are exact: "Emacs" and "vi-insertion" find nothing, nor do empty and null names.
    for (const Case &c : cases) EXPECT_EQ(qr_get_keymap_by_name(c.name), c.map) << (c.name ? c.name : "(null)");

    // Where a map has several names, name-of returns one form: "emacs" and "vi", not their longer
    // aliases.
    EXPECT_STREQ(qr_get_keymap_name(emacs_standard_keymap), "emacs");
    EXPECT_STREQ(qr_get_keymap_name(emacs_meta_keymap), "emacs-meta");
    EXPECT_STREQ(qr_get_keymap_name(emacs_ctlx_keymap), "emacs-ctlx");
    EXPECT_STREQ(qr_get_keymap_name(vi_movement_keymap), "vi");
    EXPECT_STREQ(qr_get_keymap_name(vi_insertion_keymap), "vi-insert");
    // A new keymap appears in no name table, so it has no name.
    qr_keymap own = qr_make_keymap();  // stays current to the end of the test
    EXPECT_EQ(qr_get_keymap_name(own), nullptr);

    qr_set_keymap(own);
    EXPECT_EQ(qr_get_keymap(), own);
    // A null keymap is ignored; the current keymap stays as it was.
    qr_set_keymap(nullptr);
    EXPECT_EQ(qr_get_keymap(), own);
}

TEST(BindHelpers, KeyNamesAndPrefixSearch)
{
    struct Name {
        const char *word;
        int code;
    } names[] = {
        {"DEL", 127}, {"ESC", 27},     {"escape", 27}, {"LFD", 10},    {"NEWLINE", 10}, {"ret", 13},
        {"Return", 13}, {"Rubout", 127}, {"spc", 32},  {"Space", 32}, {"TAB", 9},      {"x", 'x'},
        {"xyz", 'x'}, {"\xe9", 0xe9},  {"", 0},       {"Spaces", 'S'},
    };
    // Known words match in any case and must match whole; any other word yields its first byte, so
    // "xyz" gives 'x', "Spaces" gives 'S' and the empty word gives 0.
    for (const Name &n : names) EXPECT_EQ(key_name_to_code(n.word), n.code) << n.word;

    const char *const meta[] = {"Meta", "M-", nullptr};
    const char *const none[] = {nullptr};
    // The search ignores case and looks anywhere in the text, so "m-" inside "C-m-x" counts as
    // "M-".
    EXPECT_EQ(text_contains_any("C-m-x", meta), 1);
    EXPECT_EQ(text_contains_any("xMETAx", meta), 1);
    EXPECT_EQ(text_contains_any("Mx", meta), 0);
    EXPECT_EQ(text_contains_any("anything", none), 0);

    struct Mode {
        int mode;
        const char *name;
    } modes[] = {{EMACS_EDITING, "emacs"}, {VI_EDITING, "vi"}, {5, "none"}};
    // A mode number that is neither emacs nor vi is named "none"; the loop leaves editing_mode at
    // 5, hence the reset after it.
    for (const Mode &m : modes) {
        editing_mode = m.mode;
        EXPECT_STREQ(editing_mode_name(), m.name);
    }
    editing_mode = EMACS_EDITING;
}

}  // namespace
