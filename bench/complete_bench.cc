// What completion costs in a big directory.
//
// A directory of 100,000 files whose names share a prefix is made once in
// /tmp (and removed at the end).  Measured:
//   - tab on a word that all the names start with: reading the directory,
//     building the match list, dropping duplicates and inserting the
//     common prefix;
//   - possible-completions on the same word up to the "Display all"
//     question, answered no;
//   - the listing of 10,000 candidates in columns (written to /dev/null).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "complete/complete.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/funmap.h"
#include "terminal/terminal.h"

namespace {

std::string big_dir;

// Makes the directory of 100,000 files once per run.
void make_big_directory()
{
    if (!big_dir.empty()) return;
    char pattern[] = "/tmp/quorel-bench-complete-XXXXXX";
    big_dir = mkdtemp(pattern);
    char name[64];
    for (int i = 0; i < 100000; i++) {
        snprintf(name, sizeof name, "%s/file_%06d.txt", big_dir.c_str(), i);
        int fd = open(name, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    if (chdir(big_dir.c_str()) != 0) perror("chdir");
}

void remove_big_directory()
{
    if (big_dir.empty()) return;
    if (chdir("/") != 0) perror("chdir");
    std::string command = "rm -rf '" + big_dir + "'";
    if (system(command.c_str()) != 0) perror("rm");
}

int answer_no(FILE *)
{
    return 'n';
}

// The library set up without a terminal: output to /dev/null, silent bell.
void set_up_library()
{
    static bool done = false;
    if (done) return;
    done = true;
    setenv("TERM", "xterm", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "24", 1);
    setenv("INPUTRC", "/nonexistent", 1);
    qr_outstream = fopen("/dev/null", "w");
    qr_instream = fopen("/dev/null", "r");
    qr_initialize();
    output_stream = qr_outstream;
    bell_style = 0;
    qr_getc_function = answer_no;
}

// Puts text in the line with the point at its end.
void set_line(const char *text)
{
    int n = static_cast<int>(strlen(text));
    ensure_line_capacity(n);
    memcpy(qr_line_buffer, text, n + 1);
    qr_end = qr_point = n;
    free_undo_list();
}

void BM_TabToCommonPrefix100k(benchmark::State &state)
{
    set_up_library();
    make_big_directory();
    for (auto _ : state) {
        set_line("cat fi");
        qr_complete_internal(QR_COMPLETE_TAB);
        benchmark::DoNotOptimize(qr_line_buffer);
    }
    if (strcmp(qr_line_buffer, "cat file_0") != 0) {
        fprintf(stderr, "line: [%s]\n", qr_line_buffer);
        state.SkipWithError("wrong common prefix");
    }
}
BENCHMARK(BM_TabToCommonPrefix100k)->Unit(benchmark::kMillisecond);

// The floor for a completion over the directory: its entries read, the
// names that match copied, and the copies sorted, nothing more.
void BM_ReadAndSortFloor100k(benchmark::State &state)
{
    set_up_library();
    make_big_directory();
    for (auto _ : state) {
        DIR *dir = opendir(".");
        std::vector<char *> names;
        while (struct dirent *entry = readdir(dir))
            if (strncmp(entry->d_name, "file_0", 6) == 0) names.push_back(strdup(entry->d_name));
        closedir(dir);
        qsort(names.data(), names.size(), sizeof(char *), compare_string_pointers);
        benchmark::DoNotOptimize(names.data());
        for (char *name : names) free(name);
    }
}
BENCHMARK(BM_ReadAndSortFloor100k)->Unit(benchmark::kMillisecond);

// Tab twice on a word that is already the common prefix of 100,000 names:
// the first press finds nothing to add, the second lists (up to the
// question, answered no).  Within 1.5 times the floor above: the second
// press reuses what the first one found and sorted.
void BM_TabTabToTheListing100k(benchmark::State &state)
{
    set_up_library();
    make_big_directory();
    for (auto _ : state) {
        set_line("cat file_0");
        previous_command = nullptr;
        cmd_complete(1, '\t');
        previous_command = cmd_complete;
        cmd_complete(1, '\t');
        previous_command = nullptr;
    }
    if (strcmp(qr_line_buffer, "cat file_0") != 0) state.SkipWithError("the line changed");
}
BENCHMARK(BM_TabTabToTheListing100k)->Unit(benchmark::kMillisecond);

void BM_ListingQuestion100k(benchmark::State &state)
{
    set_up_library();
    make_big_directory();
    for (auto _ : state) {
        set_line("cat file_");
        qr_complete_internal(QR_COMPLETE_LIST);
    }
}
BENCHMARK(BM_ListingQuestion100k)->Unit(benchmark::kMillisecond);

void BM_ListTenThousand(benchmark::State &state)
{
    set_up_library();
    char **list = static_cast<char **>(xmalloc(10002 * sizeof(char *)));
    list[0] = xstrdup("candidate_");
    for (int i = 1; i <= 10000; i++) {
        char name[32];
        snprintf(name, sizeof name, "candidate_%05d", i);
        list[i] = xstrdup(name);
    }
    list[10001] = nullptr;
    qr_completion_query_items = 1000000;
    qr_filename_completion_desired = 0;
    for (auto _ : state) list_matches(list);
    free_match_list(list);
}
BENCHMARK(BM_ListTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_big_directory();
    return 0;
}
