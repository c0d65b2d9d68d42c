// The history list's costs: appending a million lines to an unlimited list
// and to lists stifled at 500 and at 100,000 entries, looking entries up by
// number, and walking the whole list.  Peak memory is reported with each.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <stdio.h>
#include <stdlib.h>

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
