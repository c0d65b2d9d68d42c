// Vi command-mode motions: words and big words, character searches and
// their repetition, bracket matching, columns, indentation, the count
// digits, and the history moves G, /, ?, n and N.
//
// The operators run these same commands with the line one blank longer, so
// that a motion may stop just past the last character.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "history/history.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"
#include "vi/vi.h"
#include "vi/vi_state.h"

// State of the last f, t, F or T; it outlives the line.  The target is a
// whole character of up to four bytes.
static char char_search_target[4];
static int char_search_target_length = 0;
static int char_search_direction = 0;
static int char_search_current = 0;
static char char_search_redo_target[4];
static int char_search_redo_length = 0;

void vi_forget_char_search(void)
{
    char_search_target_length = 0;
    char_search_direction = 0;
    char_search_current = 0;
    char_search_redo_length = 0;
}

// Vi words are letters and digits of every script, and underscores.
int vi_word_at(int i)
{
    if (i < 0 || i >= qr_end) return 0;
    if (qr_line_buffer[i] == '_') return 1;
    return char_is_word(qr_line_buffer + i, vi_next(i) - i);
}

// Only a space and a tab separate big words.
int vi_blank_at(int i)
{
    if (i < 0 || i >= qr_end) return 0;
    return qr_line_buffer[i] == ' ' || qr_line_buffer[i] == '\t';
}

int vi_next(int i)
{
    return char_next(qr_line_buffer, qr_end, i);
}

int vi_prev(int i)
{
    return char_prev(qr_line_buffer, i);
}

// The byte at i as 0..255.
static int at(int i)
{
    return static_cast<unsigned char>(qr_line_buffer[i]);
}

// True when the character at i is punctuation: neither a word character nor
// a blank.  The end of the line counts as punctuation, as its NUL always has.
static int punct_at(int i)
{
    return !vi_word_at(i) && !vi_blank_at(i);
}

// True when the point stands on the last character of the line or past it:
// there is no next character to move to.
static int on_last_character(int p)
{
    return p >= qr_end || vi_next(p) >= qr_end;
}

// vi-next-word: w and W.
int cmd_vi_next_word(int count, int key)
{
    if (count < 0) return cmd_vi_prev_word(negated_count(count), key);
    if (on_last_character(qr_point)) {
        ring_bell();
        return 0;
    }
    if (is_upper_byte(key))
        cmd_vi_fWord(count, key);
    else
        cmd_vi_fword(count, key);
    return 0;
}

// vi-prev-word: b and B.
int cmd_vi_prev_word(int count, int key)
{
    if (count < 0) return cmd_vi_next_word(negated_count(count), key);
    if (qr_point == 0) {
        ring_bell();
        return 0;
    }
    if (is_upper_byte(key))
        cmd_vi_bWord(count, key);
    else
        cmd_vi_bword(count, key);
    return 0;
}

// vi-end-word: e and E.
int cmd_vi_end_word(int count, int key)
{
    if (count < 0) {
        ring_bell();
        return -1;
    }
    if (is_upper_byte(key))
        cmd_vi_eWord(count, key);
    else
        cmd_vi_eword(count, key);
    return 0;
}

// Every word motion below stops early once a pass leaves the point where
// it was, so a count up to INT_MAX costs no more than the line's length.
// They step a whole character at a time, so the point never lands inside
// one.

// vi-fword: to the start of the next word.
int cmd_vi_fword(int count, int key)
{
    (void)key;
    int &p = qr_point;
    const int n = qr_end;
    while (count-- > 0) {
        int before = p;
        if (on_last_character(p)) break;
        if (vi_word_at(p)) {
            while (p < n && vi_word_at(p)) p = vi_next(p);
        } else {
            while (p < n && punct_at(p)) p = vi_next(p);
        }
        while (p < n && vi_blank_at(p)) p = vi_next(p);
        if (p == before) break;
    }
    return 0;
}

// vi-fWord: to the start of the next big word.
int cmd_vi_fWord(int count, int key)
{
    (void)key;
    int &p = qr_point;
    const int n = qr_end;
    while (count-- > 0) {
        int before = p;
        if (on_last_character(p)) break;
        while (p < n && !vi_blank_at(p)) p = vi_next(p);
        while (p < n && vi_blank_at(p)) p = vi_next(p);
        if (p == before) break;
    }
    return 0;
}

