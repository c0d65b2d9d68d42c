// The completion commands as a user drives them: one match, a common
// prefix, a second press, insert-completions, menu-complete with counts,
// the host hooks, and quoting that a POSIX shell reads back as the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "complete_fixtures.h"
#include "core/core.h"
#include "harness/harness.h"

using namespace comptest;
using namespace qrtest;

namespace {

// Session options whose init file holds the given lines.
struct InitFile {
    std::string path;
    explicit InitFile(const std::string &lines)
    {
        char pattern[] = "/tmp/quorel-comp-rc-XXXXXX";
        int fd = mkstemp(pattern);
        path = pattern;
        if (fd >= 0) {
            if (write(fd, lines.data(), lines.size()) < 0) perror("write");
            close(fd);
        }
    }
    ~InitFile() { unlink(path.c_str()); }
    SessionOptions options() const
    {
        SessionOptions o;
        o.inputrc = path;
        return o;
    }
};

struct Case {
    const char *what;
    std::string keys;
    std::string line;
    int bells;
};

// Runs each case on a fresh line of one session and checks line and bells.
void run_cases(Session &s, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        int before = s.bells_so_far();
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, c.line) << c.what << " keys " << describe_keys(c.keys);
        EXPECT_EQ(s.bells_so_far() - before, c.bells) << c.what;
    }
}

TEST(CompleteCommand, WordsFromAHostGenerator)
{
    generator_words() = {"apple", "apricot", "banana", "cherry", "cherries"};
    qr_completion_entry_function = list_generator;
    Session s;
    run_cases(s, {
                     {"one match gets a space", "eat b" + TAB, "eat banana ", 0},
                     {"common prefix, then the bell", "eat a" + TAB, "eat ap", 1},
                     {"prefix then more typing", "a" + TAB + "r" + TAB, "apricot ", 1},
                     {"no match rings", "x" + TAB, "x", 1},
                     {"completion in the middle adds no space", "bx" + C('b') + TAB, "bananax", 0},
                     {"empty line offers everything", TAB, "", 1},
                     {"insert-completions is one undo", "ch" + M('*'), "cherries cherry ", 0},
                     {"insert-completions undone", "ch" + M('*') + C('_'), "ch", 0},
                 });
}

TEST(CompleteCommand, TypedAndPastedGiveTheSameLine)
{
    generator_words() = {"apple", "apricot", "banana"};
    qr_completion_entry_function = list_generator;
    const std::string scripts[] = {
        "eat b" + TAB + "and a" + TAB + "r" + TAB,
        "a" + TAB + TAB + "p" + M('?') + "x",
        "x a" + M('*') + C('_') + "b" + TAB,
    };
    for (const std::string &keys : scripts) {
        LineResult a, b;
        std::string screen_a, screen_b;
        {
            Session typed;
            a = typed.read_line("> ", keys + RET, Feed::Typed);
            screen_a = typed.screen().text();
        }
        {
            Session pasted;
            b = pasted.read_line("> ", keys + RET, Feed::Pasted);
            screen_b = pasted.screen().text();
        }
        EXPECT_EQ(a.line, b.line) << describe_keys(keys);
        EXPECT_EQ(a.bells, b.bells) << describe_keys(keys);
        EXPECT_EQ(screen_a, screen_b) << describe_keys(keys);
    }
}

TEST(CompleteCommand, AppendCharacterAndInhibit)
{
    generator_words() = {"word"};
    qr_completion_entry_function = list_generator;
    Session s;
    qr_completion_append_character = 0;
    run_cases(s, {{"no suffix", "w" + TAB, "word", 0}});
    qr_completion_append_character = '.';
    run_cases(s, {{"own suffix", "w" + TAB, "word.", 0}});
    qr_completion_append_character = ' ';
    qr_inhibit_completion = 1;
    run_cases(s, {{"tab is a tab", "w" + TAB, "w\t", 0}});
    qr_inhibit_completion = 0;
}

