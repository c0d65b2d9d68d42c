// The history file when the system calls misbehave as they may: reads and
// writes that deliver fewer bytes than asked, calls interrupted by signals,
// a file that shrinks while it is read, a disk that fills, a sync that
// fails.  read, write and fsync are replaced in this program by versions
// that misbehave on request, for the files of the test only.
#include "file_fixture.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include <algorithm>

namespace {

enum class Fault { none, short_calls, shrink, fail_second, fail_late, zero_write, disk_full, sync_fails, killed };
Fault fault = Fault::none;
int calls = 0;
// The file that Fault::shrink cuts to its first four bytes.
std::string shrink_path;

using read_fn = ssize_t (*)(int, void *, size_t);
using write_fn = ssize_t (*)(int, const void *, size_t);
using fsync_fn = int (*)(int);

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Only descriptors above the standard three are touched, so the test's own
// output goes through unharmed.
extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static read_fn next = real<read_fn>("read");
    if (fd > 2 && fault != Fault::none) {
        calls++;
        switch (fault) {
        case Fault::short_calls:
            if (calls % 2 == 1) {
                errno = EINTR;
                return -1;
            }
            return next(fd, buffer, count < 7 ? count : 7);
        case Fault::shrink:
            // The file is rewritten shorter after the size was taken.
            if (calls == 1 && truncate(shrink_path.c_str(), 4) != 0) return -1;
            break;
        case Fault::fail_late:
            // The first call goes through whole; the next one fails.
            if (calls == 2) {
                errno = EIO;
                return -1;
            }
            break;
        case Fault::fail_second:
            if (calls == 2) {
                errno = EIO;
                return -1;
            }
            return next(fd, buffer, count < 4 ? count : 4);
        default:
            break;
        }
    }
    return next(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    static write_fn next = real<write_fn>("write");
    if (fd > 2 && fault != Fault::none) {
        calls++;
        switch (fault) {
        case Fault::short_calls:
            if (calls % 3 == 0) {
                errno = EINTR;
                return -1;
            }
            return next(fd, buffer, count < 5 ? count : 5);
        case Fault::zero_write:
            return calls == 1 ? next(fd, buffer, count < 3 ? count : 3) : 0;
        case Fault::disk_full:
            if (calls == 1) return next(fd, buffer, count < 3 ? count : 3);
            errno = ENOSPC;
            return -1;
        case Fault::killed:
            // The process dies in the middle of saving.
            if (calls == 2) raise(SIGKILL);
            return next(fd, buffer, count < 3 ? count : 3);
        default:
            break;
        }
    }
    return next(fd, buffer, count);
}

extern "C" int fsync(int fd)
{
    static fsync_fn next = real<fsync_fn>("fsync");
    if (fault == Fault::sync_fails) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

namespace histfile {
namespace {

// Runs call with the fault in force and returns its result.
template <typename Call>
int with_fault(Fault f, Call call)
{
    fault = f;
    calls = 0;
    int result = call();
    fault = Fault::none;
    return result;
}

TEST(HistoryFileIoTest, ShortAndInterruptedReadsStillReadEverything)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    put_file(h, "alpha\nbeta gamma\n\ndelta epsilon zeta\nlast\n");
    EXPECT_EQ(with_fault(Fault::short_calls, [&] { return read_history(h.c_str()); }), 0);
    EXPECT_EQ(texts(), (Texts{"alpha", "beta gamma", "delta epsilon zeta", "last"}));
    EXPECT_GT(calls, 10);

    put_file(h, "a\nb\nc\nd\ne\nf\n");
    EXPECT_EQ(with_fault(Fault::short_calls, [&] { return history_truncate_file(h.c_str(), 2); }), 0);
    EXPECT_EQ(get_file(h), "e\nf\n");
}

TEST(HistoryFileIoTest, AFileThatShrinksWhileReadGivesWhatItHolds)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    shrink_path = h;
    put_file(h, "one\ntwo\n");
    EXPECT_EQ(with_fault(Fault::shrink, [&] { return read_history(h.c_str()); }), 0);
    EXPECT_EQ(texts(), Texts{"one"});
    // Truncating works on what was read: one line, kept whole.
    put_file(h, "one\ntwo\n");
    EXPECT_EQ(with_fault(Fault::shrink, [&] { return history_truncate_file(h.c_str(), 0); }), 0);
    EXPECT_EQ(get_file(h), "");
}

TEST(HistoryFileIoTest, AFailedReadReportsItsErrorAndAddsNothing)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    put_file(h, "one\ntwo\nthree\n");
    EXPECT_EQ(with_fault(Fault::fail_second, [&] { return read_history(h.c_str()); }), EIO);
    EXPECT_EQ(texts(), Texts{});
    EXPECT_EQ(with_fault(Fault::fail_second, [&] { return history_truncate_file(h.c_str(), 1); }), EIO);
    EXPECT_EQ(get_file(h), "one\ntwo\nthree\n");
}

TEST(HistoryFileIoTest, AReadThatFailsPartWayTakesBackWhatItAdded)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    std::string contents;
    for (int i = 0; i < 40000; i++) contents += "line number " + std::to_string(i) + "\n";
    put_file(h, contents);
    add_history("before");
    EXPECT_EQ(with_fault(Fault::fail_late, [&] { return read_history(h.c_str()); }), EIO);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(texts(), Texts{"before"});
    // Without the fault the same file reads whole.
    EXPECT_EQ(read_history(h.c_str()), 0);
    EXPECT_EQ(history_length, 40001);
    EXPECT_STREQ(history_get(history_base + 40000)->line, "line number 39999");
}

