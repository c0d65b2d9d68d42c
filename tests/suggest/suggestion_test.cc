// Suggestions from history, through the keys: what is suggested after each
// key, the keys that take it, what keeps it and what finds it again, where
// it is not shown, and a host's own suggestions.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bind/settings.h"
#include "core/core.h"
#include "display/display.h"
#include "harness/harness.h"

using namespace qrtest;

namespace {

// What the display would draw after the line now.
std::string shown()
{
    int length = 0;
    const char *text = display_suggestion(&length);
    return text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// The line buffer as the commands see it.
std::string line_now()
{
    return std::string(qr_line_buffer, static_cast<size_t>(qr_end));
}

// Records, before every key, the suggestion and the line.
struct KeyLog {
    std::vector<std::string> suggestions;
    std::vector<std::string> lines;
    explicit KeyLog(Session &s)
    {
        s.on_each_key([this](int) {
            suggestions.push_back(shown());
            lines.push_back(line_now());
        });
    }
};

void add_lines(std::initializer_list<const char *> lines)
{
    for (const char *line : lines) add_history(line);
}

void suggestions_on()
{
    ASSERT_EQ(qr_variable_bind("history-suggestions", "on"), 0);
}

const std::initializer_list<const char *> kHistory = {
    "gen status", "ls -l", "gen commit -m fix", "grep foo",
};

TEST(Suggestions, TheNewestLineStartingWithTheTypedTextIsSuggested)
{
    add_lines(kHistory);
    suggestions_on();
    Session s;
    KeyLog log(s);
    LineResult r = s.read_line("> ", "gen sx" + DEL + RET);
    EXPECT_EQ(r.line, "gen s");
    // Before each key: nothing on the empty line, then the newest match of
    // each longer text; an entry equal to the text suggests nothing.
    std::vector<std::string> expected = {
        "", "rep foo", "n commit -m fix", " commit -m fix", "commit -m fix", "tatus", "", "tatus",
    };
    EXPECT_EQ(log.suggestions, expected);
    // The line never holds the suggestion.
    std::vector<std::string> lines = {"", "g", "ge", "gen", "gen ", "gen s", "gen sx", "gen s"};
    EXPECT_EQ(log.lines, lines);
    // Accepting takes it away for good.
    EXPECT_EQ(shown(), "");
}

TEST(Suggestions, AnEntryEqualToTheLineOrNoEntryGivesNone)
{
    add_lines({"gen", "make"});
    suggestions_on();
    Session s;
    KeyLog log(s);
    s.read_line("> ", "gen" + RET);
    EXPECT_EQ(log.suggestions, (std::vector<std::string>{"", "en", "n", ""}));
    log.suggestions.clear();
    s.read_line("> ", "x" + RET);
    EXPECT_EQ(log.suggestions, (std::vector<std::string>{"", ""}));
}

TEST(Suggestions, OffByDefault)
{
    add_lines(kHistory);
    Session s;
    KeyLog log(s);
    LineResult r = s.read_line("> ", "gen s" + RIGHT + RET);
    EXPECT_EQ(r.line, "gen s");
    EXPECT_EQ(r.bells, 1);  // forward-char at the end, as without suggestions
    for (const std::string &suggestion : log.suggestions) EXPECT_EQ(suggestion, "");
}

TEST(Suggestions, TheInitFileTurnsThemOn)
{
    char path[] = "/tmp/quorel-suggest-inputrc-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "set history-suggestions on\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    add_lines(kHistory);
    SessionOptions options;
    options.inputrc = path;
    Session s(options);
    LineResult r = s.read_line("> ", "ls" + RIGHT + RET);
    unlink(path);
    EXPECT_EQ(r.line, "ls -l");
    EXPECT_EQ(history_suggestions, 1);
}

// Each case typed key by key and pasted at once must give the same line.
void expect_suggestion_cases(const std::vector<KeyCase> &cases)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        for (const KeyCase &c : cases) {
            Session s;
            LineResult r = s.read_line("> ", c.keys + RET, feed);
            const char *how = feed == Feed::Typed ? "typed" : "pasted";
            EXPECT_EQ(r.line, c.line) << c.name << " (" << how << "): " << describe_keys(c.keys);
            EXPECT_EQ(r.bells, c.bells) << c.name << " (" << how << "): " << describe_keys(c.keys);
        }
    }
}

