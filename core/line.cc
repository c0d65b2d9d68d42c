// The line buffer and the two primitives through which every change to the
// text passes, so that every change is recorded for undo.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "services/services.h"
#include "terminal/terminal.h"

char *qr_line_buffer = nullptr;
int qr_point = 0;
int qr_end = 0;
int qr_mark = 0;
int qr_done = 0;

int line_buffer_size = 0;
int line_max_bytes = LINE_MAX_BYTES;

void reset_line(void)
{
    qr_end = 0;
    qr_point = 0;
    if (qr_line_buffer == nullptr) ensure_line_capacity(0);
    qr_line_buffer[0] = '\0';
}

void ensure_line_capacity(int length)
{
    if (line_buffer_size > length) return;
    // Grow in 256-byte steps, computed at once rather than step by step so
    // that a megabyte paste costs one reallocation.  The size is worked out
    // in 64 bits: the buffer always holds length bytes and the NUL, even
    // where its recorded size stops at INT_MAX.
    long long wanted = (static_cast<long long>(length) / 256 + 1) * 256;
    qr_line_buffer = static_cast<char *>(xrealloc(qr_line_buffer, static_cast<size_t>(wanted)));
    line_buffer_size = wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted);
}

int point_plus(int point, int count)
{
    // point is within 0..qr_end, so neither comparison below can overflow.
    if (count >= 0) return count > qr_end - point ? qr_end : point + count;
    return -count > point ? 0 : point + count;
}

int line_next_char(int pos)
{
    return char_next(qr_line_buffer, qr_end, pos);
}

int line_prev_char(int pos)
{
    return char_prev(qr_line_buffer, pos);
}

// True when text (n bytes) is a single character: what one typed key, or
// the keys of one multi-byte character, insert.
static int line_is_one_character(const char *text, int n)
{
    return n > 0 && char_next(text, n, 0) == n;
}

// True when an insertion record (ending at the point) holds at most 19
// characters, so that one more typed character may join it: runs of up to
// 20 typed characters are undone together, however many bytes each takes.
static int line_record_merges(const undo_record *record)
{
    if (record->start < 0 || record->start > record->end) return 0;
    int counted;
    char_forward(qr_line_buffer, record->end, record->start, 20, &counted);
    return counted <= 19;
}

int qr_insert_text(const char *text)
{
    size_t length = strlen(text);
    // Past the line's bound nothing is inserted, not even a part.
    if (length > 0 && (qr_end >= line_max_bytes || length > static_cast<size_t>(line_max_bytes - qr_end))) {
        ring_bell();
        return 0;
    }
    int n = static_cast<int>(length);
    clamp_point_and_mark(0);
    if (line_buffer_size <= qr_end + n) ensure_line_capacity(qr_end + n);

    memmove(qr_line_buffer + qr_point + n, qr_line_buffer + qr_point, qr_end - qr_point + 1);
    memcpy(qr_line_buffer + qr_point, text, n);

    if (!undo_in_progress) {
        undo_record *newest = undo_list;
        if (newest != nullptr && newest->kind == UNDO_INSERTED_TEXT && newest->end == qr_point &&
            line_is_one_character(text, n) && line_record_merges(newest))
            newest->end += n;
        else
            qr_add_undo(UNDO_INSERTED_TEXT, qr_point, qr_point + n, nullptr);
    }

    qr_point += n;
    qr_end += n;
    qr_line_buffer[qr_end] = '\0';
    return n;
}

int qr_delete_text(int from, int to)
{
    if (from > to) {
        int t = from;
        from = to;
        to = t;
    }
    if (from < 0) from = 0;
    if (to > qr_end) {
        to = qr_end;
        if (from > to) from = to;
    }

    char *text = qr_copy_text(from, to);
    int d = to - from;
    memmove(qr_line_buffer + from, qr_line_buffer + to, qr_end - to);

    if (!undo_in_progress)
        qr_add_undo(UNDO_DELETED_TEXT, from, to, text);
    else
        free(text);

    qr_end -= d;
    qr_line_buffer[qr_end] = '\0';
    return d;
}

char *qr_copy_text(int from, int to)
{
    if (from > to) {
        int t = from;
        from = to;
        to = t;
    }
    if (from < 0) from = 0;
    if (to > qr_end) to = qr_end;
    if (from > to) from = to;
    int n = to - from;
    char *copy = static_cast<char *>(xmalloc(n + 1));
    // A copy stops early at a NUL, so it is always a proper string.
    int i = 0;
    for (; i < n && qr_line_buffer[from + i] != '\0'; i++) copy[i] = qr_line_buffer[from + i];
    copy[i] = '\0';
    return copy;
}

void clamp_point_and_mark(int also_mark)
{
    if (qr_point > qr_end)
        qr_point = qr_end;
    else if (qr_point < 0)
        qr_point = 0;
    if (also_mark) {
        if (qr_mark > qr_end)
            qr_mark = qr_end;
        else if (qr_mark < 0)
            qr_mark = 0;
    }
}

void replace_region(const char *text, int start, int end)
{
    qr_begin_undo_group();
    qr_delete_text(start, end + 1);
    qr_point = start;
    qr_insert_text(text);
    qr_end_undo_group();
}
