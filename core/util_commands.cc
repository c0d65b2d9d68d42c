// Small commands that belong nowhere else ("abort", "tty-status",
// "tilde-expand") and the case-insensitive comparisons that the init-file
// reader, the binding parser and file-name completion share.
#include <string.h>

#include "core/core.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

// A byte's upper-case form for the comparisons: lower-case letters lose 32.
static int util_fold(int c)
{
    c = byte_of(c);
    return is_lower_byte(c) ? c - 32 : c;
}

int compare_nocase(const char *a, const char *b)
{
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    while (*x && *y) {
        if (util_fold(*x) != util_fold(*y)) return 1;
        x++;
        y++;
    }
    return *x - *y;
}

int compare_prefix_nocase(const char *a, const char *b, int n)
{
    int matched = 0;
    while (matched < n) {
        int x = util_fold(static_cast<unsigned char>(a[matched]));
        int y = util_fold(static_cast<unsigned char>(b[matched]));
        if (x != y) break;
        // Both strings ended together: nothing lies beyond to compare, and
        // reading on would run past them.
        if (x == '\0') return 0;
        matched++;
    }
    return n - matched;
}

const char *find_substring_nocase(const char *text, const char *pattern)
{
    size_t text_length = strlen(text);
    size_t pattern_length = strlen(pattern);
    if (pattern_length > text_length) return nullptr;
    for (size_t i = 0; i + pattern_length <= text_length; i++)
        if (compare_prefix_nocase(text + i, pattern, static_cast<int>(pattern_length)) == 0) return text + i;
    return nullptr;
}

int cmd_abort(int count, int key)
{
    (void)count;
    (void)key;
    abort_to_top_level();
    return 0;  // reached only when called outside a loop step
}

int cmd_tty_status(int count, int key)
{
    (void)count;
    (void)key;
    ring_bell();
    return 0;
}

// Space and tab separate the words tilde-expand looks at.
static int util_is_blank(int c)
{
    return c == ' ' || c == '\t';
}

int cmd_tilde_expand(int count, int key)
{
    (void)count;
    (void)key;
    if (qr_end <= 0) return 0;

    int start = qr_point > 0 ? qr_point - 1 : 0;
    if (start >= qr_end) start = qr_end - 1;
    if (qr_line_buffer[start] != '~') {
        while (start >= 0 && !util_is_blank(qr_line_buffer[start])) start--;
        start++;
    }
    if (start >= qr_end || qr_line_buffer[start] != '~') return 0;

    int end = start;
    do end++;
    while (end < qr_end && !util_is_blank(qr_line_buffer[end]));
    end--;  // end now names the word's last byte

    char *word = xstrndup(qr_line_buffer + start, static_cast<size_t>(end - start + 1));
    char *expansion = tilde_expand(word);
    free(word);
    if (expansion == nullptr) return 0;
    replace_region(expansion, start, end);
    free(expansion);
    return 0;
}
