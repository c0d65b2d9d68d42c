// Cursor motion: by character, word and line, to a searched-for character,
// and between the point and the mark.
//
// Counts reach these commands unchecked (a host or an init file may pass
// anything up to INT_MAX either way), so every bound is tested by comparing
// the count with the room left, never by adding the count to the point.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "core/suggestion.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

// The count for the opposite command; INT_MIN has no positive twin.
int negated_count(int count)
{
    return count == INT_MIN ? INT_MAX : -count;
}

// Word characters are letters and digits; all else separates words.
int is_word_char(int c)
{
    return is_alnum_byte(c) ? 1 : 0;
}

// Whether the character that starts at pos, or the one that ends at pos,
// belongs to a word.
static int motion_word_at(int pos)
{
    return char_is_word(qr_line_buffer + pos, line_next_char(pos) - pos);
}

static int motion_word_before(int pos)
{
    int start = line_prev_char(pos);
    return char_is_word(qr_line_buffer + start, pos - start);
}

// forward-char: moves right by count characters, stopping at the end.
int cmd_forward_char(int count, int key)
{
    if (count < 0) return cmd_backward_char(negated_count(count), key);
    if (count == 0) return 0;
    if (suggestion_take_all(cmd_forward_char, key)) return 0;

    // In vi command mode the cursor sits on a character, never after the
    // last: the limit is where the last character begins.
    int limit = editing_mode == VI_EDITING ? line_prev_char(qr_end) : qr_end;
    int moved;
    int target = char_forward(qr_line_buffer, qr_end, qr_point, count, &moved);
    if (moved < count || target > limit) {
        int changed = qr_point != limit;
        qr_point = limit;
        ring_bell();
        return changed ? 0 : -1;
    }
    qr_point = target;
    return 0;
}

// backward-char: moves left by count characters, stopping at the start.
int cmd_backward_char(int count, int key)
{
    if (count < 0) return cmd_forward_char(negated_count(count), key);
    if (count == 0) return 0;

    int moved;
    int target = char_backward(qr_line_buffer, qr_point, count, &moved);
    if (moved < count) {
        int changed = qr_point != 0;
        qr_point = 0;
        ring_bell();
        return changed ? 0 : -1;
    }
    qr_point = target;
    return 0;
}

// beginning-of-line: moves to the start of the line.
int cmd_beginning_of_line(int count, int key)
{
    (void)count;
    (void)key;
    qr_point = 0;
    return 0;
}

// end-of-line: moves past the last character.
int cmd_end_of_line(int count, int key)
{
    (void)count;
    (void)key;
    if (suggestion_take_all(cmd_end_of_line, key)) return 0;
    qr_point = qr_end;
    return 0;
}

// forward-word: moves to the end of the count-th word ahead.
int cmd_forward_word(int count, int key)
{
    if (count < 0) return cmd_backward_word(negated_count(count), key);
    if (suggestion_take_words(cmd_forward_word, key, count)) return 0;

    // Each pass either ends at the end of the line or consumes a word, so a
    // huge count costs no more than the line's length.
    while (count-- > 0) {
        if (qr_point >= qr_end) return 0;
        while (qr_point < qr_end && !motion_word_at(qr_point)) qr_point = line_next_char(qr_point);
        if (qr_point >= qr_end) return 0;
        while (qr_point < qr_end && motion_word_at(qr_point)) qr_point = line_next_char(qr_point);
    }
    return 0;
}

// backward-word: moves to the start of the count-th word behind.
int cmd_backward_word(int count, int key)
{
    if (count < 0) return cmd_forward_word(negated_count(count), key);

    while (count-- > 0) {
        if (qr_point <= 0) return 0;
        while (qr_point > 0 && !motion_word_before(qr_point)) qr_point = line_prev_char(qr_point);
        while (qr_point > 0 && motion_word_before(qr_point)) qr_point = line_prev_char(qr_point);
    }
    return 0;
}

// Whether the character of the line that starts at p is exactly target.
static int motion_character_is(int p, const char *target, int length)
{
    int end = line_next_char(p);
    return end - p == length && memcmp(qr_line_buffer + p, target, length) == 0;
}

