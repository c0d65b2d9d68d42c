// What a key costs: one typed key at several line lengths, and a megabyte
// pasted through a pipe and through a pseudo-terminal, with the number of
// redisplays each needed; a paste of UTF-8 text against ASCII.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

namespace {

FILE *null_output()
{
    static FILE *out = fopen("/dev/null", "w");
    return out;
}

void prepare_library()
{
    setenv("TERM", "xterm", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "24", 1);
    setenv("INPUTRC", "/nonexistent/quorel-bench-inputrc", 1);
    qr_outstream = null_output();
    qr_initialize();
    output_stream = qr_outstream;
}

// One key typed on a line of the given length, with the redisplay that
// follows it: at the end of the line, or (second argument 1) in its middle.
// The key is taken back again (without a redisplay), so every key meets
// the same line; the keys alternate between two letters, so that each
// redisplay finds the line changed at the key.
void BM_TypeOneKey(benchmark::State &state)
{
    prepare_library();
    qr_delete_text(0, qr_end);
    std::string text(state.range(0), 'a');
    for (size_t i = 7; i < text.size(); i += 8) text[i] = ' ';
    qr_insert_text(text.c_str());
    free_undo_list();
    int at = state.range(1) ? qr_end / 2 : qr_end;
    qr_point = at;
    qr_redisplay_function();
    long before = redisplay_count;
    int n = 0;
    for (auto _ : state) {
        cmd_self_insert(1, (n & 1) ? 'x' : 'y');
        qr_redisplay_function();
        qr_delete_text(at, at + 1);
        qr_point = at;
        if (++n % 1024 == 0) free_undo_list();
    }
    state.counters["redisplays/key"] =
        benchmark::Counter(static_cast<double>(redisplay_count - before) / state.iterations());
}
BENCHMARK(BM_TypeOneKey)
    ->ArgNames({"length", "middle"})
    ->Args({80, 0})
    ->Args({10 * 1024, 0})
    ->Args({100 * 1024, 0})
    ->Args({1024 * 1024, 0})
    ->Args({80, 1})
    ->Args({10 * 1024, 1})
    ->Args({100 * 1024, 1})
    ->Args({1024 * 1024, 1});

// Moving back and forth and deleting at the end of a line, each command
// with its redisplay; the deleted character comes back without one.
void BM_EditAtEnd(benchmark::State &state)
{
    prepare_library();
    qr_delete_text(0, qr_end);
    std::string text(state.range(0), 'a');
    qr_insert_text(text.c_str());
    free_undo_list();
    qr_redisplay_function();
    int n = 0;
    for (auto _ : state) {
        cmd_backward_char(1, 2);
        qr_redisplay_function();
        cmd_forward_char(1, 6);
        qr_redisplay_function();
        cmd_backward_delete_char(1, 127);
        qr_redisplay_function();
        qr_insert_text("a");
        if (++n % 1024 == 0) free_undo_list();
    }
}
BENCHMARK(BM_EditAtEnd)->Arg(80)->Arg(100 * 1024);

// Writes a paste of length bytes and a Return into fd, then exits; with
// bracketed set, the paste comes between the terminal's paste markers.
void write_paste(int fd, int length, bool bracketed = false)
{
    std::string text(static_cast<size_t>(length), 'p');
    if (bracketed) text = "\033[200~" + text + "\033[201~";
    text += '\r';
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) _exit(1);
        done += n;
    }
    _exit(0);
}

void report_paste(benchmark::State &state, long redisplays, long pastes)
{
    double length = static_cast<double>(state.range(0));
    state.counters["redisplays/paste"] = benchmark::Counter(static_cast<double>(redisplays) / pastes);
    if (redisplays > 0) state.counters["bytes/redisplay"] = benchmark::Counter(length * pastes / redisplays);
    state.SetBytesProcessed(static_cast<int64_t>(length) * pastes);
}