TEST(CompleteCommand, SecondPressListsOnlyWhenTheFirstChangedNothing)
{
    generator_words() = {"abc", "abd"};
    qr_completion_entry_function = list_generator;
    Session s;
    LineResult r = s.read_line("> ", "ab" + TAB + TAB + RET);
    EXPECT_EQ(r.line, "ab");
    EXPECT_EQ(s.row(1), "abc  abd");
    EXPECT_EQ(s.row(2), "> ab");

    // The first press inserts the prefix, so the second completes again.
    Session t;
    r = t.read_line("> ", "a" + TAB + TAB + RET);
    EXPECT_EQ(r.line, "ab");
    EXPECT_EQ(r.bells, 2);
    EXPECT_EQ(t.row(1), "");
}

// Hands out the list generator's words, but those starting with x only
// from the second search for them on: names that appeared meanwhile.
int x_searches = 0;
char *appearing_generator(const char *text, int state)
{
    if (text[0] == 'x') {
        if (state == 0) x_searches++;
        if (x_searches < 2) return nullptr;
    }
    return list_generator(text, state);
}

// A press that finds no match changes nothing, so the press after it lists,
// whatever a completion on an earlier line did to its line.
TEST(CompleteCommand, APressWithoutMatchesCountsAsChangingNothing)
{
    generator_words() = {"abc", "abd", "xa", "xb"};
    qr_completion_entry_function = appearing_generator;
    x_searches = 0;
    Session s;
    LineResult r = s.read_line("> ", "a" + TAB + RET);
    EXPECT_EQ(r.line, "ab") << "the first line's completion changed its line";
    r = s.read_line("> ", "x" + TAB + TAB + RET);
    EXPECT_EQ(r.line, "x");
    EXPECT_EQ(s.row(2), "xa  xb") << s.screen().text();
    EXPECT_EQ(s.row(3), "> x");
}

// Counts the searches the list generator starts.
int searches_started = 0;
char *counting_generator(const char *text, int state)
{
    if (state == 0) searches_started++;
    return list_generator(text, state);
}

// The press that lists after a press that found several matches and
// changed nothing lists what that press found: the matches are collected
// and sorted once for the pair.  Anything else in between, or another
// listing after it, collects them afresh.
TEST(CompleteCommand, TheListingAfterAPressReusesItsMatches)
{
    generator_words() = {"abd", "abc", "abe"};
    qr_completion_entry_function = counting_generator;
    struct Case {
        const char *name;
        std::string keys;
        int searches;
        std::string listed;
    } cases[] = {
        {"tab, tab", "ab" + TAB + TAB, 1, "abc  abd  abe"},
        {"tab, tab, tab", "ab" + TAB + TAB + TAB, 2, "abc  abd  abe"},
        {"a key between", "ab" + TAB + "c" + C('h') + TAB, 2, ""},
        {"possible-completions right after it", "ab" + TAB + M('?'), 1, "abc  abd  abe"},
        {"possible-completions alone", "ab" + M('?'), 1, "abc  abd  abe"},
        {"a press that changed the line keeps nothing", "a" + TAB + TAB + TAB, 2, "abc  abd  abe"},
    };
    for (const Case &c : cases) {
        searches_started = 0;
        Session s;
        LineResult r = s.read_line("> ", c.keys + RET);
        EXPECT_EQ(r.line, "ab") << c.name;
        EXPECT_EQ(searches_started, c.searches) << c.name;
        EXPECT_EQ(s.row(1), c.listed) << c.name;
    }
    qr_completion_entry_function = nullptr;
}

TEST(CompleteCommand, ShowAllIfAmbiguousListsAtOnce)
{
    InitFile rc("set show-all-if-ambiguous on\n");
    generator_words() = {"abc", "abd"};
    qr_completion_entry_function = list_generator;
    Session s(rc.options());
    LineResult r = s.read_line("> ", "a" + TAB + RET);
    EXPECT_EQ(r.line, "ab");
    EXPECT_EQ(s.row(1), "abc  abd");
    EXPECT_EQ(s.row(2), "> ab");
}