// Finds the count-th occurrence of the character from the point and lands
// as the direction says; the scan goes on from each occurrence found.
int char_search_character(int count, int direction, const char *target, int length)
{
    int p = qr_point;
    while (count-- > 0) {
        if (direction < 0 ? p <= 0 : p >= qr_end) {
            ring_bell();
            return -1;
        }
        if (direction < 0) {
            p = line_prev_char(p);
            while (!motion_character_is(p, target, length)) {
                if (p == 0) {
                    // Not found: the point stays on the last occurrence found.
                    ring_bell();
                    return -1;
                }
                p = line_prev_char(p);
            }
            qr_point = direction == -1 ? line_next_char(p) : p;
        } else {
            p = line_next_char(p);
            while (p < qr_end && !motion_character_is(p, target, length)) p = line_next_char(p);
            if (p >= qr_end) {
                ring_bell();
                return -1;
            }
            qr_point = direction == 1 ? line_prev_char(p) : p;
        }
    }
    return 0;
}

// The same for a character given as one byte.
int char_search(int count, int direction, int c)
{
    char target = static_cast<char>(byte_of(c));
    return char_search_character(count, direction, &target, 1);
}

// Reads the character to look for (all of its keys); end of input in its
// place searches for nothing and refuses.  Returns its length, 0 for none.
static int read_search_character(char *target)
{
    int key;
    int n = read_character_keys(target, &key);
    if (n == 0) {
        ring_bell();
        return 0;
    }
    // Keys a command reads for itself belong to a macro being defined as
    // much as the key that ran the command.
    if (macro_recording)
        for (int i = 0; i < n; i++) macro_record_key(static_cast<unsigned char>(target[i]));
    return n;
}

// character-search: moves onto the count-th following occurrence of a character.
int cmd_character_search(int count, int key)
{
    (void)key;
    char target[4];
    int n = read_search_character(target);
    if (n == 0) return -1;
    if (count >= 0) return char_search_character(count, 2, target, n);
    return char_search_character(negated_count(count), -2, target, n);
}

// character-search-backward: the same towards the start of the line.
int cmd_character_search_backward(int count, int key)
{
    (void)key;
    char target[4];
    int n = read_search_character(target);
    if (n == 0) return -1;
    if (count >= 0) return char_search_character(count, -2, target, n);
    return char_search_character(negated_count(count), 2, target, n);
}

// Sets the mark when the position lies within the line.
int set_mark_at(int position)
{
    if (position < 0 || position > qr_end) return -1;
    qr_mark = position;
    return 0;
}

// set-mark: marks the point, or the position given as the argument.
int cmd_set_mark(int count, int key)
{
    (void)key;
    return set_mark_at(explicit_arg ? count : qr_point);
}

// exchange-point-and-mark: swaps the point and a mark still in the line.
int cmd_exchange_point_and_mark(int count, int key)
{
    (void)count;
    (void)key;
    // The line may have shrunk since the mark was set; such a mark is gone.
    if (qr_mark < 0 || qr_mark > qr_end) qr_mark = -1;
    if (qr_mark == -1) {
        ring_bell();
        return -1;
    }
    int point = qr_point;
    qr_point = qr_mark;
    qr_mark = point;
    return 0;
}

// arrow-key-prefix: runs the arrow command named by the letter that follows.
int cmd_arrow_key_prefix(int count, int key)
{
    (void)key;
    int c = qr_read_key();
    if (c >= 0 && is_lower_byte(c) && c < 128) c = to_upper_byte(c);
    switch (c) {
    case 'A':
        cmd_previous_history(count, c);
        break;
    case 'B':
        cmd_next_history(count, c);
        break;
    case 'C':
        cmd_forward_char(count, c);
        break;
    case 'D':
        cmd_backward_char(count, c);
        break;
    default:
        ring_bell();
        break;
    }
    return 0;
}

// do-lowercase-version: a marker binding for the dispatcher.
int cmd_do_lowercase_version(int count, int key)
{
    // The dispatcher recognises this binding and looks up the lower-case
    // key itself; reaching the function means there is nothing to do.
    (void)count;
    (void)key;
    return 0;
}
