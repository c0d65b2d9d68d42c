// Tilde expansion: "~" and "~name" at the start of a text, or after one of
// the configured prefixes, are replaced by home directories.
#include "tilde/tilde.h"

#include <pwd.h>
#include <string.h>

// The default places where a tilde word may begin inside a text (after a
// space or a tab) and the default ends of a word (a space or a newline).
// Kept as writable arrays because the exported type is char **.
static char tilde_prefix_space[] = " ~";
static char tilde_prefix_tab[] = "\t~";
static char *tilde_default_prefixes[] = {tilde_prefix_space, tilde_prefix_tab, nullptr};
static char tilde_suffix_space[] = " ";
static char tilde_suffix_newline[] = "\n";
static char *tilde_default_suffixes[] = {tilde_suffix_space, tilde_suffix_newline, nullptr};

tilde_hook_fn tilde_expansion_preexpansion_hook = nullptr;
tilde_hook_fn tilde_expansion_failure_hook = nullptr;
char **tilde_additional_prefixes = tilde_default_prefixes;
char **tilde_additional_suffixes = tilde_default_suffixes;

// A growing output string; plain data so that nothing needs a destructor.
struct tilde_buffer {
    char *text;
    size_t used;
    size_t size;
};

// Appends n bytes of piece to the buffer, growing it as needed.
static void tilde_buffer_append(tilde_buffer *buffer, const char *piece, size_t n)
{
    if (buffer->used + n + 1 > buffer->size) {
        buffer->size = buffer->used + n + 20;
        buffer->text = static_cast<char *>(xrealloc(buffer->text, buffer->size));
    }
    memcpy(buffer->text + buffer->used, piece, n);
    buffer->used += n;
    buffer->text[buffer->used] = '\0';
}

// Finds where the next tilde word starts in text: returns the index of its
// '~' (the text's length when there is none).  Empty prefix strings are
// skipped: they have no '~' to start a word.
static size_t find_tilde_start(const char *text)
{
    if (text[0] == '\0' || text[0] == '~') return 0;
    if (tilde_additional_prefixes == nullptr) return strlen(text);
    for (size_t i = 0; text[i] != '\0'; i++) {
        for (char **prefix = tilde_additional_prefixes; *prefix != nullptr; prefix++) {
            size_t length = strlen(*prefix);
            if (length == 0) continue;
            if (strncmp(text + i, *prefix, length) == 0) return i + length - 1;
        }
    }
    return strlen(text);
}

// Finds the length of the tilde word at the start of text: up to the first
// '/', the first configured suffix, or the end.  Empty suffix strings are
// skipped: they would end every word before it begins.
static size_t find_tilde_end(const char *text)
{
    size_t i = 0;
    for (; text[i] != '\0' && text[i] != '/'; i++) {
        if (tilde_additional_suffixes == nullptr) continue;
        for (char **suffix = tilde_additional_suffixes; *suffix != nullptr; suffix++) {
            size_t length = strlen(*suffix);
            if (length != 0 && strncmp(text + i, *suffix, length) == 0) return i;
        }
    }
    return i;
}

// Returns a newly allocated string: directory (when neither null nor empty)
// followed by rest.
static char *tilde_join(const char *directory, const char *rest)
{
    size_t directory_length = directory != nullptr ? strlen(directory) : 0;
    size_t rest_length = strlen(rest);
    char *result = static_cast<char *>(xmalloc(directory_length + rest_length + 1));
    if (directory_length != 0) memcpy(result, directory, directory_length);
    memcpy(result + directory_length, rest, rest_length + 1);
    return result;
}

// Expands one word that starts with '~' and a user name; rest points at the
// word's text after the name (empty or starting with '/').
static char *tilde_expand_user(const char *word, const char *rest)
{
    // The name is copied whole, whatever its length, so that the hooks get
    // a string of their own and no fixed-size buffer is involved.
    char *name = xstrndup(word + 1, static_cast<size_t>(rest - (word + 1)));

    if (tilde_expansion_preexpansion_hook != nullptr) {
        char *directory = tilde_expansion_preexpansion_hook(name);
        if (directory != nullptr) {
            char *result = tilde_join(directory, rest);
            free(directory);
            free(name);
            return result;
        }
    }

    char *result = nullptr;
    struct passwd *entry = getpwnam(name);
    if (entry != nullptr) {
        // The entry lives in the C library's storage: copy it out now.
        result = tilde_join(entry->pw_dir, rest);
    } else if (tilde_expansion_failure_hook != nullptr) {
        char *directory = tilde_expansion_failure_hook(name);
        if (directory != nullptr) {
            result = tilde_join(directory, rest);
            free(directory);
        }
    }
    endpwent();
    free(name);
    return result != nullptr ? result : xstrdup(word);
}

// Expands a single word: a leading "~" or "~name" becomes a home directory;
// anything else comes back as a copy.  Null gives null.
char *tilde_expand_word(const char *word)
{
    if (word == nullptr) return nullptr;
    if (word[0] != '~') return xstrdup(word);

    const char *rest = strchr(word, '/');
    if (rest == nullptr) rest = word + strlen(word);

    if (rest == word + 1) {
        // Bare "~": the user's own home, from the environment first.
        const char *home = lookup_environment("HOME");
        if (home == nullptr) home = current_user_home();
        return tilde_join(home, rest);
    }
    return tilde_expand_user(word, rest);
}

// Expands every tilde word of text (at its start, or after one of the
// configured prefixes) and returns the result as a newly allocated string;
// null, like a null word, gives null.
char *tilde_expand(const char *text)
{
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);

    tilde_buffer output;
    output.size = (strchr(text, '~') != nullptr ? length + 16 : length + 1);
    output.text = static_cast<char *>(xmalloc(output.size));
    output.text[0] = '\0';
    output.used = 0;

    const char *rest = text;
    for (;;) {
        size_t start = find_tilde_start(rest);
        tilde_buffer_append(&output, rest, start);
        rest += start;

        size_t end = find_tilde_end(rest);
        if (start == 0 && end == 0) {
            // Nothing more to expand.  Whatever text is left (only possible
            // when host-set prefixes or suffixes end a word before it begins)
            // is kept rather than dropped.
            tilde_buffer_append(&output, rest, strlen(rest));
            break;
        }

        char *word = xstrndup(rest, end);
        rest += end;
        char *expansion = tilde_expand_word(word);
        free(word);
        tilde_buffer_append(&output, expansion, strlen(expansion));
        free(expansion);
    }
    return output.text;
}
