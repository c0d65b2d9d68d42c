// The key input layer: the order of sources, the type-ahead ring, stuffing,
// the event hook, and bursts of typed-ahead keys inserted as one string.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bind/settings.h"
#include "core/core.h"
#include "display/display.h"
#include "harness/harness.h"
#include "services/services.h"
#include "terminal/terminal.h"

using namespace qrtest;

namespace {

int count_undo_records()
{
    int n = 0;
    for (undo_record *r = undo_list; r; r = r->next) n++;
    return n;
}

TEST(TypeAhead, SourcesInOrder)
{
    qr_stuff_char('a');
    qr_stuff_char('b');
    qr_stuff_char('c');
    EXPECT_EQ(type_ahead_unget('z'), 1);
    macro_push_input(xstrdup("m"));
    qr_pending_input = 'p';
    std::string got;
    for (int i = 0; i < 6; i++) got += static_cast<char>(qr_read_key());
    EXPECT_EQ(got, "pmzabc");
}

TEST(TypeAhead, RingHoldsAtMost510AndRefusesMore)
{
    EXPECT_EQ(type_ahead_room(), 511);
    int tail = 0;
    for (int i = 0; i < 510; i++) tail = qr_stuff_char('a' + i % 26);
    EXPECT_EQ(type_ahead_room(), 1);
    EXPECT_EQ(qr_stuff_char('!'), tail) << "a full ring refuses the key";
    EXPECT_EQ(type_ahead_unget('!'), 0);
    for (int i = 0; i < 510; i++) {
        int key = -1;
        ASSERT_TRUE(type_ahead_pop(&key));
        ASSERT_EQ(key, 'a' + i % 26) << "no key was overwritten";
    }
    EXPECT_FALSE(type_ahead_available());
}

TEST(TypeAhead, StuffingEndOfInput)
{
    qr_stuff_char(-1);
    EXPECT_EQ(qr_read_key(), -1);
    EXPECT_EQ(qr_read_key(), '\n');
}

int hook_calls = 0;
int hook_that_stops()
{
    hook_calls++;
    qr_event_hook = nullptr;
    return 0;
}
int hook_that_stuffs()
{
    hook_calls++;
    if (hook_calls == 3) qr_stuff_char('k');
    return 0;
}

TEST(EventHook, KeysComeOnlyThroughTheRing)
{
    int devnull = open("/dev/null", O_RDONLY);
    FILE *in = fdopen(devnull, "r");
    qr_instream = in;
    hook_calls = 0;
    qr_event_hook = hook_that_stops;
    EXPECT_EQ(qr_read_key(), 0);
    EXPECT_EQ(hook_calls, 1);

    hook_calls = 0;
    qr_event_hook = hook_that_stuffs;
    EXPECT_EQ(qr_read_key(), 'k');
    EXPECT_EQ(hook_calls, 3);
    qr_event_hook = nullptr;
    fclose(in);
    qr_instream = nullptr;
}

TEST(TypeAhead, NonBlockingDescriptorIsMadeBlocking)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    FILE *in = fdopen(fds[0], "r");
    pid_t child = fork();
    if (child == 0) {
        // The byte is written only once the reader has found the pipe empty
        // and made it blocking (the flag lives in the descriptor both
        // processes share); a byte written earlier would be read at once,
        // and a slow reader would then never meet the empty pipe.
        for (int waited = 0; (fcntl(fds[0], F_GETFL) & O_NONBLOCK) && waited < 10000; waited++)
            usleep(1000);
        (void)!write(fds[1], "w", 1);
        _exit(0);
    }
    EXPECT_EQ(qr_getc(in), 'w');
    EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    close(fds[1]);
    EXPECT_EQ(qr_getc(in), -1);
    fclose(in);
    waitpid(child, nullptr, 0);
}

TEST(Burst, PastedKeysBecomeOneInsertionAndOneUndoRecord)
{
    Session s;
    std::string text = "the quick brown fox jumps over the lazy dog";
    long before = redisplay_count;
    // A control key in the middle ends the burst and is read next.
    LineResult r = s.read_line("> ", text + C('_') + "!" + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "!");
    EXPECT_LE(redisplay_count - before, 6);
}

int undo_records_seen = -1;
int count_records_at_accept(int, int)
{
    undo_records_seen = count_undo_records();
    qr_done = 1;
    return 0;
}

