// Prompt expansion, the saved prompt state, messages' formatting and the
// two character routines, checked on the library's own state.
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/chars.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace {

struct ExpandCase {
    const char *name;
    std::string prompt;
    int returns;
    const char *tail;  // null: no tail expected
    int tail_width;
    int last_hidden;
    const char *head;  // null: no head expected
    int head_width;
};

class PromptExpansion : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(PromptExpansion, SplitsAndMeasures)
{
    const ExpandCase &c = GetParam();
    EXPECT_EQ(qr_expand_prompt(c.prompt.c_str()), c.returns);
    if (c.tail) {
        ASSERT_NE(prompt_tail, nullptr);
        EXPECT_EQ(std::string(prompt_tail), c.tail);
    } else {
        EXPECT_EQ(prompt_tail, nullptr);
    }
    EXPECT_EQ(prompt_tail_width, c.tail_width);
    EXPECT_EQ(prompt_tail_last_hidden, c.last_hidden);
    if (c.head) {
        ASSERT_NE(prompt_head, nullptr);
        EXPECT_EQ(std::string(prompt_head), c.head);
    } else {
        EXPECT_EQ(prompt_head, nullptr);
    }
    EXPECT_EQ(prompt_head_width, c.head_width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptExpansion,
    ::testing::Values(
        ExpandCase{"colour", "\001\033[1m\002> ", 2, "\033[1m> ", 2, 3, nullptr, 0},
        ExpandCase{"two_lines", "123456789\nabc", 10, "abc", 3, 0, "123456789\n", 10},
        ExpandCase{"ends_in_newline", "top\n", 4, "", 0, 0, "top\n", 4},
        ExpandCase{"stray_end_marker", "a\002b", 3, "a\002b", 3, 0, nullptr, 0},
        ExpandCase{"one_end_closes_all", "\001\001abc\002d", 1, "abcd", 1, 2, nullptr, 0},
        ExpandCase{"empty_run", "\001\002x", 1, "x", 1, -1, nullptr, 0},
        ExpandCase{"unclosed_run", "ab\001\033[0m", 2, "ab\033[0m", 2, 0, nullptr, 0},
        ExpandCase{"only_markers", "\001\002\001", 0, "", 0, -1, nullptr, 0},
        ExpandCase{"hidden_in_head", "\001\033[1m\002title\n$ ", 6, "$ ", 2, 0, "\033[1mtitle\n", 6},
        ExpandCase{"empty", "", 0, nullptr, 0, 0, nullptr, 0}),
    [](const ::testing::TestParamInfo<ExpandCase> &info) { return std::string(info.param.name); });

// The head of a prompt with nine characters before its newline measures
// nine columns plus the newline.
TEST(PromptExpansionState, HeadWidthCountsItsNewline)
{
    EXPECT_EQ(qr_expand_prompt("ninechars\nabc"), 10);
    EXPECT_EQ(prompt_tail_width, 3);
}

TEST(PromptExpansionState, LaterExpansionReplacesEarlierOne)
{
    qr_expand_prompt("\001\033[1m\002first\nsecond");
    EXPECT_EQ(qr_expand_prompt(""), 0);
    EXPECT_EQ(prompt_tail, nullptr);
    EXPECT_EQ(prompt_head, nullptr);
    EXPECT_EQ(prompt_tail_width, 0);
    EXPECT_EQ(prompt_head_width, 0);
    qr_expand_prompt("again> ");
    EXPECT_EQ(qr_expand_prompt(nullptr), 0);
    EXPECT_EQ(prompt_tail, nullptr);
}

// The host's string is only read.
TEST(PromptExpansionState, LeavesTheHostStringAlone)
{
    char prompt[] = "\001\033[1m\002a\nb\001x\002";
    std::string before(prompt);
    qr_expand_prompt(prompt);
    EXPECT_EQ(std::string(prompt), before);
}

// Unbalanced or odd marker runs of any shape expand without harm and the
// width never exceeds the bytes kept.
TEST(PromptExpansionState, ArbitraryMarkerSequencesAreSafe)
{
    unsigned seed = 12345;
    for (int round = 0; round < 2000; round++) {
        std::string prompt;
        int length = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 40;
        for (int i = 0; i < length; i++) {
            seed = seed * 1103515245 + 12345;
            static const char alphabet[] = "\001\002\001\002ab\n\033[m";
            prompt += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        int width = qr_expand_prompt(prompt.c_str());
        ASSERT_GE(width, 0);
        if (prompt_tail) {
            int tail_length = static_cast<int>(strlen(prompt_tail));
            ASSERT_LE(prompt_tail_width, tail_length) << prompt;
            ASSERT_GE(prompt_tail_last_hidden, -1);
            ASSERT_LT(prompt_tail_last_hidden, tail_length > 0 ? tail_length : 1);
            ASSERT_EQ(strchr(prompt_tail, '\001'), nullptr);
        }
    }
}

// ---- Saved prompt state ------------------------------------------------------

TEST(PromptState, SaveEmptiesAndRestoreBringsBack)
{
    qr_expand_prompt("\001\033[1m\002head\n\001\033[2m\002tail");
    char *tail = prompt_tail;
    char *head = prompt_head;
    int width = prompt_tail_width;
    int last = prompt_tail_last_hidden;
    save_prompt_state();
    EXPECT_EQ(prompt_tail, nullptr);
    EXPECT_EQ(prompt_head, nullptr);
    EXPECT_EQ(prompt_tail_width, 0);
    EXPECT_EQ(prompt_tail_last_hidden, 0);
    restore_prompt_state();
    EXPECT_EQ(prompt_tail, tail);
    EXPECT_EQ(prompt_head, head);
    EXPECT_EQ(prompt_tail_width, width);
    EXPECT_EQ(prompt_tail_last_hidden, last);
}

// A second restore must not free or hand back the strings a second time
// (under the address sanitizer a double free would end the test).
TEST(PromptState, SecondRestoreLeavesLiveStringsAlone)
{
    qr_expand_prompt("line\n> ");
    save_prompt_state();
    restore_prompt_state();
    restore_prompt_state();
    EXPECT_EQ(prompt_tail, nullptr);
    EXPECT_EQ(prompt_head, nullptr);
    // The strings freed by the second restore were the live ones; a new
    // expansion works on clean state.
    EXPECT_EQ(qr_expand_prompt("ok> "), 4);
    EXPECT_STREQ(prompt_tail, "ok> ");
}

TEST(PromptState, RestoreWithoutSaveGivesEmptyState)
{
    qr_expand_prompt("x> ");
    restore_prompt_state();
    EXPECT_EQ(prompt_tail, nullptr);
    EXPECT_EQ(prompt_tail_width, 0);
}

TEST(SearchPrompt, PlainPromptGetsTheCharacterAppended)
{
    qr_prompt = const_cast<char *>("$ ");
    qr_expand_prompt(qr_prompt);
    char *p = build_search_prompt(':');
    EXPECT_STREQ(p, "$ :");
    ASSERT_NE(prompt_tail, nullptr);
    EXPECT_STREQ(prompt_tail, "$ :");
    EXPECT_NE(prompt_tail, p);  // a separate copy
    EXPECT_EQ(prompt_tail_width, 3);
    free(p);
    restore_prompt_state();
    EXPECT_STREQ(prompt_tail, "$ ");
    qr_prompt = nullptr;
}

TEST(SearchPrompt, HiddenBytesAreKeptAndNotCounted)
{
    qr_prompt = const_cast<char *>("first\n\001\033[1m\002> ");
    qr_expand_prompt(qr_prompt);
    char *p = build_search_prompt('/');
    EXPECT_STREQ(p, "\033[1m> /");
    EXPECT_EQ(prompt_tail_width, 3);
    EXPECT_EQ(prompt_tail_last_hidden, 3);
    EXPECT_EQ(prompt_head, nullptr);  // earlier lines are not printed again
    free(p);
    restore_prompt_state();
    qr_prompt = nullptr;
}

TEST(SearchPrompt, WithoutExpansionUsesTheHostPrompt)
{
    qr_prompt = nullptr;
    qr_expand_prompt(nullptr);
    char *p = build_search_prompt('?');
    EXPECT_STREQ(p, "?");
    EXPECT_EQ(prompt_tail, nullptr);
    free(p);
}

// ---- Character routines -----------------------------------------------------------

struct ShowCase {
    int c;
    int meta;
    const char *printed;
    int returns;
};

TEST(ShowChar, PrintsReadableForms)
{
    const ShowCase cases[] = {
        {'a', 0, "a", 1},         {0x81, 0, "M-C-A", 5},  {'\t', 0, "\t", 1},
        {127, 0, "C-?", 3},       {0x1b, 0, "C-[", 3},    {0xe9, 0, "M-i", 3},
        {0xe9, 1, "\xe9", 1},     {0x100 + 'b', 0, "b", 1},
    };
    for (const ShowCase &c : cases) {
        char *buffer = nullptr;
        size_t length = 0;
        FILE *out = open_memstream(&buffer, &length);
        qr_outstream = out;
        output_meta = c.meta;
        int n = qr_show_char(c.c);
        fflush(out);
        EXPECT_EQ(std::string(buffer, length), c.printed) << "character " << c.c;
        EXPECT_EQ(n, c.returns) << "character " << c.c;
        qr_outstream = nullptr;
        fclose(out);
        free(buffer);
    }
    output_meta = 0;
}

TEST(CharacterLen, MatchesTheDisplayForms)
{
    struct {
        int c, pos, meta, len;
    } cases[] = {
        {'\t', 13, 0, 3}, {'\t', 8, 0, 8},  {'\t', 15, 0, 1}, {0xe9, 0, 0, 4},
        {0xe9, 0, 1, 1},  {1, 0, 0, 2},     {127, 5, 0, 2},   {'x', 3, 0, 1},
        {'\n', 0, 0, 2},
    };
    for (auto &c : cases) {
        output_meta = c.meta;
        EXPECT_EQ(qr_character_len(c.c, c.pos), c.len) << c.c << " at " << c.pos;
    }
    output_meta = 0;
}

// A message longer than the buffer is cut, never written past its end.
TEST(Message, LongMessageIsCutToTheBuffer)
{
    terminal_echo = 0;  // format only: nothing to draw
    std::string longer(1000, 'm');
    qr_message("%s%d", longer.c_str(), 42);
    EXPECT_EQ(strlen(message_buffer), static_cast<size_t>(MESSAGE_BUFFER_SIZE - 1));
    EXPECT_EQ(active_prompt, message_buffer);
    qr_message("(arg: %d) ", 4);
    EXPECT_STREQ(message_buffer, "(arg: 4) ");
    // In UTF-8 the cut falls between characters: 63 two-byte characters
    // fit, and the first byte of the 64th is left out.
    utf8_mode = 1;
    std::string accents;
    for (int i = 0; i < 100; i++) accents += "\xc3\xa9";
    qr_message("%s", accents.c_str());
    EXPECT_EQ(std::string(message_buffer), accents.substr(0, 126));
    qr_message("a%s", accents.c_str());
    EXPECT_EQ(std::string(message_buffer), "a" + accents.substr(0, 126));
    utf8_mode = 0;
    terminal_echo = 1;
}

}  // namespace
