// Bracketed paste end to end, on real pseudo-terminals: the paste mode
// switched on for the line and off before the host or the shell gets the
// terminal back (after a line, an interrupt, a stop, a fatal signal), a
// paste typed at once or byte by byte, the bytes that follow a paste
// reaching the host, a paste that never ends, flow control off while a line
// is edited, and no escape byte at all into a pipe.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"

using namespace qrtest;

namespace {

const std::string PASTE_START = "\033[200~";
const std::string PASTE_END = "\033[201~";
const std::string MODE_ON = "\033[?2004h";
const std::string MODE_OFF = "\033[?2004l";

std::string paste(const std::string &text)
{
    return PASTE_START + text + PASTE_END;
}

std::string host_path(const char *name)
{
    return build_dir() + "/tests/hosts/" + name;
}

// The last paste-mode switch written before the first occurrence of what
// (the host's own output after the terminal was given back): "on", "off",
// or "none"; "absent" when what never appeared.
std::string last_switch_before(const std::string &output, const std::string &what)
{
    size_t at = output.find(what);
    if (at == std::string::npos) return "absent";
    size_t on = output.rfind(MODE_ON, at);
    size_t off = output.rfind(MODE_OFF, at);
    if (on == std::string::npos && off == std::string::npos) return "none";
    if (on == std::string::npos) return "off";
    if (off == std::string::npos) return "on";
    return off > on ? "off" : "on";
}


// ---- The mode follows the terminal ----------------------------------------------

TEST(PasteMode, IsOnWhileALineIsEditedAndOffBeforeTheHostWrites)
{
    PtyHost host({host_path("echo_host"), "> "}, 10, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    EXPECT_NE(host.output().find(MODE_ON), std::string::npos) << "switched on for the line";
    EXPECT_EQ(last_switch_before(host.output() + "<now>", "<now>"), "on");
    host.type("abc\r");
    ASSERT_TRUE(host.wait_for_text("[abc]"));
    EXPECT_EQ(last_switch_before(host.output(), "[abc]"), "off");
    ASSERT_TRUE(wait_row(host, 2, ">"));
    // End of input: off before the host's last words.
    host.type(C('d'));
    ASSERT_TRUE(host.wait_for_text("[EOF]"));
    EXPECT_EQ(last_switch_before(host.output(), "[EOF]"), "off");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_EQ(last_switch_before(host.output() + "<end>", "<end>"), "off");
}

TEST(PasteMode, IsOffWhenTheHostExitsInTheMiddleOfALine)
{
    PtyHost host({host_path("echo_host"), "> "}, 10, 60, {"QUOREL_EXIT_KEY=1"});
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("abc" + C('o'));
    ASSERT_TRUE(host.wait_for_text("[bye]")) << host.screen().text();
    EXPECT_EQ(host.wait_exit(), 0);
    // The host wrote from inside the line, with the terminal still the
    // library's; what the shell meets next is the terminal given back.
    EXPECT_EQ(last_switch_before(host.output() + "<end>", "<end>"), "off");
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes())) << "the host's settings, not the editing mode";
}

TEST(PasteMode, IsOffWhenAnInterruptEndsTheHost)
{
    // With the library's reader (the signal is handled where the key is
    // awaited) and with the host's own (handled in the signal handler).
    for (const char *reader : {"", "QUOREL_HOST_GETC=1"}) {
        SCOPED_TRACE(reader[0] ? "host's reader" : "library's reader");
        PtyHost host({host_path("signal_host"), "default"}, 10, 60, {reader});
        ASSERT_GT(printed_pid(host), 0);
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 1, "> abc"));
        host.type(C('c'));
        ASSERT_TRUE(host.wait_for_text("[killed by " + std::to_string(SIGINT) + "]")) << host.screen().text();
        EXPECT_EQ(last_switch_before(host.output(), "[killed by"), "off");
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

