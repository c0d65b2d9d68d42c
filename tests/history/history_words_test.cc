// Word splitting of history lines: the shell's quoting and operators, word
// ranges with their special positions, and the word at an index.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

#include "history/history.h"

namespace {

using Words = std::vector<std::string>;

// The words of text as a vector (empty for a null list), freeing the list.
Words split(const char *text)
{
    Words result;
    char **words = history_tokenize(text);
    if (words == nullptr) return result;
    for (int i = 0; words[i] != nullptr; i++) result.push_back(words[i]);
    history_free_words(words);
    return result;
}

TEST(HistoryWordsTest, SplittingTable)
{
    struct Case {
        const char *text;
        Words words;
    } cases[] = {
        {"ls -l /tmp", {"ls", "-l", "/tmp"}},
        {"   ", {}},
        {"", {}},
        {" \t ls\t", {"ls"}},
        {"a>>b", {"a", ">>", "b"}},
        {"cat <<-EOF", {"cat", "<<-", "EOF"}},
        {"cat <<EOF", {"cat", "<<", "EOF"}},
        {"x 2>&1", {"x", "2", ">&", "1"}},
        {"x <&3", {"x", "<&", "3"}},
        {"a&>b", {"a", "&>", "b"}},
        {"a|&b", {"a", "|", "&", "b"}},
        {"a;;b&&c||d", {"a", ";;", "b", "&&", "c", "||", "d"}},
        {"echo $(pwd)", {"echo", "$(", "pwd", ")"}},
        {"echo $HOME", {"echo", "$HOME"}},
        {"echo $$ $", {"echo", "$$", "$"}},
        {"a<(b)", {"a", "<", "(", "b", ")"}},
        {"a\nb", {"a", "\n", "b"}},
        {"echo \"a b\" 'c d'", {"echo", "\"a b\"", "'c d'"}},
        {"x'y z'w", {"x'y z'w"}},
        {"`a b`c", {"`a b`c"}},
        {"a\\ b c", {"a\\ b", "c"}},
        {"'a\\' b", {"'a\\'", "b"}},
        {"\"a\\\" b\" c", {"\"a\\\" b\"", "c"}},
        {"a\\\nb c", {"a\\\nb", "c"}},
        {"x 'unclosed quote", {"x", "'unclosed quote"}},
        {"trailing\\", {"trailing\\"}},
        {"a#b # c", {"a#b", "#", "c"}},
        {"caf\xc3\xa9 \xff\xfe", {"caf\xc3\xa9", "\xff\xfe"}},
    };
    for (const Case &c : cases) EXPECT_EQ(split(c.text), c.words) << '"' << c.text << '"';
}

TEST(HistoryWordsTest, CommentCharacterStopsSplittingWhereAWordWouldBegin)
{
    history_comment_char = '#';
    EXPECT_EQ(split("ls # note"), (Words{"ls"}));
    EXPECT_EQ(split("ls a#b"), (Words{"ls", "a#b"}));
    EXPECT_EQ(split("# all comment"), Words{});
    EXPECT_EQ(split("ls;# c"), (Words{"ls", ";"}));
}

TEST(HistoryWordsTest, ExtractionTable)
{
    struct Case {
        int first, last;
        const char *text;
        const char *result;  // null: no result
    } cases[] = {
        {1, '$', "a b c d", "b c d"},
        {'$', '$', "a b c d", "d"},
        {0, -1, "a b c d", "a b c"},
        {-1, -1, "a b c d", "c"},
        {2, 1, "a b c d", ""},
        {3, 1, "a b c d", nullptr},
        {0, 4, "a b c d", nullptr},
        {0, 3, "a b c d", "a b c d"},
        {4, 4, "a b c d", nullptr},
        {-5, 0, "a b c d", nullptr},
        {0, 0, "", nullptr},
        {0, 0, "   ", nullptr},
        {1, '$', "one", nullptr},  // the first position must name a word
        {1, 0, "one two", ""},     // words 1..0: the empty text
        {0, 2, "x  2>&1\ty", "x 2 >&"},
        {1, 1, "echo \"a  b\"", "\"a  b\""},
        {2147483647, 2147483647, "a b", nullptr},
        {-2147483647 - 1, -2147483647 - 1, "a b", nullptr},
        {0, 2147483647, "a b", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " of \"" << c.text << '"');
        char *result = history_arg_extract(c.first, c.last, c.text);
        if (c.result == nullptr) {
            EXPECT_EQ(result, nullptr);
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, c.result);
        }
        free(result);
    }
    EXPECT_EQ(history_arg_extract(0, 0, nullptr), nullptr);
}

