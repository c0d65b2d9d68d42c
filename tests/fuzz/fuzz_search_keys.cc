// Fuzzes the history searches together with the history walk, undo and
// editing keys they meet: each input byte picks a key (or the end of the
// input) from a small alphabet, and the keys are read as lines over a small
// history.  Nothing may crash, hang, touch freed memory or free it twice;
// whatever the keys do, the lines end with every undo list held once.
// Every input starts from the same editor and history (support.h).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"
#include "support.h"

namespace {

const char *const alphabet[] = {
    "\x12", "\x13", "\x07", "\r", "\n", "\x1b", "\x7f", "\x10", "\x0e", "\x1bp", "\x1bn",
    "\x18p", "\x18n", "\x18r", "\x18s", "m", "a", "l", "s", "^", " ", "x", "\x1f", "\x1br",
    "\x05", "\x01", "\x08", "\x15", "\x17", "\xe9", "\x02", "\x06", "\x1b<", "\x1b>",
    // Counts only of 0 and -1: digits typed one after another would pile up
    // into counts whose work says nothing about the searches.  No yank
    // either, which could double the line again and again (the vi mode
    // that ESC C-j reaches has its put: the line budget below bounds it).
    "\x1b-" "\x18p", "\x1b-" "\x12", "\x1b" "0" "\x18n", "\x1b-" "\x10", "\x1b" "0" "\x18p",
    "\x04", "\x0b", "\x14", "\x1b\x7f", "\x03",
    // UTF-8 text, whole and cut, and bytes that are never valid.
    "\xc3\xa9", "\xe6\x97\xa5", "\xcc\x81", "\xc3", "\xa9", "\xe6\x97", "\xff", "\xf0\x9f\x98\x80",
};
const size_t alphabet_size = sizeof alphabet / sizeof alphabet[0];

std::string keys;
size_t key_at = 0;

// A line that grows past this ends: in vi mode a put after each kill of the
// whole line doubles it, and a few hundred keys would otherwise ask for more
// memory than there is, which says nothing about the searches.
const int line_budget = 1 << 16;

// Hands the library the decoded keys, then the end of input for good.  A
// line over the budget gets one end of input, which accepts it.
int fuzz_getc(FILE *)
{
    if (qr_end > line_budget) return -1;
    if (key_at < keys.size()) return static_cast<unsigned char>(keys[key_at++]);
    return -1;
}

// The history every input searches.
void load_history()
{
    for (const char *line : {"make all", "ls -l", "make install", "ls -l", "caf\xc3\xa9 \xe6\x97\xa5", "m\xff"})
        add_history(line);
    using_history();
}

// Completion (ESC ESC reaches it) offers these words: the file names of
// the current directory would change as the fuzzer writes its files.
char *word_generator(const char *text, int state)
{
    static const char *const words[] = {"make", "all", "install", "ls", "-l", nullptr};
    static int next;
    return fuzz_next_word(words, &next, text, state);
}

// The target's own bindings, made once after the library's set-up.
void bind_searches()
{
    char b1[] = "\"\\C-xp\": history-search-backward";
    char b2[] = "\"\\C-xn\": history-search-forward";
    char b3[] = "\"\\C-xr\": non-incremental-reverse-search-history-again";
    char b4[] = "\"\\C-xs\": non-incremental-forward-search-history-again";
    qr_parse_and_bind(b1);
    qr_parse_and_bind(b2);
    qr_parse_and_bind(b3);
    qr_parse_and_bind(b4);
    qr_variable_bind("bell-style", "none");
    qr_getc_function = fuzz_getc;
    qr_completion_entry_function = word_generator;
}

// Everything an input may have changed, put back.
void reset()
{
    fuzz_reset_history();
    fuzz_reset_editor();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_set_up("xterm", 40, 10, bind_searches);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reset();
    keys.clear();
    key_at = 0;
    if (size == 0) return 0;
    // The first byte chooses UTF-8 text or one byte per character, with the
    // settings each comes with.
    utf8_mode = data[0] & 1;
    input_meta = output_meta = utf8_mode;
    convert_meta = !utf8_mode;
    for (size_t i = 1; i < size; i++) keys += alphabet[data[i] % alphabet_size];

    load_history();
    // The end of the input ends every line from then on, so this stops.
    for (int line = 0; line < 64; line++) {
        char *text = quorel("> ");
        if (text == nullptr) break;
        free(text);
    }

    // Leave nothing behind: the next input starts from the same state, and
    // the leak check sees every allocation of this one returned.
    reset();
    return 0;
}
