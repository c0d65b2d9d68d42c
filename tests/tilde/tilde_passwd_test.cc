// Tilde expansion against a password database the test controls: this
// program defines the lookup functions itself, so it can count lookups and
// play a system where the user has no entry at all.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tilde/tilde.h"

namespace {

// The one user this fake database knows, and what the tests observe.
char fake_name[] = "alice";
char fake_dir[] = "/home/alice";
char fake_password[] = "x";
char fake_shell[] = "/bin/sh";
struct passwd fake_entry = {fake_name, fake_password, 1000, 1000, fake_name, fake_dir, fake_shell};

bool uid_has_entry = true;
int name_lookups = 0;
int database_closes = 0;

std::string take(char *text)
{
    if (text == nullptr) return "<null>";
    std::string copy(text);
    free(text);
    return copy;
}

}  // namespace

extern "C" struct passwd *getpwnam(const char *name)
{
    name_lookups++;
    return strcmp(name, fake_name) == 0 ? &fake_entry : nullptr;
}

extern "C" struct passwd *getpwuid(uid_t)
{
    return uid_has_entry ? &fake_entry : nullptr;
}

extern "C" void endpwent(void) { database_closes++; }

namespace {

TEST(TildeDatabaseTest, NamedUserIsLookedUpAndTheDatabaseClosed)
{
    EXPECT_EQ(take(tilde_expand_word("~alice/src")), "/home/alice/src");
    EXPECT_EQ(name_lookups, 1);
    EXPECT_EQ(database_closes, 1);
    EXPECT_EQ(take(tilde_expand_word("~bob")), "~bob");
    EXPECT_EQ(name_lookups, 2);
    EXPECT_EQ(database_closes, 2);
}

TEST(TildeDatabaseTest, PreexpansionHookAnswerSkipsTheDatabase)
{
    tilde_expansion_preexpansion_hook = [](char *user) -> char * {
        return strcmp(user, "n") == 0 ? strdup("/opt/n") : nullptr;
    };
    EXPECT_EQ(take(tilde_expand("~n/bin")), "/opt/n/bin");
    EXPECT_EQ(name_lookups, 0);
    // A null answer falls through to the database.
    EXPECT_EQ(take(tilde_expand("~alice/bin")), "/home/alice/bin");
    EXPECT_EQ(name_lookups, 1);
}

TEST(TildeDatabaseTest, NoHomeAnywhereDropsOnlyTheTilde)
{
    unsetenv("HOME");
    uid_has_entry = false;
    EXPECT_EQ(current_user_home(), nullptr);
    EXPECT_EQ(take(tilde_expand("~/x")), "/x");
    EXPECT_EQ(take(tilde_expand("~")), "");
    EXPECT_EQ(take(tilde_expand("cd ~/a")), "cd /a");
}

TEST(TildeDatabaseTest, HomeUnsetUsesTheUsersEntry)
{
    unsetenv("HOME");
    EXPECT_STREQ(current_user_home(), "/home/alice");
    EXPECT_EQ(take(tilde_expand("~/x")), "/home/alice/x");
    // A bare tilde is not a named lookup.
    EXPECT_EQ(name_lookups, 0);
}

}  // namespace
