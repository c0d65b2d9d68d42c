// Fuzzes bracketed paste and the terminal key sequences around it.  The
// first byte picks the editing style, UTF-8 or not, and whether the keys
// come through the library's own reader from a pipe (a paste read in bulk)
// or through a host's reader one key at a time; the rest are the keys,
// read as lines until the end of input.  Then the same bytes, pasted as a
// whole, must give a line with no control byte but Tab and newline (and in
// UTF-8 mode no C1 control character).  Nothing may crash, hang or leak.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "support.h"

namespace {

std::string keys;
size_t key_at = 0;

// The host's reader: the keys, then the end of input for good.
int fuzz_getc(FILE *)
{
    if (key_at < keys.size()) return static_cast<unsigned char>(keys[key_at++]);
    return -1;
}

// The target's own settings, made once after the library's set-up.
void set_up_paste()
{
    qr_variable_bind("bell-style", "none");
    // No numeric arguments: digits after digits pile up into counts whose
    // work (a line of two thousand million copies) says nothing about
    // pastes.  No yanking either: the kill ring outlives each input, and
    // kills and yanks over many inputs double the line without end.
    auto unbind = [](qr_keymap map, int c) {
        map[c].kind = BIND_FUNCTION;
        map[c].target.function = nullptr;
    };
    for (int c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', 'y', '.', '_', '\x19'}) unbind(emacs_meta_keymap, c);
    for (int c : {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'p', 'P', '\x19'}) unbind(vi_movement_keymap, c);
    unbind(emacs_standard_keymap, 25);
    unbind(vi_insertion_keymap, 25);
}

// Reads lines from keys until the end of input, through a pipe and the
// library's reader or through the host's reader.  Returns the last line.
std::string read_lines(const std::string &input, bool through_pipe)
{
    std::string last;
    FILE *stream = nullptr;
    FILE *saved_instream = qr_instream;
    if (through_pipe) {
        int fds[2];
        if (pipe(fds) != 0) return last;
        // The fuzzer's inputs are small: the whole of it fits the pipe.
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        stream = fdopen(fds[0], "r");
        qr_instream = stream;
        qr_getc_function = qr_getc;
    } else {
        keys = input;
        key_at = 0;
        qr_getc_function = fuzz_getc;
    }
    for (int line = 0; line < 64; line++) {
        char *text = quorel("> ");
        if (text == nullptr) break;
        last = text;
        free(text);
    }
    // Keys left over (read past a line's end) go with the input.
    int key;
    while (type_ahead_pop(&key)) {
    }
    qr_pending_input = 0;
    if (stream != nullptr) fclose(stream);
    qr_instream = saved_instream;
    return last;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_set_up("xterm", 40, 10, set_up_paste);
    return 0;
}

// Everything an input may have changed, put back.
static void reset_all()
{
    fuzz_reset_history();
    fuzz_reset_editor();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    reset_all();
    int mode = data[0];
    std::string body(reinterpret_cast<const char *>(data + 1), size - 1);

    utf8_mode = (mode & 2) != 0;
    if (mode & 1) {
        editing_mode = VI_EDITING;
        current_keymap = vi_insertion_keymap;
    } else {
        editing_mode = EMACS_EDITING;
        current_keymap = emacs_standard_keymap;
    }
    bool through_pipe = (mode & 4) != 0;

    read_lines(body, through_pipe);

    // The same bytes as one paste, in emacs editing: text only.
    editing_mode = EMACS_EDITING;
    current_keymap = emacs_standard_keymap;
    std::string line = read_lines("\033[200~" + body + "\033[201~\r", through_pipe);
    // An end marker inside the bytes ends the paste there, and what
    // follows is keys again (which may quote control characters in).
    if (body.find("\033[201~") != std::string::npos) {
        reset_all();
        return 0;
    }
    for (size_t i = 0; i < line.size(); i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 32 && c != '\t' && c != '\n') || c == 127) abort();
    }
    if (utf8_mode) {
        for (size_t at = 0; at < line.size();) {
            int cp = -1;
            int n = char_decode(line.data() + at, static_cast<int>(line.size() - at), &cp);
            if (cp >= 0x80 && cp <= 0x9f) abort();
            at += n > 0 ? static_cast<size_t>(n) : 1;
        }
    }
    reset_all();
    return 0;
}
