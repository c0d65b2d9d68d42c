// What suggestions from history cost against a 100,000-entry history:
// CPU per typed key through the command loop with suggestions off and on
// (the same keys, the same redisplays); a lookup on its own, beside the
// scan of the list it replaces; building the index; and catching up after
// each accepted line is added to a full, stifled list.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bind/settings.h"
#include "core/core.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "history/history.h"
#include "services/services.h"

namespace {

const int history_entries = 100000;

// A line a user of a shell might have typed: a few commands with
// arguments that vary, so that prefixes are shared the way they are in a
// real history.
std::string random_command(std::mt19937 &random)
{
    static const char *const commands[] = {
        "vc commit -m 'fix %u'",   "vc checkout feature/%u",  "make -j%u target%u",   "cd /src/project%u/module%u",
        "connect host%u.example.org", "grep -rn pattern%u src/", "ls -la /var/log/app%u", "run --seed %u %u",
        "edit src/file%u.c",       "deploy image:%u",         "kill -9 %u",           "echo %u %u",
    };
    char line[128];
    const char *format = commands[random() % (sizeof commands / sizeof commands[0])];
    snprintf(line, sizeof line, format, static_cast<unsigned>(random() % 5000), static_cast<unsigned>(random() % 50));
    return line;
}

// Fills the list once with the same 100,000 lines every time.
void fill_history()
{
    clear_history();
    unstifle_history();
    std::mt19937 random(42);
    for (int i = 0; i < history_entries; i++) add_history(random_command(random).c_str());
}

// ---- Keys through the command loop --------------------------------------------------

// The keys typed, read in turn by the loop; wraps around.
std::string typed_keys;
size_t typed_next = 0;

int scripted_getc(FILE *)
{
    unsigned char key = static_cast<unsigned char>(typed_keys[typed_next]);
    typed_next = (typed_next + 1) % typed_keys.size();
    return key;
}

// Two hundred lines typed key by key, half of them lines of the history,
// half new ones; each ends with Return (accepted, and added to the
// history as a host does) or with C-a C-k (cleared, the history as it was).
void make_typed_keys(int accept)
{
    std::mt19937 random(7);
    typed_keys.clear();
    for (int i = 0; i < 200; i++) {
        std::string line;
        if (i % 2 == 0)
            line = history_list()[random() % history_length]->line;
        else
            line = random_command(random) + " new";
        typed_keys += line;
        typed_keys += accept ? "\r" : "\001\013";
    }
    typed_next = 0;
}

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

// One key per iteration, through the whole loop step: reading, dispatch,
// the suggestion's refresh and the redisplay; an accepted line is added to
// the history (stifled at its size, so the oldest goes) and a new line
// begins, within the same iteration.  Arguments: suggestions off (0) or
// on (1); lines cleared (0) or accepted (1).
void BM_TypedKey(benchmark::State &state)
{
    prepare_library();
    fill_history();
    stifle_history(history_entries);
    int accept = static_cast<int>(state.range(1));
    make_typed_keys(accept);
    history_suggestions = static_cast<int>(state.range(0));
    qr_getc_function = scripted_getc;
    qr_initialize();
    begin_line();
    // The index is built before the clock starts: its cost is measured
    // on its own below.
    suggestion_index_newest("g", 1);
    long keys = 0, lines = 0;
    for (auto _ : state) {
        process_one_key();
        if (qr_done) {
            char *line = finish_line(0);
            add_history(line);
            free(line);
            qr_initialize();
            begin_line();
            lines++;
        }
        if (++keys % 4096 == 0) free_undo_list();
    }
    qr_getc_function = nullptr;
    state.SetItemsProcessed(keys);
    state.counters["keys/line"] = benchmark::Counter(lines > 0 ? static_cast<double>(keys) / lines : 0);
}
BENCHMARK(BM_TypedKey)->ArgNames({"suggestions", "accept"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// ---- The lookup itself -----------------------------------------------------------------

// Texts to look up: starts of history lines of every length, and texts no
// line starts with.
std::vector<std::string> lookup_texts()
{
    std::mt19937 random(11);
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; i++) {
        std::string line = history_list()[random() % history_length]->line;
        texts.push_back(line.substr(0, 1 + random() % line.size()));
        if (i % 10 == 0) texts.push_back("zz" + std::to_string(i));
    }
    return texts;
}

void BM_IndexLookup(benchmark::State &state)
{
    fill_history();
    std::vector<std::string> texts = lookup_texts();
    suggestion_index_newest("g", 1);
    size_t k = 0;
    for (auto _ : state) {
        const std::string &text = texts[k++ % texts.size()];
        benchmark::DoNotOptimize(suggestion_index_newest(text.c_str(), static_cast<int>(text.size())));
    }
}
BENCHMARK(BM_IndexLookup);

// The same answers by scanning the list from its newest entry, for scale.
void BM_ScanLookup(benchmark::State &state)
{
    fill_history();
    std::vector<std::string> texts = lookup_texts();
    size_t k = 0;
    for (auto _ : state) {
        const std::string &text = texts[k++ % texts.size()];
        const history_entry *found = nullptr;
        for (int i = history_length - 1; i >= 0 && found == nullptr; i--) {
            const char *line = history_list()[i]->line;
            if (strncmp(line, text.c_str(), text.size()) == 0 && line[text.size()] != '\0') found = history_list()[i];
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ScanLookup);

// ---- Keeping the index in step -------------------------------------------------------

// Building the index from 100,000 entries, as the first lookup of a run
// (or one after the list was cleared or swapped) does.
void BM_IndexBuild(benchmark::State &state)
{
    fill_history();
    for (auto _ : state) {
        suggestion_index_discard();
        benchmark::DoNotOptimize(suggestion_index_newest("g", 1));
    }
    state.SetItemsProcessed(state.iterations() * history_entries);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// One accepted line added to a list stifled at 100,000 (the oldest
// dropped), then the lookup that catches up: the cost per line entered.
void BM_AddLineThenLookup(benchmark::State &state)
{
    fill_history();
    stifle_history(history_entries);
    suggestion_index_newest("g", 1);
    std::mt19937 random(3);
    for (auto _ : state) {
        add_history(random_command(random).c_str());
        benchmark::DoNotOptimize(suggestion_index_newest("g", 1));
    }
}
BENCHMARK(BM_AddLineThenLookup)->Unit(benchmark::kMicrosecond);

// An entry replaced (as editing a recalled line and accepting it does),
// then the lookup that catches up.
void BM_ReplaceThenLookup(benchmark::State &state)
{
    fill_history();
    suggestion_index_newest("g", 1);
    std::mt19937 random(5);
    for (auto _ : state) {
        int which = static_cast<int>(random() % history_length);
        history_entry *old = replace_history_entry(which, random_command(random).c_str(), nullptr);
        free(old->line);
        free(old);
        benchmark::DoNotOptimize(suggestion_index_newest("g", 1));
    }
}
BENCHMARK(BM_ReplaceThenLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
