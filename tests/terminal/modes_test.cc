// The terminal's modes on a real pseudo-terminal: the editing mode while a
// line is read, the host's settings put back afterwards, and what the
// library learns from them (echo, end-of-file key, erase and kill keys).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "bind/bind.h"
#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

namespace {

// A pseudo-terminal in the usual cooked mode whose slave side is the
// library's input stream; output goes to memory.
class TerminalModes : public ::testing::Test {
protected:
    // Puts the slave into fixed cooked settings so every test starts from a known host state. CR
    // is mapped to newline and XON flow control is on. Input is canonical, with echo and signals.
    // Characters are eight-bit. Control-D is end-of-file, DEL is erase and Control-U is kill.
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        struct termios t;
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_iflag |= ICRNL | IXON;
        t.c_iflag &= ~static_cast<tcflag_t>(INLCR | ISTRIP | INPCK);
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
        t.c_cc[VEOF] = 4;
        t.c_cc[VERASE] = 127;
        t.c_cc[VKILL] = 21;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        set(t);
        // The input stream wraps a duplicate of slave, so fclose in TearDown closes only the
        // duplicate and slave stays open for tcgetattr and tcsetattr.
        qr_instream = fdopen(dup(slave), "r");
        // out_buffer and out_length are only current after the memory stream is flushed, which
        // output() does before reading them.
        qr_outstream = open_memstream(&out_buffer, &out_length);
        ASSERT_NE(qr_instream, nullptr);
        ASSERT_NE(qr_outstream, nullptr);
    }
    // out_buffer is freed only after fclose has finished the memory stream. The globals are set to
    // null so that nothing later uses the closed streams.
    void TearDown() override
    {
        fclose(qr_instream);
        fclose(qr_outstream);
        qr_instream = nullptr;
        qr_outstream = nullptr;
        free(out_buffer);
        close(master);
        close(slave);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros may only appear in functions
    // that return void.
    struct termios now() const
    {
        struct termios t;
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return t;
    }
    void set(const struct termios &t) { ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0); }

    std::string output()
    {
        fflush(qr_outstream);
        return std::string(out_buffer, out_length);
    }

    int master = -1, slave = -1;
    char *out_buffer = nullptr;
    size_t out_length = 0;
};