TEST(MenuComplete, CyclesWithCountsAndWrapsThroughTheTypedWord)
{
    InitFile rc("\"\\C-o\": menu-complete\n");
    generator_words() = {"ab", "ac"};
    qr_completion_entry_function = list_generator;
    Session s(rc.options());
    std::string o = C('o');
    run_cases(s, {
                     {"first", "x a" + o, "x ab ", 0},
                     {"second", "x a" + o + o, "x ac ", 0},
                     {"third puts the word back", "x a" + o + o + o, "x a", 1},
                     {"fourth starts again", "x a" + o + o + o + o, "x ab ", 1},
                     {"negative count runs backwards", "x a" + M('-') + o, "x ac ", 0},
                     {"count of two", "x a" + M('2') + o, "x ac ", 0},
                     // After another command the word is the empty one after the space.
                     {"another command starts afresh", "x a" + o + C('e') + o, "x ab ab ", 0},
                 });
    generator_words() = {"only"};
    run_cases(s, {{"one match on every press", "o" + o + o + o, "only ", 0}});
    generator_words() = {};
    run_cases(s, {{"nothing", "z" + o, "z", 1}});
}

// Word-list function state for the hook tests.
int attempted_calls = 0;
char **refuse_everything(const char *, int, int)
{
    attempted_calls++;
    qr_attempted_completion_over = 1;
    return nullptr;
}

int last_start = -1, last_end = -1;
std::string last_text;
char **record_word(const char *text, int start, int end)
{
    last_text = text;
    last_start = start;
    last_end = end;
    return nullptr;
}

TEST(CompleteHooks, AttemptedCompletionOverStopsFileNames)
{
    ScratchDir dir;
    dir.file("present");
    qr_attempted_completion_function = refuse_everything;
    Session s;
    LineResult r = s.read_line("> ", "p" + TAB + RET);
    EXPECT_EQ(r.line, "p");
    EXPECT_EQ(r.bells, 1);
    EXPECT_EQ(attempted_calls, 1);
    EXPECT_EQ(qr_attempted_completion_over, 0);

    // Returning null without the flag falls back to file names.
    qr_attempted_completion_function = record_word;
    r = s.read_line("> ", "ls $HOME p" + TAB + RET);
    EXPECT_EQ(r.line, "ls $HOME present ");
    EXPECT_EQ(last_text, "p");
    EXPECT_EQ(last_start, 9);
    EXPECT_EQ(last_end, 10);
    qr_attempted_completion_function = nullptr;
}

TEST(CompleteHooks, SpecialPrefixStaysInTheWord)
{
    qr_attempted_completion_function = record_word;
    qr_special_prefixes = "$";
    Session s;
    s.read_line("> ", "echo $HO" + TAB + RET);
    EXPECT_EQ(last_text, "$HO");
    qr_special_prefixes = nullptr;
    s.read_line("> ", "echo $HO" + TAB + RET);
    EXPECT_EQ(last_text, "HO");
    qr_attempted_completion_function = nullptr;
}

int filter_calls = 0;
// Drops every match that ends in ".o".
int drop_objects(char **list)
{
    filter_calls++;
    int out = 1;
    for (int i = 1; list[i] != nullptr; i++) {
        size_t n = strlen(list[i]);
        if (n > 2 && strcmp(list[i] + n - 2, ".o") == 0)
            free(list[i]);
        else
            list[out++] = list[i];
    }
    list[out] = nullptr;
    if (out == 1) {
        free(list[0]);
        list[0] = nullptr;
    }
    return 0;
}

