// Fuzzes completion on any line: the first bytes choose the quoting
// settings and UTF-8 mode, the point, the command and whether case is
// ignored; the rest is the line.  The matches
// come from a fixed list of awkward names (quotes, blanks, backslashes,
// control bytes, a prefix of another).  After each command the point and
// the line must still be consistent.  Every input starts from the same
// editor (support.h).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bind/settings.h"
#include "complete/complete.h"
#include "core/chars.h"
#include "core/core.h"
#include "support.h"

static const char *const fuzz_words[] = {
    "a\"b", "a'b", "a b", "a\\b", "a$b", "a`b", "ab", "abc", "\"", "'", "\x01\x9b", "", "~x",
    "a\xc3\xa9", "a\xc3\xa8", "ae\xcc\x81", "ae", "a\xe6\x97\xa5", "A\xc3\x89", "a\xff", "a\xc3", nullptr,
};

// Hands out every word that starts with the text.
static char *fuzz_generator(const char *text, int state)
{
    static int next;
    return fuzz_next_word(fuzz_words, &next, text, state);
}

// A directory holding the same awkward names (and one directory), in which
// file-name completion runs: the current directory of the process changes
// as the fuzzer writes its files, and what completion finds must not.
static char scratch_dir[] = "/tmp/qr-fuzz-complete-XXXXXX";
static int start_dir = -1;

// Removes the scratch directory when the process ends normally.
static void remove_scratch_dir(void)
{
    std::string dir = scratch_dir;
    for (int i = 0; fuzz_words[i] != nullptr; i++)
        if (fuzz_words[i][0] != '\0') unlink((dir + "/" + fuzz_words[i]).c_str());
    rmdir((dir + "/a dir").c_str());
    rmdir(scratch_dir);
}

static void make_scratch_dir(void)
{
    if (mkdtemp(scratch_dir) == nullptr) abort();
    std::string dir = scratch_dir;
    for (int i = 0; fuzz_words[i] != nullptr; i++) {
        if (fuzz_words[i][0] == '\0') continue;
        FILE *f = fopen((dir + "/" + fuzz_words[i]).c_str(), "w");
        if (f == nullptr) abort();
        fclose(f);
    }
    if (mkdir((dir + "/a dir").c_str(), 0700) != 0) abort();
    atexit(remove_scratch_dir);
    start_dir = open(".", O_RDONLY | O_DIRECTORY);
    if (start_dir < 0) abort();
}

static void set_up_completion(void)
{
    qr_completion_entry_function = fuzz_generator;
    make_scratch_dir();
}

// The common prefix of the matches for each word of the line: a prefix of
// every match (ignoring case when asked) that ends between two characters
// of the first.
static void fuzz_check_prefix(const char *line)
{
    const char *word = strrchr(line, ' ');
    word = word != nullptr ? word + 1 : line;
    char **list = completion_matches(word, fuzz_generator);
    if (list == nullptr) return;
    if (list[1] != nullptr) {
        int prefix = static_cast<int>(strlen(list[0]));
        for (int i = 1; list[i] != nullptr; i++) {
            int n = static_cast<int>(strlen(list[i]));
            if (!completion_ignore_case && strncmp(list[0], list[i], prefix) != 0 && strcmp(list[0], word) != 0)
                abort();
            if (!completion_ignore_case && strcmp(list[0], word) != 0 && !char_is_boundary(list[i], n, prefix))
                abort();
        }
    }
    free_match_list(list);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_set_up("dumb", 80, 24, set_up_completion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    fuzz_reset_editor();
    int settings = data[0];
    int point_byte = data[1];
    int command = data[2];
    data += 3;
    size -= 3;
    if (size > 1000) size = 1000;

    static const char *const quote_sets[] = {nullptr, "\"'", "'\"", "\""};
    qr_completer_quote_characters = quote_sets[settings & 3];
    qr_filename_quote_characters = (settings & 4) ? " \t\n\"\\'`@$><=;|&{(" : nullptr;
    qr_special_prefixes = (settings & 8) ? "$@" : nullptr;
    qr_completion_append_character = (settings & 16) ? ' ' : 0;
    qr_ignore_completion_duplicates = (settings & 32) ? 1 : 0;
    // The file-name generator, with its quoting and directory test, reads
    // the scratch directory, which holds the same names.
    qr_completion_entry_function = (settings & 64) ? filename_completion_function : fuzz_generator;
    utf8_mode = (settings & 128) ? 1 : 0;
    completion_ignore_case = (command & 4) ? 1 : 0;

    char *line = static_cast<char *>(xmalloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    int length = static_cast<int>(strlen(line));
    ensure_line_capacity(length);
    memcpy(qr_line_buffer, line, length + 1);
    qr_end = length;
    qr_point = length == 0 ? 0 : point_byte % (length + 1);
    qr_mark = 0;

    static const int codes[] = {QR_COMPLETE_TAB, QR_COMPLETE_ALL, QR_COMPLETE_LIST, QR_COMPLETE_LIST_AT_ONCE};
    if (chdir(scratch_dir) != 0) abort();
    qr_complete_internal(codes[command & 3]);
    if (fchdir(start_dir) != 0) abort();
    if (qr_point < 0 || qr_point > qr_end || static_cast<int>(strlen(qr_line_buffer)) != qr_end) abort();
    // The completion's own match list: its prefix ends between characters
    // of every match.
    fuzz_check_prefix(line);
    free(line);
    fuzz_reset_editor();
    return 0;
}