// Every field the editing mode may touch, compared in one go.
void expect_same_settings(const struct termios &a, const struct termios &b)
{
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    // c_cc is an array, so all of its control characters are compared byte for byte.
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

// Before any line is read, the hooks point at the library's own functions, the end-of-file key is
// Control-D, and echo counts as on.
TEST_F(TerminalModes, DefaultsArePrepareAndRestore)
{
    EXPECT_EQ(qr_prep_term_function, prepare_terminal_mode);
    EXPECT_EQ(qr_deprep_term_function, restore_terminal_mode);
    EXPECT_EQ(eof_key, 4);
    EXPECT_EQ(terminal_echo, 1);
}

TEST_F(TerminalModes, EditingModeWhilePreparedAndSavedSettingsAfter)
{
    const struct termios host = now();
    qr_prep_term_function(0);
    EXPECT_EQ(terminal_prepared, 1);

    // Editing mode reads a byte at a time (VMIN 1, VTIME 0), with no canonical input, no echo and
    // no CR or NL mapping; signal keys still work.
    struct termios editing = now();
    EXPECT_FALSE(editing.c_lflag & ICANON);
    EXPECT_FALSE(editing.c_lflag & ECHO);
    EXPECT_TRUE(editing.c_lflag & ISIG);
    EXPECT_FALSE(editing.c_iflag & ICRNL);
    EXPECT_FALSE(editing.c_iflag & INLCR);
    EXPECT_EQ(editing.c_cc[VMIN], 1);
    EXPECT_EQ(editing.c_cc[VTIME], 0);
    // Output processing stays the host's; flow control is off while the
    // line is edited, so Control-S and Control-Q reach their commands.
    EXPECT_EQ(editing.c_oflag, host.c_oflag);
    EXPECT_FALSE(editing.c_iflag & IXON);
    EXPECT_FALSE(editing.c_iflag & IXOFF);
    // terminal_echo follows the host's ECHO, which was on, not the editing mode's setting.
    EXPECT_EQ(terminal_echo, 1);

    qr_deprep_term_function();
    EXPECT_EQ(terminal_prepared, 0);
    expect_same_settings(now(), host);
}

// Reads the slave directly. Without ICANON, the a can be read before any newline; with ICRNL off,
// the carriage return arrives as \r, not \n.
TEST_F(TerminalModes, KeysArriveOneByOneAndReturnStaysReturn)
{
    qr_prep_term_function(0);
    ASSERT_EQ(write(master, "a\r", 2), 2);
    char got[2] = {0, 0};
    ASSERT_EQ(read(slave, got, 1), 1) << "a single key is readable without a newline";
    ASSERT_EQ(read(slave, got + 1, 1), 1);
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(got[1], '\r');
    qr_deprep_term_function();
}

// A pseudo-terminal always has eight-bit characters, so the seven-bit cases
// are computed on settings records.
TEST(TerminalModeSettings, EightBitInputFollowsCharacterSizeAndMetaFlag)
{
    // size is the character size, meta is the argument to prepare_tty_settings, and kept says
    // whether ISTRIP and INPCK should survive. Only seven-bit characters with meta 0 keep them;
    // CS7 with meta 1, and CS8 either way, clear both.
    struct strip_case {
        tcflag_t size;
        int meta;
        bool kept;
    };
    const strip_case cases[] = {{CS7, 0, true}, {CS7, 1, false}, {CS8, 0, false}, {CS8, 1, false}};
    for (const strip_case &c : cases) {
        SCOPED_TRACE(std::string(c.size == CS7 ? "CS7" : "CS8") + " meta " + std::to_string(c.meta));
        // Zero-initialized so that only the flags set below are present. working starts as a copy,
        // and prepare_tty_settings may change only working.
        struct termios saved = {};
        saved.c_cflag = c.size | CREAD;
        saved.c_iflag = ISTRIP | INPCK | ICRNL | INLCR | IXON | IXOFF;
        saved.c_lflag = ICANON | ECHO;
        saved.c_cc[VEOF] = 4;
        struct termios working = saved;
        prepare_tty_settings(c.meta, &saved, &working);
        EXPECT_EQ((working.c_iflag & ISTRIP) != 0, c.kept);
        EXPECT_EQ((working.c_iflag & INPCK) != 0, c.kept);
        EXPECT_EQ(working.c_iflag & (ICRNL | INLCR), 0u);
        EXPECT_EQ(working.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(working.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_TRUE(working.c_lflag & ISIG);
        EXPECT_EQ(saved.c_iflag, static_cast<tcflag_t>(ISTRIP | INPCK | ICRNL | INLCR | IXON | IXOFF))
            << "saved copy untouched";
    }
}

// SetUp gave the pty eight-bit characters, so the host's stripping and parity checking are cleared
// while editing and come back on restore.
TEST_F(TerminalModes, EightBitTerminalClearsStripping)
{
    struct termios t = now();
    t.c_iflag |= ISTRIP | INPCK;
    set(t);
    qr_prep_term_function(0);
    EXPECT_FALSE(now().c_iflag & ISTRIP);
    EXPECT_FALSE(now().c_iflag & INPCK);
    qr_deprep_term_function();
    EXPECT_TRUE(now().c_iflag & ISTRIP) << "restored";
}

// With the host's echo off, terminal_echo is 0 and ring_bell returns -1. Turning ECHO back on
// makes it 1 at the next prepare, so the value is worked out afresh for each line.
TEST_F(TerminalModes, EchoOffMakesTerminalEchoZeroForThatLine)
{
    struct termios t = now();
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    set(t);
    qr_prep_term_function(0);
    EXPECT_EQ(terminal_echo, 0);
    EXPECT_EQ(ring_bell(), -1) << "a silent terminal gets no bell";
    qr_deprep_term_function();
    EXPECT_FALSE(now().c_lflag & ECHO) << "the host's echo-off comes back";

    t.c_lflag |= ECHO;
    set(t);
    qr_prep_term_function(0);
    EXPECT_EQ(terminal_echo, 1);
    qr_deprep_term_function();
}

// eof_key is taken from VEOF during a prepare and restore pair. Control-Z makes it 26, and a VEOF
// of _POSIX_VDISABLE or 0 then leaves 26 in place.
TEST_F(TerminalModes, EndOfFileKeyComesFromTheTerminal)
{
    struct termios t = now();
    t.c_cc[VEOF] = 26;  // Control-Z
    set(t);
    qr_prep_term_function(0);
    qr_deprep_term_function();
    EXPECT_EQ(eof_key, 26);

    // A disabled end-of-file key keeps the one learnt before.
    t.c_cc[VEOF] = _POSIX_VDISABLE;
    set(t);
    qr_prep_term_function(0);
    qr_deprep_term_function();
    EXPECT_EQ(eof_key, 26);
    t.c_cc[VEOF] = 0;
    set(t);
    qr_prep_term_function(0);
    qr_deprep_term_function();
    EXPECT_EQ(eof_key, 26);
}

// A second prepare keeps the host settings saved by the first, so a single restore gives back the
// host's settings, not the editing mode.
TEST_F(TerminalModes, SecondPrepareAndSecondRestoreDoNothing)
{
    const struct termios host = now();
    qr_prep_term_function(0);
    const struct termios editing = now();
    qr_prep_term_function(0);  // must not save the editing mode as the host's
    expect_same_settings(now(), editing);
    qr_deprep_term_function();
    expect_same_settings(now(), host);

    // The host changes its terminal after the line; a stray restore must
    // not undo that.
    struct termios changed = host;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    set(changed);
    qr_deprep_term_function();
    expect_same_settings(now(), changed);
}

// Each prepare saves the terminal afresh. A kill key of 24 and an OPOST toggled after the first
// line survive the second line's restore.
TEST_F(TerminalModes, HostChangesBetweenLinesAreKept)
{
    qr_prep_term_function(0);
    qr_deprep_term_function();
    struct termios changed = now();
    changed.c_cc[VKILL] = 24;
    changed.c_oflag ^= OPOST;
    set(changed);
    qr_prep_term_function(0);
    qr_deprep_term_function();
    expect_same_settings(now(), changed);
}

TEST_F(TerminalModes, InputThatIsNoTerminalIsLeftAlone)
{
    fclose(qr_instream);
    qr_instream = fopen("/dev/null", "r");
    ASSERT_NE(qr_instream, nullptr);
    qr_prep_term_function(0);
    EXPECT_EQ(terminal_prepared, 0);
    qr_deprep_term_function();
    EXPECT_EQ(terminal_prepared, 0);

    // map starts value-initialized, so every function pointer is null. Binding the special
    // characters when the input is not a terminal must leave them all null.
    keymap_table map = {};
    bind_tty_special_chars(map);
    for (const key_binding &slot : map) EXPECT_EQ(slot.target.function, nullptr);
}

TEST_F(TerminalModes, KeypadStringsBracketTheLineWhenEnabled)
{
    qrtest::TempTerminfo db;
    // smkx and rmkx are readable markers, so take() shows exactly what was sent. Bracketed paste
    // is turned off so its strings do not mix in.
    ASSERT_TRUE(db.add("qrkeypad|keypad terminal,\n\tsmkx=<ks>,\n\trmkx=<ke>,\n\tcr=^M,\n"));
    db.use();
    qr_reset_terminal("qrkeypad");
    enable_bracketed_paste = 0;
    qrtest::TerminalOutput terminal;
    FILE *memory = qr_outstream;
    qr_outstream = terminal.stream();

    qr_prep_term_function(0);
    qr_deprep_term_function();
    EXPECT_EQ(terminal.take(), "") << "keypad left alone unless enabled";

    // Once enabled, the keypad-on string goes out once per prepared line and the keypad-off string
    // once per restore; repeated calls send nothing.
    enable_keypad = 1;
    qr_prep_term_function(0);
    EXPECT_EQ(terminal.take(), "<ks>");
    qr_prep_term_function(0);
    EXPECT_EQ(terminal.take(), "") << "a second prepare sends nothing";
    qr_deprep_term_function();
    EXPECT_EQ(terminal.take(), "<ke>");
    qr_deprep_term_function();
    EXPECT_EQ(terminal.take(), "");

    // Output that is no terminal gets no keypad strings.
    qr_outstream = memory;
    qr_prep_term_function(0);
    qr_deprep_term_function();
    EXPECT_EQ(output(), "");
}

// The paste mode goes on with the editing mode and off with it, only on a
// terminal with a description other than "dumb", only into a terminal, and
// only while the init file leaves it on.
TEST_F(TerminalModes, PasteModeBracketsTheLineOnATerminal)
{
    qrtest::TempTerminfo db;
    // dumb is a real entry in this database, so its case is refused for the name itself, not for
    // lacking a description. qr-no-such-terminal has no entry at all.
    ASSERT_TRUE(db.add("qrplain|plain terminal,\n\tcr=^M,\n"
                       "dumb|a dumb terminal of the test's own,\n\tcr=^M,\n"));
    db.use();
    qrtest::TerminalOutput terminal;
    FILE *memory = qr_outstream;
    qr_outstream = terminal.stream();

    struct paste_case {
        const char *terminal;
        int enabled;
        bool to_terminal;
        bool sent;
    };
    const paste_case cases[] = {
        {"qrplain", 1, true, true},
        {"qrplain", 0, true, false},
        {"qrplain", 1, false, false},
        {"dumb", 1, true, false},
        {"qr-no-such-terminal", 1, true, false},
    };
    for (const paste_case &c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + (c.enabled ? " enabled" : " disabled") +
                     (c.to_terminal ? " to a terminal" : " to memory"));
        qr_reset_terminal(c.terminal);
        enable_bracketed_paste = c.enabled;
        qr_outstream = c.to_terminal ? terminal.stream() : memory;
        // Drains anything left in terminal and notes the memory stream's size, so nothing written
        // into memory can pass unseen.
        terminal.take();
        size_t before = output().size();

        qr_prep_term_function(0);
        // ESC [ ? 2004 h and l turn bracketed paste on and off; terminal_paste_mode_active reports
        // 1 only between them.
        EXPECT_EQ(terminal.take(), c.sent ? "\033[?2004h" : "");
        EXPECT_EQ(terminal_paste_mode_active(), c.sent ? 1 : 0);
        qr_prep_term_function(0);
        EXPECT_EQ(terminal.take(), "") << "a second prepare sends nothing";
        qr_deprep_term_function();
        EXPECT_EQ(terminal.take(), c.sent ? "\033[?2004l" : "");
        EXPECT_EQ(terminal_paste_mode_active(), 0);
        qr_deprep_term_function();
        EXPECT_EQ(terminal.take(), "");
        EXPECT_EQ(output().size(), before) << "nothing into memory";
    }

    // From a signal handler: write() alone, off and on again.
    qr_reset_terminal("qrplain");
    enable_bracketed_paste = 1;
    qr_outstream = terminal.stream();
    qr_prep_term_function(0);
    terminal.take();
    // terminal_prepare_again_now brings back editing and paste mode, and the line still counts as
    // prepared: the ordinary restore after it sends the off string.
    ASSERT_EQ(terminal_restore_now(), 1);
    EXPECT_EQ(terminal.take(), "\033[?2004l");
    EXPECT_FALSE(qrtest::in_editing_mode(now()));
    terminal_prepare_again_now();
    EXPECT_EQ(terminal.take(), "\033[?2004h");
    EXPECT_TRUE(qrtest::in_editing_mode(now()));
    qr_deprep_term_function();
    EXPECT_EQ(terminal.take(), "\033[?2004l");
    // Puts the memory stream back so that TearDown closes the stream SetUp opened.
    qr_outstream = memory;
}

// Binding the terminal's erase and kill keys writes command slots and
// leaves prefixes and macros alone.
TEST_F(TerminalModes, EraseAndKillKeysAreBoundInCommandSlots)
{
    static keymap_table sub = {};
    static char macro_text[] = "xyz";
    struct special_case {
        const char *what;
        cc_t erase, kill;
        int erase_kind;  // kind of the erase slot before binding
        // erase_after and kill_after are the commands expected in the two slots. erase_after is
        // nullptr where the erase slot is not a function; there, its kind and target are checked
        // for being unchanged.
        command_fn erase_after, kill_after;
    };
    // 8 and 21 are Control-H and Control-U. With both keys disabled as 0, the slot keeps
    // cmd_abort, and the kill check is skipped because both keys name the same slot.
    const special_case cases[] = {
        {"Control-H erase, Control-U kill", 8, 21, BIND_FUNCTION, cmd_backward_delete_char, cmd_unix_line_discard},
        {"erase slot is a prefix", 8, 21, BIND_KEYMAP, nullptr, cmd_unix_line_discard},
        {"erase slot is a macro", 8, 21, BIND_MACRO, nullptr, cmd_unix_line_discard},
        {"disabled keys", 0, 0, BIND_FUNCTION, cmd_abort, cmd_abort},
    };
    for (const special_case &c : cases) {
        SCOPED_TRACE(c.what);
        struct termios t = now();
        t.c_cc[VERASE] = c.erase;
        t.c_cc[VKILL] = c.kill;
        set(t);

        keymap_table map = {};
        // Every slot starts as cmd_abort so that any write shows. The erase slot is then made a
        // prefix or a macro where the case asks for one.
        for (key_binding &slot : map) slot.target.function = cmd_abort;
        key_binding &erase_slot = map[c.erase];
        erase_slot.kind = static_cast<char>(c.erase_kind);
        if (c.erase_kind == BIND_KEYMAP) erase_slot.target.keymap = sub;
        if (c.erase_kind == BIND_MACRO) erase_slot.target.macro = macro_text;

        bind_tty_special_chars(map);

        if (c.erase_kind == BIND_FUNCTION) {
            EXPECT_EQ(map[c.erase].target.function, c.erase_after);
        } else {
            EXPECT_EQ(map[c.erase].kind, c.erase_kind);
            if (c.erase_kind == BIND_KEYMAP) EXPECT_EQ(map[c.erase].target.keymap, sub);
            if (c.erase_kind == BIND_MACRO) EXPECT_EQ(map[c.erase].target.macro, macro_text);
        }
        if (c.kill != c.erase) EXPECT_EQ(map[c.kill].target.function, c.kill_after);
        EXPECT_EQ(map['a'].target.function, cmd_abort) << "other slots untouched";
    }
}

TEST_F(TerminalModes, RestartOutputResumesSuspendedOutput)
{
    fclose(qr_outstream);
    free(out_buffer);
    out_buffer = nullptr;
    // qr_outstream becomes a write stream on the slave. writer is a second, non-blocking opening
    // of the slave, so a write while output is suspended fails at once with EAGAIN instead of
    // blocking; O_NOCTTY keeps it from becoming the controlling terminal.
    qr_outstream = fdopen(dup(slave), "w");
    int writer = open(ptsname(master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(writer, 0);

    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
    errno = 0;
    EXPECT_EQ(write(writer, "x", 1), -1) << "output is suspended";
    EXPECT_EQ(errno, EAGAIN);

    // After restart_output returns 0, the write succeeds and the byte reaches the master within
    // two seconds.
    EXPECT_EQ(restart_output(), 0);
    EXPECT_EQ(write(writer, "y", 1), 1);
    struct pollfd p = {master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char got = 0;
    ASSERT_EQ(read(master, &got, 1), 1);
    EXPECT_EQ(got, 'y');
    close(writer);

    fclose(qr_outstream);
    // A fresh memory stream lets TearDown close and free as usual; out_buffer was set to null
    // before it was refilled.
    qr_outstream = open_memstream(&out_buffer, &out_length);
}

}  // namespace

namespace {

// Only the hooks below change these counters, and only this test uses them, so they start at 0;
// hook_meta stays -1 until prepare runs.
int hook_prepares = 0;
int hook_restores = 0;
int hook_meta = -1;

void recording_prepare(int meta)
{
    hook_prepares++;
    hook_meta = meta;
}

void recording_restore(void)
{
    hook_restores++;
}

// A host's own prepare and restore functions replace the library's for
// every line and get the input-meta setting.
TEST(TerminalModeHooks, HostFunctionsBracketEachLineAndGetInputMeta)
{
    // With both hooks replaced, each of the two lines calls the host's prepare once, with the
    // current input_meta, and its restore once.
    qrtest::Session session;
    qr_prep_term_function = recording_prepare;
    qr_deprep_term_function = recording_restore;
    const int metas[] = {0, 1};
    for (int meta : metas) {
        SCOPED_TRACE(meta);
        input_meta = meta;
        hook_meta = -1;
        qrtest::LineResult result = session.read_line("> ", "hi" + qrtest::RET);
        EXPECT_EQ(result.line, "hi");
        EXPECT_EQ(hook_meta, meta);
    }
    EXPECT_EQ(hook_prepares, 2);
    EXPECT_EQ(hook_restores, 2);
    EXPECT_EQ(terminal_prepared, 0) << "the library's own prepare never ran";
}

}  // namespace
