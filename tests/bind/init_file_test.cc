// The init file: which file is read, line splitting, $if/$else/$endif with
// nesting, $include with its limits, and the reports for bad lines.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bind/bind.h"
#include "bind_fixtures.h"
#include "core/core.h"
#include "keymaps/commands.h"

using bindtest::ScratchDir;
using bindtest::StderrCapture;

namespace {

// Returns the command bound to one key of the emacs standard keymap. The EXPECT records a failure
// naming the key when the entry is not a function binding, such as a macro, but the pointer is
// still returned so the caller's own comparison runs as well.
command_fn emacs_key(int key)
{
    EXPECT_EQ(emacs_standard_keymap[key].kind, BIND_FUNCTION) << "key " << key;
    return emacs_standard_keymap[key].target.function;
}

// Forgets the file read last, as at start-up.
void forget_last_file()
{
    // A null argument to qr_read_init_file re-reads last_init_file when it is set, so each case
    // must clear it. Otherwise a case would read the previous case's file instead of choosing by
    // argument, INPUTRC and HOME.
    free(last_init_file);
    last_init_file = nullptr;
}

// Each of the three files binds C-o, which is control code 15, to a different command, so the
// command found at key 15 shows which file was chosen. A null or empty argument gives way to a
// non-empty INPUTRC. When both are missing or empty, ~/.inputrc under the scratch HOME is read.
TEST(InitFileName, ChosenInOrder)
{
    ScratchDir dir;
    std::string named = dir.write("named.rc", "C-o: yank\n");
    std::string from_env = dir.write("env.rc", "C-o: kill-line\n");
    dir.write(".inputrc", "C-o: undo\n");
    setenv("HOME", dir.path().c_str(), 1);

    struct Case {
        const char *what;
        const char *argument;
        const char *inputrc;  // null: unset
        command_fn expected;
    } cases[] = {
        {"argument first", named.c_str(), from_env.c_str(), cmd_yank},
        {"INPUTRC without argument", nullptr, from_env.c_str(), cmd_kill_line},
        {"INPUTRC unset", nullptr, nullptr, cmd_undo},
        {"INPUTRC empty", nullptr, "", cmd_undo},
        {"empty argument", "", from_env.c_str(), cmd_undo},
    };
    for (const Case &c : cases) {
        forget_last_file();
        // Only the function is cleared and the kind is kept, so emacs_key's kind check still
        // passes and the result reflects this case's read alone.
        emacs_standard_keymap[15].target.function = nullptr;
        if (c.inputrc)
            setenv("INPUTRC", c.inputrc, 1);
        else
            unsetenv("INPUTRC");
        // Zero means the file was opened and read; bad lines inside it do not change this value.
        EXPECT_EQ(qr_read_init_file(c.argument), 0) << c.what;
        EXPECT_EQ(emacs_key(15), c.expected) << c.what;
    }
}

// Once a file has been read, a null argument goes back to that file even though INPUTRC now names
// another one. Rewriting first.rc to bind undo proves it is read afresh rather than its old
// bindings being kept.
TEST(InitFileName, RereadUsesFileReadFirst)
{
    ScratchDir dir;
    std::string first = dir.write("first.rc", "C-o: yank\n");
    std::string other = dir.write("other.rc", "C-o: kill-line\n");
    ASSERT_EQ(qr_read_init_file(first.c_str()), 0);
    setenv("INPUTRC", other.c_str(), 1);

    dir.write("first.rc", "C-o: undo\n");
    EXPECT_EQ(qr_read_init_file(nullptr), 0);
    EXPECT_EQ(emacs_key(15), cmd_undo);
    EXPECT_STREQ(last_init_file, first.c_str());

    // The command re-reads the same file and puts the mode's keymap back.
    dir.write("first.rc", "C-o: yank\nset keymap vi\n");
    // The arguments are a count and the invoking key. The rewritten file ends by switching to the
    // vi keymap, so current_keymap being emacs afterwards shows the command restored it after
    // reading.
    EXPECT_EQ(cmd_re_read_init_file(1, 'r'), 0);
    EXPECT_EQ(emacs_key(15), cmd_yank);
    EXPECT_EQ(current_keymap, emacs_standard_keymap);
}

TEST(InitFileName, UnreadableFilesReportErrno)
{
    ScratchDir dir;
    std::string good = dir.write("good.rc", "C-o: yank\n");
    ASSERT_EQ(qr_read_init_file(good.c_str()), 0);

    StderrCapture capture;
    // Open failures return the errno value: ENOENT for a missing path and EISDIR for a directory.
    // Unlike bad lines, these print nothing.
    EXPECT_EQ(qr_read_init_file((dir.path() + "/missing.rc").c_str()), ENOENT);
    EXPECT_EQ(qr_read_init_file(dir.path().c_str()), EISDIR);
    EXPECT_EQ(capture.text(), "");
    // A failed read does not replace the file a re-read goes back to.
    EXPECT_STREQ(last_init_file, good.c_str());
}

TEST(InitFileLines, ErrorOnOneLineLeavesTheOthers)
{
    ScratchDir dir;
    std::string file = dir.write("errors.rc",
                                 "# line 1\n"
                                 "\n"
                                 "   # line 3\n"
                                 "set bell-style none\n"
                                 "C-o: yank\n"
                                 "C-t: upcase-word\n"
                                 "\"\\C-q: kill-line\n"
                                 "C-]: downcase-word");  // no newline at the end
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    // Reports have the form "quorel: <name>: line <n>: <message>", with the line number counted
    // from 1.
    EXPECT_EQ(capture.text(), "quorel: " + file + ": line 7: no closing `\"' in key binding\n");
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_EQ(emacs_key(29), cmd_downcase_word);
    EXPECT_EQ(emacs_key(17), cmd_quoted_insert);  // the bad line bound nothing
    // After "set bell-style none" the variable holds 0.
    EXPECT_EQ(bell_style, 0);
}

// A binding to a command name that does not exist still leaves the key
// bound to nothing, but the line is reported like any other bad line, so
// that a misspelt name does not silently kill a key.  Unprintable bytes of
// the name are shown in the key notation.
TEST(InitFileLines, UnknownCommandNamesAreReported)
{
    ScratchDir dir;
    std::string file = dir.write("names.rc",
                                 "\"n\": no-such-command\n"
                                 "C-o: Yank\n"
                                 "C-t: upcase-wrod\n"
                                 "\"\\C-xq\": forward-char\n"
                                 "Meta-q: also\x1b[31mred\n"
                                 "\"w\": \"a macro\"\n"
                                 "C-]: prefix-meta\n");
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    const std::string prefix = "quorel: " + file + ": line ";
    EXPECT_EQ(capture.text(), prefix + "1: unknown command `no-such-command'\n" + prefix +
                                  "3: unknown command `upcase-wrod'\n" + prefix +
                                  "5: unknown command `also\\e[31mred'\n");
    // The keys keep what the line gives them: nothing.
    EXPECT_EQ(emacs_standard_keymap['n'].kind, BIND_FUNCTION);
    // The kind stays BIND_FUNCTION while the function is null, so the unknown name overwrote the
    // key rather than leaving its earlier binding.
    EXPECT_EQ(emacs_standard_keymap['n'].target.function, nullptr);
    EXPECT_EQ(emacs_key(20), nullptr);
    EXPECT_EQ(emacs_key(15), cmd_yank);  // names ignore case
}

TEST(InitFileLines, NameInReportsIsTheOneGiven)
{
    ScratchDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    dir.write("tilde.rc", "$endif\n");
    StderrCapture capture;
    // The report names the file as "~/tilde.rc", as it was passed, not the path expanded from
    // HOME.
    EXPECT_EQ(qr_read_init_file("~/tilde.rc"), 0);
    std::string host_line = "$else";
    qr_parse_and_bind(host_line.data());
    // A line the host parses afterwards reports with the last file's name
    // and the line count where reading stopped.
    EXPECT_EQ(capture.text(), "quorel: ~/tilde.rc: line 1: $endif without matching $if\n"
                              "quorel: ~/tilde.rc: line 2: $else found without matching $if\n");
}

// Stray $endif and $else are reported but leave the depth at zero. "$bogus" and a bare "$" both
// give "unknown parser directive". $IF/$ENDIF are accepted in any case, and "Other" matches the
// application name "other", so C-o is bound.
TEST(InitFileLines, DirectiveErrors)
{
    ScratchDir dir;
    std::string file = dir.write("directives.rc",
                                 "$endif\n"
                                 "$else\n"
                                 "$bogus thing\n"
                                 "$\n"
                                 "$IF Other\n"
                                 "C-o: yank\n"
                                 "$ENDIF\n");
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    std::string prefix = "quorel: " + file + ": line ";
    EXPECT_EQ(capture.text(), prefix + "1: $endif without matching $if\n" + prefix +
                                  "2: $else found without matching $if\n" + prefix +
                                  "3: unknown parser directive\n" + prefix + "4: unknown parser directive\n");
    EXPECT_EQ(emacs_key(15), cmd_yank);
    // Both being zero shows that the stray directives neither underflowed the stack nor left
    // skipping on.
    EXPECT_EQ(init_skipping, 0);
    EXPECT_EQ(conditional_depth, 0);
}

TEST(InitFileLines, OddBytesAndLongLines)
{
    ScratchDir dir;
    std::string content = "C-o: yank\n";
    content += std::string("\x80\xff\xfe: \"\xe9\"\n");
    // The length 18 keeps the embedded NUL: "C-t: " is 5 bytes, "up" 2, the NUL 1, "case-word" 9
    // and the newline 1.
    content += std::string("C-t: up\0case-word\n", 18);  // a NUL cuts the line short
    content += std::string(1 << 20, 'z') + "\n";
    content += "\"" + std::string(1 << 20, 'q') + "\n";  // unclosed: reported
    content += "$if " + std::string(1 << 20, 'a') + "\n$endif\n";
    // A lone carriage return line is passed over without a report.
    content += "\r\n";
    content += "C-]: downcase-word\n";
    std::string file = dir.write("odd.rc", content);
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    EXPECT_EQ(bindtest::count_reports(capture.text()), 2);
    EXPECT_NE(capture.text().find(": line 3: unknown command `up'"), std::string::npos);
    EXPECT_NE(capture.text().find(": line 5: no closing"), std::string::npos);
    EXPECT_EQ(emacs_key(15), cmd_yank);
    // Key 20 ends up null, so the line cut at the NUL still rebinds C-t, to nothing.
    EXPECT_EQ(emacs_key(20), nullptr);  // "up" names no command
    EXPECT_EQ(emacs_key(29), cmd_downcase_word);
}

// These expectations require the editing mode to be emacs. The vi test fails, so its $else branch
// is read, and "MODE=Emacs" passes because both the key and the value ignore case.
TEST(Conditionals, ModeSelectsBranch)
{
    ScratchDir dir;
    std::string file = dir.write("mode.rc",
                                 "$if mode=vi\n"
                                 "C-o: yank\n"
                                 "$else\n"
                                 "C-t: upcase-word\n"
                                 "$endif\n"
                                 "$if MODE=Emacs\n"
                                 "C-]: downcase-word\n"
                                 "$endif\n");
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    EXPECT_EQ(emacs_key(15), nullptr);
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_EQ(emacs_key(29), cmd_downcase_word);
}

// term= compares either the whole terminal name or its part before the first '-', ignoring case.
// So "xterm" and "XTERM-256COLOR" match "xterm-256color", while "256color" and "xterm-256" do not.
// With no terminal name, the whole test text is compared as an application name. Empty tests, an
// unknown mode and an empty term= all fail.
TEST(Conditionals, TerminalAndApplicationTests)
{
    struct Case {
        const char *terminal;  // qr_terminal_name, or null
        const char *application;
        const char *test;
        bool selected;
    } cases[] = {
        {nullptr, "other", "term=xterm", false},
        {nullptr, "term=xterm", "term=xterm", true},  // compared as an application name
        {"xterm-256color", "other", "term=xterm", true},
        {"xterm-256color", "other", "term=XTERM-256COLOR", true},
        {"xterm-256color", "other", "term=256color", false},
        {"xterm-256color", "other", "term=xterm-256", false},
        {"vt100", "other", "TERM=vt100", true},
        {"vt100", "other", "term=", false},
        {nullptr, "other", "Other", true},
        {nullptr, "other", "other trailing words", true},  // the test is cut at a blank
        {nullptr, "mysh", "other", false},
        {nullptr, "mysh", "MySh", true},
        {nullptr, "other", "mode=nonsense", false},
        {nullptr, "other", "", false},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        // The global is a plain char pointer, hence the cast.
        qr_terminal_name = const_cast<char *>(c.terminal);
        qr_quorel_name = c.application;
        std::string file = dir.write("cond.rc", std::string("$if ") + c.test + "\nC-o: yank\n$endif\n");
        emacs_standard_keymap[15].target.function = nullptr;
        EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
        EXPECT_EQ(emacs_key(15) == cmd_yank, c.selected)
            << "term " << (c.terminal ? c.terminal : "(null)") << ", application " << c.application << ", $if "
            << c.test;
        // Each file closes its $if, so skipping must be off after every read, whether the branch
        // was taken or not.
        EXPECT_EQ(init_skipping, 0);
    }
    // Later tests rely on these values: no terminal name and the application name "other", which
    // for example "$IF Other" matches.
    qr_terminal_name = nullptr;
    qr_quorel_name = "other";
}

// Traced in emacs mode: the outer vi test fails, so the whole first half is skipped, including the
// inner $else. The outer $else is taken, the inner vi test fails, and its $else binds C-w. C-t,
// C-] and C-q keep their default commands checked below.
TEST(Conditionals, NestingWithElse)
{
    ScratchDir dir;
    std::string file = dir.write("nest.rc",
                                 "$if mode=vi\n"        // fails in emacs mode
                                 "  $if mode=emacs\n"
                                 "  C-o: yank\n"
                                 "  $else\n"
                                 "  C-t: upcase-word\n"  // inside a skipped section: stays skipped
                                 "  $endif\n"
                                 "C-]: downcase-word\n"
                                 "$else\n"
                                 "  $if mode=vi\n"
                                 "  C-q: kill-line\n"
                                 "  $else\n"
                                 "  C-w: undo\n"         // the one branch that is read
                                 "  $endif\n"
                                 "$endif\n"
                                 "C-x: yank\n");
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    EXPECT_EQ(emacs_key(15), nullptr);
    EXPECT_EQ(emacs_key(20), cmd_transpose_chars);
    EXPECT_EQ(emacs_key(29), cmd_character_search);
    EXPECT_EQ(emacs_key(17), cmd_quoted_insert);
    EXPECT_EQ(emacs_key(23), cmd_undo);
    EXPECT_EQ(emacs_key(24), cmd_yank);
    EXPECT_EQ(conditional_depth, 0);
}

// One hundred passing $if other lines stack up. Reaching capacity above 100 shows the stack grows
// as depth rises, and the binding inside the innermost level still takes effect.
TEST(Conditionals, DeepNestingGrowsTheStack)
{
    ScratchDir dir;
    std::string content;
    for (int i = 0; i < 100; i++) content += "$if other\n";
    content += "C-o: yank\n";
    for (int i = 0; i < 100; i++) content += "$endif\n";
    content += "C-t: upcase-word\n";
    std::string file = dir.write("deep.rc", content);
    EXPECT_EQ(qr_read_init_file(file.c_str()), 0);
    EXPECT_EQ(emacs_key(15), cmd_yank);
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_GT(conditional_capacity, 100);
}

// The tilde is expanded from HOME. A missing file, a name with a trailing blank (which names no
// existing file) and a bare $include are all ignored without any report.
TEST(Include, RelativeTildeAndMissingFiles)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/sub").c_str(), 0700), 0);
    setenv("HOME", dir.path().c_str(), 1);
    dir.write("sub/relative.rc", "C-o: yank\n");
    dir.write("home.rc", "C-t: upcase-word\n");
    std::string top = dir.write("top.rc",
                                "$include sub/relative.rc\n"
                                "$include ~/home.rc\n"
                                "$include missing.rc\n"
                                "$include sub/relative.rc \n"  // blanks are part of the name
                                "$include\n"
                                "C-]: downcase-word\n");
    // getcwd fails rather than truncating if the path exceeds 4096 bytes, and the ASSERT stops the
    // test in that case.
    char saved_cwd[4096];
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(top.c_str()), 0);
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(chdir(saved_cwd), 0);

    EXPECT_EQ(emacs_key(15), cmd_yank);
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_EQ(emacs_key(29), cmd_downcase_word);
    // An included file never becomes the file a re-read goes back to.
    EXPECT_STREQ(last_init_file, top.c_str());
    // The include depth returns to zero once the outermost file is done.
    EXPECT_EQ(init_include_depth, 0);
}

