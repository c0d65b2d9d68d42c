// Fuzzes completion on any line: the first bytes choose the quoting
// settings and UTF-8 mode, the point, the command and whether case is
// ignored; the rest is the line.  The matches
// come from a fixed list of awkward names (quotes, blanks, backslashes,
// control bytes, a prefix of another).  After each command the point and
// the line must still be consistent.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bind/settings.h"
#include "complete/complete.h"
#include "core/chars.h"
#include "core/core.h"

static const char *const fuzz_words[] = {
    "a\"b", "a'b", "a b", "a\\b", "a$b", "a`b", "ab", "abc", "\"", "'", "\x01\x9b", "", "~x",
    "a\xc3\xa9", "a\xc3\xa8", "ae\xcc\x81", "ae", "a\xe6\x97\xa5", "A\xc3\x89", "a\xff", "a\xc3", nullptr,
};

// Hands out every word that starts with the text.
static char *fuzz_generator(const char *text, int state)
{
    static int index;
    if (state == 0) index = 0;
    size_t n = strlen(text);
    while (fuzz_words[index] != nullptr) {
        const char *w = fuzz_words[index++];
        if (strncmp(w, text, n) == 0) return xstrdup(w);
    }
    return nullptr;
}

// The library set up once, writing to /dev/null with a silent bell.
static void fuzz_set_up(void)
{
    static int done = 0;
    if (done) return;
    done = 1;
    setenv("TERM", "dumb", 1);
    setenv("INPUTRC", "/nonexistent", 1);
    qr_outstream = fopen("/dev/null", "w");
    qr_instream = fopen("/dev/null", "r");
    qr_initialize();
    output_stream = qr_outstream;
    qr_completion_entry_function = fuzz_generator;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    fuzz_set_up();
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
    // The file-name treatment (quoting, directory test) without a real
    // directory read: the words say they are file names.
    qr_completion_entry_function = (settings & 64) ? filename_completion_function : fuzz_generator;
    utf8_mode = (settings & 128) ? 1 : 0;
    completion_ignore_case = (command & 4) ? 1 : 0;

    char *line = static_cast<char *>(xmalloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    int length = static_cast<int>(strlen(line));
    ensure_line_capacity(length);
    memcpy(qr_line_buffer, line, length + 1);
    char *line_copy = line;
    qr_end = length;
    qr_point = length == 0 ? 0 : point_byte % (length + 1);
    qr_mark = 0;

    static const int codes[] = {QR_COMPLETE_TAB, QR_COMPLETE_ALL, QR_COMPLETE_LIST, QR_COMPLETE_LIST_AT_ONCE};
    qr_complete_internal(codes[command & 3]);
    if (qr_point < 0 || qr_point > qr_end || static_cast<int>(strlen(qr_line_buffer)) != qr_end) abort();
    // The completion's own match list: its prefix ends between characters
    // of every match.
    fuzz_check_prefix(line_copy);
    free(line_copy);
    free_undo_list();
    return 0;
}
