// Picking one word out of an earlier line for the yank-argument commands.
//
// Words are split on blanks, with quoted text and backslash escapes kept
// inside a word.  This is deliberately small: it serves the commands until
// the history library's own word extraction takes its place.
#include <string.h>

#include "services/services.h"

// Whether c separates words here.
static int yank_words_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Returns the end of the word starting at text[start].
static int yank_words_word_end(const char *text, int start)
{
    int i = start;
    char quote = 0;
    while (text[i] != '\0') {
        char c = text[i];
        if (c == '\\' && quote != '\'') {
            // The escaped byte belongs to the word, whatever it is; a
            // trailing backslash stands alone.
            i += text[i + 1] != '\0' ? 2 : 1;
            continue;
        }
        if (quote != 0) {
            if (c == quote) quote = 0;
            i++;
            continue;
        }
        if (yank_words_is_blank(c)) break;
        if (c == '"' || c == '\'' || c == '`') quote = c;
        i++;
    }
    return i;
}

// Counts the words of text; with want >= 0 also stores word want's bounds.
static int yank_words_scan(const char *text, int want, int *start, int *end)
{
    int count = 0;
    int i = 0;
    for (;;) {
        while (text[i] == ' ' || text[i] == '\t') i++;
        if (text[i] == '\0') break;
        if (text[i] == '\n') {
            i++;
            continue;
        }
        int word_end = yank_words_word_end(text, i);
        if (count == want) {
            *start = i;
            *end = word_end;
        }
        count++;
        i = word_end;
    }
    return count;
}

char *yank_word_of_line(int position, const char *line)
{
    if (line == nullptr) return nullptr;
    int n = yank_words_scan(line, -1, nullptr, nullptr);
    if (n == 0) return nullptr;

    int which = position;
    if (which == '$')
        which = n - 1;
    else if (which < 0)
        which = n - 1 + which;  // -1 is the next-to-last word
    if (which < 0 || which >= n) return nullptr;

    int start = 0;
    int end = 0;
    yank_words_scan(line, which, &start, &end);
    return xstrndup(line + start, static_cast<size_t>(end - start));
}
