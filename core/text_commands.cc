// Commands that change the text in small ways: literal and tab insertion,
// clearing blanks, case changes, transposition and the comment command.
//
// Every change goes through the line primitives (or qr_modifying for changes
// made in place), so each command is undone as one step.
#include <limits.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"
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

// quoted-insert: inserts the next key as it is, count times; a key that
// begins a multi-byte character brings the rest of that character.
int cmd_quoted_insert(int count, int key)
{
    char character[8];
    int n = read_character_keys(character, &key);
    // NUL cannot live in the line: inserting it would end the text there.
    if (n == 0 || character[0] == '\0') {
        ring_bell();
        return -1;
    }
    // A paste right after the quoting key is quoted as a whole: its text
    // goes in, not its markers.
    if (n == 1 && character[0] == ESC_KEY && paste_start_follows()) {
        if (macro_recording) macro_record_key(ESC_KEY);
        int length = 0;
        char *text = paste_read_text(&length);
        paste_insert(text, 0);
        free(text);
        return 0;
    }
    // Keys a command reads for itself belong to a macro being defined.
    if (macro_recording)
        for (int i = 0; i < n; i++) macro_record_key(static_cast<unsigned char>(character[i]));
    insert_repeated(character, n, count);
    return 0;
}

// tab-insert: inserts count tabs.
int cmd_tab_insert(int count, int key)
{
    (void)key;
    return cmd_self_insert(count, '\t');
}

// Whether the character of the line that ends at pos, or that starts at
// pos, is a blank (a space or a tab standing alone, not the base of a mark).
static int text_blank_before(int pos)
{
    return pos > 0 && line_prev_char(pos) == pos - 1 && text_is_blank(text_byte(pos - 1));
}

static int text_blank_at(int pos)
{
    return pos < qr_end && line_next_char(pos) == pos + 1 && text_is_blank(text_byte(pos));
}

// delete-horizontal-space: removes the blanks on both sides of the point.
int cmd_delete_horizontal_space(int count, int key)
{
    (void)count;
    (void)key;
    int start = qr_point;
    while (text_blank_before(start)) start--;
    int end = start;
    while (text_blank_at(end)) end++;
    if (start != end) qr_delete_text(start, end);
    qr_point = start;
    return 0;
}

// The character at text[0..n) with its case changed as the operation says
// (1 upper, 2 lower, 3 capitalise, where inside_word tells which of the
// two), written to out (room for n + 4 bytes); returns its new length.
static int text_case_of(const char *text, int n, int operation, int inside_word, char *out)
{
    int to_upper = operation == 1 || (operation == 3 && !inside_word);
    if (to_upper ? char_is_lower(text, n) : char_is_upper(text, n))
        return char_change_case(text, n, to_upper, out);
    memcpy(out, text, n);
    return n;
}

// Changes the case of the words a count of forward-word covers, as one
// undoable change.
int change_word_case(int count, int operation)
{
    int start = qr_point;
    cmd_forward_word(count, 0);
    int end = qr_point;
    if (count < 0) {
        int t = start;
        start = end;
        end = t;
    }
    if (start == end) {
        qr_point = end;
        return 0;
    }

    // The new text is built apart: in UTF-8 a letter's other case may take
    // a different number of bytes.  A character grows by at most 4 bytes.
    size_t capacity = static_cast<size_t>(end - start) * 5 + 1;
    char *changed = static_cast<char *>(xmalloc(capacity));
    size_t length = 0;
    int inside_word = 0;
    for (int i = start; i < end;) {
        int next = line_next_char(i);
        if (next > end) next = end;
        int n = text_case_of(qr_line_buffer + i, next - i, operation, inside_word, changed + length);
        if (operation == 3) inside_word = char_is_word(changed + length, n);
        length += static_cast<size_t>(n);
        i = next;
    }
    changed[length] = '\0';

    if (length == static_cast<size_t>(end - start)) {
        qr_modifying(start, end);
        memcpy(qr_line_buffer + start, changed, length);
    } else {
        qr_begin_undo_group();
        qr_delete_text(start, end);
        qr_point = start;
        qr_insert_text(changed);
        qr_end_undo_group();
        end = start + static_cast<int>(length);
    }
    free(changed);

    // After the changed words for a positive count; back where it was (the
    // end of the changed words) for a negative one.
    qr_point = end;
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
    // The line needs two characters, and one before the point.
    if (qr_point == 0 || line_next_char(0) >= qr_end) {
        ring_bell();
        return -1;
    }

    qr_begin_undo_group();
    // At the end of the line the two characters before the point swap.
    if (qr_point >= qr_end) {
        qr_point = line_prev_char(qr_end);
        count = 1;
    }
    int end = qr_point;
    qr_point = line_prev_char(end);
    char *dragged = qr_copy_text(qr_point, end);
    qr_delete_text(qr_point, end);
    // The count is in characters; the steps stop at the ends of the line.
    if (count > 0)
        qr_point = char_forward(qr_line_buffer, qr_end, qr_point, count, nullptr);
    else
        qr_point = char_backward(qr_line_buffer, qr_point, negated_count(count), nullptr);
    qr_insert_text(dragged);
    free(dragged);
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
