// History expansion: '!' references in a line replaced by text from earlier
// lines, their words, or either changed by modifiers, and the '^old^new'
// shorthand.  The host calls history_expand on each line before running it.
#include "history/history.h"

#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "tilde/tilde.h"

char history_expansion_char = '!';
char history_subst_char = '^';
char history_comment_char = 0;
const char *history_no_expand_chars = " \t\n\r=";
const char *history_search_delimiter_chars = nullptr;
int history_quotes_inhibit_expansion = 0;
int (*history_inhibit_expansion_function)(char *line, int index) = nullptr;

// Remembered from one expansion to the next: the last '?' search with the
// word it matched in, and the two patterns of the last substitution (the
// new one with its '&' already replaced).
static char *previous_search_text = nullptr;
static char *previous_search_word = nullptr;
static char *previous_old_pattern = nullptr;
static size_t previous_old_length = 0;
static char *previous_new_pattern = nullptr;
static size_t previous_new_length = 0;

void history_expand_forget(void)
{
    free(previous_search_text);
    previous_search_text = nullptr;
    free(previous_search_word);
    previous_search_word = nullptr;
    free(previous_old_pattern);
    previous_old_pattern = nullptr;
    previous_old_length = 0;
    free(previous_new_pattern);
    previous_new_pattern = nullptr;
    previous_new_length = 0;
}

// No expanded line may grow beyond this: positions in the editor are ints,
// and a line of references to itself ("!# !# !# ...") doubles with each one.
size_t expand_max_length = static_cast<size_t>(32) << 20;

// The characters after which a comment character starts a comment.
static const char *const expand_comment_openers = " \t\n;&()|<>";

// The last-word position of the word functions.
static const int expand_last_word = '$';

// A growable string on the library's allocator; `too_long` is set, and the
// text stops growing, once it would pass expand_max_length.
struct expand_buffer {
    char *text;
    size_t length;
    size_t size;
    int too_long;
};

// Appends count bytes of text to the buffer.
static void expand_append(expand_buffer *buffer, const char *text, size_t count)
{
    if (buffer->too_long) return;
    if (count > expand_max_length - buffer->length) {
        buffer->too_long = 1;
        return;
    }
    if (buffer->length + count + 1 > buffer->size) {
        size_t size = buffer->size < 64 ? 64 : buffer->size;
        while (buffer->length + count + 1 > size) size *= 2;
        buffer->text = static_cast<char *>(xrealloc(buffer->text, size));
        buffer->size = size;
    }
    memcpy(buffer->text + buffer->length, text, count);
    buffer->length += count;
    buffer->text[buffer->length] = '\0';
}

// Appends one byte to the buffer.
static void expand_append_char(expand_buffer *buffer, char c)
{
    expand_append(buffer, &c, 1);
}

// Hands the buffer's text over as a NUL-terminated string (never null).
static char *expand_take(expand_buffer *buffer)
{
    if (buffer->text == nullptr) return xstrdup("");
    char *text = buffer->text;
    buffer->text = nullptr;
    buffer->length = buffer->size = 0;
    return text;
}

// Replaces *slot by a copy of count bytes of text.
static void expand_remember(char **slot, size_t *length_slot, const char *text, size_t count)
{
    free(*slot);
    *slot = xstrndup(text, count);
    if (length_slot != nullptr) *length_slot = count;
}

// Builds the error message for history_expand: the part of the line at
// fault (count bytes from start), a colon, a space and the kind's text.
char *expansion_error_message(const char *start, size_t count, const char *kind)
{
    size_t kind_length = strlen(kind);
    char *message = static_cast<char *>(xmalloc(count + 2 + kind_length + 1));
    memcpy(message, start, count);
    memcpy(message + count, ": ", 2);
    memcpy(message + count + 2, kind, kind_length + 1);
    return message;
}

// Whether the expansion character at line[i] starts a reference: not the
// last character, not followed by a character that keeps it literal, and
// not refused by the host's hook.
static int expand_is_reference(char *line, int i)
{
    char next = line[i + 1];
    if (next == '\0') return 0;
    if (history_no_expand_chars != nullptr && strchr(history_no_expand_chars, next) != nullptr) return 0;
    if (history_inhibit_expansion_function != nullptr && history_inhibit_expansion_function(line, i) != 0)
        return 0;
    return 1;
}

