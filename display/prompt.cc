// Prompt expansion: strips the markers around runs of control bytes that
// take no room on the screen, measures the visible width, and splits a
// prompt of several lines into the lines printed once (the head) and the
// last line that is redrawn with the edited line (the tail).
#include <string.h>

#include "display/cells.h"
#include "display/display.h"

char *prompt_tail = nullptr;
char *prompt_head = nullptr;
int prompt_tail_width = 0;
int prompt_head_width = 0;
int prompt_tail_last_hidden = 0;
char *prompt_tail_hidden = nullptr;

// Expands the first length bytes of text: a new string without the marker
// bytes, its visible width in *width and, when last_hidden is not null, the
// index of the last byte of the latest closed hidden run (left alone when
// the text has no hidden run at all).  When hidden_map is not null it
// receives, for a text with hidden bytes, a newly allocated map with one
// byte per result byte (1 where the byte takes no column), else null.
char *expand_prompt_segment(const char *text, int length, int *width, int *last_hidden, char **hidden_map)
{
    char *result = static_cast<char *>(xmalloc(static_cast<size_t>(length) + 1));
    if (hidden_map) *hidden_map = nullptr;
    if (memchr(text, PROMPT_HIDDEN_BEGIN, static_cast<size_t>(length)) == nullptr) {
        memcpy(result, text, static_cast<size_t>(length));
        result[length] = '\0';
        *width = cells_prompt_columns(result, length);
        return result;
    }

    int depth = 0;
    int copied = 0;
    int last = 0;
    char *map = static_cast<char *>(xmalloc(static_cast<size_t>(length) + 1));
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == PROMPT_HIDDEN_BEGIN) {
            depth++;
        } else if (c == PROMPT_HIDDEN_END && depth != 0) {
            // One end byte closes every begin byte before it.
            depth = 0;
            last = copied - 1;
        } else {
            map[copied] = depth != 0;
            result[copied++] = static_cast<char>(c);
        }
    }
    result[copied] = '\0';
    map[copied] = PROMPT_MAP_END;
    // The width is in columns: each run of visible bytes measured as the
    // display shows it (a column a byte out of UTF-8).
    int visible = 0;
    int any_hidden = 0;
    for (int i = 0; i < copied;) {
        if (map[i]) {
            any_hidden = 1;
            i++;
            continue;
        }
        int j = i;
        while (j < copied && !map[j]) j++;
        visible += cells_prompt_columns(result + i, j - i);
        i = j;
    }
    // A map is kept only where some byte is hidden; null says "all visible".
    if (hidden_map && any_hidden)
        *hidden_map = map;
    else
        free(map);
    *width = visible;
    if (last_hidden) *last_hidden = last;
    return result;
}

// Frees the current expansion and leaves the state empty.
static void prompt_clear_expansion(void)
{
    free(prompt_tail);
    free(prompt_head);
    free(prompt_tail_hidden);
    prompt_tail_hidden = nullptr;
    prompt_tail = nullptr;
    prompt_head = nullptr;
    prompt_tail_width = 0;
    prompt_head_width = 0;
    prompt_tail_last_hidden = 0;
}

int qr_expand_prompt(const char *prompt)
{
    prompt_clear_expansion();
    if (prompt == nullptr || prompt[0] == '\0') return 0;

    int length = static_cast<int>(strlen(prompt));
    const char *newline = strrchr(prompt, '\n');
    if (newline == nullptr) {
        prompt_tail = expand_prompt_segment(prompt, length, &prompt_tail_width,
                                            &prompt_tail_last_hidden, &prompt_tail_hidden);
        return prompt_tail_width;
    }

    int head_length = static_cast<int>(newline - prompt) + 1;
    prompt_tail = expand_prompt_segment(newline + 1, length - head_length, &prompt_tail_width,
                                        &prompt_tail_last_hidden, &prompt_tail_hidden);
    prompt_head = expand_prompt_segment(prompt, head_length, &prompt_head_width, nullptr, nullptr);
    return prompt_head_width;
}