TEST(Burst, OneRecordForTheWholePaste)
{
    Session s;
    emacs_standard_keymap['\r'].target.function = count_records_at_accept;
    LineResult r = s.read_line("> ", std::string(100, 'p') + RET, Feed::Pasted);
    EXPECT_EQ(r.line, std::string(100, 'p'));
    EXPECT_EQ(undo_records_seen, 1);
}

TEST(Burst, TypedKeysAreNotGathered)
{
    Session s;
    emacs_standard_keymap['\r'].target.function = count_records_at_accept;
    s.read_line("> ", std::string(25, 't') + RET, Feed::Typed);
    EXPECT_EQ(undo_records_seen, 2) << "25 typed keys give records of 20 and 5";
}

TEST(Burst, LargePasteCostsAboutOneRedisplayPerRingFull)
{
    Session s({.rows = 24, .cols = 80});
    const int n = 100000;
    long before = redisplay_count;
    LineResult r = s.read_line("", std::string(n, 'x') + RET, Feed::Pasted);
    ASSERT_EQ(r.line.size(), static_cast<size_t>(n));
    long redisplays = redisplay_count - before;
    EXPECT_LE(redisplays, n / 510 + 5);
}

}  // namespace

namespace {

// Input past the line belongs to the host: whatever follows the Return is
// still there for the host's own reads after quorel() returns.
TEST(Burst, InputAfterTheLineIsLeftForTheHost)
{
    struct Case {
        const char *name;
        std::string input;
        std::string line;
        std::string rest;
    } cases[] = {
        {"newline ends the line", "ab\nXYZ\n", "ab", "XYZ\n"},
        {"return ends the line", "ab\rXYZ\n", "ab", "XYZ\n"},
        {"a control key ends the burst and the rest waits", "abc" + C('a') + "Q\rtail", "Qabc", "tail"},
        {"a long paste then more", std::string(2000, 'p') + "\nafter", std::string(2000, 'p'), "after"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;  // for the environment and an output stream
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        close(fds[1]);
        FILE *in = fdopen(fds[0], "r");
        qr_instream = in;
        char *line = quorel("");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line), c.line);
        free(line);
        std::string rest;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) rest.append(buf, n);
        EXPECT_EQ(rest, c.rest);
        fclose(in);
        qr_instream = nullptr;
    }
}

// The same keys give the same line whether typed one at a time or pasted
// at once, for every kind of key that can follow a printable one.
TEST(Burst, TypedAndPastedGiveTheSameLine)
{
    const std::string keys[] = {
        "a" + byte(0xE2) + "X",               // meta b as one byte: backward-word
        "ab" + byte(0xE6) + "cd",             // meta f
        "one two" + C('a') + "X",             // a control key
        "ab" + C('@') + "cd" + C('x') + C('x') + "Y",  // NUL sets the mark
        "hello" + LEFT + LEFT + "Z",          // an escape sequence
        "abc" + DEL + "d",                    // rubout
        "word" + M('b') + "<",                // ESC then a key
        "x" + C('q') + C('a') + "y",          // quoted insert reads the next key itself
        "ab" + M('3') + "c",                  // a count ends the burst
    };
    for (int convert : {1, 0}) {
        for (const std::string &k : keys) {
            std::string typed_line, pasted_line;
            {
                Session s;
                qr_initialize();
                convert_meta = convert;
                typed_line = s.read_line("> ", k + RET, Feed::Typed).line;
            }
            {
                Session s;
                qr_initialize();
                convert_meta = convert;
                pasted_line = s.read_line("> ", k + RET, Feed::Pasted).line;
            }
            EXPECT_EQ(typed_line, pasted_line) << describe_keys(k) << " convert-meta " << convert;
        }
    }
    convert_meta = 1;
}

TEST(Burst, MetaByteInAPasteIsACommandWithConvertMeta)
{
    Session s;
    qr_initialize();
    convert_meta = 1;
    LineResult r = s.read_line("> ", "a" + byte(0xE2) + "X" + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "Xa");
    convert_meta = 0;
    Session s2;
    r = s2.read_line("> ", "a" + byte(0xE2) + "X" + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "a\xE2X") << "without convert-meta the byte is text";
    convert_meta = 1;
}

}  // namespace
