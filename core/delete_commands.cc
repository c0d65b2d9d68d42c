// The two character-deleting commands.  A plain keystroke deletes one
// character outright; with an explicit count the text goes to the kill ring
// instead, so that a counted deletion can be yanked back.
#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

// backward-delete-char: deletes count characters before the point.
int cmd_backward_delete_char(int count, int key)
{
    if (count < 0) return cmd_delete_char(negated_count(count), key);
    if (count == 0) return 0;
    if (qr_point <= 0) {
        ring_bell();
        return -1;
    }

    if (count > 1 || explicit_arg) {
        int from = qr_point;
        cmd_backward_char(count, key);
        qr_kill_text(from, qr_point);
        return 0;
    }

    int end = qr_point;
    qr_point = line_prev_char(end);
    int c = static_cast<unsigned char>(qr_line_buffer[qr_point]);
    int single_byte = end - qr_point == 1;
    qr_delete_text(qr_point, end);
    // Deleting the last character of the line is the common case of typing
    // and correcting: erase it on the screen here so that the redisplay
    // that follows has nothing left to do.  Only a one-byte printable
    // character is erased this way; anything wider is the redisplay's.
    if (qr_point == qr_end && single_byte && (c < 128 || !utf8_mode) && is_print_byte(c) && cursor_col != 0)
        rub_out_at_end(qr_character_len(c, qr_point));
    return 0;
}

// delete-char: deletes count characters from the point on.
int cmd_delete_char(int count, int key)
{
    if (count < 0) return cmd_backward_delete_char(negated_count(count), key);
    if (count == 0) return 0;
    if (qr_point >= qr_end) {
        ring_bell();
        return -1;
    }

    if (count > 1 || explicit_arg) {
        // The range ends count characters on, or at the end of the line.
        // It is measured here rather than with forward-char, whose vi limit
        // (the cursor never passes the last character) would keep the last
        // character of the line out of every counted deletion.
        int from = qr_point;
        int moved;
        int to = char_forward(qr_line_buffer, qr_end, qr_point, count, &moved);
        if (moved < count) ring_bell();
        qr_kill_text(from, to);
        qr_point = from;
        return 0;
    }

    return qr_delete_text(qr_point, line_next_char(qr_point));
}