TEST(CompleteHooks, IgnoreFunctionFiltersFileNames)
{
    ScratchDir dir;
    dir.file("main.c");
    dir.file("main.o");
    dir.file("only.o");
    qr_ignore_some_completions_function = drop_objects;
    Session s;
    run_cases(s, {
                     {"one left after the filter", "cc m" + TAB, "cc main.c ", 0},
                     {"everything filtered", "cc o" + TAB, "cc o", 1},
                 });
    EXPECT_EQ(filter_calls, 2);
    qr_ignore_some_completions_function = nullptr;
}

TEST(FileCompletion, DirectoriesGetASlashFilesASpace)
{
    ScratchDir dir;
    dir.dir("usr");
    dir.file("readme");
    Session s;
    run_cases(s, {
                     {"directory", "ls u" + TAB, "ls usr/", 0},
                     {"file at the end", "ls r" + TAB, "ls readme ", 0},
                 });
    mark_directories = 0;
    run_cases(s, {{"directory unmarked", "ls u" + TAB, "ls usr", 0}});
    mark_directories = 1;

    std::string home = dir.path();
    setenv("HOME", home.c_str(), 1);
    run_cases(s, {{"tilde directory", "cd ~/u" + TAB, "cd ~/usr/", 0}});
    expand_tilde = 1;
    run_cases(s, {{"tilde expanded", "cd ~/u" + TAB, "cd " + home + "/usr/", 0}});
    expand_tilde = 0;

    // The prefix takes its case from a match, so both agree on it here.
    dir.file("Makefile");
    dir.file("MakeRules");
    completion_ignore_case = 1;
    run_cases(s, {{"case ignored: the prefix replaces the word", "ls ma" + TAB, "ls Make", 1}});
    completion_ignore_case = 0;
    run_cases(s, {{"case counts", "ls ma" + TAB, "ls ma", 1}});
}

// ---- Quoting -------------------------------------------------------------------

// What a POSIX shell makes of the word: the line is run as a script whose
// command prints its arguments one per line between markers.
std::string shell_reads(const std::string &line)
{
    char script[] = "/tmp/quorel-comp-sh-XXXXXX";
    int fd = mkstemp(script);
    std::string text = "show() { for a in \"$@\"; do printf '<%s>' \"$a\"; done; }\n" + line + "\n";
    if (write(fd, text.data(), text.size()) < 0) perror("write");
    close(fd);
    std::string command = std::string("/bin/sh ") + script + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    unlink(script);
    return out;
}

void set_shell_quoting(const char *quotes)
{
    qr_completer_quote_characters = quotes;
    qr_filename_quote_characters = " \t\n\"\\'`@$><=;|&{(!";
}

TEST(FileQuoting, NamesWithQuotesReadBackAsTheSameName)
{
    ScratchDir dir;
    // Harmless payloads: a wrong quoting shows up as extra output, not harm.
    const std::string names[] = {
        "q\"; echo INJECTED; \"x", "d$HOME", "b`echo INJECTED`", "k\\slash", "it's here", "plain file",
        // Ending in a quote: the quote the name ends with is escaped, so it
        // does not close the stretch, which still needs its closing quote.
        "x\"", "y'", "z\\",
        // The history expansion character stands outside the quotes,
        // escaped, so that expanding the line leaves it alone.
        "wow!x", "!bang",
    };
    for (const std::string &name : names) dir.file(name);
    for (const char *quotes : {"\"'", "'\""}) {
        set_shell_quoting(quotes);
        Session s;
        for (const std::string &name : names) {
            // The first letter makes the match unique.
            std::string typed = name.substr(0, 1);
            LineResult r = s.read_line("> ", "show " + typed + TAB + RET);
            EXPECT_EQ(shell_reads(r.line), "<" + name + ">") << "quotes " << quotes << " line " << r.line << " bells " << r.bells << " dir " << dir.path();
            char *expanded = nullptr;
            EXPECT_EQ(history_expand(r.line.c_str(), &expanded), 0) << r.line;
            free(expanded);
        }
    }
    qr_completer_quote_characters = nullptr;
    qr_filename_quote_characters = nullptr;
}

