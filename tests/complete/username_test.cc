// User-name completion against a password database this program defines
// itself, so the names are known and the database's opening and closing
// can be counted.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "quorel/quorel.h"

namespace {

// Three entries, the first two sharing the prefix "ro" and "alice" last, so completion results
// come in this order.
char name_root[] = "root";
char name_rob[] = "robin";
char name_al[] = "alice";
char dir[] = "/home";
char pw[] = "x";
char shell[] = "/bin/sh";
struct passwd entries[] = {
    {name_root, pw, 0, 0, name_root, dir, shell},
    {name_rob, pw, 1, 1, name_rob, dir, shell},
    {name_al, pw, 2, 2, name_al, dir, shell},
};
// Index of the entry getpwent hands out next; rewinds and closes count calls to setpwent and
// endpwent, so a test can check how often the database was opened and closed.
size_t next_entry = 0;
int rewinds = 0;
int closes = 0;

}  // namespace

// With C linkage these take the C library's names, so the completion code under test reads only
// the three entries above.
extern "C" void setpwent(void)
{
    next_entry = 0;
    rewinds++;
}

extern "C" struct passwd *getpwent(void)
{
    // After the third entry, every call returns nullptr until setpwent sets the index back to 0.
    if (next_entry >= sizeof entries / sizeof entries[0]) return nullptr;
    return &entries[next_entry++];
}

extern "C" void endpwent(void) { closes++; }

namespace {

// Calls the generator with state 0, 1, 2 and so on until it returns null. Each name it returns is
// copied, then released with free.
std::vector<std::string> all_names(const char *text)
{
    std::vector<std::string> out;
    for (int state = 0;; state++) {
        char *name = username_completion_function(text, state);
        if (name == nullptr) break;
        out.push_back(name);
        free(name);
    }
    return out;
}

TEST(UserNames, PlainAndTildeForms)
{
    qr_filename_completion_desired = 0;
    EXPECT_EQ(all_names("ro"), (std::vector<std::string>{"root", "robin"}));
    // The plain form leaves the file-name flag at 0; the tilde form sets it to 1.
    EXPECT_EQ(qr_filename_completion_desired, 0);
    EXPECT_EQ(all_names("~ro"), (std::vector<std::string>{"~root", "~robin"}));
    EXPECT_EQ(qr_filename_completion_desired, 1);
    EXPECT_EQ(all_names("~"), (std::vector<std::string>{"~root", "~robin", "~alice"}));
    EXPECT_EQ(all_names("zed"), (std::vector<std::string>{}));
    // Four searches, each rewinding and closing once, including "zed" with no match.
    EXPECT_EQ(rewinds, 4);
    EXPECT_EQ(closes, 4);
}

TEST(UserNames, MatchListWithCommonPrefix)
{
    // "~root" and "~robin" share "~ro", which comes first in the list, followed by the matches in
    // database order and a null end.
    char **list = completion_matches("~r", username_completion_function);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "~ro");
    EXPECT_STREQ(list[1], "~root");
    EXPECT_STREQ(list[2], "~robin");
    EXPECT_EQ(list[3], nullptr);
    for (int i = 0; list[i] != nullptr; i++) free(list[i]);
    free(list);
    // A further call after the end asks nothing more of the database.
    EXPECT_EQ(username_completion_function("~r", 3), nullptr);
}

}  // namespace
