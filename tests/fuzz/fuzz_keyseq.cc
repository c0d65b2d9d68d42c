// Fuzzes the key-sequence notation: translation of any text must stay
// within its buffer and never be longer than the text, and the printable
// forms of keys and macros must translate back to the same bytes.  The
// translations read no setting and change no state of the library, so there
// is nothing to put back between inputs.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The last byte's high bit chooses UTF-8 mode, which changes how macros
    // print (and must not change what they read back as).
    utf8_mode = size > 0 && (data[size - 1] & 0x80) ? 1 : 0;
    // The text as a C string: a NUL in the input ends it, as it would.
    char *text = static_cast<char *>(malloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    size_t text_length = strlen(text);

    // Exactly the promised room: the text's length plus one.
    char *out = static_cast<char *>(malloc(text_length + 1));
    int length = -1;
    if (qr_translate_keyseq(text, out, &length) != 0) abort();
    if (length < 0 || static_cast<size_t>(length) > text_length || out[length] != '\0') abort();

    // Reverse and translate again: every byte up to the first NUL returns.
    size_t macro_length = strlen(out);
    char *printable = macro_to_text(out);
    if (strlen(printable) > macro_length * 7) abort();
    char *back = static_cast<char *>(malloc(strlen(printable) + 1));
    int back_length = -1;
    qr_translate_keyseq(printable, back, &back_length);
    if (static_cast<size_t>(back_length) != macro_length || memcmp(back, out, macro_length) != 0) abort();

    if (size > 0) {
        char *key = key_to_text(data[0]);
        char one[8];
        int one_length = -1;
        qr_translate_keyseq(key, one, &one_length);
        if (one_length != 1 || static_cast<uint8_t>(one[0]) != data[0]) abort();
        free(key);
    }

    free(back);
    free(printable);
    free(out);
    free(text);
    return 0;
}