void BM_PasteThroughPipe(benchmark::State &state)
{
    prepare_library();
    long redisplays = 0, pastes = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) state.SkipWithError("pipe");
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            write_paste(fds[1], static_cast<int>(state.range(0)));
        }
        close(fds[1]);
        FILE *in = fdopen(fds[0], "r");
        qr_instream = in;
        long before = redisplay_count;
        char *line = quorel("");
        redisplays += redisplay_count - before;
        pastes++;
        if (line == nullptr || strlen(line) != static_cast<size_t>(state.range(0))) state.SkipWithError("short paste");
        free(line);
        fclose(in);
        waitpid(child, nullptr, 0);
    }
    report_paste(state, redisplays, pastes);
}
BENCHMARK(BM_PasteThroughPipe)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(100 * 1024)->Arg(1024 * 1024);

int pty_ready_fd = -1;

// Tells the writer that the terminal is in editing mode, so the paste is
// not cut by the line discipline's canonical-mode limit.
int signal_writer()
{
    if (pty_ready_fd >= 0) {
        (void)!write(pty_ready_fd, "g", 1);
        close(pty_ready_fd);
        pty_ready_fd = -1;
    }
    return 0;
}

// A paste through a pseudo-terminal, plain (arg 0: the library must read
// one byte per call, since bytes past the line belong to the host) or
// between paste markers (arg 1: read in bulk up to the end marker).
void BM_PasteThroughPseudoTerminal(benchmark::State &state)
{
    bool bracketed = state.range(1) != 0;
    prepare_library();
    long redisplays = 0, pastes = 0;
    for (auto _ : state) {
        int master, slave, go[2];
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(go) != 0)
            state.SkipWithError("openpty");
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            write_paste(master, static_cast<int>(state.range(0)), bracketed);
        }
        close(go[0]);
        pty_ready_fd = go[1];
        qr_startup_hook = signal_writer;
        FILE *in = fdopen(slave, "r");
        qr_instream = in;
        long before = redisplay_count;
        char *line = quorel("");
        redisplays += redisplay_count - before;
        pastes++;
        qr_startup_hook = nullptr;
        if (line == nullptr || strlen(line) != static_cast<size_t>(state.range(0))) state.SkipWithError("short paste");
        free(line);
        waitpid(child, nullptr, 0);
        fclose(in);
        close(master);
    }
    report_paste(state, redisplays, pastes);
}
BENCHMARK(BM_PasteThroughPseudoTerminal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"length", "bracketed"})
    ->Args({100 * 1024, 0})
    ->Args({1024 * 1024, 0})
    ->Args({100 * 1024, 1})
    ->Args({1024 * 1024, 1});

// Writes text and a Return into fd, then exits.
void write_text(int fd, const std::string &text)
{
    std::string all = text + '\r';
    size_t done = 0;
    while (done < all.size()) {
        ssize_t n = write(fd, all.data() + done, all.size() - done);
        if (n <= 0) _exit(1);
        done += n;
    }
    _exit(0);
}

// A paste of UTF-8 text through a pseudo-terminal against the same number
// of bytes of ASCII: the second argument is 0 for ASCII in UTF-8 mode, 1 for
// two-byte characters (e with an acute accent) in UTF-8 mode, 2 for ASCII
// with UTF-8 off (the cost before UTF-8 existed).
void BM_PasteUtf8ThroughPseudoTerminal(benchmark::State &state)
{
    prepare_library();
    int kind = static_cast<int>(state.range(1));
    int saved_utf8 = utf8_mode, saved_input = input_meta, saved_convert = convert_meta, saved_output = output_meta;
    utf8_mode = kind != 2;
    if (utf8_mode) utf8_mode_defaults();
    size_t length = static_cast<size_t>(state.range(0));
    std::string text;
    while (text.size() + 2 <= length) text += kind == 1 ? "\xc3\xa9" : "pq";
    long redisplays = 0, pastes = 0;
    for (auto _ : state) {
        int master, slave, go[2];
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(go) != 0)
            state.SkipWithError("openpty");
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            write_text(master, text);
        }
        close(go[0]);
        pty_ready_fd = go[1];
        qr_startup_hook = signal_writer;
        FILE *in = fdopen(slave, "r");
        qr_instream = in;
        long before = redisplay_count;
        char *line = quorel("");
        redisplays += redisplay_count - before;
        pastes++;
        qr_startup_hook = nullptr;
        if (line == nullptr || text != line) state.SkipWithError("paste changed");
        free(line);
        waitpid(child, nullptr, 0);
        fclose(in);
        close(master);
    }
    report_paste(state, redisplays, pastes);
    utf8_mode = saved_utf8;
    input_meta = saved_input;
    convert_meta = saved_convert;
    output_meta = saved_output;
}
BENCHMARK(BM_PasteUtf8ThroughPseudoTerminal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"length", "kind"})
    ->Args({300 * 1024, 0})
    ->Args({300 * 1024, 1})
    ->Args({300 * 1024, 2});