TEST(HistoryFileIoTest, ShortAndInterruptedWritesStillWriteEverything)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    add_lines({"first entry", "second entry", "third"});
    EXPECT_EQ(with_fault(Fault::short_calls, [&] { return write_history(h.c_str()); }), 0);
    EXPECT_EQ(get_file(h), "first entry\nsecond entry\nthird\n");
    EXPECT_EQ(with_fault(Fault::short_calls, [&] { return append_history(2, h.c_str()); }), 0);
    EXPECT_EQ(get_file(h), "first entry\nsecond entry\nthird\nsecond entry\nthird\n");
}

TEST(HistoryFileIoTest, FailedWritesLeaveTheFileAndReportTheError)
{
    ScratchDir dir;
    std::string h = dir.file("h");
    const std::string old_contents = "keep\nthis\n";
    put_file(h, old_contents);
    add_lines({"new one", "new two"});
    struct Case {
        const char *name;
        Fault fault;
        int error;
    } cases[] = {
        {"a write that writes nothing", Fault::zero_write, EIO},
        {"a full disk", Fault::disk_full, ENOSPC},
        {"a failed sync", Fault::sync_fails, EIO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_fault(c.fault, [&] { return write_history(h.c_str()); }), c.error);
        EXPECT_EQ(get_file(h), old_contents);
        EXPECT_EQ(with_fault(c.fault, [&] { return history_truncate_file(h.c_str(), 1); }), c.error);
        EXPECT_EQ(get_file(h), old_contents);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"h"}));
    }
    // A failed append takes back the part it wrote.
    EXPECT_EQ(with_fault(Fault::disk_full, [&] { return append_history(2, h.c_str()); }), ENOSPC);
    EXPECT_EQ(get_file(h), old_contents);
    EXPECT_EQ(with_fault(Fault::zero_write, [&] { return append_history(2, h.c_str()); }), EIO);
    EXPECT_EQ(get_file(h), old_contents);
}

// A save cut short by kill -9 leaves its temporary file behind.  It is
// named so that a person sees whose it is (a hidden file beside the history
// file, ".NAME.tmp-" and six characters), and later saves leave it alone:
// the library cannot know that its writer is gone.
TEST(HistoryFileIoTest, AKilledSaveLeavesARecognisableFileThatLaterSavesLeaveAlone)
{
    ScratchDir dir;
    std::string h = dir.file("hist");
    put_file(h, "old\n");
    add_lines({"first entry", "second entry"});
    EXPECT_EQ(in_child([&] { return with_fault(Fault::killed, [&] { return write_history(h.c_str()); }); }),
              100 + SIGKILL);
    EXPECT_EQ(get_file(h), "old\n");
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".hist.tmp-", 0), 0u) << names[0];
    EXPECT_EQ(names[0].size(), sizeof ".hist.tmp-XXXXXX" - 1);
    EXPECT_EQ(names[1], "hist");

    EXPECT_EQ(write_history(h.c_str()), 0);
    EXPECT_EQ(get_file(h), "first entry\nsecond entry\n");
    std::vector<std::string> after = dir.names();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names);
}

}  // namespace
}  // namespace histfile
