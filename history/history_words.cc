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
            // At least ten more, and doubling beyond that: a line of a
            // million words must not be copied once per ten words.
            slots += slots < 10 ? 10 : slots;
            words = static_cast<char **>(xrealloc(words, static_cast<size_t>(slots) * sizeof *words));
        }
        words[count++] = xstrndup(text + start, static_cast<size_t>(i - start));
        words[count] = nullptr;
    }
    return words;
}

// ---- Words of a growing text ----------------------------------------------

// Records a finished word of the index.
static void word_index_add(history_word_index *index, int start, int end)
{
    if (index->count == index->slots) {
        index->slots = index->slots < 16 ? 16 : index->slots * 2;
        index->spans = static_cast<int *>(xrealloc(index->spans, static_cast<size_t>(index->slots) * 2 * sizeof(int)));
    }
    index->spans[2 * index->count] = start;
    index->spans[2 * index->count + 1] = end;
    index->count++;
}

// The end of the operator word at text[start] (length bytes in all), or -1
// when the character there begins an ordinary word.  The rules are those of
// history_word_end; a NUL stands for what lies past the end.
static int word_index_operator_end(const char *text, int length, int start)
{
    char c = text[start];
    if (c == '(' || c == ')' || c == '\n') return start + 1;
    if (strchr("<>;&|$", c) == nullptr) return -1;
    char d = start + 1 < length ? text[start + 1] : '\0';
    if (d == c && c != '$') {
        if (c == '<' && start + 2 < length && text[start + 2] == '-') return start + 3;
        return start + 2;
    }
    if (d == '&' && (c == '>' || c == '<')) return start + 2;
    if (d == '>' && c == '&') return start + 2;
    if (d == '(') return c == '$' ? start + 2 : start + 1;
    if (c != '$') return start + 1;
    return -1;
}

// Splits what was added to text (length bytes, the first ones unchanged
// since the last call) as history_tokenize would split the whole.  A word
// that ends before the end of the text is final: everything that decided it
// lies before its end.  The word that reaches the end may still grow; it is
// kept as the tail, and an ordinary one is scanned on from where the last
// call stopped, so each byte is looked at a bounded number of times.
void history_word_index_update(history_word_index *index, const char *text, int length)
{
    index->tail_start = -1;
    if (index->stopped) return;
    int i = index->resume;
    for (;;) {
        if (index->open_start < 0) {
            while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
            index->resume = i;
            if (i >= length) return;
            if (history_comment_char != 0 && text[i] == history_comment_char) {
                index->stopped = 1;
                return;
            }
            if (text[i] == '$' && i + 1 >= length) {
                // Whether it starts "$(" or an ordinary word is not known yet.
                index->tail_start = i;
                return;
            }
            int end = word_index_operator_end(text, length, i);
            if (end >= 0) {
                if (end >= length) {
                    // What follows may still change it: look again next time.
                    index->tail_start = i;
                    return;
                }
                word_index_add(index, i, end);
                i = end;
                continue;
            }
            index->open_start = i;
            index->open_quote = 0;
            if (history_quote_char(text[i])) index->open_quote = text[i++];
        }
        char quote = index->open_quote;
        int ended = 0;
        while (i < length) {
            char c = text[i];
            if (c == '\\') {
                // Whether the backslash takes the next byte depends on it.
                if (i + 1 >= length) break;
                if (text[i + 1] == '\n' || quote != '\'') {
                    i += 2;
                    continue;
                }
            }
            if (quote != 0) {
                if (c == quote) quote = 0;
                i++;
                continue;
            }
            if (history_word_break(c)) {
                ended = 1;
                break;
            }
            if (history_quote_char(c)) quote = c;
            i++;
        }
        if (!ended) {
            index->open_quote = quote;
            index->resume = i;
            index->tail_start = index->open_start;
            return;
        }
        word_index_add(index, index->open_start, i);
        index->open_start = -1;
    }
}

// Words first to last of the text the index was last updated with (length
// bytes), joined by single spaces, as history_arg_extract gives them.
char *history_word_index_extract(const history_word_index *index, const char *text, int length, int first,
                                 int last)
{
    int n = index->count + (index->tail_start >= 0 ? 1 : 0);
    if (n == 0) return nullptr;
    long long f = first;
    long long l = last;
    if (l < 0) l = n - 1 + l;
    if (f < 0) f = n - 1 + f;
    if (l == history_last_word) l = n - 1;
    if (f == history_last_word) f = n - 1;
    if (f >= n || l + 1 > n || f < 0 || l + 1 < 0 || l + 1 < f) return nullptr;

    auto span = [&](long long k, int *start, int *end) {
        if (k < index->count) {
            *start = index->spans[2 * k];
            *end = index->spans[2 * k + 1];
        } else {
            *start = index->tail_start;
            *end = length;
        }
    };
    size_t size = 1;
    for (long long k = f; k <= l; k++) {
        int start, end;
        span(k, &start, &end);
        size += static_cast<size_t>(end - start) + 1;
    }
    char *result = static_cast<char *>(xmalloc(size));
    size_t at = 0;
    for (long long k = f; k <= l; k++) {
        int start, end;
        span(k, &start, &end);
        memcpy(result + at, text + start, static_cast<size_t>(end - start));
        at += static_cast<size_t>(end - start);
        if (k < l) result[at++] = ' ';
    }
    result[at] = '\0';
    return result;
}

// Frees what the index holds and empties it.
void history_word_index_free(history_word_index *index)
{
    free(index->spans);
    *index = history_word_index{};
    index->open_start = -1;
    index->tail_start = -1;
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