// Whether the comment character at line[i] starts a comment.
static int expand_comment_starts(const char *line, int i)
{
    return i == 0 || strchr(expand_comment_openers, line[i - 1]) != nullptr;
}

// The quick scan before the expansion pass: whether the line holds any
// expansion character that starts a reference.
static int expand_has_reference(char *line)
{
    for (int i = 0; line[i] != '\0'; i++) {
        char c = line[i];
        if (history_comment_char != 0 && c == history_comment_char && expand_comment_starts(line, i))
            return 0;
        if (history_quotes_inhibit_expansion) {
            if (c == '\'') {
                const char *close = strchr(line + i + 1, '\'');
                if (close == nullptr) return 0;
                i = static_cast<int>(close - line);
                continue;
            }
            if (c == '\\' && (line[i + 1] == '\'' || line[i + 1] == history_expansion_char)) {
                i++;
                continue;
            }
        }
        if (c == history_expansion_char && expand_is_reference(line, i)) return 1;
    }
    return 0;
}

// Reads a decimal number at line[*i], advancing past it; values past INT_MAX
// stay at INT_MAX, which names no entry and no word.
static int expand_read_number(const char *line, int *i)
{
    long long value = 0;
    while (is_digit_byte(line[*i])) {
        if (value < INT_MAX) value = value * 10 + (line[*i] - '0');
        (*i)++;
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The text of the newest entry, or null with an empty list.
static char *expand_newest_line(void)
{
    history_entry *entry = history_get(history_base + history_length - 1);
    return entry != nullptr ? entry->line : nullptr;
}

// Searches backwards from the current position for count bytes of text,
// anchored or not; the position is then set past the newest entry whatever
// the outcome.  Returns the line found (and the match offset) or null.
static char *expand_search(const char *text, size_t count, int anchored, int *offset)
{
    char *pattern = xstrndup(text, count);
    int found = anchored ? history_search_prefix(pattern, -1) : history_search_substring(pattern, -1);
    char *line = nullptr;
    if (found >= 0) {
        history_entry *entry = current_history();
        if (entry != nullptr) line = entry->line;
    }
    free(pattern);
    history_position = history_length;
    *offset = found;
    return line;
}

// Reads the event designator at line[*index] (the expansion character) and
// returns the text of the entry it names, or null; the index moves past the
// designator.  quote_char, when not 0, also ends the text of a prefix search.
char *get_history_event(const char *line, int *index, int quote_char)
{
    if (line == nullptr || index == nullptr || *index < 0) return nullptr;
    int i = *index;
    if (history_expansion_char == 0 || line[i] != history_expansion_char) return nullptr;
    i++;

    if (line[i] == history_expansion_char) {
        *index = i + 1;
        return expand_newest_line();
    }

    if (is_digit_byte(line[i])) {
        int number = expand_read_number(line, &i);
        *index = i;
        history_entry *entry = history_get(number);
        return entry != nullptr ? entry->line : nullptr;
    }

    if (line[i] == '-' && is_digit_byte(line[i + 1])) {
        i++;
        int back = expand_read_number(line, &i);
        *index = i;
        long long number = static_cast<long long>(history_length) + history_base - back;
        if (number < INT_MIN || number > INT_MAX) return nullptr;
        history_entry *entry = history_get(static_cast<int>(number));
        return entry != nullptr ? entry->line : nullptr;
    }
    // A '-' without digits is dropped: "!-ls" looks for "ls".
    if (line[i] == '-') i++;

    if (line[i] == '?') {
        i++;
        int start = i;
        while (line[i] != '\0' && line[i] != '?' && line[i] != '\n') i++;
        size_t count = static_cast<size_t>(i - start);
        if (line[i] == '?') i++;
        *index = i;

        const char *text = line + start;
        if (count == 0) {
            // "!??" repeats the previous search.
            if (previous_search_text == nullptr) return nullptr;
            text = previous_search_text;
            count = strlen(previous_search_text);
        }
        // The pattern may be the remembered text itself, which is replaced.
        char *pattern = xstrndup(text, count);
        int offset = -1;
        char *found = expand_search(pattern, count, 0, &offset);
        if (found != nullptr) {
            free(previous_search_text);
            previous_search_text = pattern;
            free(previous_search_word);
            previous_search_word = word_containing_index(found, offset);
        } else {
            free(pattern);
        }
        return found;
    }

    int start = i;
    while (line[i] != '\0' && line[i] != ' ' && line[i] != '\t' && line[i] != ':' && line[i] != '\n' &&
           !(quote_char != 0 && line[i] == static_cast<char>(quote_char)) &&
           !(history_search_delimiter_chars != nullptr && strchr(history_search_delimiter_chars, line[i]) != nullptr))
        i++;
    *index = i;
    if (i == start) return nullptr;
    int offset = -1;
    return expand_search(line + start, static_cast<size_t>(i - start), 1, &offset);
}

// The text a reference takes its words from; for "!#" the line built so
// far, with the index that keeps its words from one reference to the next.
struct expand_event {
    const char *text;
    int length;
    const history_word_index *words;  // null: the text is split when asked
};

// Words first to last of the event, as history_arg_extract gives them.
static char *expand_event_words(const expand_event &event, int first, int last)
{
    if (event.words != nullptr) return history_word_index_extract(event.words, event.text, event.length, first, last);
    return history_arg_extract(first, last, event.text);
}

// Result of parse_word_designator.
enum expand_words_result { WORDS_NONE, WORDS_SELECTED, WORDS_BAD };

// Reads the word designator at line[*i] for the event text.  On
// WORDS_SELECTED *selected holds a newly allocated copy of the words; on
// WORDS_NONE nothing was selected (the whole event is used); on WORDS_BAD
// the designator names no words.  *i moves past what was read.
static expand_words_result parse_word_designator(const char *line, int *i, const expand_event &event,
                                                 char **selected)
{
    *selected = nullptr;
    int k = *i;
    int colon = line[k] == ':';
    if (colon) k++;
    char c = line[k];

    if (c == '%') {
        *i = k + 1;
        *selected = xstrdup(previous_search_word != nullptr ? previous_search_word : "");
        return WORDS_SELECTED;
    }
    if (c == '*') {
        *i = k + 1;
        char *words = expand_event_words(event, 1, expand_last_word);
        *selected = words != nullptr ? words : xstrdup("");
        return WORDS_SELECTED;
    }
    if (c == '$') {
        *i = k + 1;
        *selected = expand_event_words(event, expand_last_word, expand_last_word);
        return *selected != nullptr ? WORDS_SELECTED : WORDS_NONE;
    }

    int first;
    int last;
    if (c == '^') {
        k++;
        first = last = 1;
    } else if (colon && is_digit_byte(c)) {
        first = expand_read_number(line, &k);
        if (line[k] == '*') {
            k++;
            last = expand_last_word;
        } else if (line[k] == '^') {
            k++;
            last = 1;
        } else if (line[k] == '-') {
            k++;
            goto range_end;
        } else {
            last = first;
        }
    } else if (c == '-') {
        first = 0;
        k++;
        goto range_end;
    } else {
        // A colon without a designator is left for the modifiers.
        return WORDS_NONE;
    }
    goto extract;

range_end:
    if (is_digit_byte(line[k])) {
        last = expand_read_number(line, &k);
    } else if (line[k] == '$') {
        k++;
        last = expand_last_word;
    } else if (line[k] == ':' || line[k] == '\0') {
        last = -1;  // the next-to-last word
    } else {
        last = 0;
    }

extract:
    *i = k;
    if (last < first && last != expand_last_word && last >= 0) return WORDS_BAD;
    *selected = expand_event_words(event, first, last);
    return *selected != nullptr ? WORDS_SELECTED : WORDS_BAD;
}

// The length of the character that starts at line[k] (not the end): one
// byte, or in UTF-8 all the bytes of a multi-byte character, so that a
// delimiter or a quoted modifier is never half of one.
static int expand_character_length(const char *line, int k)
{
    int rest = static_cast<int>(strnlen(line + k, 4));
    int code_point;
    return char_decode(line + k, rest, &code_point);
}

// Reads one substitution pattern from line[*i] up to the next delimiter not
// preceded by a backslash, or the end; a backslash before the delimiter
// stands for it, any other backslash stays.  The closing delimiter is
// consumed when present.  The delimiter is one character: in UTF-8 the
// bytes of a whole character (delimiter_length of them).  Returns a newly
// allocated pattern and its length.
static char *parse_subst_pattern(const char *line, int *i, const char *delimiter, int delimiter_length,
                                 size_t *length)
{
    expand_buffer pattern = {};
    int k = *i;
    size_t d = static_cast<size_t>(delimiter_length);
    while (line[k] != '\0' && strncmp(line + k, delimiter, d) != 0) {
        if (line[k] == '\\' && strncmp(line + k + 1, delimiter, d) == 0) {
            expand_append(&pattern, delimiter, d);
            k += 1 + delimiter_length;
            continue;
        }
        expand_append_char(&pattern, line[k]);
        k++;
    }
    if (line[k] != '\0') k += delimiter_length;
    *i = k;
    *length = pattern.length;
    return expand_take(&pattern);
}

// Replaces the old pattern in text (once, or everywhere when global) by the
// new one.  Returns the new text, or null when the old pattern is absent.
static char *expand_substitute(const char *text, int global, int *too_long)
{
    size_t text_length = strlen(text);
    const char *old_pattern = previous_old_pattern;
    size_t old_length = previous_old_length;
    if (old_length == 0 || old_length > text_length) return nullptr;

    expand_buffer result = {};
    size_t at = 0;
    int replaced = 0;
    while (at + old_length <= text_length) {
        const char *hit = static_cast<const char *>(memmem(text + at, text_length - at, old_pattern, old_length));
        if (hit == nullptr) break;
        size_t offset = static_cast<size_t>(hit - text);
        expand_append(&result, text + at, offset - at);
        expand_append(&result, previous_new_pattern, previous_new_length);
        at = offset + old_length;
        replaced = 1;
        if (!global) break;
    }
    if (!replaced) return nullptr;
    expand_append(&result, text + at, text_length - at);
    if (result.too_long) {
        *too_long = 1;
        free(result.text);
        return nullptr;
    }
    return expand_take(&result);
}

// Returns text single-quoted with every blank left outside the quotes, so
// that each word of it stays a word of its own: 'a' 'b'.
char *quote_at_blanks(const char *text)
{
    expand_buffer result = {};
    expand_append_char(&result, '\'');
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\'') {
            expand_append(&result, "'\\''", 4);
        } else if (*p == ' ' || *p == '\t' || *p == '\n') {
            expand_append_char(&result, '\'');
            expand_append_char(&result, *p);
            expand_append_char(&result, '\'');
        } else {
            expand_append_char(&result, *p);
        }
    }
    expand_append_char(&result, '\'');
    return expand_take(&result);
}

