// Seeded random vi key sequences over random lines of mixed UTF-8 text
// (two-byte letters, combining marks, wide characters, invalid bytes):
// typed one key at a time and pasted at once they must give the same line,
// the same point and the same bells; in command mode the cursor must sit on
// the start of a character within the line before every key; and reverting
// the line afterwards (U) must give back the line as it was loaded, which
// holds only when every change went into the undo list whole.
//
// The normal run takes seeds 1 to 300 of up to 40 keys; QUOREL_VI_SEED
// (first seed), QUOREL_VI_SEEDS (how many) and QUOREL_VI_KEYS (most keys
// per seed) change that.  A failure names the seed.
#include "vi/vi_fixture.h"

#include <random>

#include "core/chars.h"
#include "services/services.h"

using namespace vitest;

namespace {

int env_int(const char *name, int fallback)
{
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

const char *const LINE_PIECES[] = {"a", "b", " ", "_", "1", "(", ")", "\xC3\xA9", "e\xCC\x81",
                                   "\xE6\x97\xA5", "\xFF", "x", "."};

// Keys of vi command, insertion and replace mode, and characters of several
// bytes to type or to give r, f and t.  Keys that end the line, read a
// whole text (/ ?), look at files (completion) or leave vi are left out.
const char *const KEY_PIECES[] = {
    "h", "l", "w", "b", "e", "W", "B", "E", "x", "X", "r", "R", "s", "S", "~", "f", "F", "t", "T", ";",
    ",", ".", "p", "P", "u", "U", "d", "c", "y", "D", "C", "Y", "0", "$", "^", "%", "|", "a", "A", "i",
    "I", " ", "2", "3", "\033", "\177", "\xC3\xA9", "e\xCC\x81", "\xE6\x97\xA5", "\xFF", "z", "m", "`",
    "\xCC\x81", "\xC3",
};

// Every run starts from the same state that outlives a line: a character
// search, a replacement character, an empty repeat text (the keys below)
// and an empty kill ring (forget_kills).
const std::string PREFIX = "\033" "0fzr\033i\033";

void forget_kills()
{
    for (int i = 0; i < kill_ring_count; i++) free(kill_ring[i]);
    free(kill_ring);
    kill_ring = nullptr;
    kill_ring_count = 0;
    kill_ring_current = 0;
    last_command_was_kill = 0;
}

struct Outcome {
    std::string line;
    int point = 0;
    int bells = 0;
};

Outcome run_once(const std::string &line, const std::string &keys, Feed feed, std::string *fault)
{
    forget_kills();
    ViSession vs("set input-meta on\nset convert-meta off\nset output-meta on\n", true);
    start_line = line;
    start_point = static_cast<int>(line.size());
    if (feed == Feed::Typed) {
        vs.session().on_each_key([&](int read) {
            if (!fault->empty() || current_mode() != 'c') return;
            bool inside = qr_point >= 0 && (qr_point < qr_end || qr_point == 0) &&
                          char_is_boundary(qr_line_buffer, qr_end, qr_point);
            if (!inside)
                *fault = "point " + std::to_string(qr_point) + " of " + std::to_string(qr_end) +
                         " before key " + std::to_string(read);
        });
    }
    LineResult r = vs.session().read_line("> ", PREFIX + keys + "\r", feed);
    Outcome o;
    o.line = r.eof ? "<eof>" : r.line;
    o.point = qr_point;
    o.bells = r.bells;
    return o;
}

TEST(ViProperty, TypedAndPastedAgreeAndTheCursorStaysOnACharacter)
{
    int first = env_int("QUOREL_VI_SEED", 1);
    int seeds = env_int("QUOREL_VI_SEEDS", 300);
    int most_keys = env_int("QUOREL_VI_KEYS", 40);
    for (int seed = first; seed < first + seeds; seed++) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::string line;
        for (int i = pick(12); i > 0; i--) line += LINE_PIECES[pick(std::size(LINE_PIECES))];
        std::string keys;
        for (int i = 1 + pick(most_keys); i > 0; i--) keys += KEY_PIECES[pick(std::size(KEY_PIECES))];
        SCOPED_TRACE("seed " + std::to_string(seed) + ": on \"" + describe_keys(line) + "\" keys " +
                     describe_keys(keys));

        std::string fault;
        Outcome typed = run_once(line, keys, Feed::Typed, &fault);
        Outcome pasted = run_once(line, keys, Feed::Pasted, &fault);
        EXPECT_EQ(fault, "");
        EXPECT_EQ(typed.line, pasted.line);
        EXPECT_EQ(typed.point, pasted.point);
        EXPECT_EQ(typed.bells, pasted.bells);
        // Whatever the keys left pending (an insertion, an operator, a
        // count, a key to read) takes the ESC; in command mode ESC and 0
        // make an unbound sequence.  Then U reverts.
        Outcome reverted = run_once(line, keys + "\0330U", Feed::Pasted, &fault);
        EXPECT_EQ(reverted.line, line);
        if (HasFailure()) break;
    }
}

}  // namespace
