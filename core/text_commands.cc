// Commands that change the text in small ways: literal and tab insertion,
// clearing blanks, case changes, transposition and the comment command.
//
// Every change goes through the line primitives (or qr_modifying for changes
// made in place), so each command is undone as one step.
#include <limits.h>
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

// The byte at index i of the line as a value 0..255.
static int text_byte(int i)
{
    return static_cast<unsigned char>(qr_line_buffer[i]);
}

// Space and tab are the only blanks the blank-handling commands know.
static int text_is_blank(int c)
{
    return c == ' ' || c == '\t';
}

// quoted-insert: inserts the next key as it is, count times.
int cmd_quoted_insert(int count, int key)
{
    (void)key;
    int c = qr_read_key();
    if (c < 0) {
        ring_bell();
        return -1;
    }
    // NUL cannot live in the line: inserting it would end the text there.
    if (c == 0) {
        ring_bell();
        return -1;
    }
    // A paste right after the quoting key is quoted as a whole: its text
    // goes in, not its markers.
    if (c == ESC_KEY && paste_start_follows()) {
        int length = 0;
        char *text = paste_read_text(&length);
        paste_insert(text, 0);
        free(text);
        return 0;
    }
    return cmd_self_insert(count, c);
}

// tab-insert: inserts count tabs.
int cmd_tab_insert(int count, int key)
{
    (void)key;
    return cmd_self_insert(count, '\t');
}

// delete-horizontal-space: removes the blanks on both sides of the point.
int cmd_delete_horizontal_space(int count, int key)
{
    (void)count;
    (void)key;
    int start = qr_point;
    while (start > 0 && text_is_blank(text_byte(start - 1))) start--;
    int end = start;
    while (end < qr_end && text_is_blank(text_byte(end))) end++;
    if (start != end) qr_delete_text(start, end);
    qr_point = start;
    return 0;
}

// Changes the case of the words a count of forward-word covers, as one
// undoable change.
int change_word_case(int count, int operation)
{
    int origin = qr_point;
    int start = qr_point;
    cmd_forward_word(count, 0);
    int end = qr_point;
    if (count < 0) {
        int t = start;
        start = end;
        end = t;
    }

    qr_modifying(start, end);
    int inside_word = 0;
    for (int i = start; i < end; i++) {
        int c = text_byte(i);
        switch (operation) {
        case 1:
            if (is_lower_byte(c)) c = to_upper_byte(c);
            break;
        case 2:
            if (is_upper_byte(c)) c = to_lower_byte(c);
            break;
        case 3:
            if (!inside_word) {
                if (is_lower_byte(c)) c = to_upper_byte(c);
            } else if (is_upper_byte(c)) {
                c = to_lower_byte(c);
            }
            inside_word = is_word_char(c);
            break;
        default:
            break;
        }
        qr_line_buffer[i] = static_cast<char>(c);
    }

    qr_point = count < 0 ? origin : end;
    return 0;
}

// upcase-word: upper-cases count words.
int cmd_upcase_word(int count, int key)
{
    (void)key;
    return change_word_case(count, 1);
}

// downcase-word: lower-cases count words.
int cmd_downcase_word(int count, int key)
{
    (void)key;
    return change_word_case(count, 2);
}

// capitalize-word: capitalises count words.
int cmd_capitalize_word(int count, int key)
{
    (void)key;
    return change_word_case(count, 3);
}

// transpose-chars: drags the character before the point count places on.
int cmd_transpose_chars(int count, int key)
{
    (void)key;
    if (count == 0) return 0;
    if (qr_point == 0 || qr_end < 2) {
        ring_bell();
        return -1;
    }

    qr_begin_undo_group();
    // At the end of the line the two characters before the point swap.
    if (qr_point >= qr_end) {
        qr_point = qr_end - 1;
        count = 1;
    }
    qr_point--;
    char dragged[2] = {qr_line_buffer[qr_point], '\0'};
    qr_delete_text(qr_point, qr_point + 1);
    // point_plus clamps to the line without ever forming point + count.
    qr_point = point_plus(qr_point, count == INT_MIN ? -INT_MAX : count);
    qr_insert_text(dragged);
    qr_end_undo_group();
    return 0;
}

// transpose-words: exchanges the word before the point with the word
// count words on, leaving the text between them in place.
int cmd_transpose_words(int count, int key)
{
    (void)key;
    if (count == 0) return 0;

    int origin = qr_point;
    cmd_forward_word(count, 0);
    int w2_end = qr_point;
    cmd_backward_word(1, 0);
    int w2_beg = qr_point;
    cmd_backward_word(count, 0);
    int w1_beg = qr_point;
    cmd_forward_word(1, 0);
    int w1_end = qr_point;

    if (w1_beg == w2_beg || w2_beg < w1_end) {
        ring_bell();
        qr_point = origin;
        return -1;
    }

    char *word1 = qr_copy_text(w1_beg, w1_end);
    char *word2 = qr_copy_text(w2_beg, w2_end);
    qr_begin_undo_group();
    // The later word first, so that the earlier word's indices still hold.
    qr_point = w2_beg;
    qr_delete_text(w2_beg, w2_end);
    qr_insert_text(word1);
    qr_point = w1_beg;
    qr_delete_text(w1_beg, w1_end);
    qr_insert_text(word2);
    qr_point = w2_end;
    qr_end_undo_group();
    free(word1);
    free(word2);
    return 0;
}

// insert-comment: turns the line into a comment and accepts it.
int cmd_insert_comment(int count, int key)
{
    (void)count;
    (void)key;
    cmd_beginning_of_line(1, 0);
    qr_insert_text(comment_begin != nullptr ? comment_begin : "#");
    qr_redisplay_function();
    return cmd_accept_line(1, '\n');
}
