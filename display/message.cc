// Messages in the prompt's place, moving the prompt expansion aside while
// one is shown, and the two character routines: a key in readable form and
// the number of columns a byte takes on the screen.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "bind/settings.h"
#include "core/chars.h"
#include "display/display.h"
#include "terminal/terminal.h"

char message_buffer[MESSAGE_BUFFER_SIZE];

static char *saved_prompt_tail = nullptr;
static char *saved_prompt_head = nullptr;
static char *saved_prompt_hidden = nullptr;
static int saved_tail_last_hidden = 0;
static int saved_tail_width = 0;

int qr_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // A longer message is cut at the buffer's end rather than overrunning
    // it, and never inside a character: a cut character would show as the
    // octal form of its bytes.
    int wanted = vsnprintf(message_buffer, sizeof message_buffer, format ? format : "", args);
    va_end(args);
    int length = static_cast<int>(strlen(message_buffer));
    if (utf8_mode && wanted > length) {
        for (int k = length - 1; k >= 0 && k >= length - 4; k--) {
            int need = char_sequence_length(static_cast<unsigned char>(message_buffer[k]));
            if (need == 0) continue;  // a later byte of a character
            if (k + need > length) message_buffer[k] = '\0';
            break;
        }
    }
    active_prompt = message_buffer;
    qr_redisplay_function();
    return 0;
}

int qr_clear_message(void)
{
    active_prompt = qr_prompt;
    qr_redisplay_function();
    return 0;
}

void save_prompt_state(void)
{
    // The level is one deep: a save over an earlier save would lose the
    // strings held in the slots, so they are let go first.
    free(saved_prompt_tail);
    free(saved_prompt_head);
    free(saved_prompt_hidden);
    saved_prompt_tail = prompt_tail;
    saved_prompt_head = prompt_head;
    saved_prompt_hidden = prompt_tail_hidden;
    prompt_tail_hidden = nullptr;
    saved_tail_last_hidden = prompt_tail_last_hidden;
    saved_tail_width = prompt_tail_width;
    prompt_tail = nullptr;
    prompt_head = nullptr;
    prompt_tail_last_hidden = 0;
    prompt_tail_width = 0;
}

void restore_prompt_state(void)
{
    free(prompt_tail);
    free(prompt_head);
    free(prompt_tail_hidden);
    prompt_tail = saved_prompt_tail;
    prompt_head = saved_prompt_head;
    prompt_tail_hidden = saved_prompt_hidden;
    saved_prompt_hidden = nullptr;
    prompt_tail_last_hidden = saved_tail_last_hidden;
    prompt_tail_width = saved_tail_width;
    // The strings belong to the live state again; a second restore must
    // not hand them back (or free them) a second time.
    saved_prompt_tail = nullptr;
    saved_prompt_head = nullptr;
    saved_tail_last_hidden = 0;
    saved_tail_width = 0;
}

char *build_search_prompt(int c)
{
    save_prompt_state();
    char ch = static_cast<char>(c);

    if (saved_prompt_tail == nullptr) {
        size_t length = qr_prompt ? strlen(qr_prompt) : 0;
        char *result = static_cast<char *>(xmalloc(length + 2));
        if (length) memcpy(result, qr_prompt, length);
        result[length] = ch;
        result[length + 1] = '\0';
        return result;
    }

    size_t length = strlen(saved_prompt_tail);
    char *result = static_cast<char *>(xmalloc(length + 2));
    memcpy(result, saved_prompt_tail, length);
    result[length] = ch;
    result[length + 1] = '\0';
    prompt_tail = xstrdup(result);
    if (saved_prompt_hidden != nullptr) {
        // The search character is visible; the prompt's bytes keep their map.
        prompt_tail_hidden = static_cast<char *>(xmalloc(length + 2));
        memcpy(prompt_tail_hidden, saved_prompt_hidden, length);
        prompt_tail_hidden[length] = 0;
        prompt_tail_hidden[length + 1] = PROMPT_MAP_END;
    }
    prompt_tail_last_hidden = saved_tail_last_hidden;
    prompt_tail_width = saved_tail_width + 1;
    return result;
}

int qr_show_char(int c)
{
    FILE *stream = qr_outstream ? qr_outstream : stdout;
    int printed = 1;
    c = byte_of(c);
    if (c >= 128 && !output_meta) {
        fputs("M-", stream);
        printed += 2;
        c -= 128;
    }
    if ((c < 32 && c != '\t') || c == 127) {
        fputs("C-", stream);
        printed += 2;
        c = c == 127 ? '?' : c + 64;
    }
    putc(c, stream);
    fflush(stream);
    return printed;
}

int qr_character_len(int c, int pos)
{
    c = byte_of(c);
    if (c >= 128) return output_meta ? 1 : 4;
    if (c == '\t') return ((pos | 7) + 1) - pos;
    if (c < 32 || c == 127) return 2;
    if (is_print_byte(c)) return 1;
    return 2;
}