TEST(FileQuoting, InsideAQuoteTheUserOpened)
{
    ScratchDir dir;
    dir.file("my file");
    dir.file("q\"; echo INJECTED; \"x");
    dir.file("it's");
    dir.file("wow!x");
    set_shell_quoting("\"'");
    Session s;
    LineResult r = s.read_line("> ", "cat \"my fi" + TAB + RET);
    EXPECT_EQ(r.line, "cat \"my file\" ");
    r = s.read_line("> ", "show \"q" + TAB + RET);
    EXPECT_EQ(shell_reads(r.line), "<q\"; echo INJECTED; \"x>") << r.line;
    r = s.read_line("> ", "show 'i" + TAB + RET);
    EXPECT_EQ(shell_reads(r.line), "<it's>") << r.line;
    // The history expansion character goes outside the user's quote too.
    for (const std::string typed : {"\"w", "'w", "\"wow", "'wow"}) {
        r = s.read_line("> ", "show " + typed + TAB + RET);
        EXPECT_EQ(shell_reads(r.line), "<wow!x>") << r.line;
        char *expanded = nullptr;
        EXPECT_EQ(history_expand(r.line.c_str(), &expanded), 0) << r.line;
        free(expanded);
    }
    qr_completer_quote_characters = nullptr;
    qr_filename_quote_characters = nullptr;
}

// insert-completions puts every name in the line, each quoted on its own,
// so that the shell reads back each name as one word: with no quote typed,
// with a quote the user opened (which goes, each name getting its own),
// and names that hold quotes themselves.
TEST(FileQuoting, InsertCompletionsQuotesEachNameOnItsOwn)
{
    ScratchDir dir;
    for (const char *name : {"my file", "my file2", "my 'odd\" one", "myplain", "my!bang"}) dir.file(name);
    const std::string all = "<my 'odd\" one><my file><my file2><my!bang><myplain>";
    for (const char *quotes : {"\"'", "'\""}) {
        set_shell_quoting(quotes);
        Session s;
        for (const std::string typed : {"my", "\"my", "'my"}) {
            for (Feed feed : {Feed::Typed, Feed::Pasted}) {
                LineResult r = s.read_line("> ", "show " + typed + M('*') + RET, feed);
                EXPECT_EQ(shell_reads(r.line), all) << "quotes " << quotes << " typed " << typed << " line " << r.line;
            }
        }
        // Undone in one step.
        LineResult r = s.read_line("> ", "show my" + M('*') + C('_') + RET);
        EXPECT_EQ(r.line, "show my");
    }
    qr_completer_quote_characters = nullptr;
    qr_filename_quote_characters = nullptr;
}

TEST(FileQuoting, PlainNamesAndCommonPrefixes)
{
    ScratchDir dir;
    dir.file("my file one");
    dir.file("my file two");
    dir.file("simple");
    set_shell_quoting("\"'");
    Session s;
    run_cases(s, {
                     // A name without special bytes goes in as it is.
                     {"no quoting needed", "cat si" + TAB, "cat simple ", 0},
                     // The prefix of several opens the quote and leaves it open.
                     {"prefix opens a quote", "cat my" + TAB, "cat \"my file ", 1},
                     {"and the next press completes it", "cat my" + TAB + "o" + TAB, "cat \"my file one\" ", 1},
                 });
    qr_completer_quote_characters = nullptr;
    qr_filename_quote_characters = nullptr;
}

TEST(CompleteInternal, UnknownCodeIsReported)
{
    generator_words() = {"x1"};
    qr_completion_entry_function = list_generator;
    Session s;
    LineResult r = s.read_line("> ", RET);
    EXPECT_EQ(qr_complete_internal('%'), 1);
    EXPECT_EQ(qr_complete_internal('#'), 1);
}

}  // namespace