TEST(Suggestions, KeysThatTakeIt)
{
    add_lines(kHistory);
    suggestions_on();
    expect_suggestion_cases({
        {"Right takes all", "gen s" + RIGHT, "gen status"},
        {"C-f takes all", "gen s" + C('f'), "gen status"},
        {"C-e takes all", "gen s" + C('e'), "gen status"},
        {"a count changes nothing", "gen s" + M("3") + RIGHT, "gen status"},
        {"M-f takes a word", "gen c" + M('f'), "gen commit"},
        {"M-f again takes the next", "gen c" + M('f') + M('f'), "gen commit -m"},
        {"M-f with a count takes that many", "gen c" + M("2") + M('f'), "gen commit -m"},
        {"M-f with a huge count takes the rest", "gen c" + M("999") + M('f'), "gen commit -m fix"},
        {"M-f from a blank takes the blank and a word", "gen" + M('f'), "gen commit"},
        {"M-f then Right takes the rest", "gen c" + M('f') + RIGHT, "gen commit -m fix"},
        {"undo takes back only what was taken", "gen s" + RIGHT + C('_'), "gen s"},
        {"typing after taking", "ls" + RIGHT + "a", "ls -la"},
        {"nothing to take: the bell as before", "zzz" + RIGHT, "zzz", 1},
        {"a whole entry: nothing more to take", "ls -l" + RIGHT, "ls -l", 1},
        // Off the end there is no suggestion: the first key comes back to
        // the end, the second takes what is then shown.
        {"Right back to the end", "gen s" + C('b') + RIGHT, "gen s"},
        {"then Right takes", "gen s" + C('b') + RIGHT + RIGHT, "gen status"},
        {"C-e from the start moves only", "gen s" + C('a') + C('e'), "gen s"},
        {"C-e at the end again takes", "gen s" + C('a') + C('e') + C('e'), "gen status"},
        // Commands that move with the motions for themselves take nothing.
        {"kill-word at the end", "gen s" + M('d'), "gen s"},
        {"capitalize-word at the end", "gen s" + M('c'), "gen s"},
        {"delete-char with a count", "gen s" + M("2") + C('d'), "gen s", 1},
        {"M-b leaves it", "gen s" + M('b'), "gen s"},
    });
}

TEST(Suggestions, TakingWordsFollowsTheCharacterRulesOfUtf8)
{
    add_lines({"echo h\xc3\xa9llo w\xc3\xb6rld", "x\xe2\x80\x94y z"});
    suggestions_on();
    SessionOptions options;
    options.utf8 = true;
    Session s(options);
    EXPECT_EQ(s.read_line("> ", "echo h" + M('f') + RET).line, "echo h\xc3\xa9llo");
    EXPECT_EQ(s.read_line("> ", "echo " + M('f') + M('f') + RET).line, "echo h\xc3\xa9llo w\xc3\xb6rld");
    // A dash is no word character: the word after it is taken with it.
    EXPECT_EQ(s.read_line("> ", "x" + M('f') + RET).line, "x\xe2\x80\x94y");
}

// A host's hook that records every call.
struct HookLog {
    std::vector<std::string> calls;
    std::string answer;  // the whole line to suggest; empty for none
};
HookLog *hook_log = nullptr;

char *recording_hook(const char *line, int length)
{
    hook_log->calls.push_back(std::string(line, static_cast<size_t>(length)));
    if (hook_log->answer.empty()) return nullptr;
    return strdup(hook_log->answer.c_str());
}

TEST(Suggestions, TypingWhatTheSuggestionSaysKeepsItAnythingElseFindsItAgain)
{
    HookLog hooks;
    hooks.answer = "gen status --short";
    hook_log = &hooks;
    qr_suggestion_hook = recording_hook;
    suggestions_on();
    Session s;
    KeyLog log(s);
    LineResult r = s.read_line("> ", "genx" + DEL + " s" + C('b') + C('f') + "t" + RET);
    EXPECT_EQ(r.line, "gen st");
    // Asked for "g"; "e" and "n" agree; "x" does not; the rubout asks
    // again; " " and "s" agree; C-b leaves the end, C-f comes back and asks
    // again; "t" agrees.
    std::vector<std::string> calls = {"g", "genx", "gen", "gen s"};
    EXPECT_EQ(hooks.calls, calls);
    std::vector<std::string> expected = {
        "", "en status --short", "n status --short", " status --short", "", " status --short",
        "status --short", "tatus --short", "", "tatus --short", "atus --short",
    };
    EXPECT_EQ(log.suggestions, expected);
    qr_suggestion_hook = nullptr;
}