// The outcome of one reference.
struct expand_reference_result {
    char *text;     // the expansion, or the error message
    int end;        // index after the last character the reference used
    int prints;     // number of :p modifiers
    int failed;     // text is an error message
};

// Cuts the text in place at the last occurrence of c (h and r), or keeps
// only what follows it, c included or not (e and t).
static void expand_path_modifier(char *text, char modifier)
{
    char mark = (modifier == 'h' || modifier == 't') ? '/' : '.';
    char *last = strrchr(text, mark);
    if (last == nullptr) return;
    switch (modifier) {
    case 'h':
    case 'r':
        *last = '\0';
        break;
    case 't':
        memmove(text, last + 1, strlen(last + 1) + 1);
        break;
    case 'e':
        memmove(text, last, strlen(last) + 1);
        break;
    }
}

// Expands the reference whose expansion character stands at line[i], with
// so_far the output built before it (the event of "!#") and so_far_words
// the index of its words, brought up to date here.
static expand_reference_result expand_history_reference(char *line, int i, const expand_buffer &so_far,
                                                        history_word_index *so_far_words)
{
    expand_reference_result r = {nullptr, i, 0, 0};
    int j = i + 1;
    expand_event event = {nullptr, 0, nullptr};

    if (line[j] != '\0' && strchr(":$*%^", line[j]) != nullptr) {
        event.text = expand_newest_line();
    } else if (line[j] == '#') {
        // The line so far is not copied or split again for each "!#": the
        // index goes on from where the previous reference left it.
        event.text = so_far.text != nullptr ? so_far.text : "";
        event.length = static_cast<int>(so_far.length);
        history_word_index_update(so_far_words, event.text, event.length);
        event.words = so_far_words;
        j++;
    } else {
        int quote = (i > 0 && (line[i - 1] == '\'' || line[i - 1] == '"')) ? line[i - 1] : 0;
        int index = i;
        event.text = get_history_event(line, &index, quote);
        j = index;
    }
    if (event.text == nullptr) {
        r.text = expansion_error_message(line + i, static_cast<size_t>(j - i), "event not found");
        r.failed = 1;
        return r;
    }

    int event_end = j;
    char *text = nullptr;
    if (parse_word_designator(line, &j, event, &text) == WORDS_BAD) {
        r.text = expansion_error_message(line + event_end, static_cast<size_t>(j - event_end),
                                         "bad word specifier");
        r.failed = 1;
        return r;
    }
    if (text == nullptr) text = xstrdup(event.text);

    int first_colon = j;
    int global = 0;
    char quoting = 0;
    const char *failure = nullptr;
    int failure_start = 0;
    while (line[j] == ':' && failure == nullptr) {
        int k = j + 1;
        if (line[k] == 'g') {
            global = 1;
            k++;
        }
        char modifier = line[k];
        switch (modifier) {
        case 'h':
        case 't':
        case 'r':
        case 'e':
            expand_path_modifier(text, modifier);
            j = k + 1;
            break;
        case 'p':
            r.prints++;
            j = k + 1;
            break;
        case 'q':
        case 'x':
            quoting = modifier;
            j = k + 1;
            break;
        case 's':
        case '&': {
            if (modifier == 's') {
                if (line[k + 1] == '\0') {
                    // No delimiter: the ":s" does nothing.
                    j = k + 1;
                    break;
                }
                const char *delimiter = line + k + 1;
                int delimiter_length = expand_character_length(line, k + 1);
                int at = k + 1 + delimiter_length;
                size_t old_length = 0;
                char *old_pattern = parse_subst_pattern(line, &at, delimiter, delimiter_length, &old_length);
                if (old_length > 0) {
                    free(previous_old_pattern);
                    previous_old_pattern = old_pattern;
                    previous_old_length = old_length;
                } else {
                    free(old_pattern);
                    if (previous_old_pattern == nullptr && previous_search_text != nullptr &&
                        previous_search_text[0] != '\0')
                        expand_remember(&previous_old_pattern, &previous_old_length, previous_search_text,
                                        strlen(previous_search_text));
                    if (previous_old_pattern == nullptr) {
                        j = at;
                        failure = "substitution failed";
                        failure_start = first_colon;
                        break;
                    }
                }
                size_t new_length = 0;
                char *raw_new = parse_subst_pattern(line, &at, delimiter, delimiter_length, &new_length);
                // '&' in the new pattern stands for the old one; "\&" is a
                // plain '&'.
                expand_buffer replacement = {};
                for (size_t n = 0; n < new_length; n++) {
                    if (raw_new[n] == '\\' && n + 1 < new_length && raw_new[n + 1] == '&') {
                        expand_append_char(&replacement, '&');
                        n++;
                    } else if (raw_new[n] == '&') {
                        expand_append(&replacement, previous_old_pattern, previous_old_length);
                    } else {
                        expand_append_char(&replacement, raw_new[n]);
                    }
                }
                free(raw_new);
                free(previous_new_pattern);
                previous_new_length = replacement.length;
                previous_new_pattern = expand_take(&replacement);
                j = at;
            } else {
                j = k + 1;
                if (previous_old_pattern == nullptr) {
                    failure = "substitution failed";
                    failure_start = first_colon;
                    break;
                }
            }
            int too_long = 0;
            char *changed = expand_substitute(text, global, &too_long);
            if (changed == nullptr) {
                failure = too_long ? "expanded line too long" : "substitution failed";
                failure_start = first_colon;
                break;
            }
            free(text);
            text = changed;
            global = 0;
            break;
        }
        default:
            // The quoted part is the one character after the colon (and g),
            // empty at the end of the line.
            failure = "unrecognized history modifier";
            failure_start = k;
            j = modifier == '\0' ? k : k + expand_character_length(line, k);
            break;
        }
    }
    if (failure != nullptr) {
        free(text);
        r.text = expansion_error_message(line + failure_start, static_cast<size_t>(j - failure_start), failure);
        r.failed = 1;
        r.end = j;
        return r;
    }

    if (quoting == 'q') {
        char *quoted = single_quote_text(text);
        free(text);
        text = quoted;
    } else if (quoting == 'x') {
        char *quoted = quote_at_blanks(text);
        free(text);
        text = quoted;
    }
    r.text = text;
    r.end = j;
    return r;
}