TEST(Include, ReportsCarryEachFilesNameAndLines)
{
    ScratchDir dir;
    std::string inner = dir.write("inner.rc", "C-o: yank\n$bogus\n");
    std::string outer = dir.write("outer.rc", "$endif\n$include " + inner + "\n$else\n");
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(outer.c_str()), 0);
    EXPECT_EQ(capture.text(), "quorel: " + outer + ": line 1: $endif without matching $if\n" + "quorel: " +
                                  inner + ": line 2: unknown parser directive\n" + "quorel: " + outer +
                                  ": line 3: $else found without matching $if\n");
    EXPECT_STREQ(current_init_file, outer.c_str());
}

// The $if opened in inner.rc is still open on return. It skips the outer C-o line, the outer $else
// takes its branch, and the outer $endif closes it, leaving the depth at zero.
TEST(Include, OpenConditionalGovernsIncludingFile)
{
    ScratchDir dir;
    std::string inner = dir.write("inner.rc", "$if mode=vi\n");
    std::string outer = dir.write("outer.rc", "$include " + inner + "\nC-o: yank\n$else\nC-t: upcase-word\n$endif\n");
    EXPECT_EQ(qr_read_init_file(outer.c_str()), 0);
    EXPECT_EQ(emacs_key(15), nullptr);
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_EQ(conditional_depth, 0);
}

