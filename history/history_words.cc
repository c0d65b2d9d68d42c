// Splitting a line into words the way a command shell would (quotes,
// backslashes and operator characters taken into account), extracting a
// range of words, and finding the word at a position.
#include "history/history.h"

#include <string.h>

// Word positions use this value for "the last word" (the code of '$').
static const int history_last_word = '$';

// Whether c ends an unquoted word.
static int history_word_break(char c)
{
    return c != '\0' && strchr(" \t\n;&()|<>", c) != nullptr;
}

// Whether c opens a quote inside a word.
static int history_quote_char(char c)
{
    return c == '"' || c == '\'' || c == '`';
}

// Returns the index just past the word that starts at text[start] (which is
// not a blank, a NUL or the comment character).
static int history_word_end(const char *text, int start)
{
    int i = start;
    char c = text[i];

    if (c == '(' || c == ')' || c == '\n') return i + 1;

    if (c != '\0' && strchr("<>;&|$", c) != nullptr) {
        char d = text[i + 1];
        if (d == c && c != '$') {
            if (c == '<' && text[i + 2] == '-') return i + 3;
            return i + 2;
        }
        if (d == '&' && (c == '>' || c == '<')) return i + 2;
        if (d == '>' && c == '&') return i + 2;
        if (d == '(') return c == '$' ? i + 2 : i + 1;
        if (c != '$') return i + 1;
        // A '$' followed by anything else starts an ordinary word.
    }

    char quote = 0;
    if (history_quote_char(c)) {
        quote = c;
        i++;
    }
    while (text[i] != '\0') {
        c = text[i];
        if (c == '\\' && text[i + 1] == '\n') {
            i += 2;
            continue;
        }
        if (c == '\\' && quote != '\'') {
            // The escaped byte belongs to the word; a backslash at the very
            // end is taken alone.
            if (text[i + 1] == '\0') return i + 1;
            i += 2;
            continue;
        }
        if (quote != 0) {
            if (c == quote) quote = 0;
            i++;
            continue;
        }
        if (history_word_break(c)) break;
        if (history_quote_char(c)) quote = c;
        i++;
    }
    return i;
}

// Splits text into a newly allocated null-terminated word list; with
// wanted_index >= 0, sets *containing to the number of the word spanning
// that index (or leaves it -1).  Returns null when there are no words.
static char **history_split(const char *text, int wanted_index, int *containing)
{
    if (containing != nullptr) *containing = -1;
    if (text == nullptr) return nullptr;

    char **words = nullptr;
    int count = 0;
    int slots = 0;
    int i = 0;
    while (text[i] != '\0') {
        while (text[i] == ' ' || text[i] == '\t') i++;
        if (text[i] == '\0') break;
        if (history_comment_char != 0 && text[i] == history_comment_char) break;

        int start = i;
        i = history_word_end(text, start);
        if (containing != nullptr && start <= wanted_index && wanted_index < i) *containing = count;

        if (count + 2 >= slots) {
            slots += 10;
            words = static_cast<char **>(xrealloc(words, static_cast<size_t>(slots) * sizeof *words));
        }
        words[count++] = xstrndup(text + start, static_cast<size_t>(i - start));
        words[count] = nullptr;
    }
    return words;
}

// Frees a word list and every word in it.
void history_free_words(char **words)
{
    if (words == nullptr) return;
    for (int i = 0; words[i] != nullptr; i++) free(words[i]);
    free(words);
}

// Returns the words of text as a newly allocated null-terminated list, or
// null when it holds none.
char **history_tokenize(const char *text)
{
    return history_split(text, -1, nullptr);
}

// Returns words first to last of text joined by single spaces, newly
// allocated; null when the range does not fit the words.  Negative
// positions count back from the next-to-last word; '$' is the last word.
char *history_arg_extract(int first, int last, const char *text)
{
    char **words = history_split(text, -1, nullptr);
    if (words == nullptr) return nullptr;
    int n = 0;
    while (words[n] != nullptr) n++;

    // Wide arithmetic: any int positions must compare without overflow.
    long long f = first;
    long long l = last;
    if (l < 0) l = n - 1 + l;
    if (f < 0) f = n - 1 + f;
    if (l == history_last_word) l = n - 1;
    if (f == history_last_word) f = n - 1;

    char *result = nullptr;
    if (!(f >= n || l + 1 > n || f < 0 || l + 1 < 0 || l + 1 < f)) {
        size_t size = 1;
        for (long long i = f; i <= l; i++) size += strlen(words[i]) + 1;
        result = static_cast<char *>(xmalloc(size));
        size_t at = 0;
        for (long long i = f; i <= l; i++) {
            size_t length = strlen(words[i]);
            memcpy(result + at, words[i], length);
            at += length;
            if (i < l) result[at++] = ' ';
        }
        result[at] = '\0';
    }
    history_free_words(words);
    return result;
}

// Returns a newly allocated copy of the word of text that spans index, or
// null when the index lies in blanks, a comment or past the end.
char *word_containing_index(const char *text, int index)
{
    int which = -1;
    char **words = history_split(text, index, &which);
    char *result = nullptr;
    if (which >= 0) {
        result = words[which];
        words[which] = xstrdup("");  // keep the list walkable for freeing
    }
    history_free_words(words);
    return result;
}
