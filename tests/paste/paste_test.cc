// Bracketed paste in a session: what a paste becomes in the line, one undo
// for it, the mark at its start, how its control bytes and escape
// sequences are dropped, and a paste into the searches, into quoted
// insertion, into vi's modes and into a keyboard macro.  Most cases run with
// the keys typed one by one (a host's reader, one key per call) and pasted
// at once (the library's own reader, in bulk): both must give the same line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"
#include "quorel/history.h"
#include "quorel/quorel.h"
#include "terminal/terminal.h"

using namespace qrtest;

namespace {

// Literal, not built from the harness's ESC: another file's globals may not
// be set up yet when these are.
const std::string PASTE_START = "\033[200~";
const std::string PASTE_END = "\033[201~";

std::string paste(const std::string &text)
{
    return PASTE_START + text + PASTE_END;
}

const Feed both_feeds[] = {Feed::Typed, Feed::Pasted};

const char *feed_name(Feed feed)
{
    return feed == Feed::Typed ? "typed" : "pasted";
}

SessionOptions vi_options(const InitFile &init)
{
    SessionOptions o;
    o.inputrc = init.path();
    return o;
}

TEST(Paste, ABlockOfLinesIsOneLineWithItsNewlines)
{
    // Lines as a terminal pastes them (Return as carriage return), with a
    // Tab, a Control-A and a Control-C inside: nothing runs, the Tab stays.
    const std::string block = "ls\t-l\rcd /tmp\r\nmake all" + C('a') + C('c') + "\rdone";
    const std::string keys = "echo " + paste(block);
    const std::vector<std::string> rows = {"> echo ls       -l", "cd /tmp", "make all", "done"};
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s({.rows = 8, .cols = 60});
        int seen = 0;
        s.on_each_key([&](int n) {
            // Typed: before the key after the paste, the line is still being
            // edited; each newline starts a row of its own.
            if (n != static_cast<int>(keys.size())) return;
            for (size_t r = 0; r < rows.size(); r++) EXPECT_EQ(s.row(static_cast<int>(r)), rows[r]);
            EXPECT_EQ(s.row(4), "");
            EXPECT_EQ(s.cursor_row(), 3);
            EXPECT_EQ(s.cursor_col(), 4);
            seen++;
        });
        LineResult r = s.read_line("> ", keys + "!" + RET, feed);
        EXPECT_EQ(r.line, "echo ls\t-l\ncd /tmp\nmake all\ndone!");
        EXPECT_EQ(r.bells, 0);
        EXPECT_EQ(s.row(3), "done!");
        EXPECT_EQ(s.cursor_row(), 4) << "accepted: the cursor below the line";
        if (feed == Feed::Typed) EXPECT_EQ(seen, 1);
    }
}

TEST(Paste, WithHorizontalScrollingNewlinesShowAsControlJ)
{
    InitFile init("set horizontal-scroll-mode on\n");
    SessionOptions o;
    o.rows = 5;
    o.cols = 60;
    o.inputrc = init.path();
    Session s(o);
    LineResult r = s.read_line("> ", "a" + paste("b\rc") + C('b') + C('b'), Feed::Pasted);
    EXPECT_EQ(r.line, "ab\nc");
    EXPECT_EQ(s.row(0), "> ab^Jc");
}

TEST(Paste, OneUndoTakesBackThePasteAndTheMarkIsAtItsStart)
{
    const KeyCase cases[] = {
        {"undo after a paste", "ab" + paste("cd\nef") + C('_'), "ab"},
        {"a one-byte paste does not join the typing", "ab" + paste("c") + C('_'), "ab"},
        {"typing after a paste does not join it", paste("cd") + "x" + C('_') + C('_'), ""},
        {"typing after a paste is its own step", paste("cd") + "x" + C('_'), "cd"},
        {"the typing before is the next step", "ab" + paste("cd") + C('_') + C('_'), ""},
        {"the mark is at the paste's start", "ab" + paste("cdef") + C('x') + C('x') + "Z", "abZcdef"},
        {"a numeric argument pastes once", M('3') + paste("ab"), "ab"},
        {"an empty paste inserts nothing", "ab" + paste("") + "c", "abc"},
    };
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        for (const KeyCase &c : cases) {
            Session s;
            LineResult r = s.read_line("> ", c.keys + RET, feed);
            EXPECT_EQ(r.line, c.line) << c.name;
            EXPECT_EQ(r.bells, c.bells) << c.name;
        }
    }
}

