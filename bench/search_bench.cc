// What searching a long history costs, over a million entries:
//   - one incremental-search key that finds nothing (every line is looked at);
//   - one incremental-search key whose only match is in the oldest entry
//     (every line is looked at, then the line is shown with its prompt);
//   - starting an incremental search (the list of lines it walks is built);
//   - a prefix search and a non-incremental search that find nothing.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "display/display.h"
#include "quorel/history.h"
#include "search/search.h"
#include "services/services.h"

namespace {

const int kEntries = 1000000;

void start_library();

// Starts the library writing to a scratch file, with the bell off, over a
// history of entries typical lines (a million unless asked otherwise)
// whose oldest alone holds a '#'.
void prepare(int entries = kEntries)
{
    static bool started = false;
    static int made = 0;
    if (made == entries) return;
    if (!started) {
        start_library();
        started = true;
    }
    clear_history();
    add_history("oldest entry # marked");
    char line[64];
    for (int i = 1; i < entries; i++) {
        snprintf(line, sizeof line, "command number %d --with some arguments", i);
        add_history(line);
    }
    using_history();
    made = entries;
}

// The library on a scratch file, with the bell off.
void start_library()
{
    setenv("TERM", "xterm", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "24", 1);
    setenv("INPUTRC", "/nonexistent/quorel-bench-inputrc", 1);
    qr_outstream = tmpfile();
    qr_initialize();
    output_stream = qr_outstream;
    static char prompt[] = "$ ";
    qr_prompt = prompt;
    qr_expand_prompt(qr_prompt);
    bell_style = 0;
}

// Puts a search back to where it began, without rebuilding its line list.
void restart(isearch_state *s)
{
    s->string[0] = '\0';
    s->string_length = 0;
    s->failed_after_append = 0;
    s->direction = -1;
    s->index = s->start_index;
    s->failed = 0;
    s->text = isearch_line(s, s->start_index);
    s->text_length = static_cast<int>(strlen(s->text));
    s->match = 0;
    s->last_found_index = s->start_index;
    s->last_found_match = 0;
    s->isearch_last_found_line = nullptr;
}

void BM_IsearchKeyFindingNothing(benchmark::State &state)
{
    prepare();
    isearch_state s;
    isearch_begin(&s, -1);
    for (auto _ : state) {
        restart(&s);
        isearch_handle_key(&s, 'Z');
        benchmark::DoNotOptimize(s.index);
    }
    isearch_release(&s);
    state.counters["entries"] = history_length;
}
BENCHMARK(BM_IsearchKeyFindingNothing)->Unit(benchmark::kMillisecond);

void BM_IsearchKeyFindingTheOldest(benchmark::State &state)
{
    prepare();
    isearch_state s;
    isearch_begin(&s, -1);
    save_prompt_state();
    for (auto _ : state) {
        restart(&s);
        isearch_handle_key(&s, '#');
        if (s.last_found_index != 0) state.SkipWithError("the oldest entry was not found");
    }
    restore_prompt_state();
    qr_clear_message();
    isearch_release(&s);
    state.counters["entries"] = history_length;
}
BENCHMARK(BM_IsearchKeyFindingTheOldest)->Unit(benchmark::kMillisecond);

void BM_IsearchStart(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        isearch_state s;
        isearch_begin(&s, -1);
        benchmark::DoNotOptimize(s.typed_line);
        isearch_release(&s);
    }
}
BENCHMARK(BM_IsearchStart)->Unit(benchmark::kMillisecond);

// The first key of a search over 100,000 entries, from the start of the
// search to the key's result, when the key finds nothing (every entry is
// read once).  It must stay within twice the floor below.
void BM_FirstSearchKeyOver100k(benchmark::State &state)
{
    prepare(100000);
    for (auto _ : state) {
        isearch_state s;
        isearch_begin(&s, -1);
        isearch_handle_key(&s, 'Z');
        benchmark::DoNotOptimize(s.index);
        isearch_release(&s);
    }
    state.counters["entries"] = history_length;
}
BENCHMARK(BM_FirstSearchKeyOver100k)->Unit(benchmark::kMillisecond);

// The floor: a loop that only reads every entry of the same list once.
void BM_ReadEveryEntryOf100k(benchmark::State &state)
{
    prepare(100000);
    for (auto _ : state) {
        size_t bytes = 0;
        for (history_entry **entry = history_list(); *entry != nullptr; entry++) bytes += strlen((*entry)->line);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["entries"] = history_length;
}
BENCHMARK(BM_ReadEveryEntryOf100k)->Unit(benchmark::kMillisecond);

void BM_PrefixSearchFindingNothing(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        qr_line_buffer[0] = '#';
        qr_line_buffer[1] = '\0';
        qr_point = qr_end = 1;
        int result = prefix_search(1, -1);
        if (result != 1) state.SkipWithError("the prefix search found something");
    }
    qr_delete_text(0, qr_end);
    free_undo_list();
}
BENCHMARK(BM_PrefixSearchFindingNothing)->Unit(benchmark::kMillisecond);

void BM_HistorySubstringSearchFindingNothing(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        int found = search_from_position("no such text", history_length - 1, -1);
        if (found != -1) state.SkipWithError("found");
    }
}
BENCHMARK(BM_HistorySubstringSearchFindingNothing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
