// The index behind suggestions against a plain scan of the history list,
// over random histories that are added to, limited, cut and replaced
// between lookups.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "core/suggestion.h"
#include "history/history.h"

namespace {

// The answer by definition: the newest entry that starts with the text and
// is longer.
const history_entry *scan_newest(const std::string &text)
{
    for (int i = history_length - 1; i >= 0; i--) {
        const char *line = history_list()[i]->line;
        if (strncmp(line, text.c_str(), text.size()) == 0 && strlen(line) > text.size()) return history_list()[i];
    }
    return nullptr;
}

void free_entry(history_entry *entry)
{
    if (entry == nullptr) return;
    free(entry->line);
    free(entry);
}

// Short lines over a few letters, so that prefixes are shared a lot.
std::string random_line(std::mt19937 &random)
{
    static const char letters[] = "ab c";
    std::string line;
    int length = static_cast<int>(random() % 7);
    for (int i = 0; i < length; i++) line += letters[random() % 4];
    return line;
}

// A text to look up: mostly the start of an entry, sometimes anything.
std::string random_text(std::mt19937 &random)
{
    if (history_length > 0 && random() % 4 != 0) {
        std::string line = history_list()[random() % history_length]->line;
        size_t length = line.empty() ? 0 : random() % (line.size() + 1);
        std::string text = line.substr(0, length);
        if (!text.empty()) return text;
    }
    std::string text = random_line(random);
    return text.empty() ? "a" : text;
}

// Runs one seed: ops changes, each followed by a few lookups checked
// against the scan.  Returns false at the first difference.
bool run_seed(unsigned seed, int ops)
{
    clear_history();
    unstifle_history();
    std::mt19937 random(seed);
    for (int op = 0; op < ops; op++) {
        int what = static_cast<int>(random() % 100);
        if (what < 55) {
            add_history(random_line(random).c_str());
        } else if (what < 60) {
            // More changes at once than the index notes one by one.
            int n = static_cast<int>(random() % 150);
            for (int i = 0; i < n; i++) add_history(random_line(random).c_str());
        } else if (what < 70 && history_length > 0) {
            free_entry(remove_history(static_cast<int>(random() % history_length)));
        } else if (what < 82 && history_length > 0) {
            int which = static_cast<int>(random() % history_length);
            free_entry(replace_history_entry(which, random_line(random).c_str(), nullptr));
        } else if (what < 87) {
            stifle_history(static_cast<int>(random() % 40));
        } else if (what < 92) {
            unstifle_history();
        } else if (what < 94) {
            clear_history();
        } else if (what < 96) {
            history_state *state = history_get_history_state();
            history_set_history_state(state);
            free(state);
        } else if (what < 97) {
            suggestion_index_discard();
        }
        int lookups = 1 + static_cast<int>(random() % 3);
        // Sometimes several changes come between two lookups.
        if (random() % 3 == 0) lookups = 0;
        for (int k = 0; k < lookups; k++) {
            std::string text = random_text(random);
            const history_entry *expected = scan_newest(text);
            const history_entry *found = suggestion_index_newest(text.c_str(), static_cast<int>(text.size()));
            if (found != expected) {
                ADD_FAILURE() << "seed " << seed << ", change " << op << ": for \"" << text << "\" the index gives "
                              << (found ? "\"" + std::string(found->line) + "\"" : std::string("none"))
                              << ", the list "
                              << (expected ? "\"" + std::string(expected->line) + "\"" : std::string("none"));
                return false;
            }
        }
    }
    return true;
}

// QUOREL_SEEDS=n runs n seeds from QUOREL_FIRST_SEED (default 1) instead of
// the usual few, for long runs by hand.
TEST(SuggestionIndex, AgreesWithAScanOfTheListOverRandomChanges)
{
    const char *count = getenv("QUOREL_SEEDS");
    const char *first = getenv("QUOREL_FIRST_SEED");
    unsigned seeds = count != nullptr ? static_cast<unsigned>(atoi(count)) : 30;
    unsigned start = first != nullptr ? static_cast<unsigned>(atoi(first)) : 1;
    for (unsigned seed = start; seed < start + seeds; seed++)
        if (!run_seed(seed, 600)) break;
}

TEST(SuggestionIndex, ALargeHistoryBuiltAtOnce)
{
    // Long shared beginnings, texts that are beginnings of others, many
    // equal texts and bytes above 127: what the sort that builds the index
    // meets in a real history, in numbers large enough for all its paths.
    std::mt19937 random(99);
    static const char *const heads[] = {"vc commit -m '", "vc checkout ", "cd /home/user/src/", "", "\xc3\xa9"};
    for (int i = 0; i < 6000; i++) {
        std::string line = heads[random() % 5];
        int tail = static_cast<int>(random() % 6);
        for (int k = 0; k < tail; k++) line += "ab\xff"[random() % 3];
        add_history(line.c_str());
    }
    std::mt19937 pick(5);
    for (int k = 0; k < 3000; k++) {
        std::string text = random_text(pick);
        ASSERT_EQ(suggestion_index_newest(text.c_str(), static_cast<int>(text.size())), scan_newest(text)) << text;
    }
}

TEST(SuggestionIndex, EdgesOfTheRun)
{
    const char *lines[] = {"ab", "abc", "ab", "abd", "b", "a\xff", "a", "\xc3\xa9t\xc3\xa9", "abc"};
    for (const char *line : lines) add_history(line);
    struct Case {
        const char *text;
        const char *expected;  // null for none
    } cases[] = {
        {"ab", "abc"},       // the newest "abc", not the older one nor "ab" itself
        {"abc", nullptr},    // only equal entries
        {"abd", nullptr},
        {"a", "abc"},
        {"b", nullptr},
        {"a\xff", nullptr},
        {"\xc3", "\xc3\xa9t\xc3\xa9"},  // bytes above 127 order after ASCII
        {"\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"c", nullptr},
        {"\xff", nullptr},
    };
    for (const Case &c : cases) {
        const history_entry *found = suggestion_index_newest(c.text, static_cast<int>(strlen(c.text)));
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.text;
        } else {
            ASSERT_NE(found, nullptr) << c.text;
            EXPECT_STREQ(found->line, c.expected) << c.text;
        }
    }
    // The newest of equal lines is the one found.
    EXPECT_EQ(suggestion_index_newest("ab", 2), history_list()[8]);
    // Only the first length bytes of the text count.
    EXPECT_EQ(suggestion_index_newest("abzzz", 2), history_list()[8]);
    EXPECT_EQ(suggestion_index_newest("ab", 0), nullptr);
    EXPECT_EQ(suggestion_index_newest(nullptr, 3), nullptr);
}

TEST(SuggestionIndex, AListWrittenBehindTheLibrarysBackIsReadAgain)
{
    add_history("one");
    add_history("two");
    ASSERT_NE(suggestion_index_newest("t", 1), nullptr);
    // A host that shortens the list by writing its length: the entry past
    // the end is no longer found.
    history_length = 1;
    EXPECT_EQ(suggestion_index_newest("t", 1), nullptr);
    EXPECT_STREQ(suggestion_index_newest("o", 1)->line, "one");
    history_length = 2;
}

}  // namespace