TEST(PasteMode, IsOffWhenAFatalSignalEndsTheHost)
{
    for (const char *reader : {"", "QUOREL_HOST_GETC=1"}) {
        SCOPED_TRACE(reader[0] ? "host's reader" : "library's reader");
        PtyHost host({host_path("signal_host"), "default"}, 10, 60, {reader});
        pid_t pid = printed_pid(host);
        ASSERT_GT(pid, 0);
        host.type("abc");
        ASSERT_TRUE(wait_row(host, 1, "> abc"));
        kill(pid, SIGTERM);
        ASSERT_TRUE(host.wait_for_text("[killed by " + std::to_string(SIGTERM) + "]")) << host.screen().text();
        EXPECT_EQ(last_switch_before(host.output(), "[killed by"), "off");
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

TEST(PasteMode, IsOffWhileTheJobIsStoppedAndOnAgainAfterFg)
{
    PtyHost host({host_path("job_host"), "> "}, 12, 60);
    ASSERT_GT(printed_pid(host), 0);
    host.type("abc");
    ASSERT_TRUE(wait_row(host, 1, "> abc"));
    host.type(C('z'));
    ASSERT_TRUE(wait_row(host, 2, "[stopped]")) << host.screen().text();
    EXPECT_EQ(last_switch_before(host.output(), "[stopped]"), "off");
    host.type("fg\n");
    ASSERT_TRUE(wait_row(host, 4, "> abc")) << host.screen().text();
    EXPECT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
    EXPECT_TRUE(host.wait_for([&](const Screen &) {
        return last_switch_before(host.output() + "<now>", "<now>") == "on";
    })) << "on again for the line";
    host.type(paste("d\te") + "\r");
    ASSERT_TRUE(host.wait_for_text("[abcd")) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_TRUE(host.wait_for_text("[exit 0]"));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
}

TEST(PasteMode, IsNeverSentToADumbTerminalOrWhenTurnedOff)
{
    char path[] = "/tmp/quorel-paste-inputrc-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "set enable-bracketed-paste off\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    for (const std::string &env : {std::string("TERM=dumb"), std::string("INPUTRC=") + path}) {
        SCOPED_TRACE(env);
        PtyHost host({host_path("echo_host"), "> "}, 10, 60, {env});
        ASSERT_TRUE(host.wait_for_text(">"));
        host.type("abc\r");
        ASSERT_TRUE(host.wait_for_text("[abc]"));
        ASSERT_TRUE(wait_next_line(host));
        host.type(C('d'));
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_EQ(host.output().find("\033[?2004"), std::string::npos);
    }
    unlink(path);
}

// ---- Pastes on a terminal ------------------------------------------------------------

TEST(PasteOnATerminal, ABlockOfCommandsIsOneLine)
{
    // (No interrupt or suspend character: the terminal's driver turns
    // those into signals before any program reads them.)
    const std::string block = "ls -l\rcd /tmp\r\nmake\tall" + C('a') + C('e') + C('r') + "\rdone";
    // As the host prints it through the terminal's output processing.
    const std::string line = "ls -l\r\ncd /tmp\r\nmake\tall\r\ndone";
    for (bool slowly : {false, true}) {
        SCOPED_TRACE(slowly ? "byte by byte" : "at once");
        PtyHost host({host_path("after_line_host"), "> "}, 10, 60);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        const std::string keys = paste(block);
        if (slowly) {
            for (char c : keys) {
                host.type(std::string(1, c));
                host.wait_for([](const Screen &) { return false; }, 5);
            }
        } else {
            host.type(keys);
        }
        // Nothing ran: the line is still being edited, over four rows.
        ASSERT_TRUE(wait_row(host, 3, "done")) << host.screen().text();
        EXPECT_EQ(host.screen().row(0), "> ls -l");
        EXPECT_EQ(host.screen().row(1), "cd /tmp");
        host.type("\r");
        ASSERT_TRUE(host.wait_for_text("[rest:]")) << host.screen().text();
        EXPECT_NE(host.output().find("[" + line + "]"), std::string::npos);
        EXPECT_EQ(host.wait_exit(), 0);
        EXPECT_TRUE(same_modes(host.modes(), host.initial_modes()));
    }
}

TEST(PasteOnATerminal, TheHostGetsEveryByteTypedRightAfterAPaste)
{
    // The paste, Return and what the host reads itself, all in one write:
    // the paste is read in bulk, yet nothing past its end marker.
    const std::string sizes[] = {"short", std::string(3000, 'p')};
    for (const std::string &text : sizes) {
        SCOPED_TRACE(text.size());
        PtyHost host({host_path("after_line_host"), "> "}, 10, 60);
        ASSERT_TRUE(wait_row(host, 0, ">"));
        host.type(paste(text) + "\r" + "more input\n");
        ASSERT_TRUE(host.wait_for_text("[rest:")) << host.screen().text();
        EXPECT_NE(host.output().find("[" + text + "]"), std::string::npos);
        EXPECT_TRUE(host.wait_for_text("[rest:more input\\n]")) << host.screen().text();
        EXPECT_EQ(host.wait_exit(), 0);
    }
}

TEST(PasteOnATerminal, APasteThatNeverEndsEndsAfterAWhile)
{
    PtyHost host({host_path("echo_host"), "> "}, 10, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("ab" + PASTE_START + "cd");
    // Still inside the paste, Control-A would be dropped; once the paste has
    // given up waiting it moves to the start of the line.
    host.wait_for([](const Screen &) { return false; }, 4000);
    ASSERT_TRUE(wait_row(host, 0, "> abcd"));
    host.type(C('a') + "X\r");
    EXPECT_TRUE(host.wait_for_text("[Xabcd]")) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
}

TEST(PasteOnATerminal, ALargePasteArrivesWhole)
{
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; i++) text += "word" + std::to_string(i) + " ";
    PtyHost host({host_path("after_line_host"), ""}, 10, 80);
    ASSERT_TRUE(host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); }));
    host.type(paste(text) + "\r");
    ASSERT_TRUE(host.wait_for_text("[rest:]", 20000));
    EXPECT_NE(host.output().find("[" + text + "]"), std::string::npos);
    EXPECT_EQ(host.wait_exit(), 0);
}

