// Vi operators (d, c, y with a motion, and their D, C, Y forms) and the
// single-key text commands: x, r, s, S, ~, p, P, the completion keys, the
// tilde-expansion key and the last-argument key.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"
#include "vi/vi_state.h"

// The character the last r read, reused by ".".
static char replace_char_redo[4];
static int replace_char_redo_length = 0;

// Room for one character's bytes and for its other case, which may be a
// few bytes longer.
enum { CHAR_MAX_BYTES = CHAR_MAX_CODE_POINTS * 4 + 4 };

// Keys accepted at once as an operator's motion.
static const char motion_keys[] = " hl^$0ftFT;,%wbeWBE|";

// Motions whose far end stays outside the range, per operator.
static const char delete_excluded[] = " l|h^0bB";
static const char change_excluded[] = " l|hwW^0bB";
static const char yank_excluded[] = " l|h^0%bB";

// True when key (never NUL) is one of the characters of set.
static int key_in(const char *set, int key)
{
    return key > 0 && key < 256 && strchr(set, key) != nullptr;
}

// Multiplies without overflow, saturating at INT_MAX.
static int saturating_product(int a, int b)
{
    long long p = static_cast<long long>(a) * b;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

// Appends a key the operator read and will not dispatch to the keyboard
// macro being recorded, so that a replay reads the same keys.
static void record_key(int key)
{
    if (macro_recording && key >= 0) macro_record_key(key);
}

// True when the motion key runs a command in the current keymap (an
// upper-case key may reach its lower-case binding).
static int motion_runs_command(int key)
{
    key_binding *slot = &current_keymap[key];
    if (slot->kind == BIND_FUNCTION && slot->target.function == cmd_do_lowercase_version &&
        is_upper_byte(key))
        slot = &current_keymap[to_lower_byte(key)];
    return slot->kind == BIND_FUNCTION && slot->target.function != nullptr &&
           slot->target.function != cmd_do_lowercase_version;
}

// Reads the rest of a count typed after an operator; the key that ends it
// is handed back to be read next.
static void read_motion_count(void)
{
    save_prompt_state();
    for (;;) {
        qr_message("(arg: %d) ", current_count());
        int key = vi_read_key(0);
        if (key < 0) break;
        key_binding *slot = &current_keymap[key];
        if (slot->kind == BIND_FUNCTION && slot->target.function == cmd_universal_argument) {
            record_key(key);
            quadruple_numeric_arg();
            continue;
        }
        int c = key & 0x7f;
        if (is_digit_byte(c)) {
            record_key(key);
            add_numeric_arg_digit(c - '0');
            continue;
        }
        // The key is dispatched (and so recorded) once it is read again.
        vi_push_key(key);
        break;
    }
    restore_prompt_state();
    qr_clear_message();
}

// Reads an operator's motion and runs it.  On success returns 0 with the
// point at the start and the mark at the end of the range, and the motion
// key in *motion; returns -1 when there is no usable motion (the line is
// unchanged).  pushed says the first key was handed back by the operator
// itself (its D, C or Y form, or a repetition) rather than typed.
static int read_operator_motion(int op, int *motion, int pushed)
{
    qr_mark = qr_point;
    int m = vi_read_key(0);
    *motion = m;
    if (m < 0) return -1;

    if (!key_in(motion_keys, m)) {
        if (m >= '1' && m <= '9') {
            if (!pushed) record_key(m);
            int before = numeric_arg;
            numeric_arg = m - '0';
            explicit_arg = 1;
            read_motion_count();
            numeric_arg = saturating_product(numeric_arg, before);
            m = vi_read_key(0);
            *motion = m;
            if (m < 0) return -1;
            // After a count only a motion or the doubled operator will do;
            // anything else would run with the operator's blank in the line.
            if (!key_in(motion_keys, m) && !(m == op && key_in("dcy", op))) {
                record_key(m);
                return -1;
            }
        } else if (!(m == op && key_in("dcy", op))) {
            if (!pushed) record_key(m);
            return -1;
        }
        if (!key_in(motion_keys, m)) {
            // dd, cc, yy: the whole line.
            if (!pushed) record_key(m);
            qr_mark = qr_end;
            cmd_beginning_of_line(1, m);
            last_motion_key = m;
            return 0;
        }
    }

    last_motion_key = m;
    if (!motion_runs_command(m)) {
        // An unbound motion fails as any unbound key does; a "." under way
        // ends with it.
        repeating = 0;
        abort_to_top_level();
        return -1;
    }

    // A change to the right on an empty line has nothing to take but still
    // starts the insertion; the motion is not run, as it could only ring.
    if ((op == 'c' || op == 'C') && qr_end == 0 && key_in(" lwWeE$", m)) {
        qr_point = qr_mark = 0;
        return 0;
    }

    // The line is one blank longer while the motion runs, so that it may
    // stop just past the last character.  The blank is written directly:
    // it is no edit and leaves no undo record.
    ensure_line_capacity(qr_end + 1);
    int old_end = qr_end;
    qr_line_buffer[qr_end++] = ' ';
    qr_line_buffer[qr_end] = '\0';

    // A key the operator handed back was not typed, so a recording must not
    // get it; the motions so handed back read no further keys.
    int recording = macro_recording;
    if (pushed) macro_recording = 0;
    int result = dispatch_key(m, current_keymap);
    macro_recording = recording;

    if (qr_end > old_end && qr_line_buffer[qr_end - 1] == ' ') qr_line_buffer[--qr_end] = '\0';
    if (qr_point > qr_end) qr_point = qr_end;
    if (qr_mark > qr_end) qr_mark = qr_end;

    // A motion that failed (a character searched for fewer times than the
    // count asks, an unmatched bracket) refuses the whole command, even
    // when it got part of the way.
    if (result < 0 || qr_point == qr_mark) {
        qr_point = qr_mark;
        return -1;
    }

    // An operator acts on whole characters: a motion that stopped inside
    // one takes all of it in the direction it went.
    if (!char_is_boundary(qr_line_buffer, qr_end, qr_point)) {
        int start = char_start(qr_line_buffer, qr_end, qr_point);
        qr_point = qr_point > qr_mark ? vi_next(start) : start;
    }

    // w stops on the first character of the next word; the range ends
    // before it.
    if ((m == 'w' || m == 'W') && qr_point < qr_end && qr_mark < qr_point && !vi_blank_at(qr_point))
        qr_point = vi_prev(qr_point);

    // cw changes to the end of the word, not the blanks after it.
    if (op == 'c' && (m == 'w' || m == 'W') && qr_point >= qr_mark) {
        while (qr_point > qr_mark && vi_blank_at(qr_point)) qr_point = vi_prev(qr_point);
        if (qr_point == qr_mark || (vi_next(qr_point) < qr_end && !vi_blank_at(qr_point)))
            qr_point = vi_next(qr_point);
    }

    if (qr_mark < qr_point) {
        int t = qr_point;
        qr_point = qr_mark;
        qr_mark = t;
    }
    return 0;
}

// Hands back the motion an operator takes without reading it: $ for the
// upper-case forms, the last motion on a repetition.  Returns 1 when a key
// was handed back, 0 when the operator reads its motion, -1 when a
// repetition has no motion to reuse.
static int push_implied_motion(int key)
{
    if (is_upper_byte(key)) {
        vi_push_key('$');
        return 1;
    }
    if (repeating) {
        if (last_motion_key <= 0) return -1;
        vi_push_key(last_motion_key);
        return 1;
    }
    return 0;
}

// vi-delete-to: d with a motion, dd, D.
int cmd_vi_delete_to(int count, int key)
{
    (void)count;
    int pushed = push_implied_motion(key);
    int m = 0;
    if (pushed < 0 || read_operator_motion(key, &m, pushed) != 0) {
        ring_bell();
        return -1;
    }
    if (!key_in(delete_excluded, m) && qr_mark < qr_end) qr_mark = vi_next(qr_mark);
    qr_kill_text(qr_point, qr_mark);
    return 0;
}

// vi-change-to: c with a motion, cc, C; the text is replaced by what is
// typed next.
int cmd_vi_change_to(int count, int key)
{
    (void)count;
    int pushed = push_implied_motion(key);
    int start = qr_point;
    int m = 0;
    if (pushed < 0 || read_operator_motion(key, &m, pushed) != 0) {
        ring_bell();
        return -1;
    }
    if (!key_in(change_excluded, m) && qr_mark < qr_end) qr_mark = vi_next(qr_mark);
    if ((m == 'w' || m == 'W') && qr_point < start) qr_point = start;

    if (repeating) {
        qr_begin_undo_group();
        if (qr_point < qr_mark) qr_delete_text(qr_point, qr_mark);
        if (repeat_text != nullptr && repeat_text[0] != '\0') qr_insert_text(repeat_text);
        qr_end_undo_group();
        return 0;
    }
    qr_begin_undo_group();
    qr_kill_text(qr_point, qr_mark);
    // The group stays open over the typing; closing it keeps the typed
    // text for "." (for C as for c: without it "." after C would insert
    // whatever an older change left behind).
    change_group_open = 1;
    // The count kept for "." is the whole count, a count typed after the
    // operator included, so that "." changes as much again.
    vi_remember_command(key, numeric_arg, arg_sign);
    cmd_vi_insertion_mode(1, key);
    return 0;
}

// vi-yank-to: y with a motion, yy, Y; the text goes to the kill ring.
int cmd_vi_yank_to(int count, int key)
{
    (void)count;
    int start = qr_point;
    int pushed = push_implied_motion(key);
    int m = 0;
    if (pushed < 0 || read_operator_motion(key, &m, pushed) != 0) {
        ring_bell();
        return -1;
    }
    if (!key_in(yank_excluded, m) && qr_mark < qr_end) qr_mark = vi_next(qr_mark);
    qr_begin_undo_group();
    qr_kill_text(qr_point, qr_mark);
    qr_end_undo_group();
    qr_do_undo();
    qr_point = start;
    return 0;
}

// vi-delete: x kills count characters at the cursor.
int cmd_vi_delete(int count, int key)
{
    (void)key;
    if (qr_end == 0) {
        ring_bell();
        return -1;
    }
    if (count <= 0) return 0;
    qr_kill_text(qr_point, char_forward(qr_line_buffer, qr_end, qr_point, count, nullptr));
    if (qr_point > 0 && qr_point == qr_end) qr_point = vi_prev(qr_point);
    return 0;
}

// Replaces the character at the point by the n bytes of text (the point
// ends after them), as one undo step.
static void replace_char_at_point(const char *text, int n)
{
    char copy[CHAR_MAX_BYTES + 1];
    if (n > CHAR_MAX_BYTES) n = CHAR_MAX_BYTES;
    memcpy(copy, text, n);
    copy[n] = '\0';
    qr_begin_undo_group();
    qr_delete_text(qr_point, vi_next(qr_point));
    qr_insert_text(copy);
    qr_end_undo_group();
}

// vi-change-char: r replaces count characters by the character read next.
int cmd_vi_change_char(int count, int key)
{
    (void)key;
    if (!repeating) {
        char c[4];
        int n = vi_read_character(c);
        if (n == 0) {
            ring_bell();
            return -1;
        }
        memcpy(replace_char_redo, c, n);
        replace_char_redo_length = n;
    }
    const char *c = replace_char_redo;
    int n = replace_char_redo_length;
    if (n == 1 && (c[0] == ESC_KEY || c[0] == ctrl_key('c'))) return -1;
    // NUL cannot live in the line.
    if (n == 0 || c[0] == '\0') {
        ring_bell();
        return -1;
    }
    if (count <= 0 || qr_point >= qr_end) return 0;
    // The count's replacements are one change: one undo takes them all back.
    qr_begin_undo_group();
    int last = qr_point;
    for (int i = 0; i < count && qr_point < qr_end; i++) {
        last = qr_point;
        replace_char_at_point(c, n);
    }
    qr_end_undo_group();
    // The point ends on the last character replaced.
    qr_point = char_start(qr_line_buffer, qr_end, last);
    return 0;
}

// vi-subst: s deletes count characters, S the whole line, and insertion
// mode follows.
int cmd_vi_subst(int count, int key)
{
    // The deletion and the text typed after it are one change for undo.
    qr_begin_undo_group();
    if (is_upper_byte(key)) {
        cmd_beginning_of_line(1, key);
        cmd_kill_line(1, key);
    } else if (count > 0) {
        qr_delete_text(qr_point, char_forward(qr_line_buffer, qr_end, qr_point, count, nullptr));
    }
    vi_remember_command(key, numeric_arg, arg_sign);

    if (repeating) {
        // The repeated text is recorded with the deletion, so that undo
        // gives back the line as it was.
        if (repeat_text != nullptr && repeat_text[0] != '\0') qr_insert_text(repeat_text);
        qr_end_undo_group();
        return 0;
    }
    change_group_open = 1;
    cmd_vi_insertion_mode(1, key);
    return 0;
}

// vi-change-case: ~ toggles the case of count characters and moves on.
int cmd_vi_change_case(int count, int key)
{
    (void)key;
    if (qr_point >= qr_end) return 0;
    int p = qr_point;
    int changed_any = 0;
    for (int i = 0; i < count && p < qr_end; i++) {
        int q = vi_next(p);
        const char *c = qr_line_buffer + p;
        int n = q - p;
        // The other case may be longer or shorter in bytes.
        char other[CHAR_MAX_BYTES];
        int m = 0;
        int changes = 0;
        if (n <= CHAR_MAX_BYTES - 4 && (char_is_upper(c, n) || char_is_lower(c, n))) {
            m = char_change_case(c, n, char_is_lower(c, n), other);
            changes = m != n || memcmp(other, c, n) != 0;
        }
        qr_point = p;
        if (changes) {
            if (!changed_any) qr_begin_undo_group();
            changed_any = 1;
            replace_char_at_point(other, m);
            q = qr_point;
            vi_keep_point_off_end();
        } else if (q >= qr_end) {
            // Stepping over the last character goes nowhere.
            ring_bell();
        } else {
            qr_point = q;
        }
        p = q;
    }
    if (changed_any) qr_end_undo_group();
    return 0;
}

// vi-put: p puts the newest kill after the cursor, P before it.
int cmd_vi_put(int count, int key)
{
    (void)count;
    // Nothing below reads the repeat state, and yank returns to top level
    // when there is nothing to put, which would leave a "." half finished;
    // it does so before the point moves, as the return skips the step that
    // keeps the cursor on a character.
    repeating = 0;
    if (kill_ring == nullptr || kill_ring[kill_ring_current] == nullptr) return cmd_yank(1, key);
    if (!is_upper_byte(key) && qr_point < qr_end) qr_point = vi_next(qr_point);
    // A put is a change of its own for undo: in a group, so that a
    // one-byte put never joins an insertion that happens to end here.
    qr_begin_undo_group();
    cmd_yank(1, key);
    qr_end_undo_group();
    // The cursor ends on the last character put.
    if (qr_point > 0)
        qr_point = vi_prev(qr_point);
    else
        ring_bell();
    return 0;
}

// vi-complete: * inserts every match, = lists them, \ completes.
int cmd_vi_complete(int count, int key)
{
    (void)count;
    if (qr_point < qr_end && !vi_blank_at(qr_point)) {
        if (!vi_blank_at(vi_next(qr_point))) cmd_vi_end_word(1, 'E');
        if (qr_point < qr_end) qr_point = vi_next(qr_point);
    }
    // As in vi-put: completion may return to top level, and nothing after
    // this point reads the repeat state.
    repeating = 0;
    switch (key) {
    case '*': qr_complete_internal(QR_COMPLETE_ALL); break;
    case '=': qr_complete_internal(QR_COMPLETE_LIST); break;
    case '\\': qr_complete_internal(QR_COMPLETE_TAB); break;
    default: cmd_complete(0, key); break;
    }
    if (key == '*' || key == '\\') {
        vi_remember_command(key, 1, arg_sign);
        cmd_vi_insertion_mode(1, key);
    }
    return 0;
}

// vi-tilde-expand: & expands the word and starts an insertion.
int cmd_vi_tilde_expand(int count, int key)
{
    (void)count;
    cmd_tilde_expand(0, key);
    vi_remember_command(key, 1, arg_sign);
    cmd_vi_insertion_mode(1, key);
    return 0;
}

// vi-yank-arg: _ inserts the last word of the previous line, or word n - 1
// with a count n.
int cmd_vi_yank_arg(int count, int key)
{
    (void)key;
    if (explicit_arg)
        cmd_yank_nth_arg(count > INT_MIN ? count - 1 : count, 0);
    else
        cmd_yank_nth_arg('$', 0);
    return 0;
}
