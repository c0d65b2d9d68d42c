// The history library's costs: reading and writing a million-line history
// file beside the floor of a plain read that only counts newlines;
// expanding a typical line against a 100,000-entry list; appending a
// million lines to an unlimited list and to lists stifled at 500 and at
// 100,000 entries; looking entries up by number and walking the list.
// Peak memory is reported with each (the file benchmarks also report how
// much it rose during their own run).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "history/history.h"

namespace {

const int lines_per_run = 1000000;

// Peak resident memory of the process so far, in kilobytes.
double peak_memory_kb()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

// Empties the list and lifts any limit, so each run starts alike.
void reset_history()
{
    clear_history();
    unstifle_history();
    history_base = 1;
}

// Fills the list with count lines of typical length.
void fill_history(int count)
{
    char line[64];
    for (int i = 0; i < count; i++) {
        snprintf(line, sizeof line, "command number %d --with some arguments", i);
        add_history(line);
    }
}

// A million-line history file of typical commands, made once.
const std::string &million_line_file()
{
    static std::string path;
    if (!path.empty()) return path;
    char pattern[] = "/tmp/qr-history-bench-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) abort();
    path = pattern;
    FILE *f = fdopen(fd, "w");
    for (int i = 0; i < lines_per_run; i++) fprintf(f, "command number %d --with some arguments\n", i);
    fclose(f);
    atexit([] {
        unlink(path.c_str());
        unlink((path + ".out").c_str());
    });
    return path;
}

// The floor: the file read through one reused buffer and its newlines
// counted, nothing more.  read_history must reach at least half its speed.
void BM_FileReadFloor(benchmark::State &state)
{
    const std::string &path = million_line_file();
    double before = peak_memory_kb();
    const size_t chunk = static_cast<size_t>(256) << 10;
    char *buffer = static_cast<char *>(malloc(chunk));
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        size_t lines = 0;
        ssize_t got;
        while ((got = read(fd, buffer, chunk)) > 0) {
            const char *end = buffer + got;
            for (const char *p = buffer; (p = static_cast<const char *>(memchr(p, '\n', end - p))); p++) lines++;
        }
        close(fd);
        benchmark::DoNotOptimize(lines);
    }
    free(buffer);
    state.SetItemsProcessed(state.iterations() * lines_per_run);
    state.counters["peak_rise_kb"] = peak_memory_kb() - before;
}
BENCHMARK(BM_FileReadFloor)->Unit(benchmark::kMillisecond);

// read_history of the million-line file into an empty list.
void BM_ReadHistory(benchmark::State &state)
{
    const std::string &path = million_line_file();
    reset_history();
    double before = peak_memory_kb();
    for (auto _ : state) {
        state.PauseTiming();
        reset_history();
        state.ResumeTiming();
        if (read_history(path.c_str()) != 0) state.SkipWithError("read_history failed");
    }
    state.SetItemsProcessed(state.iterations() * lines_per_run);
    state.counters["entries"] = history_length;
    state.counters["peak_rise_kb"] = peak_memory_kb() - before;
    reset_history();
}
BENCHMARK(BM_ReadHistory)->Iterations(10)->Unit(benchmark::kMillisecond);

// The floor for writing: the million lines already in one block, written
// to a new file with a single call, synced and renamed into place, nothing
// more.  write_history must stay within twice its time.
void BM_FileWriteFloor(benchmark::State &state)
{
    const std::string out = million_line_file() + ".out";
    const std::string temp = out + ".floor";
    std::string image;
    char line[64];
    for (int i = 0; i < lines_per_run; i++) {
        snprintf(line, sizeof line, "command number %d --with some arguments\n", i);
        image += line;
    }
    for (auto _ : state) {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) || fsync(fd) != 0 ||
            close(fd) != 0 || rename(temp.c_str(), out.c_str()) != 0)
            state.SkipWithError("the plain write failed");
    }
    state.SetItemsProcessed(state.iterations() * lines_per_run);
}
BENCHMARK(BM_FileWriteFloor)->Iterations(5)->Unit(benchmark::kMillisecond);