// The read must finish, and print nothing, while the bindings after the include lines still take
// effect.
TEST(Include, LoopsEndQuickly)
{
    ScratchDir dir;
    // A file that includes itself many times over, and a pair that include
    // each other: without a guard the work would grow without bound.
    std::string self;
    for (int i = 0; i < 20; i++) self += "$include " + dir.path() + "/self.rc\n";
    self += "C-o: yank\n";
    std::string self_file = dir.write("self.rc", self);
    dir.write("a.rc", "$include " + dir.path() + "/b.rc\nC-t: upcase-word\n");
    dir.write("b.rc", "$include " + dir.path() + "/a.rc\n$include " + dir.path() + "/a.rc\nC-]: downcase-word\n");

    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(self_file.c_str()), 0);
    EXPECT_EQ(qr_read_init_file((dir.path() + "/a.rc").c_str()), 0);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(emacs_key(15), cmd_yank);
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);
    EXPECT_EQ(emacs_key(29), cmd_downcase_word);
    EXPECT_EQ(init_include_depth, 0);
}

// With limit L, files 0 through L, that is L+1 files, are read, and the rest of the chain is never
// opened.
TEST(Include, DepthLimitedToSixteen)
{
    ScratchDir dir;
    // file0 includes file1 ... includes file20; file N binds M-<letter N>.
    for (int n = 0; n <= 20; n++) {
        // The key sequence is escape followed by letter n, which the loop below looks up in
        // emacs_meta_keymap at that letter.
        std::string content = "\"\\e" + std::string(1, static_cast<char>('a' + n)) + "\": yank\n";
        if (n < 20) content += "$include " + dir.path() + "/file" + std::to_string(n + 1) + ".rc\n";
        dir.write("file" + std::to_string(n) + ".rc", content);
    }
    EXPECT_EQ(qr_read_init_file((dir.path() + "/file0.rc").c_str()), 0);
    for (int n = 0; n <= 20; n++) {
        bool bound = emacs_meta_keymap['a' + n].kind == BIND_FUNCTION &&
                     emacs_meta_keymap['a' + n].target.function == cmd_yank;
        EXPECT_EQ(bound, n <= INIT_INCLUDE_MAX_DEPTH) << "depth " << n;
    }
}