// vi-bword: to the start of the previous word.
int cmd_vi_bword(int count, int key)
{
    (void)key;
    int &p = qr_point;
    while (count-- > 0) {
        int before = p;
        if (p <= 0) break;
        if (!vi_blank_at(p) && vi_blank_at(vi_prev(p))) p = vi_prev(p);
        if (p > 0 && vi_word_at(vi_prev(p)) != vi_word_at(p)) p = vi_prev(p);
        while (p > 0 && vi_blank_at(p)) p = vi_prev(p);
        if (p > 0) {
            // Back to the first character of the run the point is in.
            if (vi_word_at(p)) {
                while (p > 0 && vi_word_at(vi_prev(p))) p = vi_prev(p);
            } else {
                while (p > 0 && punct_at(vi_prev(p))) p = vi_prev(p);
            }
        }
        if (p == before) break;
    }
    return 0;
}

// vi-bWord: to the start of the previous big word.
int cmd_vi_bWord(int count, int key)
{
    (void)key;
    int &p = qr_point;
    while (count-- > 0) {
        int before = p;
        if (p <= 0) break;
        if (!vi_blank_at(p) && vi_blank_at(vi_prev(p))) p = vi_prev(p);
        while (p > 0 && vi_blank_at(p)) p = vi_prev(p);
        if (p > 0) {
            while (p > 0 && !vi_blank_at(vi_prev(p))) p = vi_prev(p);
        }
        if (p == before) break;
    }
    return 0;
}

// The end-of-word motions; big selects big words.
static void end_word(int count, int big)
{
    int &p = qr_point;
    const int n = qr_end;
    while (count-- > 0) {
        int before = p;
        if (on_last_character(p)) break;
        if (!vi_blank_at(p)) p = vi_next(p);
        while (p < n && vi_blank_at(p)) p = vi_next(p);
        if (p < n) {
            if (big) {
                while (p < n && !vi_blank_at(p)) p = vi_next(p);
            } else if (vi_word_at(p)) {
                while (p < n && vi_word_at(p)) p = vi_next(p);
            } else {
                while (p < n && punct_at(p)) p = vi_next(p);
            }
        }
        p = vi_prev(p);
        if (p == before) break;
    }
}

// vi-eword: to the end of the word.
int cmd_vi_eword(int count, int key)
{
    (void)key;
    end_word(count, 0);
    return 0;
}

// vi-eWord: to the end of the big word.
int cmd_vi_eWord(int count, int key)
{
    (void)key;
    end_word(count, 1);
    return 0;
}

// True when the character at i is the search target: the same bytes, or
// a base character the target names followed by its marks (so "fe" finds
// an e that carries an accent as a mark of its own).
static int search_target_at(int i)
{
    int length = vi_next(i) - i;
    int n = char_search_target_length;
    if (n <= 0 || n > length || memcmp(qr_line_buffer + i, char_search_target, n) != 0) return 0;
    if (n == length) return 1;
    int code_point = 0;
    return char_decode(qr_line_buffer + i, length, &code_point) == n;
}

// Moves the point to the count-th occurrence of the target character in a
// direction (2 forward onto it, 1 forward to just before it, -2 backward
// onto it, -1 backward to just after it), a whole character at a time.
// When fewer than count occur, rings the bell and returns -1 with the point
// on the last occurrence found.
static int vi_char_search(int count, int direction)
{
    int p = qr_point;
    while (count-- > 0) {
        if (direction < 0 ? p <= 0 : p >= qr_end) {
            ring_bell();
            return -1;
        }
        if (direction < 0) {
            do p = vi_prev(p);
            while (p > 0 && !search_target_at(p));
            if (!search_target_at(p)) {
                ring_bell();
                return -1;
            }
            qr_point = direction == -1 ? vi_next(p) : p;
        } else {
            p = vi_next(p);
            while (p < qr_end && !search_target_at(p)) p = vi_next(p);
            if (p >= qr_end) {
                ring_bell();
                return -1;
            }
            qr_point = direction == 1 ? vi_prev(p) : p;
        }
    }
    return 0;
}

// vi-char-search: f t F T read a character; ; and , repeat the last search.
int cmd_vi_char_search(int count, int key)
{
    if (key == ';' || key == ',') {
        char_search_current = key == ',' ? -char_search_direction : char_search_direction;
    } else {
        if (!repeating) {
            char c[4];
            int n = vi_read_character(c);
            if (n == 0) {
                ring_bell();
                return -1;
            }
            memcpy(char_search_redo_target, c, n);
            char_search_redo_length = n;
        }
        memcpy(char_search_target, char_search_redo_target, char_search_redo_length);
        char_search_target_length = char_search_redo_length;
        switch (key) {
        case 'f': char_search_current = char_search_direction = 2; break;
        case 't': char_search_current = char_search_direction = 1; break;
        case 'F': char_search_current = char_search_direction = -2; break;
        case 'T': char_search_current = char_search_direction = -1; break;
        default: break;
        }
    }
    // No search yet has no direction to repeat.
    if (char_search_current == 0) {
        ring_bell();
        return -1;
    }
    return vi_char_search(count, char_search_current);
}

