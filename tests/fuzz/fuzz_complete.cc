// Fuzzes completion on any line: the first bytes choose the quoting
// settings, the point and the command; the rest is the line.  The matches
// come from a fixed list of awkward names (quotes, blanks, backslashes,
// control bytes, a prefix of another).  After each command the point and
// the line must still be consistent.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "complete/complete.h"
#include "core/core.h"

static const char *const fuzz_words[] = {
    "a\"b", "a'b", "a b", "a\\b", "a$b", "a`b", "ab", "abc", "\"", "'", "\x01\x9b", "", "~x", nullptr,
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

    char *line = static_cast<char *>(xmalloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    int length = static_cast<int>(strlen(line));
    ensure_line_capacity(length);
    memcpy(qr_line_buffer, line, length + 1);
    free(line);
    qr_end = length;
    qr_point = length == 0 ? 0 : point_byte % (length + 1);
    qr_mark = 0;

    static const int codes[] = {QR_COMPLETE_TAB, QR_COMPLETE_ALL, QR_COMPLETE_LIST, QR_COMPLETE_LIST_AT_ONCE};
    qr_complete_internal(codes[command & 3]);
    if (qr_point < 0 || qr_point > qr_end || static_cast<int>(strlen(qr_line_buffer)) != qr_end) abort();
    free_undo_list();
    return 0;
}
