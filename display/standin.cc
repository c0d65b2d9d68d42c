// Temporary display: redraws the prompt and the whole line on one row after
// every command.  The redisplay engine overrides these weak definitions.
#include <stdarg.h>
#include <string.h>

#include "core/core.h"
#include "display/display.h"
#include "terminal/terminal.h"

// Weak symbols let a strong definition elsewhere in the link replace each of these without any
// change here.
#define STANDIN __attribute__((weak))

STANDIN const char *active_prompt = "";
STANDIN int cursor_row = 0;
STANDIN int cursor_col = 0;
STANDIN int screen_is_current = 0;
STANDIN long redisplay_count = 0;

// Columns drawn after the carriage return at the last redraw, prompt included; the next redraw
// pads with spaces up to it so a shorter line leaves no stale characters behind, and zero means
// the row is fresh.
static int standin_shown_width = 0;
static char standin_message[512];
static const char *standin_saved_prompt = nullptr;

STANDIN void (*qr_redisplay_function)(void) = qr_redisplay;

STANDIN int qr_expand_prompt(const char *prompt)
{
    return prompt ? static_cast<int>(strlen(prompt)) : 0;
}

// Writes the display form of one byte; returns its width.
static int standin_put_byte(int c)
{
    // Masking keeps a negative char from a signed buffer within 0..255.
    c &= 0xff;
    if (c < 32 || c == 127) {
        output_char('^');
        // Control bytes show in caret form: 1 prints ^A and 127 prints ^?.
        output_char(c == 127 ? '?' : c + 64);
        return 2;
    }
    if (c >= 128) {
        char octal[5];
        // A high byte prints as a backslash and three octal digits, four columns wide; the
        // five-byte buffer holds those and the terminator.
        snprintf(octal, sizeof octal, "\\%03o", c);
        output_chars(octal, 4);
        return 4;
    }
    output_char(c);
    return 1;
}

STANDIN void qr_redisplay(void)
{
    redisplay_count++;
    const char *prompt = active_prompt ? active_prompt : "";
    output_capability(term_carriage_return);
    output_chars(prompt, static_cast<int>(strlen(prompt)));
    int width = static_cast<int>(strlen(prompt));
    int point_col = width;
    // Widths are summed byte by byte, so point_col ends as the column where the byte at qr_point
    // starts.
    for (int i = 0; i < qr_end; i++) {
        if (i == qr_point) point_col = width;
        width += standin_put_byte(qr_line_buffer[i]);
    }
    // A point at or past the end sits after the last byte drawn.
    if (qr_point >= qr_end) point_col = width;
    for (int i = width; i < standin_shown_width; i++) output_char(' ');
    // Pad, then step back: an old width of 10 and a new one of 7 writes 3 spaces and backs up 3.
    if (standin_shown_width > width) backspace_cursor(standin_shown_width - width);
    standin_shown_width = width;
    // The cursor is at width after drawing, so moving back width - point_col puts it on point.
    backspace_cursor(width - point_col);
    cursor_col = point_col;
    fflush(output_stream);
    screen_is_current = 1;
}

STANDIN int qr_on_new_line(void)
{
    standin_shown_width = 0;
    cursor_row = 0;
    cursor_col = 0;
    return 0;
}

STANDIN int qr_reset_line_state(void)
{
    // Called first so that the next redraw treats the row as empty.
    qr_on_new_line();
    active_prompt = qr_prompt ? qr_prompt : "";
    return 0;
}

STANDIN int qr_forced_update_display(void)
{
    qr_on_new_line();
    qr_redisplay_function();
    return 0;
}

STANDIN void finish_display(void)
{
    output_newline();
    fflush(output_stream);
}

STANDIN void rub_out_at_end(int count)
{
    (void)count;
}

STANDIN void clear_whole_screen(void) {}

STANDIN void display_cleanup(void) {}

STANDIN int qr_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(standin_message, sizeof standin_message, format, args);
    va_end(args);
    // The message stands in for the prompt until qr_clear_message or restore_prompt_state; it
    // lives in the static buffer, cut to 511 bytes.
    active_prompt = standin_message;
    qr_redisplay_function();
    return 0;
}

STANDIN int qr_clear_message(void)
{
    active_prompt = qr_prompt ? qr_prompt : "";
    qr_redisplay_function();
    return 0;
}

STANDIN void save_prompt_state(void)
{
    standin_saved_prompt = qr_prompt;
}

STANDIN void restore_prompt_state(void)
{
    active_prompt = standin_saved_prompt ? standin_saved_prompt : "";
}

STANDIN int qr_character_len(int c, int pos)
{
    (void)pos;
    c &= 0xff;
    // These widths match what standin_put_byte draws for the same byte.
    if (c < 32 || c == 127) return 2;
    return c >= 128 ? 4 : 1;
}

STANDIN int qr_show_char(int c)
{
    FILE *saved = output_stream;
    // Output goes to qr_outstream only for this byte; the previous stream is put back after the
    // flush.
    output_stream = qr_outstream ? qr_outstream : stdout;
    int n = standin_put_byte(c);
    fflush(output_stream);
    output_stream = saved;
    return n;
}