// The same through a pipe, where the reader is not slowed by the
// terminal's driver: what the character rules themselves cost shows more.
void BM_PasteUtf8ThroughPipe(benchmark::State &state)
{
    prepare_library();
    int kind = static_cast<int>(state.range(1));
    int saved_utf8 = utf8_mode, saved_input = input_meta, saved_convert = convert_meta, saved_output = output_meta;
    utf8_mode = kind != 2;
    if (utf8_mode) utf8_mode_defaults();
    size_t length = static_cast<size_t>(state.range(0));
    std::string text;
    while (text.size() + 2 <= length) text += kind == 1 ? "\xc3\xa9" : "pq";
    long redisplays = 0, pastes = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) state.SkipWithError("pipe");
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            write_text(fds[1], text);
        }
        close(fds[1]);
        FILE *in = fdopen(fds[0], "r");
        qr_instream = in;
        long before = redisplay_count;
        char *line = quorel("");
        redisplays += redisplay_count - before;
        pastes++;
        if (line == nullptr || text != line) state.SkipWithError("paste changed");
        free(line);
        fclose(in);
        waitpid(child, nullptr, 0);
    }
    report_paste(state, redisplays, pastes);
    utf8_mode = saved_utf8;
    input_meta = saved_input;
    convert_meta = saved_convert;
    output_meta = saved_output;
}
BENCHMARK(BM_PasteUtf8ThroughPipe)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"length", "kind"})
    ->Args({300 * 1024, 0})
    ->Args({300 * 1024, 1})
    ->Args({300 * 1024, 2});

// The floor a paste through a pseudo-terminal cannot go below: a program
// that only reads the same input one byte per call, in raw mode, and
// echoes each byte (buffered) until the Return.
void BM_ReadAndEchoOnly(benchmark::State &state)
{
    for (auto _ : state) {
        int master, slave, go[2];
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(go) != 0)
            state.SkipWithError("openpty");
        struct termios mode;
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            write_paste(master, static_cast<int>(state.range(0)));
        }
        close(go[0]);
        (void)!write(go[1], "g", 1);
        close(go[1]);
        long count = 0;
        char c;
        while (read(slave, &c, 1) == 1 && c != '\r') {
            putc(c, null_output());
            count++;
        }
        fflush(null_output());
        if (count != state.range(0)) state.SkipWithError("short paste");
        waitpid(child, nullptr, 0);
        close(slave);
        close(master);
    }
    state.SetBytesProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_ReadAndEchoOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(100 * 1024)->Arg(1024 * 1024);

// What a bracketed paste is measured against: a program that reads the
// same paste through a pseudo-terminal in raw mode 64 KiB per call (the
// terminal hands over what it holds) until the Return, and does nothing
// else with it.
void BM_ReadInBlocksOnly(benchmark::State &state)
{
    static char block[64 * 1024];
    for (auto _ : state) {
        int master, slave, go[2];
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(go) != 0)
            state.SkipWithError("openpty");
        struct termios mode;
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            write_paste(master, static_cast<int>(state.range(0)), true);
        }
        close(go[0]);
        (void)!write(go[1], "g", 1);
        close(go[1]);
        long count = 0;
        for (;;) {
            ssize_t n = read(slave, block, sizeof block);
            if (n <= 0) break;
            count += n;
            if (block[n - 1] == '\r') break;
        }
        if (count != state.range(0) + 13) state.SkipWithError("short paste");
        waitpid(child, nullptr, 0);
        close(slave);
        close(master);
    }
    state.SetBytesProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_ReadInBlocksOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(100 * 1024)->Arg(1024 * 1024);

}  // namespace

BENCHMARK_MAIN();
