// End to end: an init file named by INPUTRC changes what keys do in a real
// quorel() call, is read again by "re-read-init-file", and its bad lines
// are reported while the good ones still work.
#include <gtest/gtest.h>

#include <string>

#include "bind/bind.h"
#include "bind_fixtures.h"
#include "harness/harness.h"

using namespace qrtest;
using bindtest::ScratchDir;

namespace {

TEST(InitFileSession, BindingsChangeWhatKeysDo)
{
    ScratchDir dir;
    SessionOptions options;
    options.inputrc = dir.write("inputrc",
                                "# macros and key names\n"
                                "set convert-meta on\n"
                                "\"\\C-o\": \"hello\"\n"
                                "Control-t: 'T'\n"
                                "Meta-q: \"[mq]\"\n"
                                "\"\\C-xy\": \"<xy>\"\n"
                                "$if mode=vi\n"
                                "\"\\C-o\": \"wrong\"\n"
                                "$endif\n"
                                "$if Other\n"
                                "\"z\": \"Z!\"\n"
                                "$endif\n");
    // The session runs in emacs mode, so the "$if mode=vi" line is skipped and C-o keeps "hello";
    // the "$if Other" section does apply here, as the "z" case shows.
    Session s(options);
    struct Case {
        const char *what;
        std::string keys;
        std::string line;
    } cases[] = {
        {"quoted sequence macro", C('o') + "!", "hello!"},
        {"key name macro", "a" + C('t') + "b", "aTb"},
        {"meta key as one byte", meta('q'), "[mq]"},
        {"meta key as ESC and key", M('q'), "[mq]"},
        {"sequence through the C-x prefix", C('x') + "y", "<xy>"},
        {"application section", "z", "Z!"},
    };
    for (const Case &c : cases) {
        // With convert-meta on, meta('q') as a single byte and M('q') as ESC then q both reach the
        // "[mq]" macro.
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.line) << c.what;
        EXPECT_EQ(r.bells, 0) << c.what;
        EXPECT_EQ(r.errors, "") << c.what;
    }
    // The screen shows every line as the macros typed it.
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(s.row(static_cast<int>(i)), "> " + cases[i].line);
}

TEST(InitFileSession, BadLinesReportedGoodLinesKept)
{
    ScratchDir dir;
    SessionOptions options;
    options.inputrc = dir.write("inputrc",
                                "\"\\C-o\": \"one\"\n"
                                "$endif\n"
                                "\"\\C-t: never\n"
                                "\"\\C-]\": \"two\"\n");
    Session s(options);
    LineResult r = s.read_line("> ", C('o') + C(']') + RET);
    EXPECT_EQ(r.line, "onetwo");
    EXPECT_EQ(r.errors, "quorel: " + options.inputrc + ": line 2: $endif without matching $if\n" + "quorel: " +
                            options.inputrc + ": line 3: no closing `\"' in key binding\n");
}

TEST(InitFileSession, RereadPicksUpChanges)
{
    ScratchDir dir;
    SessionOptions options;
    options.inputrc = dir.write("inputrc", "\"\\C-o\": \"before\"\n");
    Session s(options);
    EXPECT_EQ(s.read_line("> ", C('o') + RET).line, "before");

    // The file is rewritten while the session lives; C-x C-r in the next line reads it again, so
    // C-o in the same line already gives the new macro.
    dir.write("inputrc", "\"\\C-o\": \"after\"\n");
    LineResult r = s.read_line("> ", C('x') + C('r') + C('o') + RET);
    EXPECT_EQ(r.line, "after");
    EXPECT_EQ(r.bells, 0);
}

TEST(InitFileSession, UnboundKeyRingsAfterUnbinding)
{
    ScratchDir dir;
    SessionOptions options;
    // "a" bound to a name that is no command: the key is unbound.
    options.inputrc = dir.write("inputrc", "a: no-such-command\n");
    Session s(options);
    LineResult r = s.read_line("> ", "bac" + RET);
    EXPECT_EQ(r.line, "bc");
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(s.row(0), "> bc");
}

}  // namespace
