// Vi command-mode motions: words and big words, character searches and
// their repetition, bracket matching, columns, indentation, the count
// digits, and the history moves G, /, ?, n and N.
//
// The operators run these same commands with the line one blank longer, so
// that a motion may stop just past the last character.
#include <limits.h>

#include "core/core.h"
#include "history/history.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"
#include "vi/vi.h"
#include "vi/vi_state.h"

// State of the last f, t, F or T; it outlives the line.
static char char_search_target = 0;
static int char_search_direction = 0;
static int char_search_current = 0;
static int char_search_redo_target = 0;

// Vi words are letters, digits and underscores.
int vi_word_char(int c)
{
    return is_alnum_byte(c) || c == '_';
}

// Only a space and a tab separate big words.
int vi_blank(int c)
{
    return c == ' ' || c == '\t';
}

// The byte at i as 0..255.
static int at(int i)
{
    return static_cast<unsigned char>(qr_line_buffer[i]);
}

// True when the byte at i is punctuation: neither a word character nor a blank.
static int punct_at(int i)
{
    return !vi_word_char(at(i)) && !vi_blank(at(i));
}

// vi-next-word: w and W.
int cmd_vi_next_word(int count, int key)
{
    if (count < 0) return cmd_vi_prev_word(negated_count(count), key);
    if (qr_point >= qr_end - 1) {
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

// vi-fword: to the start of the next word.
int cmd_vi_fword(int count, int key)
{
    (void)key;
    int &p = qr_point;
    const int n = qr_end;
    while (count-- > 0) {
        int before = p;
        if (p >= n - 1) break;
        if (vi_word_char(at(p))) {
            while (p < n && vi_word_char(at(p))) p++;
        } else {
            while (p < n && punct_at(p)) p++;
        }
        while (p < n && vi_blank(at(p))) p++;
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
        if (p >= n - 1) break;
        while (p < n && !vi_blank(at(p))) p++;
        while (p < n && vi_blank(at(p))) p++;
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
        if (!vi_blank(at(p)) && vi_blank(at(p - 1))) p--;
        if (p > 0 && vi_word_char(at(p - 1)) != vi_word_char(at(p))) p--;
        while (p > 0 && vi_blank(at(p))) p--;
        if (p > 0) {
            if (vi_word_char(at(p))) {
                while (p >= 0 && vi_word_char(at(p))) p--;
            } else {
                while (p >= 0 && punct_at(p)) p--;
            }
            p++;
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
        if (!vi_blank(at(p)) && vi_blank(at(p - 1))) p--;
        while (p > 0 && vi_blank(at(p))) p--;
        if (p > 0) {
            while (p >= 0 && !vi_blank(at(p))) p--;
            p++;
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
        if (p >= n - 1) break;
        if (!vi_blank(at(p))) p++;
        while (p < n && vi_blank(at(p))) p++;
        if (p < n) {
            if (big) {
                while (p < n && !vi_blank(at(p))) p++;
            } else if (vi_word_char(at(p))) {
                while (p < n && vi_word_char(at(p))) p++;
            } else {
                while (p < n && punct_at(p)) p++;
            }
        }
        p--;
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

// vi-char-search: f t F T read a character; ; and , repeat the last search.
int cmd_vi_char_search(int count, int key)
{
    if (key == ';' || key == ',') {
        char_search_current = key == ',' ? -char_search_direction : char_search_direction;
    } else {
        int c;
        if (repeating) {
            c = char_search_redo_target;
        } else {
            c = vi_read_key(1);
            if (c < 0) {
                ring_bell();
                return -1;
            }
            char_search_redo_target = c;
        }
        char_search_target = static_cast<char>(c);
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
    return char_search(count, char_search_current, static_cast<unsigned char>(char_search_target));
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
        while (b == 0 && qr_point < n - 1) {
            qr_point++;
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

// vi-column: to column count (counted from 1).
int cmd_vi_column(int count, int key)
{
    if (count > qr_end) return cmd_end_of_line(1, key);
    qr_point = count < 1 ? 0 : count - 1;
    return 0;
}

// vi-back-to-indent: to the first non-blank character.
int cmd_vi_back_to_indent(int count, int key)
{
    (void)count;
    cmd_beginning_of_line(1, key);
    while (qr_point < qr_end && vi_blank(at(qr_point))) qr_point++;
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