// ---- Flow control and pipes ---------------------------------------------------------------

TEST(FlowControl, ControlSAndControlQReachTheirCommands)
{
    PtyHost host({host_path("echo_host"), "> "}, 10, 60);
    ASSERT_TRUE(wait_row(host, 0, ">"));
    host.type("ab" + C('s'));
    // Forward search shows its prompt: the terminal did not stop output.
    ASSERT_TRUE(host.wait_for_text("(i-search)`': ab")) << host.screen().text();
    host.type(C('g') + C('q') + C('b') + "c\r");
    EXPECT_TRUE(host.wait_for([&](const Screen &) {
        return host.output().find("[ab\002c]") != std::string::npos;
    })) << host.screen().text();
    ASSERT_TRUE(wait_next_line(host));
    host.type(C('d'));
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_TRUE(same_modes(host.modes(), host.initial_modes())) << "flow control back as it was";
}

TEST(NoTerminal, APipeGetsNotOneEscapeByte)
{
    const std::string input = "hello\nsecond line\n" + paste("pasted") + "\n";
    char path[] = "/tmp/quorel-paste-input-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    // Input and output both pipes.
    std::string command = std::string("cat ") + path + " | TERM=xterm INPUTRC=/nonexistent '" +
                          host_path("echo_host") + "' '> ' | cat";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    EXPECT_EQ(pclose(out), 0);
    unlink(path);
    EXPECT_NE(text.find("[hello]"), std::string::npos) << text;
    EXPECT_NE(text.find("[second line]"), std::string::npos) << text;
    EXPECT_NE(text.find("[pasted]"), std::string::npos) << text;
    EXPECT_EQ(text.find('\033'), std::string::npos) << describe_keys(text);
}

}  // namespace