// write_history of a million entries (a complete new file, synced and
// renamed into place).
void BM_WriteHistory(benchmark::State &state)
{
    const std::string out = million_line_file() + ".out";
    reset_history();
    fill_history(lines_per_run);
    double before = peak_memory_kb();
    for (auto _ : state) {
        if (write_history(out.c_str()) != 0) state.SkipWithError("write_history failed");
    }
    state.SetItemsProcessed(state.iterations() * lines_per_run);
    state.counters["peak_rise_kb"] = peak_memory_kb() - before;
    reset_history();
}
BENCHMARK(BM_WriteHistory)->Iterations(5)->Unit(benchmark::kMillisecond);

// history_expand of typical lines against a 100,000-entry list: a word of
// the previous line, a prefix search that goes far back, a substitution.
void BM_HistoryExpand(benchmark::State &state)
{
    reset_history();
    add_history("make install PREFIX=/usr/local");
    fill_history(100000);
    static const char *const lines[] = {"ls -l !$", "!make:2", "!!:s/number/No./ | tee out", "echo !?PREFIX?:t"};
    const char *line = lines[state.range(0)];
    for (auto _ : state) {
        char *output = nullptr;
        int code = history_expand(line, &output);
        if (code != 1) state.SkipWithError(output);
        benchmark::DoNotOptimize(output);
        free(output);
    }
    state.SetLabel(line);
    state.SetItemsProcessed(state.iterations());
    reset_history();
}
BENCHMARK(BM_HistoryExpand)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// "!#" with a word designator names words of the line typed so far: a line
// of n such references must cost time in proportion to n, not n squared.
// The argument is n; the complexity fit at the end says which it is.
void BM_ExpandLineSoFarWords(benchmark::State &state)
{
    reset_history();
    std::string line = "x";
    for (int64_t i = 0; i < state.range(0); i++) line += i % 2 == 0 ? " !#:0" : " !#:$";
    for (auto _ : state) {
        char *output = nullptr;
        int code = history_expand(line.c_str(), &output);
        if (code != 1) state.SkipWithError(output);
        free(output);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpandLineSoFarWords)->RangeMultiplier(4)->Range(625, 40000)->Complexity()->Unit(benchmark::kMillisecond);

// Appends a million lines; the argument is the limit, 0 for none.
void BM_AddHistory(benchmark::State &state)
{
    const int limit = static_cast<int>(state.range(0));
    char line[64];
    for (auto _ : state) {
        state.PauseTiming();
        reset_history();
        if (limit > 0) stifle_history(limit);
        state.ResumeTiming();
        for (int i = 0; i < lines_per_run; i++) {
            snprintf(line, sizeof line, "command number %d --with some arguments", i);
            add_history(line);
        }
        benchmark::DoNotOptimize(history_list());
    }
    state.SetItemsProcessed(state.iterations() * lines_per_run);
    state.counters["entries"] = history_length;
    state.counters["peak_kb"] = peak_memory_kb();
    reset_history();
}
// Smallest list first: peak memory only ever rises within the process, so
// this order lets each run's counter show what that run needed.
BENCHMARK(BM_AddHistory)->Arg(500)->Arg(100000)->Arg(0)->Unit(benchmark::kMillisecond);

// Looks entries up by logical number across a full list.
void BM_HistoryGet(benchmark::State &state)
{
    reset_history();
    fill_history(lines_per_run);
    int number = history_base;
    for (auto _ : state) {
        benchmark::DoNotOptimize(history_get(number));
        number = (number - history_base + 7919) % history_length + history_base;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_kb"] = peak_memory_kb();
    reset_history();
}
BENCHMARK(BM_HistoryGet);

// Walks the whole list twice: through the array to its terminator, and
// from the newest entry back with previous_history.
void BM_WalkHistory(benchmark::State &state)
{
    reset_history();
    fill_history(lines_per_run);
    for (auto _ : state) {
        size_t bytes = 0;
        for (history_entry **entry = history_list(); *entry != nullptr; entry++) bytes += (*entry)->line[0];
        using_history();
        while (history_entry *entry = previous_history()) bytes += entry->line[1];
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(history_length));
    state.counters["peak_kb"] = peak_memory_kb();
    reset_history();
}
BENCHMARK(BM_WalkHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
