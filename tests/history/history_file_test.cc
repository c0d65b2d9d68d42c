// The history file: the format byte for byte, line ranges, appending,
// truncating, the default name, and what happens when writing fails, when
// the file is a link, or when it is not a file at all.
#include "file_fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace histfile {
namespace {

TEST(HistoryFileTest, ReadingTable)
{
    struct Case {
        const char *name;
        std::string contents;
        int from, to;
        Texts added;
    } cases[] = {
        {"empty lines are skipped", "ls\n\ncd /\n", 0, -1, {"ls", "cd /"}},
        {"a last line without a newline is not read", "a\nb", 0, -1, {"a"}},
        {"a range", "a\nb\nc\n", 1, 2, {"b"}},
        {"a range past the end", "a\nb\nc\n", 5, -1, {}},
        {"empty lines count as lines", "\nb\nc\n", 0, 2, {"b"}},
        {"an empty range", "a\nb\nc\n", 2, 2, {}},
        {"a range ending before it starts", "a\nb\nc\n", 2, 1, {}},
        {"a negative start", "a\nb\nc\n", -3, 1, {"a"}},
        {"an end past the last line", "a\nb\n", 1, 99, {"b"}},
        {"an empty file", "", 0, -1, {}},
        {"no newline at all", "abc", 0, -1, {}},
        {"carriage returns are kept", "a\r\nb\r\n", 0, -1, {"a\r", "b\r"}},
        {"a NUL ends the entry's text", std::string("a\0b\nc\n", 6), 0, -1, {"a", "c"}},
        {"a line that starts with a NUL is empty", std::string("\0b\nc\n", 5), 0, -1, {"c"}},
        {"high bytes", "\xff\xfe\x80\n", 0, -1, {"\xff\xfe\x80"}},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_history();
        put_file(dir.file("h"), c.contents);
        EXPECT_EQ(read_history_range(dir.file("h").c_str(), c.from, c.to), 0);
        EXPECT_EQ(texts(), c.added);
    }
}

TEST(HistoryFileTest, ReadingAppendsAndHonoursTheLimit)
{
    ScratchDir dir;
    put_file(dir.file("h"), "a\nb\nc\nd\n");
    add_history("old");
    stifle_history(3);
    EXPECT_EQ(read_history(dir.file("h").c_str()), 0);
    EXPECT_EQ(texts(), (Texts{"b", "c", "d"}));
    EXPECT_EQ(history_base, 3);
}

TEST(HistoryFileTest, ReadingFailuresAddNothing)
{
    ScratchDir dir;
    add_history("kept");
    EXPECT_EQ(read_history(dir.file("missing").c_str()), ENOENT);
    EXPECT_EQ(read_history(dir.path().c_str()), EISDIR);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(read_history(dir.file("fifo").c_str()), EINVAL);  // and does not hang
    EXPECT_EQ(history_truncate_file(dir.path().c_str(), 1), EISDIR);
    EXPECT_EQ(texts(), (Texts{"kept"}));

    // Without read permission (root is not refused, so as another user).
    put_file(dir.file("secret"), "x\n");
    std::string secret = dir.file("secret");
    if (geteuid() != 0) {
        chmod(secret.c_str(), 0);
        EXPECT_EQ(read_history(secret.c_str()), EACCES);
        EXPECT_EQ(texts(), (Texts{"kept"}));
        return;
    }
    chmod(secret.c_str(), 0600);
    EXPECT_EQ(in_child([&] {
                  if (setuid(65534) != 0) return 90;
                  return read_history(secret.c_str()) == EACCES && history_length == 1 ? 0 : 1;
              }),
              0);
}

TEST(HistoryFileTest, WritingIsExactlyTheLines)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    add_lines({"x", "y z"});
    EXPECT_EQ(write_history(h.c_str()), 0);
    EXPECT_EQ(get_file(h), "x\ny z\n");

