// History expansion: events, word designators, modifiers, substitutions,
// the quoting rules, the messages of each failure and the result codes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/chars.h"
#include "history/history.h"

namespace {

// The history the tables run against, oldest first.
void add_fixture()
{
    add_history("ls -l /usr/lib");
    add_history("cat a.txt b.c");
    add_history("echo hello world");
    using_history();
}

struct Expansion {
    int code;
    std::string text;
};

// Expands line and returns the code and the output, freeing the output.
Expansion expand(const char *line)
{
    char *output = nullptr;
    int code = history_expand(line, &output);
    Expansion result{code, output != nullptr ? output : "<null>"};
    free(output);
    return result;
}

struct Case {
    const char *line;
    int code;
    const char *output;
};

// Runs each case in order (some rely on what earlier ones remembered),
// checking that no case changes the list.
void run_cases(const Case *cases, size_t count)
{
    for (size_t n = 0; n < count; n++) {
        const Case &c = cases[n];
        int length_before = history_length;
        Expansion e = expand(c.line);
        EXPECT_EQ(e.code, c.code) << '"' << c.line << '"';
        EXPECT_EQ(e.text, c.output) << '"' << c.line << '"';
        if (c.code != 2) EXPECT_EQ(history_length, length_before) << '"' << c.line << '"';
    }
}

TEST(HistoryExpandTest, ExpansionTable)
{
    add_fixture();
    const Case cases[] = {
        // Events.
        {"!!", 1, "echo hello world"},
        {"!1", 1, "ls -l /usr/lib"},
        {"!-2", 1, "cat a.txt b.c"},
        {"!-1", 1, "echo hello world"},
        {"!ca", 1, "cat a.txt b.c"},
        {"!?hell?", 1, "echo hello world"},
        {"!?a.t", 1, "cat a.txt b.c"},
        {"!-ls", 1, "ls -l /usr/lib"},
        {"x !! y", 1, "x echo hello world y"},
        {"!!!!", 1, "echo hello worldecho hello world"},
        // Word designators.
        {"!$", 1, "world"},
        {"!^", 1, "hello"},
        {"!*", 1, "hello world"},
        {"!!:0", 1, "echo"},
        {"!!0", 1, "echo hello world0"},  // digits need a colon
        {"!cat:1-2", 1, "a.txt b.c"},
        {"!cat:2-$", 1, "b.c"},
        {"!cat:0*", 1, "cat a.txt b.c"},
        {"!cat:1*", 1, "a.txt b.c"},
        {"!cat:0^", 1, "cat a.txt"},
        {"!!:1-", 1, "hello"},
        {"!!:-1", 1, "echo hello"},
        {"!!-", 1, "echo hello"},
        {"!!:*", 1, "hello world"},
        {"!!:$", 1, "world"},
        {"!cat:0-x", 1, "catx"},
        // Modifiers.
        {"!1:$:h", 1, "/usr"},
        {"!1:$:t", 1, "lib"},
        {"!cat:1:r", 1, "a"},
        {"!cat:1:e", 1, ".txt"},
        {"!!:h", 1, "echo hello world"},  // no slash: unchanged
        {"!1:$:h:h", 1, ""},
        {"!!:q", 1, "'echo hello world'"},
        {"!!:x", 1, "'echo' 'hello' 'world'"},
        {"!!:x:q", 1, "'echo hello world'"},
        {"!cat:0:s", 1, "cat"},  // ":s" at the end does nothing
        // Substitutions.
        {"!!:s/hello/bye/", 1, "echo bye world"},
        {"^world^all", 1, "echo hello all"},
        {"^world^all^ now", 1, "echo hello all now"},
        {"!!:s/o/0/", 1, "ech0 hello world"},
        {"!!:gs/o/0/", 1, "ech0 hell0 w0rld"},
        {"!!:gs/l/ll/", 1, "echo hellllo worlld"},
        {"!!:s/hello/[&]/", 1, "echo [hello] world"},
        {"!!:s/hello/\\&/", 1, "echo & world"},
        {"!!:s|/|x|", -1, ":s|/|x|: substitution failed"},
        {"!1:s|/|x|", 1, "ls -l xusr/lib"},
        {"!1:s/\\//x/", 1, "ls -l xusr/lib"},
        {"!1:&", 1, "ls -l xusr/lib"},
        {"!1:g&", 1, "ls -l xusrxlib"},
        {"!1:s//y/", 1, "ls -l yusr/lib"},  // empty old: the previous one
        {"!!:s/world", 1, "echo hello "},    // open new pattern: empty
        {"!!:s/hello/bye", 1, "echo bye world"},
        {"!!:gh:s/l/L/", 1, "echo heLLo worLd"},  // g stays until a global one succeeds
        {"!!:g:h", -1, ":: unrecognized history modifier"},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(HistoryExpandTest, ErrorTable)
{
    add_fixture();
    const Case cases[] = {
        {"!!:s/x/y/", -1, ":s/x/y/: substitution failed"},
        {"!!:9", -1, ":9: bad word specifier"},
        {"!!:2-1", -1, ":2-1: bad word specifier"},
        {"!!:2^", -1, ":2^: bad word specifier"},
        {"!!:1-x", -1, ":1-: bad word specifier"},
        {"!nosuch", -1, "!nosuch: event not found"},
        {"!nosuch:1", -1, "!nosuch: event not found"},
        {"!9", -1, "!9: event not found"},
        {"!0", -1, "!0: event not found"},
        {"!-9", -1, "!-9: event not found"},
        {"!99999999999999999999", -1, "!99999999999999999999: event not found"},
        {"!-99999999999999999999", -1, "!-99999999999999999999: event not found"},
        {"!?nomatch?", -1, "!?nomatch?: event not found"},
        {"!-", -1, "!-: event not found"},
        {"!!:z", -1, "z: unrecognized history modifier"},
        {"!!:gz", -1, "z: unrecognized history modifier"},
        {"!!:h:", -1, ": unrecognized history modifier"},
        {"!!:", -1, ": unrecognized history modifier"},
        {"!!:&", -1, ":&: substitution failed"},
        {"!!:s//x/", -1, ":s//x/: substitution failed"},  // old pattern x from above
        {"!!:h:s/x/y/", -1, ":h:s/x/y/: substitution failed"},
        {"ok !!:s/zz/y/ then", -1, ":s/zz/y/: substitution failed"},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(HistoryExpandTest, LinesWithoutReferencesComeBackUnchanged)
{
    add_fixture();
    const Case cases[] = {
        {"plain line", 0, "plain line"},
        {"", 0, ""},
        {"a!", 0, "a!"},
        {"a! b", 0, "a! b"},
        {"x!=y", 0, "x!=y"},
        {"a!\tb", 0, "a!\tb"},
        {"\\!!", 0, "\\!!"},
        {"!! done!", 1, "echo hello world done!"},
        {"echo '!!'", 1, "echo 'echo hello world'"},  // quotes do not protect by default
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(HistoryExpandTest, LineSoFarAndSearchWord)
{
    add_fixture();
    const Case cases[] = {
        {"echo !#", 1, "echo echo "},
        {"echo !#:0", 1, "echo echo"},
        {"!#", 1, ""},
        // Words of the line so far, as it grows from one reference to the next.
        {"a b !#:1", 1, "a b b"},
        {"a b !#:$ c !#:2-3 !#:*", 1, "a b b c b c b b c b c"},
        {"x<<!#:1", 1, "x<<<<"},
        {"echo $!#:0", 1, "echo $echo"},
        {"a 'b c !#:1", 1, "a 'b c 'b c "},
        {"a !#:2", -1, ":2: bad word specifier"},
        {"!%", 1, ""},  // no search yet: the empty word
        {"!?hello?", 1, "echo hello world"},
        {"echo !%", 1, "echo hello"},
        {"!??", 1, "echo hello world"},
        {"!?ell? !%", 1, "echo hello world hello"},
        {"!?o w?:%", 1, "hello"},  // the word where the match began...
        {"x !%", 1, "x hello"},              // ...is the word that holds it
        {"!?  ?", -1, "!?  ?: event not found"},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
    // A failed search does not forget the last successful one.
    EXPECT_EQ(expand("!??").text, "echo hello world");
}

TEST(HistoryExpandTest, EmptyOldPatternFallsBackToTheLastSearch)
{
    add_fixture();
    EXPECT_EQ(expand("!?hello?").code, 1);
    EXPECT_EQ(expand("!!:s//bye/").text, "echo bye world");
}

TEST(HistoryExpandTest, NothingToRepeatBeforeTheFirstSubstitution)
{
    add_fixture();
    EXPECT_EQ(expand("!!:&").text, ":&: substitution failed");
    EXPECT_EQ(expand("!!:s//x/").text, ":s//: substitution failed");
    EXPECT_EQ(expand("!!:s/l/L/").text, "echo heLlo world");
    EXPECT_EQ(expand("!!:&").text, "echo heLlo world");
}

// What fuzzing relies on to expand each input as the first line of a process
// would: after the reset nothing is remembered.
TEST(HistoryExpandTest, ForgettingDropsTheRememberedSearchAndSubstitution)
{
    add_fixture();
    EXPECT_EQ(expand("!?hello?").code, 1);
    EXPECT_EQ(expand("!!:s/l/L/").text, "echo heLlo world");
    history_expand_forget();
    EXPECT_EQ(expand("!??").text, "!??: event not found");
    EXPECT_EQ(expand("!%").text, "");
    EXPECT_EQ(expand("!!:&").text, ":&: substitution failed");
    EXPECT_EQ(expand("!!:s//x/").text, ":s//: substitution failed");
}

TEST(HistoryExpandTest, SearchesLeaveThePositionPastTheNewest)
{
    add_fixture();
    history_set_pos(1);
    EXPECT_EQ(expand("!ls").text, "ls -l /usr/lib");
    EXPECT_EQ(where_history(), history_length);
    history_set_pos(1);
    EXPECT_EQ(expand("!nosuch").code, -1);
    EXPECT_EQ(where_history(), history_length);
    // A search starts at the current position: from entry 1 back, "echo"
    // cannot be found.
    history_set_pos(1);
    EXPECT_EQ(expand("!echo").code, -1);
    history_set_pos(1);
    EXPECT_EQ(expand("!1").code, 1);
    EXPECT_EQ(where_history(), 1);  // numbers do not move it
}

TEST(HistoryExpandTest, PrintOnlyAddsTheLine)
{
    add_fixture();
    EXPECT_EQ(expand("!!:p").code, 2);
    ASSERT_EQ(history_length, 4);
    EXPECT_STREQ(history_get(history_base + 3)->line, "echo hello world");
    Expansion e = expand("!1:$:p:h");
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.text, "/usr");
    EXPECT_STREQ(history_get(history_base + 4)->line, "/usr");
    // Only the last reference of the line counts.
    EXPECT_EQ(expand("!1:p !!").code, 1);
    EXPECT_EQ(expand("!! !1:0:p").code, 2);
}

TEST(HistoryExpandTest, QuotesInhibitExpansionWhenAsked)
{
    add_fixture();
    history_quotes_inhibit_expansion = 1;
    const Case cases[] = {
        {"echo '!!'", 0, "echo '!!'"},
        {"echo '!!' !!", 1, "echo '!!' echo hello world"},
        {"echo 'open !!", 0, "echo 'open !!"},
        {"echo \\'!!", 1, "echo \\'echo hello world"},
        {"echo \"!!\"", 1, "echo \"echo hello world\""},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(HistoryExpandTest, CommentCharacterEndsExpansion)
{
    add_fixture();
    history_comment_char = '#';
    const Case cases[] = {
        {"echo # !!", 0, "echo # !!"},
        {"# !!", 0, "# !!"},
        {"a#!!", 1, "a#echo hello world"},
        {"!! # !!", 1, "echo hello world # !!"},
        {"echo;# !!", 0, "echo;# !!"},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(HistoryExpandTest, ExpansionCharactersAndHooks)
{
    add_fixture();
    history_expansion_char = 0;
    EXPECT_EQ(expand("!!").code, 0);
    EXPECT_EQ(expand("^a^b").text, "^a^b");

    history_expansion_char = '+';
    EXPECT_EQ(expand("++").text, "echo hello world");
    EXPECT_EQ(expand("!!").code, 0);
    history_expansion_char = '!';

    history_subst_char = 0;
    EXPECT_EQ(expand("^world^all").code, 0);
    history_subst_char = '=';
    EXPECT_EQ(expand("=world=all").text, "echo hello all");
    history_subst_char = '^';

    history_no_expand_chars = "x";
    EXPECT_EQ(expand("!x").code, 0);
    EXPECT_EQ(expand("! ").code, -1);  // a blank no longer keeps it literal
    history_no_expand_chars = " \t\n\r=";

    history_search_delimiter_chars = ";";
    EXPECT_EQ(expand("!ec;").text, "echo hello world;");
    history_search_delimiter_chars = nullptr;

    // The quote before a reference ends its search text.
    EXPECT_EQ(expand("\"!ec\"").text, "\"echo hello world\"");

    // The hook refuses references it is asked about: here, every one after
    // the first character.
    history_inhibit_expansion_function = [](char *, int index) { return index > 0 ? 1 : 0; };
    EXPECT_EQ(expand("!! !!").text, "echo hello world !!");
    EXPECT_EQ(expand("x !!").code, 0);
    history_inhibit_expansion_function = nullptr;
}

TEST(HistoryExpandTest, GetHistoryEventReadsOneDesignator)
{
    add_fixture();
    struct EventCase {
        const char *line;
        int index;
        int quote;
        const char *event;
        int index_after;
    } cases[] = {
        {"!!", 0, 0, "echo hello world", 2},
        {"x !1 y", 2, 0, "ls -l /usr/lib", 4},
        {"!-3:0", 0, 0, "ls -l /usr/lib", 3},
        {"!cat:1", 0, 0, "cat a.txt b.c", 4},
        {"'!cat'", 1, '\'', "cat a.txt b.c", 5},
        {"!?lo w?x", 0, 0, "echo hello world", 7},
        {"!?lo w", 0, 0, "echo hello world", 6},
        {"!nosuch rest", 0, 0, nullptr, 7},
        {"ab", 0, 0, nullptr, 0},  // not the expansion character
    };
    for (const EventCase &c : cases) {
        int index = c.index;
        char *event = get_history_event(c.line, &index, c.quote);
        if (c.event == nullptr)
            EXPECT_EQ(event, nullptr) << c.line;
        else
            EXPECT_STREQ(event, c.event) << c.line;
        EXPECT_EQ(index, c.index_after) << c.line;
    }
    // The event is the entry's own text, not a copy.
    int index = 0;
    EXPECT_EQ(get_history_event("!1", &index, 0), history_get(history_base)->line);
}

TEST(HistoryExpandTest, EmptyHistoryAndNullArguments)
{
    EXPECT_EQ(expand("!!").code, -1);
    EXPECT_EQ(expand("!!").text, "!!: event not found");
    EXPECT_EQ(expand("^a^b").text, "!!: event not found");
    EXPECT_EQ(expand("!$").text, "!: event not found");
    EXPECT_EQ(history_expand("x", nullptr), -1);
    EXPECT_EQ(expand(nullptr).code, 0);
    int index = 0;
    EXPECT_EQ(get_history_event(nullptr, &index, 0), nullptr);
    EXPECT_EQ(get_history_event("!!", nullptr, 0), nullptr);
}

TEST(HistoryExpandTest, SelfReferencesStopAtALimit)
{
    add_history(std::string(1 << 20, 'a').c_str());
    std::string line = "!!";
    for (int i = 0; i < 80; i++) line += " !#";
    Expansion e = expand(line.c_str());
    EXPECT_EQ(e.code, -1);
    EXPECT_NE(e.text.find("too long"), std::string::npos);
}

TEST(HistoryExpandTest, BigLinesExpand)
{
    std::string big(10 << 20, 'x');
    big += " tail";
    add_history(big.c_str());
    Expansion e = expand("!!:$");
    EXPECT_EQ(e.text, "tail");
    e = expand("!!:0:s/x/y/");
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text.size(), big.size() - 5);
    EXPECT_EQ(e.text[0], 'y');
}

// UTF-8 text is expanded as it is: its bytes never split a delimiter or a
// quoted modifier, and bytes outside the references stay untouched.
TEST(HistoryExpandTest, Utf8Text)
{
    utf8_mode = 1;
    add_history("echo caf\xc3\xa9 na\xc3\xafve");
    add_history("ls \xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt");
    using_history();
    const Case cases[] = {
        {"!!:$:h", 1, "\xe6\x97\xa5\xe6\x9c\xac"},
        {"!!:$:t", 1, "\xe8\xaa\x9e.txt"},
        {"!!:$:r", 1, "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e"},
        {"!!:$:e", 1, ".txt"},
        {"!?\xe6\x9c\xac?", 1, "ls \xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt"},
        {"x !%", 1, "x \xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt"},
        {"!ec:s/\xc3\xa9/e/", 1, "echo cafe na\xc3\xafve"},
        // A delimiter of two bytes: the whole character delimits.
        {"!ec:s\xc3\xa9" "caf\xc3\xa9" "tea\xc3\xa9", 1, "echo tea\xc3\xa9 na\xc3\xafve"},
        // A delimiter sharing its first byte with the pattern's letters.
        {"!ec:s\xc3\xa8\xc3\xaf\xc3\xa8i\xc3\xa8", 1, "echo caf\xc3\xa9 naive"},
        {"!ec:gs\xc3\xa8" "a\xc3\xa8\xc3\xa0\xc3\xa8", 1, "echo c\xc3\xa0" "f\xc3\xa9 n\xc3\xa0\xc3\xafve"},
        {"!!:\xc3\xa9", -1, "\xc3\xa9: unrecognized history modifier"},
        {"\xff !! \xc3", 1, "\xff ls \xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt \xc3"},
        {"caf\xc3\xa9!", 0, "caf\xc3\xa9!"},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
    utf8_mode = 0;
}

}  // namespace
