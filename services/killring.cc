// The kill ring: text removed by the kill commands is kept on a short list
// of recent kills, from which the yank commands insert it again.  Kills made
// by consecutive commands join into one entry, forward kills after the text
// already there and backward kills in front of it.
#include <limits.h>
#include <string.h>

#include "core/core.h"
#include "core/history_nav.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

char **kill_ring = nullptr;
int kill_ring_count = 0;
int kill_ring_current = 0;

// yank-last-arg's state between consecutive presses.
static int yank_arg_skip = 0;
static int yank_arg_explicit = 0;
static int yank_arg_direction = 1;
// Whether the newest yank_arg inserted a word, and the undo list as that
// insertion left it: a repeated press takes the word back only when the
// newest undo step is still that insertion.
static int yank_arg_inserted = 0;
static undo_record *yank_arg_undo_mark = nullptr;

// Notes that the running command killed.  The loop step only asks whether
// the value changed, so a run of kills too long for an int starts over at 1
// rather than overflowing.
static void killring_note_kill(void)
{
    last_command_was_kill = last_command_was_kill == INT_MAX ? 1 : last_command_was_kill + 1;
}

// Puts a kill (taken over) on the ring, joined onto the newest entry after a kill.
int save_to_kill_ring(char *text, int append)
{
    // Nothing typed while the terminal does not echo (a password) may
    // outlive the line: it is not kept where a later yank could show it.
    if (!terminal_echo) {
        free(text);
        return 0;
    }

    int entry;
    int fresh = 1;
    if (last_command_was_kill == 0 || kill_ring == nullptr) {
        if (kill_ring == nullptr) {
            kill_ring = static_cast<char **>(xmalloc(2 * sizeof(char *)));
            kill_ring[0] = kill_ring[1] = nullptr;
            kill_ring_count = 1;
            entry = 0;
        } else if (kill_ring_count == KILL_RING_LIMIT) {
            free(kill_ring[0]);
            memmove(kill_ring, kill_ring + 1, (KILL_RING_LIMIT - 1) * sizeof(char *));
            entry = KILL_RING_LIMIT - 1;
            kill_ring[entry] = nullptr;
        } else {
            kill_ring_count++;
            kill_ring = static_cast<char **>(xrealloc(kill_ring, kill_ring_count * sizeof(char *)));
            entry = kill_ring_count - 1;
            kill_ring[entry] = nullptr;
        }
    } else {
        entry = kill_ring_count - 1;
        fresh = 0;
    }

    char *old = kill_ring[entry];
    // Only an entry that already held a kill can be joined; one made just
    // now (a kill right after an empty kill on a new ring) is the text alone.
    if (!fresh && old != nullptr && editing_mode == EMACS_EDITING) {
        size_t old_length = strlen(old);
        size_t new_length = strlen(text);
        char *joined = static_cast<char *>(xmalloc(old_length + new_length + 1));
        if (append) {
            memcpy(joined, old, old_length);
            memcpy(joined + old_length, text, new_length + 1);
        } else {
            memcpy(joined, text, new_length);
            memcpy(joined + new_length, old, old_length + 1);
        }
        free(old);
        free(text);
        kill_ring[entry] = joined;
    } else {
        free(old);
        kill_ring[entry] = text;
    }
    kill_ring_current = entry;
    return 0;
}

// Keeps a position a host passed within the line.
static int killring_clamp(int where)
{
    return where < 0 ? 0 : where > qr_end ? qr_end : where;
}

// Deletes a range of the line and keeps it on the kill ring.
int qr_kill_text(int from, int to)
{
    // A range wholly outside the line is as empty as one that starts where
    // it ends: nothing to delete, and no empty entry on the ring.
    from = killring_clamp(from);
    to = killring_clamp(to);
    if (from == to) {
        killring_note_kill();
        return 0;
    }
    char *text = qr_copy_text(from, to);
    qr_delete_text(from, to);
    save_to_kill_ring(text, from < to);
    killring_note_kill();
    return 0;
}

