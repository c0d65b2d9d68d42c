// The table of command names: its built-in contents, how host commands are
// appended, and the sorted list the listings print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"

namespace {

int host_command(int, int) { return 0; }

// Copies the null-terminated array from funmap_sorted_names into strings and frees only the array
// itself, never the name strings; a null array gives an empty vector.
std::vector<std::string> sorted_names()
{
    const char **names = funmap_sorted_names();
    std::vector<std::string> out;
    for (int i = 0; names != nullptr && names[i] != nullptr; i++) out.push_back(names[i]);
    free(names);
    return out;
}

// Linear scan that returns the index of the first equal name, or -1 when the name is absent, so
// callers can compare positions directly.
int index_of(const std::vector<std::string> &names, const std::string &name)
{
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// The first check expects the table to be unloaded, so it holds only if nothing earlier in the
// process has initialised it. After loading, the 117 built-ins occupy slots 0 to 116, slot 117
// holds the terminating null, and 128 slots are allocated.
TEST(CommandNames, BuiltInTableLoadsOnce)
{
    EXPECT_EQ(funmap, nullptr);
    qr_initialize_funmap();
    ASSERT_NE(funmap, nullptr);
    ASSERT_EQ(funmap_count(), 117);
    EXPECT_STREQ(funmap[0]->name, "abort");
    EXPECT_STREQ(funmap[116]->name, "vi-yank-to");
    EXPECT_EQ(funmap[117], nullptr);
    EXPECT_EQ(funmap_capacity(), 128);

    // A second initialisation must not append the built-ins again; the count and terminator stay
    // where the first call left them.
    qr_initialize_funmap();
    EXPECT_EQ(funmap_count(), 117);
    EXPECT_EQ(funmap[117], nullptr);

    // Every built-in name is distinct and has a function behind it.
    std::set<std::string> seen;
    for (int i = 0; funmap[i] != nullptr; i++) {
        SCOPED_TRACE(funmap[i]->name);
        // set::insert returns false as its second member for a name already seen, which flags a
        // duplicate.
        EXPECT_TRUE(seen.insert(funmap[i]->name).second);
        EXPECT_NE(funmap[i]->function, nullptr);
    }
}

TEST(CommandNames, NamesRunTheirOwnCommands)
{
    struct {
        const char *name;
        command_fn function;
    } expected[] = {
        {"forward-char", cmd_forward_char},
        {"backward-word", cmd_backward_word},
        {"backward-delete-char", cmd_backward_delete_char},
        {"character-search-backward", cmd_character_search_backward},
        {"do-lowercase-version", cmd_do_lowercase_version},
        {"exchange-point-and-mark", cmd_exchange_point_and_mark},
        {"transpose-words", cmd_transpose_words},
        {"upcase-word", cmd_upcase_word},
        {"vi-bWord", cmd_vi_bWord},
        {"vi-bword", cmd_vi_bword},
    };
    qr_initialize_funmap();
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        command_fn found = nullptr;
        // The loop stops at the first entry whose name matches, so a duplicate name further down
        // the table would not be examined.
        for (int i = 0; funmap[i] != nullptr && found == nullptr; i++)
            if (strcmp(funmap[i]->name, e.name) == 0) found = funmap[i]->function;
        EXPECT_EQ(found, e.function);
    }
}

// Byte order puts upper case before lower case. "vi-bWord" against "vi-bracktype" compares 'W'
// with 'r', and 'W' is the smaller byte. "vi-bracktype" against "vi-bword" compares 'r' with 'w'.
// A case-folding sort would put "vi-bracktype" first instead.
TEST(CommandNames, SortedListUsesByteOrder)
{
    std::vector<std::string> names = sorted_names();
    ASSERT_EQ(names.size(), 117u);
    // A strict less-than between every pair of neighbours also proves that the built-in list holds
    // no repeated names.
    for (size_t i = 1; i < names.size(); i++) EXPECT_LT(names[i - 1], names[i]) << i;
    int upper = index_of(names, "vi-bWord");
    int bracket = index_of(names, "vi-bracktype");
    int lower = index_of(names, "vi-bword");
    EXPECT_GE(upper, 0);
    EXPECT_LT(upper, bracket);
    EXPECT_LT(bracket, lower);
    EXPECT_EQ(names.front(), "abort");
}

// Growth check. 117 built-ins plus nine host names make 126 entries, still within 128 slots. The
// tenth addition makes 127 entries and the capacity rises to 192, half as much again. The eleventh
// fits without a further change.
TEST(CommandNames, HostCommandsAreAppendedAndTheTableGrows)
{
    qr_initialize_funmap();
    static const char *const host_names[] = {"host-a", "host-b", "host-c", "host-d", "host-e",
                                             "host-f", "host-g", "host-h", "host-i", "host-j",
                                             "host-k", "host-l"};
    // Nine more entries still fit the 128 slots (one is kept for the
    // terminating null); the tenth, the 127th entry, grows the table.
    for (int i = 0; i < 9; i++) funmap_add(host_names[i], host_command);
    EXPECT_EQ(funmap_count(), 126);
    EXPECT_EQ(funmap_capacity(), 128);
    funmap_add(host_names[9], host_command);
    EXPECT_EQ(funmap_count(), 127);
    EXPECT_EQ(funmap_capacity(), 192);
    funmap_add(host_names[10], host_command);
    EXPECT_EQ(funmap_capacity(), 192);

    // Moving the table kept every entry and the terminator.
    EXPECT_STREQ(funmap[0]->name, "abort");
    EXPECT_STREQ(funmap[116]->name, "vi-yank-to");
    EXPECT_STREQ(funmap[126]->name, "host-j");
    EXPECT_EQ(funmap[126]->function, host_command);
    // 128 entries fill slots 0 to 127, so the terminator now sits at slot 128 of the 192.
    EXPECT_EQ(funmap[128], nullptr);
    // The sorted listing includes appended host commands as well as the built-ins.
    EXPECT_EQ(sorted_names().size(), 128u);
}

// The count of 118 after one addition shows that the table holds only the built-ins when this test
// starts.
TEST(CommandNames, AnExistingNameIsListedTwiceButFoundAsTheBuiltIn)
{
    qr_initialize_funmap();
    // A name that already exists is appended as a new entry, not refused or merged.
    funmap_add("yank", host_command);
    ASSERT_EQ(funmap_count(), 118);
    EXPECT_STREQ(funmap[117]->name, "yank");
    EXPECT_EQ(funmap[117]->function, host_command);

    std::vector<std::string> names = sorted_names();
    int first = index_of(names, "yank");
    ASSERT_GE(first, 0);
    // Both entries appear in the sorted listing, next to each other.
    EXPECT_EQ(names[first + 1], "yank");

    // Lookup by name returns the built-in command, not the host function added later under the
    // same name.
    EXPECT_EQ(qr_named_function("yank"), cmd_yank);
}

}  // namespace