TEST(Paste, ControlBytesAndEscapeSequencesAreDropped)
{
    struct FilterCase {
        const char *name;
        std::string pasted;
        std::string inserted;
    };
    const FilterCase cases[] = {
        {"carriage return", "a\rb", "a\nb"},
        {"carriage return and newline", "a\r\nb", "a\nb"},
        {"newline", "a\nb", "a\nb"},
        {"two returns and a newline", "a\r\r\nb", "a\n\nb"},
        {"newline and carriage return", "a\n\rb", "a\n\nb"},
        {"tab", "a\tb", "a\tb"},
        {"control keys", "a" + C('a') + C('c') + C('d') + C('g') + C('z') + "b", "ab"},
        {"NUL bytes", std::string("a\0\0b", 4), "ab"},
        {"DEL and BEL", "a\177\007b", "ab"},
        {"ESC and a character", "a\033xb", "ab"},
        {"colours", "a\033[1;31mb\033[0m", "ab"},
        {"a title string ended by BEL", "a\033]0;title\007b", "ab"},
        {"a title string ended by ESC \\", "a\033]0;title\033\\b", "ab"},
        {"a device control string", "a\033Pq#0\033\\b", "ab"},
        {"a function key", "a\033OPb\033[15~", "ab"},
        {"a nested start marker", "a" + PASTE_START + "b", "ab"},
        {"a broken sequence keeps the byte that broke it", "a\033[12\rb", "a\nb"},
        {"ESC before a byte from 128 up keeps the byte", "a\033\351b", "a\351b"},
        {"eight-bit text", "\351t\351 \374ber", "\351t\351 \374ber"},
        {"a lone ESC at the end", "ab\033", "ab"},
    };
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        for (const FilterCase &c : cases) {
            Session s;
            LineResult r = s.read_line("> ", "<" + paste(c.pasted) + ">" + RET, feed);
            EXPECT_EQ(r.line, "<" + c.inserted + ">") << c.name << ": " << describe_keys(c.pasted);
            EXPECT_EQ(r.bells, 0) << c.name;
        }
    }
}

TEST(Paste, AnUnfinishedStringStillEndsAtTheEndMarker)
{
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s;
        LineResult r = s.read_line("> ", "a" + paste("b\033]0;never ended") + "c" + RET, feed);
        EXPECT_EQ(r.line, "abc");
    }
}

TEST(Paste, UTF8TextStaysWholeAndC1ControlsGo)
{
    // e-acute, the C1 control CSI (U+009B), the euro sign, a wide character.
    const std::string text = "h\303\251llo \302\233x \342\202\254 \344\270\255";
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        SessionOptions o;
        o.utf8 = true;
        Session s(o);
        LineResult r = s.read_line("> ", paste(text) + C('a') + "Z" + RET, feed);
        EXPECT_EQ(r.line, "Zh\303\251llo x \342\202\254 \344\270\255");
    }
}

TEST(Paste, DroppingAC1ControlNeverJoinsItsNeighboursIntoAnother)
{
    // Invalid lead bytes, a C1 control, then stray continuation bytes: with
    // the control gone they must not meet and make U+0099 (or anything).
    const std::string text = "a\302\302\302\302\220\231\231b\342\202\302\205\254c";
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        SessionOptions o;
        o.utf8 = true;
        Session s(o);
        LineResult r = s.read_line("> ", paste(text) + RET, feed);
        EXPECT_EQ(r.line, "a\302\302\302b\342\202c");
        for (size_t at = 0; at < r.line.size();) {
            int cp = -1;
            int n = char_decode(r.line.data() + at, static_cast<int>(r.line.size() - at), &cp);
            EXPECT_FALSE(cp >= 0x80 && cp <= 0x9f) << "a control at " << at;
            at += n > 0 ? n : 1;
        }
    }
}

TEST(Paste, AnEndMarkerWithoutAStartIsIgnoredQuietly)
{
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s;
        LineResult r = s.read_line("> ", "ab" + PASTE_END + "c" + RET, feed);
        EXPECT_EQ(r.line, "abc");
        EXPECT_EQ(r.bells, 0);
    }
}

TEST(Paste, AnEndMarkerWithoutAStartIsIgnoredQuietlyInVi)
{
    // The init file is read once per process: vi cases have their own.
    InitFile vi("set editing-mode vi\n");
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        // Insertion mode, then command mode.
        Session s(vi_options(vi));
        LineResult r = s.read_line("> ", "ab" + PASTE_END + "c" + ESC + PASTE_END + "x" + RET, feed);
        EXPECT_EQ(r.line, "ab");
        EXPECT_EQ(r.bells, 0);
    }
}

TEST(Paste, AStartWithoutAnEndEndsAtTheEndOfInput)
{
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s;
        LineResult r = s.read_line("> ", "ab" + PASTE_START + "cd\rx", feed);
        EXPECT_FALSE(r.eof);
        EXPECT_EQ(r.line, "abcd\nx");
    }
}

TEST(Paste, TenMegabytesBecomeOneLine)
{
    std::string text;
    std::string expected;
    const std::string row = "0123456789 the quick brown fox\r\n";
    const std::string row_inserted = "0123456789 the quick brown fox\n";
    while (text.size() < 10u * 1024 * 1024) {
        text += row;
        expected += row_inserted;
    }
    Session s;
    // Nothing drawn (as for a password): this is about reading the paste;
    // drawing a line of 300,000 rows is the display's business.
    terminal_echo = 0;
    LineResult r = s.read_line("> ", "x" + paste(text) + "y" + RET, Feed::Pasted);
    ASSERT_EQ(r.line.size(), expected.size() + 2);
    EXPECT_TRUE(r.line == "x" + expected + "y");
}