// The bracket type of c: 1 to 3 for an opening bracket, its negation for
// the closing one, 0 for anything else.
static int bracket_type(int c)
{
    switch (c) {
    case '(': return 1;
    case '[': return 2;
    case '{': return 3;
    case ')': return -1;
    case ']': return -2;
    case '}': return -3;
    default: return 0;
    }
}

// vi-match: to the bracket matching the one at (or after) the cursor.
// Brackets are single bytes that no other character contains, so the scan
// for the partner may go byte by byte; the look-ahead steps by characters.
int cmd_vi_match(int count, int key)
{
    (void)count;
    (void)key;
    const int n = qr_end;
    int start = qr_point;
    int b = qr_point < n ? bracket_type(at(qr_point)) : 0;
    if (b == 0) {
        // Look ahead on this line for a bracket; an empty line or the last
        // character has nowhere to go.
        while (b == 0 && !on_last_character(qr_point)) {
            qr_point = vi_next(qr_point);
            b = bracket_type(at(qr_point));
        }
        if (b <= 0) {
            qr_point = start;
            ring_bell();
            return -1;
        }
    }
    int depth = 1;
    if (b < 0) {
        for (int i = qr_point - 1; i >= 0; i--) {
            int t = bracket_type(at(i));
            if (t == -b) depth--;
            else if (t == b) depth++;
            if (depth == 0) {
                qr_point = i;
                return 0;
            }
        }
    } else {
        for (int i = qr_point + 1; i <= n - 1; i++) {
            int t = bracket_type(at(i));
            if (t == -b) depth--;
            else if (t == b) depth++;
            if (depth == 0) {
                qr_point = i;
                return 0;
            }
        }
    }
    ring_bell();
    return -1;
}

// vi-bracktype: the bracket type of the count taken as a character.
int cmd_vi_bracktype(int count, int key)
{
    (void)key;
    return bracket_type(count);
}

// vi-column: to the count-th character (counted from 1); past the last
// one, to the end of the line.
int cmd_vi_column(int count, int key)
{
    (void)key;
    qr_point = count < 1 ? 0 : char_forward(qr_line_buffer, qr_end, 0, count - 1, nullptr);
    return 0;
}

// vi-back-to-indent: to the first non-blank character.
int cmd_vi_back_to_indent(int count, int key)
{
    (void)count;
    cmd_beginning_of_line(1, key);
    while (qr_point < qr_end && vi_blank_at(qr_point)) qr_point++;
    return 0;
}

// vi-first-print: ^.
int cmd_vi_first_print(int count, int key)
{
    (void)count;
    return cmd_vi_back_to_indent(1, key);
}

// vi-arg-digit: a digit of the count; 0 before any count is a motion.
int cmd_vi_arg_digit(int count, int key)
{
    if (key == '0' && numeric_arg == 1 && !explicit_arg) return cmd_beginning_of_line(1, key);
    return cmd_digit_argument(count, key);
}

// vi-fetch-history: G goes to the history entry numbered by the count, or
// to the oldest.
int cmd_vi_fetch_history(int count, int key)
{
    if (explicit_arg) {
        long long steps = static_cast<long long>(where_history()) + history_base - count;
        if (steps > 0) return cmd_previous_history(steps > INT_MAX ? INT_MAX : static_cast<int>(steps), key);
        return cmd_beginning_of_history(0, 0);
    }
    return cmd_beginning_of_history(count, 0);
}

// vi-search: / searches towards older lines, ? towards newer ones.
int cmd_vi_search(int count, int key)
{
    switch (key) {
    case '/': cmd_non_incremental_reverse_search_history(count, key); break;
    case '?': cmd_non_incremental_forward_search_history(count, key); break;
    default: ring_bell(); break;
    }
    return 0;
}

// vi-search-again: n repeats the search towards older lines, N towards newer.
int cmd_vi_search_again(int count, int key)
{
    switch (key) {
    case 'n': cmd_non_incremental_reverse_search_history_again(count, key); break;
    case 'N': cmd_non_incremental_forward_search_history_again(count, key); break;
    default: break;
    }
    return 0;
}
