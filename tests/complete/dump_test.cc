// The listings of bindings, macros and variables: both forms, the init-file
// form read back to the same configuration, and keymaps that contain
// themselves or hold an empty prefix slot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "bind/bind_fixtures.h"
#include "complete_fixtures.h"
#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"
#include "keymaps/keymaps.h"

using namespace comptest;
using namespace qrtest;

namespace {

// Splits text at newlines: "a\nb\n" gives {"a", "b"}, with no empty entry for the final newline,
// while "a\n\nb" keeps an empty middle line and a last line without a newline still counts.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The line of a listing that starts with the given text, or "".
std::string line_starting(const std::string &text, const std::string &start)
{
    // rfind with position 0 only checks whether the line begins with start; the first such line
    // wins, and "" stands for none.
    for (const std::string &line : lines_of(text))
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// Reads every line of init-file text into current_keymap.
void read_back(const std::string &text)
{
    for (std::string line : lines_of(text)) {
        // Each line gets its own writable, NUL-terminated copy, since qr_parse_and_bind is handed
        // a plain char pointer rather than the std::string.
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        qr_parse_and_bind(buffer.data());
    }
}

// Gathers the key-sequence texts bound to function in map into a set, so comparisons ignore order
// and duplicates; every returned string and the array are freed, and a null list gives an empty
// set.
std::set<std::string> sequences_of(command_fn function, qr_keymap map)
{
    std::set<std::string> out;
    char **list = qr_invoking_keyseqs_in_map(function, map);
    for (int i = 0; list != nullptr && list[i] != nullptr; i++) {
        out.insert(list[i]);
        free(list[i]);
    }
    free(list);
    return out;
}

TEST(InvokingKeyseqs, DefaultsAndNone)
{
    std::set<std::string> forward = sequences_of(cmd_forward_char, emacs_standard_keymap);
    EXPECT_TRUE(forward.count("\\C-f"));
    std::set<std::string> word = sequences_of(cmd_forward_word, emacs_standard_keymap);
    EXPECT_TRUE(word.count("\\ef"));
    // A command bound nowhere yields a null list rather than an empty one, and so does a null
    // keymap.
    EXPECT_EQ(qr_invoking_keyseqs(cmd_dump_macros), nullptr);
    EXPECT_EQ(qr_invoking_keyseqs_in_map(cmd_forward_char, nullptr), nullptr);
}

TEST(InvokingKeyseqs, PrefixTextsForEveryKindOfPrefixKey)
{
    // Each binding is a prefix key followed by one letter, so every first key becomes a prefix
    // keymap; the prefixes cover control keys, escaped backslash and quote, a plain letter, and
    // two keys written in octal.
    const char *bindings[] = {"\\C-xa", "\\C-\\\\b", "\\C-?c", "\\\\d", "\\\"e", "qf", "\\C-@g", "\\233h", "\\351i"};
    // Every text reads back as its own sequence; a prefix from 128 up is
    // written in octal, which names the eight-bit key itself whatever
    // convert-meta says.
    for (int meta : {0, 1}) {
        SCOPED_TRACE(meta ? "convert-meta on" : "convert-meta off");
        convert_meta = meta;
        qr_keymap map = qr_make_bare_keymap();
        // All nine sequences go into one bare map, so the listing must walk nine separate prefix
        // keymaps.
        for (const char *b : bindings) qr_set_key(b, cmd_transpose_words, map);
        std::set<std::string> got = sequences_of(cmd_transpose_words, map);
        // Set equality means the listing gives back exactly the texts used to bind, neither more
        // nor fewer.
        EXPECT_EQ(got, std::set<std::string>(std::begin(bindings), std::end(bindings)));
        bindtest::release_keymap(map);
    }
}

TEST(FunctionDumper, SentenceAndInitFileForms)
{
    // Argument 0 gives sentences naming the keys of each command; argument 1 gives init-file
    // lines, with unbound commands as comment lines.
    std::string sentences = capture_output([] { qr_function_dumper(0); });
    std::string line = line_starting(sentences, "forward-char can be found on ");
    EXPECT_NE(line.find("\"\\C-f\""), std::string::npos) << line;
    EXPECT_EQ(line_starting(sentences, "dump-macros "), "dump-macros is not bound to any keys");

    std::string init = capture_output([] { qr_function_dumper(1); });
    EXPECT_NE(init.find("\"\\C-f\": forward-char\n"), std::string::npos);
    EXPECT_NE(init.find("# dump-macros (not bound)\n"), std::string::npos);
    // The init-file form opens with an empty line.
    EXPECT_EQ(init[0], '\n');
}

TEST(FunctionDumper, SevenSequencesListFiveAndDots)
{
    qr_keymap map = qr_make_bare_keymap();
    // Seven keys on one command: the sentence form names the first five and ends with "...".
    for (const char *k : {"a", "b", "c", "d", "e", "f", "g"}) qr_set_key(k, cmd_upcase_word, map);
    // The dumper lists current_keymap, so the test map is made current only around the capture and
    // the default put back before any check can stop the test.
    current_keymap = map;
    std::string text = capture_output([] { qr_function_dumper(0); });
    current_keymap = emacs_standard_keymap;
    EXPECT_EQ(line_starting(text, "upcase-word"), "upcase-word can be found on \"a\", \"b\", \"c\", \"d\", \"e\", ...");
    bindtest::release_keymap(map);
}

TEST(FunctionDumper, InitFileFormReadsBackToTheSameBindings)
{
    convert_meta = 0;
    std::string text = capture_output([] { qr_function_dumper(1); });
    // A bare keymap made current receives the read-back lines, so afterwards it holds only what
    // the listing carried.
    qr_keymap fresh = qr_make_bare_keymap();
    current_keymap = fresh;
    read_back(text);
    current_keymap = emacs_standard_keymap;
    // The sorted name array is null-terminated and freed as a whole at the end, not name by name.
    const char **names = funmap_sorted_names();
    for (int i = 0; names[i] != nullptr; i++) {
        command_fn f = qr_named_function(names[i]);
        if (f == cmd_do_lowercase_version) continue;  // every new keymap has it for A..Z
        EXPECT_EQ(sequences_of(f, fresh), sequences_of(f, emacs_standard_keymap)) << names[i];
    }
    free(names);
    // Listing the copy gives the same text again.
    current_keymap = fresh;
    std::string again = capture_output([] { qr_function_dumper(1); });
    current_keymap = emacs_standard_keymap;
    std::vector<std::string> a = lines_of(text), b = lines_of(again);
    // do-lowercase lines are dropped from both listings, matching their exclusion from the
    // per-command comparison above.
    a.erase(std::remove_if(a.begin(), a.end(), [](const std::string &l) { return l.find("do-lowercase") != std::string::npos; }), a.end());
    b.erase(std::remove_if(b.begin(), b.end(), [](const std::string &l) { return l.find("do-lowercase") != std::string::npos; }), b.end());
    EXPECT_EQ(a, b);
    bindtest::release_keymap(fresh);
}

// What a program prints on its standard output, and its exit status.
std::pair<std::string, int> run_program(const std::string &command)
{
    std::string output;
    // Only standard output comes through the pipe unless the command redirects standard error; a
    // failed popen gives {"", -1}.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    // A normal exit gives its status (exit 3 gives 3); death by a signal gives -1.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The listing of a fresh process, read by another fresh process, lists the
// same bindings again: keys 128 to 255 (self-insert in the default keymap)
// included, whatever convert-meta says where the listing is read.  A
// listing that named them as raw bytes would rebind ESC's keymap there
// (M-b, the arrow-key prefixes) and orphan the keymaps it replaced, which
// the sanitizer build reports as leaks through the exit status.
TEST(FunctionDumper, ReadsBackInAFreshProcessWhateverConvertMetaSays)
{
    const std::string host = build_dir() + "/tests/hosts/dump_host";
    bindtest::ScratchDir dir;
    for (const char *dump_meta : {"on", "off"}) {
        // Each listing comes from a fresh host process started with convert-meta on or off, so no
        // state from this test process leaks into it.
        auto [text, status] = run_program(host + " " + dump_meta);
        ASSERT_EQ(status, 0);
        // The eight-bit key appears as an octal escape, not a raw byte.
        EXPECT_NE(text.find("\"\\351\": self-insert\n"), std::string::npos);
        ASSERT_NE(text.find("\"\\e[A\": previous-history\n"), std::string::npos);
        std::string file = dir.write("listing.rc", text);
        for (const char *read_meta : {"on", "off"}) {
            SCOPED_TRACE(std::string("listed with convert-meta ") + dump_meta + ", read with it " + read_meta);
            // The second run reads the saved listing and lists again; 2>&1 folds any error or
            // sanitizer report into the output, so it makes the comparison fail and shows in its
            // message.
            auto [again, again_status] = run_program(host + " " + read_meta + " " + file + " 2>&1");
            EXPECT_EQ(again_status, 0) << again.substr(0, 2000);
            EXPECT_EQ(again, text);
        }
    }
}

TEST(MacroDumper, FormsAndRoundTrip)
{
    qr_keymap map = qr_make_bare_keymap();
    // Three macros: one under an ESC prefix, one holding escaped quotes and a backslash, one with
    // control keys in its text.
    qr_macro_bind("\\ex", "\\ea", map);
    qr_macro_bind("\\C-xq", "say \\\"hi\\\" \\\\ now", map);
    qr_macro_bind("\\C-o", "\\C-a#\\C-m", map);
    current_keymap = map;
    std::string init = capture_output([] { qr_macro_dumper(1); });
    std::string sentences = capture_output([] { qr_macro_dumper(0); });
    current_keymap = emacs_standard_keymap;
    EXPECT_NE(init.find("\"\\ex\": \"\\ea\"\n"), std::string::npos) << init;
    // The sentence form writes sequence and text without surrounding quotes.
    EXPECT_NE(sentences.find("\\ex outputs \\ea\n"), std::string::npos) << sentences;

    qr_keymap fresh = qr_make_bare_keymap();
    current_keymap = fresh;
    read_back(init);
    std::string again = capture_output([] { qr_macro_dumper(1); });
    current_keymap = emacs_standard_keymap;
    EXPECT_EQ(again, init);
    int kind = -1;
    // The lookup takes raw bytes, Control-X then q, not the "\\C-xq" text used to bind; kind is
    // set through the pointer.
    const char *macro = static_cast<const char *>(qr_function_of_keyseq("\x18q", fresh, &kind));
    EXPECT_EQ(kind, BIND_MACRO);
    // Reading back decodes the escapes, so the stored text holds a plain quote and a single
    // backslash.
    EXPECT_STREQ(macro, "say \"hi\" \\ now");
    bindtest::release_keymap(map);
    bindtest::release_keymap(fresh);
}

TEST(VariableDumper, FormsAndRoundTrip)
{
    // Sentence form with the defaults: an empty comment-begin shows as nothing between the quotes.
    std::string sentences = capture_output([] { qr_variable_dumper(0); });
    EXPECT_NE(sentences.find("mark-directories is set to `on'\n"), std::string::npos);
    EXPECT_NE(sentences.find("comment-begin is set to `'\n"), std::string::npos);
    EXPECT_NE(sentences.find("keymap is set to `emacs'\n"), std::string::npos);

    // Every setting away from its default, then listed, reset and read back.
    char *set_lines[] = {
        strdup("set completion-ignore-case on"), strdup("set mark-directories off"),
        strdup("set visible-stats on"),          strdup("set bell-style visible"),
        strdup("set comment-begin //"),          strdup("set completion-query-items 42"),
        strdup("set editing-mode vi"),           strdup("set expand-tilde on"),
    };
    // Each setting line is parsed from its own heap copy and freed right after.
    for (char *l : set_lines) {
        qr_parse_and_bind(l);
        free(l);
    }
    std::string init = capture_output([] { qr_variable_dumper(1); });
    // editing-mode vi shows in the listing as the keymap setting it leads to.
    EXPECT_NE(init.find("set keymap vi-insert\n"), std::string::npos) << init;
    EXPECT_NE(init.find("set comment-begin //\n"), std::string::npos);

    // Flipping every boolean and giving the other settings different values means read_back must
    // restore each one itself for the listings to match.
    for (const boolean_variable *v = boolean_variables; v->name != nullptr; v++) *v->setting = !*v->setting;
    bell_style = 1;
    free(comment_begin);
    comment_begin = nullptr;
    qr_completion_query_items = 100;
    editing_mode = EMACS_EDITING;
    current_keymap = emacs_standard_keymap;

    // The re-listing equals the first only if every value survived; the keymap and editing mode
    // are then put back so later tests start in emacs.
    read_back(init);
    EXPECT_EQ(capture_output([] { qr_variable_dumper(1); }), init);
    EXPECT_EQ(current_keymap, vi_insertion_keymap);
    EXPECT_EQ(qr_completion_query_items, 42);
    current_keymap = emacs_standard_keymap;
    editing_mode = EMACS_EDITING;
}

TEST(KeymapCycles, WalkersStopAtAKeymapOnTheirPath)
{
    char line[] = "Meta-Escape: prefix-meta";
    // Binding Meta-Escape to prefix-meta puts the meta keymap into its own ESC slot, a cycle.
    qr_parse_and_bind(line);
    ASSERT_EQ(emacs_meta_keymap[ESC_KEY].kind, BIND_KEYMAP);
    ASSERT_EQ(emacs_meta_keymap[ESC_KEY].target.keymap, emacs_meta_keymap);
    // Walkers still find the real sequence through the cycle and never list a repeated ESC.
    EXPECT_TRUE(sequences_of(cmd_forward_word, emacs_standard_keymap).count("\\ef"));
    std::string functions = capture_output([] { qr_function_dumper(1); });
    EXPECT_NE(functions.find("\"\\ef\": forward-word\n"), std::string::npos);
    EXPECT_EQ(functions.find("\\e\\e"), std::string::npos);
    qr_macro_bind("\\eq", "quoted", emacs_standard_keymap);
    std::string macros = capture_output([] { qr_macro_dumper(1); });
    // The macro listing holds just the one macro: no path runs around the cycle.
    EXPECT_EQ(macros, "\"\\eq\": \"quoted\"\n");

    // A host keymap that holds itself: listing and discarding end.
    qr_keymap map = qr_make_bare_keymap();
    // The map holds itself under Control-T; the dumper must stop there, and discarding must end
    // too.
    qr_generic_bind(BIND_KEYMAP, "\\C-t", map, map);
    qr_macro_bind("m", "M", map);
    current_keymap = map;
    EXPECT_EQ(capture_output([] { qr_macro_dumper(0); }), "m outputs M\n");
    current_keymap = emacs_standard_keymap;
    qr_discard_keymap(map);
    free(map);
}

TEST(KeymapCycles, EmptyPrefixSlotIsSkipped)
{
    qr_keymap map = qr_make_bare_keymap();
    // A keymap binding with a null target leaves an empty prefix slot that listing and searching
    // skip.
    qr_generic_bind(BIND_KEYMAP, "\\C-t", nullptr, map);
    qr_macro_bind("z", "Z", map);
    current_keymap = map;
    EXPECT_EQ(capture_output([] { qr_macro_dumper(1); }), "\"z\": \"Z\"\n");
    // With this map current, forward-char is bound nowhere, so the result is null.
    EXPECT_EQ(qr_invoking_keyseqs(cmd_forward_char), nullptr);
    current_keymap = emacs_standard_keymap;
    bindtest::release_keymap(map);
}

TEST(ListFunmapNames, SortedOnePerLine)
{
    // Each funmap name takes one line; more than fifty, in sorted order.
    std::vector<std::string> names = lines_of(capture_output([] { qr_list_funmap_names(); }));
    ASSERT_GT(names.size(), 50u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "menu-complete"), names.end());
}

TEST(DumpCommands, ArgumentChoosesTheInitFileForm)
{
    char pattern[] = "/tmp/quorel-comp-rc-XXXXXX";
    int fd = mkstemp(pattern);
    std::string rc = "\"\\C-o\": dump-variables\n\"\\C-t\": dump-macros\n\"\\C-xm\": \"mac\"\n";
    if (write(fd, rc.data(), rc.size()) < 0) perror("write");
    close(fd);
    SessionOptions o;
    o.inputrc = pattern;
    Session s(o);
    // Without an argument Control-O lists variables as sentences and leaves the line "ab" as
    // typed.
    LineResult r = s.read_line("> ", "ab" + C('o') + RET);
    EXPECT_EQ(r.line, "ab");
    EXPECT_NE(r.output.find("bell-style is set to `audible'"), std::string::npos);
    // M-4 gives a numeric argument, which switches the same command to the init-file form.
    r = s.read_line("> ", "ab" + M('4') + C('o') + RET);
    EXPECT_NE(r.output.find("set bell-style audible"), std::string::npos);
    // The prompt and line come back below the listing.
    int last = 0;
    // The last non-empty row must be the prompt and line, redrawn below the listing.
    for (int row = 0; row < s.screen().rows(); row++)
        if (!s.row(row).empty()) last = row;
    EXPECT_EQ(s.row(last), "> ab");
    r = s.read_line("> ", C('t') + RET);
    // Control-T lists the init file's macro in sentence form.
    EXPECT_NE(r.output.find("\\C-xm outputs mac"), std::string::npos);
    unlink(pattern);
}

}  // namespace
