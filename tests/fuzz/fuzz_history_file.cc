// Fuzzes the history file: any bytes as the file, read (whole or a range
// chosen by the first two bytes), written back, and read again: the second
// reading must give exactly the list the first one built.  Every input
// starts from an empty history (support.h).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"
#include "history/history.h"

// A private directory for the two files, made once per process.
static std::string scratch_file(const char *name)
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/qr-fuzz-history-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        dir = pattern;
    }
    return dir + "/" + name;
}

static std::vector<std::string> list_texts(void)
{
    std::vector<std::string> texts;
    history_entry **list = history_list();
    for (int i = 0; list != nullptr && list[i] != nullptr; i++) texts.push_back(list[i]->line);
    return texts;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    static const std::string in = scratch_file("in");
    static const std::string out = scratch_file("out");
    fuzz_reset_history();

    FILE *f = fopen(in.c_str(), "wb");
    if (f == nullptr) abort();
    fwrite(data + 2, 1, size - 2, f);
    fclose(f);

    int from = data[0] % 8;
    int to = data[1] % 16 - 4;  // negative: no limit
    int error = (data[0] & 0x80) ? read_history(in.c_str()) : read_history_range(in.c_str(), from, to);
    if (error != 0) abort();
    std::vector<std::string> first = list_texts();
    for (const std::string &line : first)
        if (line.empty() || line.find('\n') != std::string::npos) abort();

    if (write_history(out.c_str()) != 0) abort();
    clear_history();
    if (read_history(out.c_str()) != 0) abort();
    if (list_texts() != first) abort();

    // Cutting the written file keeps its last lines.
    int keep = data[1] % 5;
    if (history_truncate_file(out.c_str(), keep) != 0) abort();
    clear_history();
    if (read_history(out.c_str()) != 0) abort();
    std::vector<std::string> cut = list_texts();
    size_t expected = first.size() < static_cast<size_t>(keep) ? first.size() : static_cast<size_t>(keep);
    if (cut.size() != expected) abort();
    for (size_t i = 0; i < cut.size(); i++)
        if (cut[i] != first[first.size() - expected + i]) abort();
    fuzz_reset_history();
    return 0;
}