// Expands the history references in line into a newly allocated *output and
// returns -1 (error; *output is the message), 0 (nothing expanded; a copy),
// 1 (expanded) or 2 (expanded, to be shown only; also added to the list).
int history_expand(const char *line, char **output)
{
    if (output == nullptr) return -1;
    if (line == nullptr) line = "";
    if (history_expansion_char == 0) {
        *output = xstrdup(line);
        return 0;
    }

    // The working copy is writable: the host's inhibit hook takes a char *,
    // and must not be handed the caller's const line.
    char *work;
    if (history_subst_char != 0 && line[0] == history_subst_char) {
        // "^old^new" is worked on as "!!:s^old^new".
        size_t length = strlen(line);
        work = static_cast<char *>(xmalloc(length + 5));
        work[0] = work[1] = history_expansion_char;
        work[2] = ':';
        work[3] = 's';
        memcpy(work + 4, line, length + 1);
    } else {
        work = xstrdup(line);
        if (!expand_has_reference(work)) {
            free(work);
            *output = xstrdup(line);
            return 0;
        }
    }

    expand_buffer out = {};
    history_word_index out_words = HISTORY_WORD_INDEX_INIT;
    int expanded = 0;
    int last_prints = 0;
    for (int i = 0; work[i] != '\0';) {
        char c = work[i];
        if (c == '\\') {
            expand_append_char(&out, c);
            i++;
            if (work[i] != '\0') expand_append_char(&out, work[i++]);
            continue;
        }
        if (history_quotes_inhibit_expansion && c == '\'') {
            const char *close = strchr(work + i + 1, '\'');
            int end = close != nullptr ? static_cast<int>(close - work) + 1 : static_cast<int>(strlen(work));
            expand_append(&out, work + i, static_cast<size_t>(end - i));
            i = end;
            continue;
        }
        if (history_comment_char != 0 && c == history_comment_char && c != history_expansion_char &&
            expand_comment_starts(work, i)) {
            expand_append(&out, work + i, strlen(work + i));
            break;
        }
        if (c == history_expansion_char && expand_is_reference(work, i)) {
            expand_reference_result r = expand_history_reference(work, i, out, &out_words);
            if (r.failed) {
                history_word_index_free(&out_words);
                free(out.text);
                free(work);
                *output = r.text;
                return -1;
            }
            expand_append(&out, r.text, strlen(r.text));
            free(r.text);
            expanded = 1;
            last_prints = r.prints;
            i = r.end;
            if (out.too_long) break;
            continue;
        }
        expand_append_char(&out, c);
        i++;
    }

    history_word_index_free(&out_words);
    if (out.too_long) {
        free(out.text);
        *output = expansion_error_message(work, 0, "expanded line too long");
        free(work);
        return -1;
    }
    if (!expanded) {
        free(out.text);
        free(work);
        *output = xstrdup(line);
        return 0;
    }
    free(work);
    *output = expand_take(&out);
    if (last_prints == 1) {
        add_history(*output);
        return 2;
    }
    return 1;
}
