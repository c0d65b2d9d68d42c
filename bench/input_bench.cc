// What a key costs: one typed key at several line lengths, and a megabyte
// pasted through a pipe and through a pseudo-terminal, with the number of
// redisplays each needed.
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

#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "services/services.h"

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

// One key typed at the end of a line of the given length, with the
// redisplay that follows it.
void BM_TypeOneKey(benchmark::State &state)
{
    prepare_library();
    std::string text(state.range(0), 'a');
    qr_insert_text(text.c_str());
    free_undo_list();
    qr_redisplay_function();
    long before = redisplay_count;
    int n = 0;
    for (auto _ : state) {
        cmd_self_insert(1, 'x');
        qr_redisplay_function();
        qr_delete_text(qr_end - 1, qr_end);
        qr_point = qr_end;
        if (++n % 1024 == 0) free_undo_list();
    }
    state.counters["redisplays/key"] =
        benchmark::Counter(static_cast<double>(redisplay_count - before) / state.iterations());
}
BENCHMARK(BM_TypeOneKey)->Arg(80)->Arg(10 * 1024)->Arg(1024 * 1024);

const int kPaste = 1024 * 1024;

// Writes the paste and a Return into fd, then exits.
void write_paste(int fd)
{
    std::string text(kPaste, 'p');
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
    state.counters["redisplays/paste"] = benchmark::Counter(static_cast<double>(redisplays) / pastes);
    state.counters["bytes/redisplay"] = benchmark::Counter(static_cast<double>(kPaste) * pastes / redisplays);
    state.SetBytesProcessed(static_cast<int64_t>(kPaste) * pastes);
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
            write_paste(fds[1]);
        }
        close(fds[1]);
        FILE *in = fdopen(fds[0], "r");
        qr_instream = in;
        long before = redisplay_count;
        char *line = quorel("");
        redisplays += redisplay_count - before;
        pastes++;
        if (line == nullptr || strlen(line) != static_cast<size_t>(kPaste)) state.SkipWithError("short paste");
        free(line);
        fclose(in);
        waitpid(child, nullptr, 0);
    }
    report_paste(state, redisplays, pastes);
}
BENCHMARK(BM_PasteThroughPipe)->Unit(benchmark::kMillisecond)->Iterations(3);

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

void BM_PasteThroughPseudoTerminal(benchmark::State &state)
{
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
            write_paste(master);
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
        if (line == nullptr || strlen(line) != static_cast<size_t>(kPaste)) state.SkipWithError("short paste");
        free(line);
        waitpid(child, nullptr, 0);
        fclose(in);
        close(master);
    }
    report_paste(state, redisplays, pastes);
}
BENCHMARK(BM_PasteThroughPseudoTerminal)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
