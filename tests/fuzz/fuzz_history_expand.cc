// Fuzzes history expansion: any line, against a small fixed history, under
// a few settings chosen by the first byte (UTF-8 mode among them).  Every input must give a result
// code from -1 to 2 and an output string, never a crash.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/chars.h"
#include "history/history.h"
#include "support.h"

static const char *const fixture[] = {
    "ls -l /usr/lib", "cat a.txt b.c", "echo \"hello world\" 'x y'", "make && make install >log 2>&1",
    "vi ~/notes.txt", "grep -r foo . | sort | uniq -c", "echo $(pwd) `date`", "a\\ b c;d",
    "ls caf\xc3\xa9/\xe6\x97\xa5.txt e\xcc\x81", "echo \xff\xc3 \xe6\x97",
};

// Puts the history back to the fixture with nothing remembered from the
// inputs before (the last search and substitution carry over from one
// expansion to the next), so that memory stays bounded and an input expands
// the same way whatever ran before it.
static void reset_history(void)
{
    fuzz_reset_history();
    for (const char *line : fixture) add_history(line);
    using_history();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    uint8_t settings = data[0];
    reset_history();
    // Self-references double a line each time: keep the limit small so
    // that inputs reaching it stay cheap.
    expand_max_length = 1 << 20;
    history_quotes_inhibit_expansion = settings & 1;
    history_comment_char = (settings & 2) ? '#' : 0;
    history_search_delimiter_chars = (settings & 4) ? ";&" : nullptr;
    history_subst_char = (settings & 8) ? '^' : 0;
    if (settings & 16) stifle_history(5);
    utf8_mode = (settings & 64) ? 1 : 0;

    char *line = static_cast<char *>(malloc(size));
    memcpy(line, data + 1, size - 1);
    line[size - 1] = '\0';

    char *output = nullptr;
    int code = history_expand(line, &output);
    if (code < -1 || code > 2 || output == nullptr) abort();
    free(output);

    // The single-event reader on the same line, from each expansion
    // character.
    for (size_t i = 0; i + 1 < size; i++) {
        if (line[i] != '!') continue;
        int index = static_cast<int>(i);
        get_history_event(line, &index, (settings & 32) ? '"' : 0);
        if (index < static_cast<int>(i) || index > static_cast<int>(size - 1)) abort();
    }
    free(line);
    fuzz_reset_history();
    return 0;
}