// Keeps the text between point and mark, deleting it when asked.
int region_to_kill_ring(int delete_text)
{
    if (qr_mark < 0) {
        ring_bell();
        return -1;
    }
    // A mark past the end only shortens the region to the end of the line.
    int mark = qr_mark > qr_end ? qr_end : qr_mark;
    if (mark == qr_point) {
        killring_note_kill();
        return 0;
    }
    char *text = qr_copy_text(qr_point, mark);
    if (delete_text) qr_delete_text(qr_point, mark);
    save_to_kill_ring(text, qr_point < mark);
    killring_note_kill();
    return 0;
}

// Keeps count words forward or backward without moving point or mark.
int copy_word_as_kill(int count, int direction)
{
    int point = qr_point;
    int mark = qr_mark;
    if (direction > 0) {
        cmd_forward_word(count, 0);
        qr_mark = qr_point;
        cmd_backward_word(count, 0);
    } else {
        cmd_backward_word(count, 0);
        qr_mark = qr_point;
        cmd_forward_word(count, 0);
    }
    int result = region_to_kill_ring(0);
    qr_point = point;
    qr_mark = mark;
    return result;
}

// ---- Kill commands ---------------------------------------------------------

// kill-word: kills to the end of the count-th word forward.
int cmd_kill_word(int count, int key)
{
    if (count < 0) return cmd_backward_kill_word(negated_count(count), key);
    int start = qr_point;
    cmd_forward_word(count, key);
    if (qr_point != start) qr_kill_text(start, qr_point);
    qr_point = start;
    return 0;
}

// backward-kill-word: kills back to the start of the count-th word behind.
int cmd_backward_kill_word(int count, int key)
{
    if (count < 0) return cmd_kill_word(negated_count(count), key);
    int start = qr_point;
    cmd_backward_word(count, key);
    if (qr_point != start) qr_kill_text(start, qr_point);
    return 0;
}

// kill-line: kills from the point to the end of the line.
int cmd_kill_line(int count, int key)
{
    if (count < 0) return cmd_backward_kill_line(1, key);
    int start = qr_point;
    qr_point = qr_end;
    if (qr_point != start) qr_kill_text(start, qr_point);
    qr_point = start;
    return 0;
}

// Kills from the start of the line to the point; refuses at the start.
static int kill_to_line_start(void)
{
    if (qr_point == 0) {
        ring_bell();
        return -1;
    }
    qr_kill_text(qr_point, 0);
    qr_point = 0;
    return 0;
}

// backward-kill-line: kills from the start of the line to the point.
int cmd_backward_kill_line(int count, int key)
{
    if (count < 0) return cmd_kill_line(1, key);
    return kill_to_line_start();
}

// kill-whole-line: kills the whole line as one undo step.
int cmd_kill_whole_line(int count, int key)
{
    (void)count;
    (void)key;
    qr_point = 0;
    if (qr_end == 0) {
        // Nothing to remove: still a kill for joining, but no empty undo
        // group for the user to undo.
        qr_kill_text(0, 0);
        return 0;
    }
    qr_begin_undo_group();
    qr_kill_text(0, qr_end);
    qr_end_undo_group();
    return 0;
}

// Whether the character that ends at pos is a space or a tab of its own (a
// blank that carries a combining mark belongs to the word).
static int killring_blank_before(int pos)
{
    char c = qr_line_buffer[pos - 1];
    return (c == ' ' || c == '\t') && line_prev_char(pos) == pos - 1;
}

// unix-word-rubout: kills back over count blank-separated words.
int cmd_unix_word_rubout(int count, int key)
{
    (void)key;
    if (qr_point == 0) {
        ring_bell();
        return -1;
    }
    if (count <= 0) count = 1;
    int start = qr_point;
    // Only spaces and tabs separate words here; the point reaching the
    // start of the line ends the loop whatever the count.
    while (count-- > 0 && qr_point > 0) {
        while (qr_point > 0 && killring_blank_before(qr_point)) qr_point--;
        while (qr_point > 0 && !killring_blank_before(qr_point)) qr_point = line_prev_char(qr_point);
    }
    qr_kill_text(start, qr_point);
    return 0;
}

// unix-line-discard: kills from the start of the line to the point.
int cmd_unix_line_discard(int count, int key)
{
    (void)count;
    (void)key;
    return kill_to_line_start();
}

// kill-region: kills the text between point and mark.
int cmd_kill_region(int count, int key)
{
    (void)count;
    (void)key;
    if (region_to_kill_ring(1) < 0) return -1;
    clamp_point_and_mark(1);
    return 0;
}