TEST(HistoryWordsTest, WordContainingAnIndex)
{
    struct Case {
        const char *text;
        int index;
        const char *word;
    } cases[] = {
        {"ls foo bar", 4, "foo"},
        {"ls foo bar", 3, "foo"},
        {"ls foo bar", 5, "foo"},
        {"ls foo bar", 6, nullptr},
        {"ls foo bar", 2, nullptr},
        {"ls foo bar", 0, "ls"},
        {"ls foo bar", 9, "bar"},
        {"ls foo bar", 10, nullptr},
        {"ls foo bar", -1, nullptr},
        {"a>>b", 2, ">>"},
        {"", 0, nullptr},
    };
    for (const Case &c : cases) {
        char *word = word_containing_index(c.text, c.index);
        if (c.word == nullptr)
            EXPECT_EQ(word, nullptr) << c.text << " @" << c.index;
        else
            EXPECT_STREQ(word, c.word) << c.text << " @" << c.index;
        free(word);
    }
}

TEST(HistoryWordsTest, ManyWordsGrowTheList)
{
    std::string text;
    for (int i = 0; i < 1000; i++) text += "w" + std::to_string(i) + " ";
    Words words = split(text.c_str());
    ASSERT_EQ(words.size(), 1000u);
    EXPECT_EQ(words[999], "w999");
    char *last = history_arg_extract('$', '$', text.c_str());
    EXPECT_STREQ(last, "w999");
    free(last);
    // Word 36 cannot be addressed: 36 means the last word.
    char *w36 = history_arg_extract(36, 36, text.c_str());
    EXPECT_STREQ(w36, "w999");
    free(w36);
}

// The words of a text that grows piece by piece (the line "!#" refers to)
// are kept by an index that looks only at what was added.  After every
// piece its words, the one reaching the end included, must be those of
// splitting the whole text afresh, whatever the pieces cut through: a
// quote, a backslash and what it escapes, "<<" and its "-", "$" and its
// "(".  Seeds from QUOREL_WORDS_SEED (default 1), QUOREL_WORDS_SEEDS of
// them (default 200).
TEST(HistoryWordsTest, AGrowingTextSplitsAsTheWholeWould)
{
    static const char alphabet[] = "ab $(<>-;&|\\\"'`\n\t#()";
    const char *first_env = getenv("QUOREL_WORDS_SEED");
    const char *count_env = getenv("QUOREL_WORDS_SEEDS");
    unsigned first = first_env != nullptr ? static_cast<unsigned>(atoi(first_env)) : 1;
    unsigned count = count_env != nullptr ? static_cast<unsigned>(atoi(count_env)) : 200;
    for (unsigned seed = first; seed < first + count; seed++) {
        std::mt19937 random(seed);
        history_comment_char = random() % 3 == 0 ? '#' : 0;
        history_word_index index = HISTORY_WORD_INDEX_INIT;
        std::string text;
        for (int step = 0; step < 40; step++) {
            int piece = static_cast<int>(random() % 4);
            for (int k = 0; k < piece; k++) text += alphabet[random() % (sizeof alphabet - 1)];
            history_word_index_update(&index, text.c_str(), static_cast<int>(text.size()));
            // Every single word, one past the last, and the special
            // positions: the index must answer as splitting the whole does.
            int n = static_cast<int>(split(text.c_str()).size());
            std::vector<std::pair<int, int>> ranges = {{1, '$'}, {'$', '$'}, {0, -1}, {-2, '$'}};
            for (int w = 0; w <= n; w++) ranges.push_back({w, w});
            for (const auto &range : ranges) {
                char *kept = history_word_index_extract(&index, text.c_str(), static_cast<int>(text.size()),
                                                        range.first, range.second);
                char *whole = history_arg_extract(range.first, range.second, text.c_str());
                ASSERT_EQ(kept == nullptr, whole == nullptr)
                    << "seed " << seed << ", words " << range.first << "-" << range.second << " of \"" << text << '"';
                if (kept != nullptr)
                    ASSERT_STREQ(kept, whole) << "seed " << seed << ", words " << range.first << "-" << range.second
                                              << " of \"" << text << '"';
                free(kept);
                free(whole);
            }
        }
        history_word_index_free(&index);
    }
}

}  // namespace