    // An entry holding a newline is written as it is and reads back as two.
    add_history("two\nlines");
    EXPECT_EQ(write_history(h.c_str()), 0);
    EXPECT_EQ(get_file(h), "x\ny z\ntwo\nlines\n");
    clear_history();
    EXPECT_EQ(read_history(h.c_str()), 0);
    EXPECT_EQ(texts(), (Texts{"x", "y z", "two", "lines"}));

    clear_history();
    EXPECT_EQ(write_history(h.c_str()), 0);
    EXPECT_TRUE(exists(h));
    EXPECT_EQ(get_file(h), "");
    // Nothing but the file is left in the directory.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));
}

TEST(HistoryFileTest, WritingKeepsPermissionsAndGivesNewFilesOwnerOnly)
{
    ScratchDir dir;
    add_lines({"a"});
    std::string fresh = dir.file("fresh");
    ASSERT_EQ(write_history(fresh.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    std::string shared = dir.file("shared");
    put_file(shared, "old\n");
    chmod(shared.c_str(), 0644);
    ASSERT_EQ(write_history(shared.c_str()), 0);
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(get_file(shared), "a\n");
}

TEST(HistoryFileTest, ALinkedFileStaysALink)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
    put_file(dir.file("real/hist"), "one\ntwo\nthree\n");
    chmod(dir.file("real/hist").c_str(), 0640);
    ASSERT_EQ(symlink("real/hist", dir.file("rel").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("rel").c_str(), dir.file("abs").c_str()), 0);

    add_lines({"new"});
    ASSERT_EQ(write_history(dir.file("abs").c_str()), 0);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("abs").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(dir.file("rel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get_file(dir.file("real/hist")), "new\n");
    ASSERT_EQ(stat(dir.file("real/hist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    put_file(dir.file("real/hist"), "a\nb\nc\n");
    ASSERT_EQ(history_truncate_file(dir.file("rel").c_str(), 1), 0);
    ASSERT_EQ(lstat(dir.file("rel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get_file(dir.file("real/hist")), "c\n");

    // A dangling link makes its target; a loop of links is refused.
    ASSERT_EQ(symlink("real/later", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(write_history(dir.file("dangling").c_str()), 0);
    EXPECT_EQ(get_file(dir.file("real/later")), "new\n");
    ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
    EXPECT_EQ(write_history(dir.file("loop1").c_str()), ELOOP);
}

TEST(HistoryFileTest, AppendingAddsTheNewestEntries)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    put_file(h, "old\n");
    add_lines({"a", "b", "c"});
    EXPECT_EQ(append_history(1, h.c_str()), 0);
    EXPECT_EQ(get_file(h), "old\nc\n");
    EXPECT_EQ(append_history(0, h.c_str()), 0);
    EXPECT_EQ(append_history(-2, h.c_str()), 0);
    EXPECT_EQ(get_file(h), "old\nc\n");
    EXPECT_EQ(append_history(10, h.c_str()), 0);
    EXPECT_EQ(get_file(h), "old\nc\na\nb\nc\n");

    EXPECT_EQ(append_history(1, dir.file("missing").c_str()), ENOENT);
    EXPECT_FALSE(exists(dir.file("missing")));
    EXPECT_EQ(append_history(1, dir.path().c_str()), EISDIR);
}

TEST(HistoryFileTest, TruncatingTable)
{
    struct Case {
        std::string contents;
        int lines;
        std::string after;
    } cases[] = {
        {"a\nb\nc\n", 2, "b\nc\n"},
        {"a\nb\nc\n", 3, "a\nb\nc\n"},
        {"a\nb\nc\n", 7, "a\nb\nc\n"},
        {"a\nb\nc\n", 2147483647, "a\nb\nc\n"},
        {"a\nb\nc\n", 0, ""},
        {"a\nb\nc\n", -1, "a\nb\nc\n"},
        {"a\nb\nc", 1, "b\nc"},
        {"a\nb\nc", 0, "c"},
        {"\nb\nc\n", 2, "\nb\nc\n"},  // the newline at offset 0 is not counted
        {"\n\n\n\n", 1, "\n"},
        {"", 3, ""},
        {"x\r\ny\r\n", 1, "y\r\n"},
    };
    ScratchDir dir;
    std::string h = dir.file("h");
    for (const Case &c : cases) {
        put_file(h, c.contents);
        EXPECT_EQ(history_truncate_file(h.c_str(), c.lines), 0) << c.lines;
        EXPECT_EQ(get_file(h), c.after) << '"' << c.contents << "\" to " << c.lines;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));
}

// The name used when the caller passes none.
std::string default_name(int *untrusted)
{
    char *name = history_filename(nullptr, untrusted);
    std::string result = name;
    free(name);
    return result;
}

TEST(HistoryFileTest, DefaultName)
{
    int untrusted = -1;
    char *given = history_filename("given", &untrusted);
    EXPECT_STREQ(given, "given");
    EXPECT_EQ(untrusted, 0);
    free(given);

    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(default_name(&untrusted), "/home/u/.history");
    EXPECT_EQ(untrusted, 0);

    // Without HOME the password database gives the home directory.
    unsetenv("HOME");
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(default_name(&untrusted), std::string(pw->pw_dir) + "/.history");
    EXPECT_EQ(untrusted, 0);

    // A user the database does not know falls back to the current directory
    // (becoming one takes root).
    if (geteuid() != 0) return;
    EXPECT_EQ(in_child([] {
                  if (setuid(54321) != 0) return 90;
                  int flag = 0;
                  char *name = history_filename(nullptr, &flag);
                  int ok = strcmp(name, "./.history") == 0 && flag == 1;
                  free(name);
                  return ok ? 0 : 1;
              }),
              0);
}

TEST(HistoryFileTest, TheCurrentDirectoryFallbackRefusesLinksAndOtherUsersFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "becoming a user without a password entry takes root";
    ScratchDir dir;
    chmod(dir.path().c_str(), 0777);
    std::string path = dir.path();
    put_file(dir.file("target"), "secret\n");
    unsetenv("HOME");
    // Each case runs as a user without a password entry, in the directory.
    auto as_stranger = [&](const std::function<int()> &body) {
        return in_child([&] {
            if (chdir(path.c_str()) != 0 || setuid(54321) != 0) return 90;
            return body();
        });
    };

    ASSERT_EQ(symlink("target", dir.file(".history").c_str()), 0);
    EXPECT_EQ(as_stranger([] { return read_history(nullptr) == ELOOP && history_length == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(as_stranger([] {
                  add_history("x");
                  return write_history(nullptr) == ELOOP && history_truncate_file(nullptr, 0) == ELOOP &&
                                 append_history(1, nullptr) == ELOOP
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(get_file(dir.file("target")), "secret\n");

    // A file there that belongs to someone else (root here).
    unlink(dir.file(".history").c_str());
    put_file(dir.file(".history"), "planted\n");
    chmod(dir.file(".history").c_str(), 0666);
    EXPECT_EQ(as_stranger([] {
                  add_history("x");
                  return read_history(nullptr) == EPERM && history_length == 1 && write_history(nullptr) == EPERM &&
                                 append_history(1, nullptr) == EPERM
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(get_file(dir.file(".history")), "planted\n");

    // The user's own file there is used.
    unlink(dir.file(".history").c_str());
    EXPECT_EQ(as_stranger([] {
                  add_history("mine");
                  if (write_history(nullptr) != 0) return 1;
                  clear_history();
                  return read_history(nullptr) == 0 && history_length == 1 ? 0 : 2;
              }),
              0);
    EXPECT_EQ(get_file(dir.file(".history")), "mine\n");
}

// Runs body in a child whose files may not grow beyond limit bytes, with
// the signal for that ignored so that the write itself fails.
int with_size_limit(rlim_t limit, const std::function<int()> &body)
{
    return in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit cap = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0) return 90;
        return body();
    });
}

TEST(HistoryFileTest, AFailedWriteLeavesTheOldFileAndSaysSo)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    const std::string old_contents = "first line\nsecond line\n";
    put_file(h, old_contents);
    for (int i = 0; i < 100; i++) add_history(("entry number " + std::to_string(i)).c_str());

    EXPECT_EQ(with_size_limit(200, [&] { return write_history(h.c_str()) == EFBIG ? 0 : 1; }), 0);
    EXPECT_EQ(get_file(h), old_contents);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"})) << "the temporary file is removed";

    // Truncating to more than the limit allows fails the same way.
    std::string big;
    for (int i = 0; i < 100; i++) big += "line " + std::to_string(i) + "\n";
    put_file(h, big);
    EXPECT_EQ(with_size_limit(100, [&] { return history_truncate_file(h.c_str(), 50) == EFBIG ? 0 : 1; }), 0);
    EXPECT_EQ(get_file(h), big);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));

    // An append that hits the limit part way says so.
    put_file(h, old_contents);
    EXPECT_EQ(with_size_limit(100, [&] { return append_history(100, h.c_str()) == EFBIG ? 0 : 1; }), 0);
    // A write that fits goes through under the same limit.
    clear_history();
    add_history("short");
    EXPECT_EQ(with_size_limit(100, [&] { return write_history(h.c_str()); }), 0);
    EXPECT_EQ(get_file(h), "short\n");
}

TEST(HistoryFileTest, WritingInPlaceOfADirectoryFails)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0700), 0);
    add_history("x");
    EXPECT_EQ(write_history(dir.file("d").c_str()), EISDIR);
    EXPECT_EQ(write_history(dir.file("no/such/dir").c_str()), ENOENT);
    struct stat st;
    ASSERT_EQ(stat(dir.file("d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"d"}));
}

TEST(HistoryFileTest, BigAndStrangeFilesRoundTrip)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    std::string big(10 << 20, 'y');
    std::string garbage;
    for (int i = 0; i < 4096; i++) garbage += static_cast<char>((i * 131 + 7) % 256);
    put_file(h, "short\n" + big + "\n" + garbage + "\n");
    ASSERT_EQ(read_history(h.c_str()), 0);
    Texts first = texts();
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[1], big);
    ASSERT_EQ(write_history(h.c_str()), 0);
    clear_history();
    ASSERT_EQ(read_history(h.c_str()), 0);
    EXPECT_EQ(texts(), first);
}

}  // namespace
}  // namespace histfile

namespace histfile {
namespace {

// Hosts name /dev/null to keep no history: every file function succeeds
// there, reading adds nothing, and nothing is made beside it.
TEST(HistoryFileTest, TheNullDeviceKeepsNoHistory)
{
    add_lines({"a", "b"});
    EXPECT_EQ(write_history("/dev/null"), 0);
    EXPECT_EQ(append_history(1, "/dev/null"), 0);
    EXPECT_EQ(history_truncate_file("/dev/null", 1), 0);
    EXPECT_EQ(read_history("/dev/null"), 0);
    EXPECT_EQ(read_history_range("/dev/null", 0, 5), 0);
    EXPECT_EQ(texts(), (Texts{"a", "b"}));
    struct stat null_st, st;
    ASSERT_EQ(stat("/dev/null", &null_st), 0);
    EXPECT_TRUE(S_ISCHR(null_st.st_mode));

    // Through a link, which stays a link.
    ScratchDir dir;
    ASSERT_EQ(symlink("/dev/null", dir.file("h").c_str()), 0);
    EXPECT_EQ(write_history(dir.file("h").c_str()), 0);
    EXPECT_EQ(read_history(dir.file("h").c_str()), 0);
    ASSERT_EQ(lstat(dir.file("h").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));

    // A device node of its own in the directory (making one takes root):
    // written in place, no temporary file beside it.
    if (geteuid() != 0) return;
    ASSERT_EQ(mknod(dir.file("nul").c_str(), S_IFCHR | 0666, null_st.st_rdev), 0);
    EXPECT_EQ(write_history(dir.file("nul").c_str()), 0);
    EXPECT_EQ(history_truncate_file(dir.file("nul").c_str(), 0), 0);
    ASSERT_EQ(lstat(dir.file("nul").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"h", "nul"}));
}

// A pipe is written through as it stands; reading a device or a pipe that
// never ends is refused at once instead of growing without bound.
TEST(HistoryFileTest, PipesAreWrittenInPlaceAndEndlessInputIsRefused)
{
    ScratchDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    add_lines({"x", "y z"});

    // Nobody reading: refused rather than waiting for a reader.
    EXPECT_EQ(write_history(fifo.c_str()), ENXIO);
    EXPECT_EQ(append_history(1, fifo.c_str()), ENXIO);

    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(write_history(fifo.c_str()), 0);
    EXPECT_EQ(append_history(1, fifo.c_str()), 0);
    char buffer[64] = {};
    ssize_t got = read(reader, buffer, sizeof buffer - 1);
    close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "x\ny z\ny z\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo"}));

    // A writer that never closes, and a device without end.
    int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "a\n", 2), 2);
    EXPECT_EQ(read_history(fifo.c_str()), EINVAL);
    close(writer);
    EXPECT_EQ(read_history("/dev/zero"), EINVAL);
    EXPECT_EQ(history_truncate_file("/dev/zero", 1), EINVAL);
    EXPECT_EQ(texts(), (Texts{"x", "y z"}));
}

// Replacing the file by a new one would break what users rely on in these
// cases, so the file is rewritten where it stands: a second hard link must
// see the new contents, and a directory the user may not write to must not
// stop the user's own file from being saved.
TEST(HistoryFileTest, HardLinksAndUnwritableDirectoriesAreWrittenInPlace)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    std::string other = dir.file("other");
    put_file(h, "old one\nold two\nold three\n");
    ASSERT_EQ(link(h.c_str(), other.c_str()), 0);
    add_lines({"a", "b", "c"});

    struct Step {
        const char *name;
        std::function<int()> call;
        std::string after;
    } steps[] = {
        {"shorter than before", [&] { return write_history(h.c_str()); }, "a\nb\nc\n"},
        {"longer than before", [&] { add_history("a longer entry than any before"); return write_history(other.c_str()); },
         "a\nb\nc\na longer entry than any before\n"},
        {"truncated", [&] { return history_truncate_file(h.c_str(), 2); }, "c\na longer entry than any before\n"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.call(), 0);
        EXPECT_EQ(get_file(h), step.after);
        EXPECT_EQ(get_file(other), step.after);
        struct stat a, b;
        ASSERT_EQ(stat(h.c_str(), &a), 0);
        ASSERT_EQ(stat(other.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(a.st_nlink, 2u);
    }
    // Written in place, a save that cannot fit fails before it overwrites
    // anything.
    const std::string before = get_file(h);
    for (int i = 0; i < 100; i++) add_history(("entry number " + std::to_string(i)).c_str());
    EXPECT_EQ(with_size_limit(200, [&] { return write_history(h.c_str()) == EFBIG ? 0 : 1; }), 0);
    EXPECT_EQ(get_file(h), before);
    EXPECT_EQ(get_file(other), before);
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"h", "other"}));

    // The user's file in a directory the user may not write to (root may
    // write anywhere, so as another user).
    ScratchDir locked;
    std::string mine = locked.file("h");
    put_file(mine, "old\n");
    auto in_locked_dir = [&](const std::function<int()> &body) {
        if (geteuid() != 0) {
            chmod(locked.path().c_str(), 0555);
            int result = body();
            chmod(locked.path().c_str(), 0700);
            return result;
        }
        chown(mine.c_str(), 65534, 65534);
        chmod(locked.path().c_str(), 0755);
        return in_child([&] { return become(65534, 65534) != 0 ? 90 : body(); });
    };
    EXPECT_EQ(in_locked_dir([&] {
                  if (write_history(mine.c_str()) != 0) return 1;
                  add_history("one more");
                  if (append_history(1, mine.c_str()) != 0) return 2;
                  return history_truncate_file(mine.c_str(), 2);
              }),
              0);
    EXPECT_EQ(get_file(mine), "entry number 99\none more\n");
    EXPECT_EQ(locked.names(), (std::vector<std::string>{"h"}));
}

// When the file belongs to someone else (a shared file, or root writing a
// user's file), the saved file keeps its owner and group: through a new
// file where they can be given to it, in place where they cannot.
TEST(HistoryFileTest, WritingKeepsTheOwnerAndGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "files of other users and groups take root to make";
    ScratchDir dir;
    chmod(dir.path().c_str(), 0777);
    add_lines({"a", "b", "c"});
    struct Case {
        const char *name;
        uid_t file_uid;
        gid_t file_gid;
        uid_t writer_uid;  // 0: root writes
        gid_t writer_gid;
    } cases[] = {
        {"root saves a user's file", 65534, 65534, 0, 0},
        {"a user saves another user's shared file", 65534, 65534, 54321, 54321},
        {"a user saves the own file of a group the user is not in", 65534, 0, 65534, 65534},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string h = dir.file("h");
        put_file(h, "old\n");
        ASSERT_EQ(chown(h.c_str(), c.file_uid, c.file_gid), 0);
        ASSERT_EQ(chmod(h.c_str(), 0666), 0);
        EXPECT_EQ(in_child([&] {
                      if (c.writer_uid != 0 && become(c.writer_uid, c.writer_gid) != 0) return 90;
                      if (write_history(h.c_str()) != 0) return 1;
                      return history_truncate_file(h.c_str(), 2) != 0 ? 2 : 0;
                  }),
                  0);
        EXPECT_EQ(get_file(h), "b\nc\n");
        EXPECT_EQ(owner_of(h), (std::pair<long, long>{c.file_uid, c.file_gid}));
        struct stat st;
        ASSERT_EQ(stat(h.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));
        unlink(h.c_str());
    }
}

// A file its owner made read-only is refused, as opening it for writing
// would be, rather than replaced by a writable one (root may write anything,
// so as another user).
TEST(HistoryFileTest, AReadOnlyFileIsNotReplaced)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 0777);
    std::string h = dir.file("h");
    put_file(h, "a\nb\nc\n");
    chmod(h.c_str(), 0444);
    add_history("new");
    auto as_user = [&](const std::function<int()> &body) {
        if (geteuid() != 0) return body();
        chown(h.c_str(), 65534, 65534);
        return in_child([&] { return become(65534, 65534) != 0 ? 90 : body(); });
    };
    EXPECT_EQ(as_user([&] {
                  return write_history(h.c_str()) == EACCES && history_truncate_file(h.c_str(), 1) == EACCES &&
                                 append_history(1, h.c_str()) == EACCES
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(get_file(h), "a\nb\nc\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));
}

// An append that fails part way takes back what it wrote, so the next
// append does not glue its first entry to half of an earlier one.
TEST(HistoryFileTest, AFailedAppendLeavesNoTornEntry)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    put_file(h, "old\n");
    for (int i = 0; i < 100; i++) add_history(("entry number " + std::to_string(i)).c_str());
    EXPECT_EQ(with_size_limit(50, [&] { return append_history(100, h.c_str()) == EFBIG ? 0 : 1; }), 0);
    EXPECT_EQ(get_file(h), "old\n");
    EXPECT_EQ(append_history(1, h.c_str()), 0);
    EXPECT_EQ(get_file(h), "old\nentry number 99\n");
}

// Nothing to truncate is not a failure; other failures keep their error.
TEST(HistoryFileTest, TruncatingAMissingFileSucceedsAndMakesNothing)
{
    ScratchDir dir;
    EXPECT_EQ(history_truncate_file(dir.file("missing").c_str(), 1), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    EXPECT_EQ(history_truncate_file(dir.file("dangling").c_str(), 1), 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling"}));
    EXPECT_EQ(history_truncate_file(dir.file("no/such/dir/h").c_str(), 1), 0);
    EXPECT_EQ(history_truncate_file(dir.path().c_str(), 1), EISDIR);
    put_file(dir.file("f"), "a\n");
    EXPECT_EQ(history_truncate_file(dir.file("f/h").c_str(), 1), ENOTDIR);
}

}  // namespace
}  // namespace histfile
