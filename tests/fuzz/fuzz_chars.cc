// Fuzzes the character rules on any bytes: the first byte chooses UTF-8
// mode, the rest is the text.  Stepping forward and stepping backward must
// cut the text into the same characters, every byte must lie in exactly one
// of them, a character boundary must always be a code point boundary, the
// start of the character holding any byte must be the boundary before it,
// and the readers' test for a cut sequence must agree with decoding.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/chars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    utf8_mode = data[0] & 1;
    const char *text = reinterpret_cast<const char *>(data + 1);
    int length = static_cast<int>(size - 1);

    // Forward: strictly increasing, ending exactly at the length.
    std::vector<int> bounds = {0};
    for (int pos = 0; pos < length;) {
        int next = char_next(text, length, pos);
        if (next <= pos || next > length) abort();
        if (next - pos > 4 * CHAR_MAX_CODE_POINTS) abort();
        bounds.push_back(next);
        pos = next;
    }
    if (!utf8_mode && static_cast<int>(bounds.size()) != length + 1) abort();

    // Backward: the same boundaries, from the end.
    int k = static_cast<int>(bounds.size()) - 1;
    for (int pos = length; pos > 0;) {
        int prev = char_prev(text, pos);
        if (k <= 0 || prev != bounds[k - 1]) abort();
        pos = prev;
        k--;
    }
    if (k != 0) abort();

    // Every boundary is a code point boundary: decoding from the start
    // passes through it.
    std::vector<char> code_point_start(static_cast<size_t>(length) + 1, 0);
    for (int pos = 0; pos < length;) {
        code_point_start[pos] = 1;
        int cp;
        int n = char_decode(text + pos, length - pos, &cp);
        if (n < 1 || n > 4) abort();
        pos += n;
    }
    code_point_start[length] = 1;
    for (int b : bounds)
        if (!code_point_start[b]) abort();

    // Each byte lies in exactly one character, found by char_start.
    size_t which = 0;
    for (int pos = 0; pos <= length; pos++) {
        while (which + 1 < bounds.size() && bounds[which + 1] <= pos) which++;
        int expected = pos == length ? length : bounds[which];
        if (char_start(text, length, pos) != expected) abort();
        if (char_is_boundary(text, length, pos) != (expected == pos)) abort();
    }

    // Counted steps land on the boundaries.
    for (size_t i = 0; i < bounds.size(); i += 1 + bounds.size() / 16) {
        int moved = -1;
        int count = static_cast<int>(bounds.size() - 1 - i) + 1;
        int end = char_forward(text, length, bounds[i], count, &moved);
        if (end != length || moved != count - 1) abort();
        int start = char_backward(text, bounds[i], static_cast<int>(i) + 1, &moved);
        if (start != 0 || moved != static_cast<int>(i)) abort();
        // A count that stops short lands on the boundary that many back.
        if (i > 0) {
            int back = char_backward(text, bounds[i], 1, &moved);
            if (back != bounds[i - 1] || moved != 1) abort();
        }
    }

    // Per character: widths, classes and case stay within their ranges.
    for (size_t i = 0; i + 1 < bounds.size(); i++) {
        const char *c = text + bounds[i];
        int n = bounds[i + 1] - bounds[i];
        int width = char_width(c, n);
        if (width < -1 || width > 2) abort();
        int word = char_is_word(c, n);
        if (word != 0 && word != 1) abort();
        char out[4 * CHAR_MAX_CODE_POINTS + 8];
        for (int upper = 0; upper <= 1; upper++) {
            int written = char_change_case(c, n, upper, out);
            if (written < 1 || written > n + 4) abort();
        }
    }

    // A reader's view: at every prefix, bytes are missing exactly when the
    // prefix ends with the start of a sequence that could still be whole;
    // and a byte that continues it keeps it so, or completes it.
    for (int pos = 0; pos <= length; pos++) {
        int missing = char_bytes_missing(text, pos);
        if (missing < 0 || missing > 3) abort();
        if (!utf8_mode && missing != 0) abort();
        if (pos < length) {
            int byte = static_cast<unsigned char>(text[pos]);
            int continues = char_continues(text, pos, byte);
            if (continues && missing == 0) abort();
            if (continues) {
                int after = char_bytes_missing(text, pos + 1);
                if (after != missing - 1) abort();
                if (after == 0) {
                    // The sequence is whole now and decodes as one code point.
                    int start = pos + 1 - 1;
                    while (start > 0 && pos + 1 - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
                        start--;
                    int cp;
                    if (utf8_decode(text + start, pos + 1 - start, &cp) != pos + 1 - start || cp < 0) abort();
                }
            }
        }
    }
    return 0;
}