// The expected values are those that the shipped example file sets, so a change to
// examples/inputrc must be matched here. HOME supplies the .inputrc.local that sets C-t.
TEST(InitFileLines, SampleFileReadsCleanly)
{
    ScratchDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    dir.write(".inputrc.local", "C-t: upcase-word\n");
    qr_terminal_name = const_cast<char *>("xterm-256color");
    StderrCapture capture;
    EXPECT_EQ(qr_read_init_file(QUOREL_SOURCE_DIR "/examples/inputrc"), 0);
    EXPECT_EQ(capture.text(), "");
    qr_terminal_name = nullptr;

    EXPECT_EQ(bell_style, 2);
    EXPECT_EQ(qr_completion_query_items, 150);
    EXPECT_EQ(emacs_meta_keymap[DEL_KEY].target.function, cmd_backward_kill_word);
    EXPECT_EQ(emacs_meta_keymap[8].target.function, cmd_backward_kill_word);
    ASSERT_EQ(emacs_standard_keymap[15].kind, BIND_MACRO);
    EXPECT_STREQ(emacs_standard_keymap[15].target.macro, "> ");
    ASSERT_EQ(emacs_meta_keymap['o'].kind, BIND_MACRO);
    EXPECT_STREQ(emacs_meta_keymap['o'].target.macro, "\x05 \"quoted\"\x01");
    EXPECT_EQ(emacs_ctlx_keymap['d'].target.function, cmd_dump_functions);
    // The lookup returns a generic pointer, so the command is cast before comparing.
    EXPECT_EQ(qr_function_of_keyseq("\x1b[H", emacs_standard_keymap, nullptr),
              reinterpret_cast<void *>(cmd_beginning_of_line));
    EXPECT_EQ(emacs_key(20), cmd_upcase_word);  // from the included file
}

TEST(InitFileLines, ReportWithoutAnyFile)
{
    StderrCapture capture;
    std::string line = "$else";
    qr_parse_and_bind(line.data());
    EXPECT_EQ(capture.text(), "quorel: (no file): line 0: $else found without matching $if\n");
}

}  // namespace