TEST(Paste, KeysThatCameWithThePasteAreKeysOfTheLine)
{
    // More bytes after the end marker than a read keeps back: some are
    // read with the paste and must still act as keys, in order.
    std::string tail;
    for (int i = 0; i < 40; i++) tail += "t" + std::to_string(i);
    const std::string keys = "x" + paste(std::string(3000, 'p')) + tail + C('a') + "A" + RET + "second" + RET;
    Session s;
    LineResult r = s.read_line("> ", keys, Feed::Pasted);
    EXPECT_EQ(r.line, "Ax" + std::string(3000, 'p') + tail);
    EXPECT_EQ(s.read_line("> ", "", Feed::Pasted).line, "second");
}

TEST(Paste, QuotedInsertTakesThePasteAsText)
{
    // The paste must have arrived with the quoting key's successor, as a
    // terminal sends it, for the marker to count as one.
    for (char quote : {'v', 'q'}) {
        Session s;
        LineResult r = s.read_line("> ", "a" + C(quote) + paste("b\tc\rd") + "e" + RET, Feed::Pasted);
        EXPECT_EQ(r.line, "ab\tc\nde") << "C-" << quote;
    }
    // An ESC quoted alone is still an ESC.
    Session s;
    EXPECT_EQ(s.read_line("> ", "a" + C('v') + ESC + "[20x" + RET, Feed::Pasted).line, "a\033[20x");
}

TEST(Paste, IncrementalSearchTakesThePasteAsItsText)
{
    // The paste's marker is recognised among keys that have arrived, which
    // only the library's own reader can tell.
    add_history("make all");
    add_history("ls -l");
    add_history("make install");
    add_history("echo");
    Session s;
    LineResult r = s.read_line("> ", C('r') + paste("make") + C('r') + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "make all");
    EXPECT_EQ(r.bells, 0);

    // The whole paste is the search text, searched for once: a miss rings
    // once and leaves the line found so far.
    LineResult miss = s.read_line("> ", C('r') + "l" + paste("s -x") + RET, Feed::Pasted);
    EXPECT_EQ(miss.line, "make install");
    EXPECT_EQ(miss.bells, 1);
    LineResult found = s.read_line("> ", C('r') + "l" + paste("s -") + RET, Feed::Pasted);
    EXPECT_EQ(found.line, "ls -l");
    EXPECT_EQ(found.bells, 0);
}

TEST(Paste, NonIncrementalSearchTakesThePasteAsItsText)
{
    add_history("ls -l");
    add_history("make");
    Session s;
    LineResult r = s.read_line("> ", M('p') + paste("ls") + RET + RET, Feed::Pasted);
    EXPECT_EQ(r.line, "ls -l");
}

TEST(Paste, ViInsertionModeInsertsAtThePoint)
{
    InitFile vi("set editing-mode vi\n");
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s(vi_options(vi));
        EXPECT_EQ(s.read_line("> ", "ab" + paste("XY\tZ") + "c" + RET, feed).line, "abXY\tZc");
    }
}

TEST(Paste, ViDotRepeatsAnInsertionThatWasPasted)
{
    InitFile vi("set editing-mode vi\n");
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s(vi_options(vi));
        EXPECT_EQ(s.read_line("> ", ESC + "i" + paste("XY") + ESC + "." + RET, feed).line, "XXYY");
        EXPECT_EQ(s.read_line("> ", "ab" + ESC + "a" + paste("XY") + ESC + "u" + RET, feed).line, "ab");
    }
}

TEST(Paste, ViCommandModePutsThePasteAfterTheCursor)
{
    InitFile vi("set editing-mode vi\n");
    const KeyCase cases[] = {
        {"after the character under the cursor", "abc" + ESC + "0" + paste("XY"), "aXYbc"},
        {"the cursor ends on its last character", "abc" + ESC + "0" + paste("XY") + "x", "aXbc"},
        {"at the end of the line", "abc" + ESC + paste("XY") + "x", "abcX"},
        {"on an empty line", ESC + paste("XY") + "x", "X"},
        {"undone as one change", "abc" + ESC + "0" + paste("XY") + "u", "abc"},
        {"still in command mode", "abc" + ESC + "0" + paste("X") + "D", "a"},
    };
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        for (const KeyCase &c : cases) {
            Session s(vi_options(vi));
            LineResult r = s.read_line("> ", c.keys + RET, feed);
            EXPECT_EQ(r.line, c.line) << c.name;
            EXPECT_EQ(r.bells, 0) << c.name;
        }
    }
}

TEST(Paste, AKeyboardMacroReplaysThePaste)
{
    for (Feed feed : both_feeds) {
        SCOPED_TRACE(feed_name(feed));
        Session s;
        LineResult r = s.read_line("> ", C('x') + "(" + paste("ab\tc\r") + C('x') + ")" + C('x') + "e" + RET, feed);
        EXPECT_EQ(r.line, "ab\tc\nab\tc\n");
    }
}

}  // namespace