TEST(Suggestions, TheHooksLineTakesThePlaceOfTheHistorys)
{
    HookLog hooks;
    hook_log = &hooks;
    qr_suggestion_hook = recording_hook;
    add_lines(kHistory);
    suggestions_on();
    struct Case {
        std::string answer;
        std::string keys;
        std::string line;
    } cases[] = {
        {"gen push", "gen" + RIGHT, "gen push"},
        // A line that does not start with the typed text is ignored, and so
        // is one that adds nothing; no answer means no suggestion, even
        // with a history that has one.
        {"got push", "gen" + RIGHT, "gen"},
        {"gen", "gen" + RIGHT, "gen"},
        {"ge", "gen" + RIGHT, "gen"},
        {"", "gen s" + RIGHT, "gen s"},
    };
    for (const Case &c : cases) {
        hooks.answer = c.answer;
        Session s;
        EXPECT_EQ(s.read_line("> ", c.keys + RET).line, c.line) << c.answer;
    }
    qr_suggestion_hook = nullptr;
}

TEST(Suggestions, AHugeSuggestionIsShownAndTaken)
{
    HookLog hooks;
    hooks.answer = "a" + std::string(1 << 20, 'z');
    hook_log = &hooks;
    qr_suggestion_hook = recording_hook;
    suggestions_on();
    Session s;
    KeyLog log(s);
    LineResult r = s.read_line("> ", "a" + RIGHT + RET);
    ASSERT_GE(log.suggestions.size(), 2u);
    EXPECT_EQ(log.suggestions[1].size(), size_t(1) << 20);
    EXPECT_EQ(r.line, hooks.answer);
    qr_suggestion_hook = nullptr;
}

TEST(Suggestions, NotShownWhileSearching)
{
    add_lines(kHistory);
    suggestions_on();
    Session s;
    KeyLog log(s);
    // A search for "l", given up with C-g: the line comes back, and with it
    // the suggestion.
    LineResult r = s.read_line("> ", "gen s" + C('r') + "l" + C('g') + RET);
    EXPECT_EQ(r.line, "gen s");
    ASSERT_EQ(log.suggestions.size(), 9u);
    EXPECT_EQ(log.suggestions[5], "tatus");  // before C-r
    EXPECT_EQ(log.suggestions[6], "");       // searching
    EXPECT_EQ(log.suggestions[7], "");
    EXPECT_EQ(log.suggestions[8], "tatus");  // the search given up
}

TEST(Suggestions, NotShownWhileANumericArgumentIsRead)
{
    add_lines(kHistory);
    suggestions_on();
    Session s;
    KeyLog log(s);
    LineResult r = s.read_line("> ", "ls" + ESC + "2" + "-" + RET);
    EXPECT_EQ(r.line, "ls--");
    ASSERT_EQ(log.suggestions.size(), 6u);
    EXPECT_EQ(log.suggestions[2], " -l");  // before ESC
    EXPECT_EQ(log.suggestions[3], "");     // the argument being read
    EXPECT_EQ(log.suggestions[4], "");
    EXPECT_EQ(log.suggestions[5], "");     // "ls--" has no match
}

TEST(Suggestions, ShownWhileInsertingInViButNotInCommandMode)
{
    add_lines(kHistory);
    suggestions_on();
    ASSERT_EQ(qr_variable_bind("editing-mode", "vi"), 0);
    Session s;
    KeyLog log(s);
    // Insert, leave for command mode, append at the end again.
    LineResult r = s.read_line("> ", "gen s" + ESC + "A" + RET);
    EXPECT_EQ(r.line, "gen s");
    ASSERT_EQ(log.suggestions.size(), 8u);
    EXPECT_EQ(log.suggestions[5], "tatus");  // inserting
    EXPECT_EQ(log.suggestions[6], "");       // command mode
    EXPECT_EQ(log.suggestions[7], "tatus");  // appending again
}

TEST(Suggestions, EveryChangeToTheHistoryIsSeen)
{
    suggestions_on();
    add_lines({"make all", "make test"});
    Session s;
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make test");
    add_history("make install");
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make install");
    history_entry *removed = remove_history(2);
    free(removed->line);
    free(removed);
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make test");
    history_entry *old = replace_history_entry(1, "make check", nullptr);
    free(old->line);
    free(old);
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make check");
    stifle_history(1);
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make check");
    add_history("make docs");
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make docs");
    clear_history();
    EXPECT_EQ(s.read_line("> ", "make" + RIGHT + RET).line, "make");
}

TEST(Suggestions, EditingARecalledLineSuggestsFromTheOthers)
{
    add_lines({"pack build --release", "pack test"});
    suggestions_on();
    Session s;
    // Up recalls "pack test" with the point at its end; nothing longer
    // starts with it.  Rubbing out back to "pack " suggests the newest
    // line starting with that, which is the recalled line itself.
    LineResult r = s.read_line("> ", UP + DEL + DEL + DEL + DEL + "b" + RIGHT + RET);
    EXPECT_EQ(r.line, "pack build --release");
    // The recalled entry keeps its text.
    EXPECT_STREQ(history_get(history_base + 1)->line, "pack test");
}

}  // namespace