// copy-region-as-kill: keeps the text between point and mark without deleting it.
int cmd_copy_region_as_kill(int count, int key)
{
    (void)count;
    (void)key;
    return region_to_kill_ring(0);
}

// copy-forward-word: keeps the next count words.
int cmd_copy_forward_word(int count, int key)
{
    if (count < 0) return cmd_copy_backward_word(negated_count(count), key);
    return copy_word_as_kill(count, 1);
}

// copy-backward-word: keeps the previous count words.
int cmd_copy_backward_word(int count, int key)
{
    if (count < 0) return cmd_copy_forward_word(negated_count(count), key);
    return copy_word_as_kill(count, -1);
}

// ---- Yanking ---------------------------------------------------------------

// yank: inserts the current kill at the point, marking where it starts.
int cmd_yank(int count, int key)
{
    (void)count;
    (void)key;
    if (kill_ring == nullptr || kill_ring[kill_ring_current] == nullptr) {
        abort_to_top_level();
        return -1;
    }
    qr_mark = qr_point;
    qr_insert_text(kill_ring[kill_ring_current]);
    return 0;
}

// yank-pop: replaces the text just yanked with the kill before it.
int cmd_yank_pop(int count, int key)
{
    (void)count;
    if (kill_ring == nullptr || (previous_command != cmd_yank && previous_command != cmd_yank_pop)) {
        abort_to_top_level();
        return -1;
    }
    const char *text = kill_ring[kill_ring_current];
    int n = text != nullptr ? static_cast<int>(strlen(text)) : 0;
    if (text == nullptr || qr_point < n || memcmp(qr_line_buffer + qr_point - n, text, n) != 0) {
        abort_to_top_level();
        return -1;
    }
    qr_delete_text(qr_point - n, qr_point);
    qr_point -= n;
    kill_ring_current = kill_ring_current == 0 ? kill_ring_count - 1 : kill_ring_current - 1;
    return cmd_yank(1, key);
}

// Inserts one word of the line skip + 1 entries back in the history.
int yank_arg(int position, int key, int skip)
{
    yank_arg_inserted = 0;

    // Walk back skip + 1 entries, counting the moves actually made so that
    // the position can be put back exactly, found or not.
    int moved = 0;
    history_entry *entry = nullptr;
    for (long i = 0; i <= static_cast<long>(skip); i++) {
        entry = previous_history();
        if (entry == nullptr) break;
        moved++;
    }
    // The position must not be left on an entry: the line would then look
    // like a recalled history line, and accepting it would overwrite that
    // entry's text.
    for (int i = 0; i < moved; i++) next_history();
    if (entry == nullptr) {
        ring_bell();
        return -1;
    }

    char *word = history_arg_extract(position, position, entry->line);
    if (word == nullptr || word[0] == '\0') {
        free(word);
        ring_bell();
        return -1;
    }

    qr_begin_undo_group();
    if (editing_mode == VI_EDITING) {
        cmd_vi_append_mode(1, key);
        qr_insert_text(" ");
    }
    qr_insert_text(word);
    qr_end_undo_group();
    free(word);

    yank_arg_inserted = 1;
    yank_arg_undo_mark = undo_list;
    return 0;
}

// yank-nth-arg: inserts word count of the previous line.
int cmd_yank_nth_arg(int count, int key)
{
    return yank_arg(count, key, 0);
}

// yank-last-arg: inserts the last word of the previous line; repeats walk further back.
int cmd_yank_last_arg(int count, int key)
{
    if (previous_command != cmd_yank_last_arg) {
        yank_arg_skip = 0;
        yank_arg_explicit = explicit_arg;
        yank_arg_direction = 1;
    } else {
        // Take back the previous press's word, but only when it inserted
        // one and nothing has been recorded since: otherwise the newest undo
        // step is some other edit, which must stay.
        if (yank_arg_inserted && undo_list != nullptr && undo_list == yank_arg_undo_mark)
            qr_do_undo();
        if (count < 1) yank_arg_direction = -yank_arg_direction;
        yank_arg_skip += yank_arg_direction;
        if (yank_arg_skip < 0) yank_arg_skip = 0;
    }
    return yank_arg(yank_arg_explicit ? count : '$', key, yank_arg_skip);
}
