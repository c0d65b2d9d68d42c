// Match generation: running a generator into a match list with the common
// prefix in entry 0, removing duplicates, and the two generators the library
// provides, file names and user names.
#include <dirent.h>
#include <pwd.h>
#include <string.h>

#include "bind/bind.h"
#include "complete/complete.h"
#include "core/chars.h"
#include "core/core.h"
#include "keymaps/funmap.h"

// ---- Match lists -------------------------------------------------------------

// Folds only A to Z, whatever the locale, so the prefix is the same everywhere.
static inline int to_lower_ascii(int c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int match_list_length(char **list)
{
    int n = 0;
    if (list != nullptr)
        while (list[n] != nullptr) n++;
    return n;
}

void free_match_list(char **list)
{
    if (list == nullptr) return;
    for (int i = 0; list[i] != nullptr; i++) free(list[i]);
    free(list);
}

char **completion_matches(const char *text, qr_completion_generator generator)
{
    if (generator == nullptr) return nullptr;
    if (text == nullptr) text = "";
    int capacity = 10;
    char **list = static_cast<char **>(xmalloc((capacity + 1) * sizeof(char *)));
    list[1] = nullptr;
    int n = 0;
    for (;;) {
        char *candidate = generator(text, n);
        if (candidate == nullptr) break;
        if (n + 1 == capacity) {
            // Doubling keeps a generator with a hundred thousand names linear.
            capacity += capacity < 10 ? 10 : capacity;
            list = static_cast<char **>(xrealloc(list, (capacity + 1) * sizeof(char *)));
        }
        n++;
        list[n] = candidate;
        list[n + 1] = nullptr;
    }
    if (n == 0) {
        free(list);
        return nullptr;
    }
    set_common_prefix(list, n, text);
    return list;
}

// How far a and b agree from their start, at most limit bytes of a: the
// count in bytes of a, and in bytes of b through *b_agreed (when not null).
// With fold set, case is ignored: in UTF-8 a code point at a time by simple
// case folding (invalid bytes compared exactly), otherwise for A to Z only.
static size_t agreeing_length(const char *a, const char *b, size_t limit, int fold, size_t *b_agreed)
{
    size_t i = 0, j = 0;
    if (!fold) {
        while (i < limit && a[i] != '\0' && a[i] == b[i]) i++;
        j = i;
    } else if (!utf8_mode) {
        while (i < limit && a[i] != '\0' && b[i] != '\0' && to_lower_ascii(a[i]) == to_lower_ascii(b[i])) i++;
        j = i;
    } else {
        int a_length = static_cast<int>(strlen(a));
        int b_length = static_cast<int>(strlen(b));
        while (i < limit && a[i] != '\0' && b[j] != '\0') {
            int ca, cb;
            int na = char_decode(a + i, a_length - static_cast<int>(i), &ca);
            int nb = char_decode(b + j, b_length - static_cast<int>(j), &cb);
            int same = ca >= 0 && cb >= 0 ? code_point_fold(ca) == code_point_fold(cb)
                                          : na == nb && memcmp(a + i, b + j, na) == 0;
            if (!same || i + na > limit) break;
            i += na;
            j += nb;
        }
    }
    if (b_agreed != nullptr) *b_agreed = j;
    return i;
}

// Shortens a prefix of list[1] (prefix bytes, agreed by every match of
// list[1..n]) until it ends between two characters in every match: a
// completion never inserts half of a character, nor a base without the
// marks that the matches go on to join to it.
static size_t whole_character_prefix(char **list, int n, size_t prefix)
{
    const char *first = list[1];
    int first_length = static_cast<int>(strlen(first));
    while (prefix > 0) {
        int whole = 1;
        for (int i = 1; i <= n && whole; i++) {
            size_t at = prefix;
            if (i > 1) agreeing_length(first, list[i], prefix, completion_ignore_case, &at);
            whole = char_is_boundary(list[i], static_cast<int>(strlen(list[i])), static_cast<int>(at));
        }
        if (whole) break;
        int p = static_cast<int>(prefix);
        int start = char_start(first, first_length, p);
        prefix = static_cast<size_t>(start < p ? start : char_prev(first, p));
    }
    return prefix;
}

int set_common_prefix(char **list, int n, const char *text)
{
    if (n == 1) {
        list[0] = list[1];
        list[1] = nullptr;
        return 1;
    }
    // Every match agrees with the first on the common prefix; ignoring
    // case is an equivalence, so comparing each with the first finds it.
    size_t prefix = strlen(list[1]);
    for (int i = 2; i <= n && prefix > 0; i++)
        prefix = agreeing_length(list[1], list[i], prefix, completion_ignore_case, nullptr);
    if (utf8_mode) prefix = whole_character_prefix(list, n, prefix);
    if (prefix == 0 && text != nullptr && text[0] != '\0')
        list[0] = xstrdup(text);
    else
        list[0] = xstrndup(list[1], prefix);
    return n;
}

char **drop_duplicate_matches(char **list)
{
    int total = match_list_length(list);
    if (total > 1) qsort(list + 1, total - 1, sizeof(char *), compare_string_pointers);

    char *old_first = list[0];
    char *first = xstrdup(old_first);
    char **kept = static_cast<char **>(xmalloc((total + 1) * sizeof(char *)));
    kept[0] = first;
    int n = 1;
    int first_removed = 0;
    // Of a run of equal matches the last one survives.
    for (int i = 0; i < total; i++) {
        if (i + 1 < total && strcmp(list[i], list[i + 1]) == 0) {
            free(list[i]);
            if (i == 0) first_removed = 1;
            continue;
        }
        if (i > 0) kept[n++] = list[i];
    }
    kept[n] = nullptr;
    if (!first_removed) free(old_first);

    // One surviving match that equals the prefix means: one match.
    if (n == 2 && strcmp(kept[1], kept[0]) == 0) {
        free(kept[1]);
        kept[1] = nullptr;
    }
    return kept;
}

// ---- File names ------------------------------------------------------------------

static DIR *dir_handle = nullptr;
static char *dir_name = nullptr;
static char *typed_dir_name = nullptr;
static char *name_part = nullptr;
static size_t name_part_length = 0;

// Releases what the file-name generator keeps between calls.
static void filename_generator_reset(void)
{
    if (dir_handle != nullptr) closedir(dir_handle);
    dir_handle = nullptr;
    free(dir_name);
    free(name_part);
    free(typed_dir_name);
    dir_name = name_part = typed_dir_name = nullptr;
}

// Whether a directory entry's name is a candidate for name_part.
static int filename_entry_matches(const char *entry)
{
    if (name_part_length == 0) return strcmp(entry, ".") != 0 && strcmp(entry, "..") != 0;
    if (completion_ignore_case && utf8_mode)
        return agreeing_length(name_part, entry, name_part_length, 1, nullptr) == name_part_length;
    if (completion_ignore_case) {
        if (to_lower_byte(entry[0]) != to_lower_byte(name_part[0])) return 0;
        if (strlen(entry) < name_part_length) return 0;
        return compare_prefix_nocase(entry, name_part, static_cast<int>(name_part_length)) == 0;
    }
    return entry[0] == name_part[0] && strncmp(entry, name_part, name_part_length) == 0;
}

// Joins a directory, a slash unless it ends with one, and a name.
static char *filename_join(const char *dir, int add_slash, const char *name)
{
    size_t d = strlen(dir), n = strlen(name);
    char *path = static_cast<char *>(xmalloc(d + n + 2));
    memcpy(path, dir, d);
    if (add_slash && (d == 0 || dir[d - 1] != '/')) path[d++] = '/';
    memcpy(path + d, name, n + 1);
    return path;
}

char *filename_completion_function(const char *text, int state)
{
    if (state == 0) {
        filename_generator_reset();
        if (text == nullptr) text = "";
        name_part = xstrdup(text);
        const char *slash = strrchr(text, '/');
        if (slash != nullptr) {
            free(name_part);
            name_part = xstrdup(slash + 1);
            dir_name = xstrndup(text, static_cast<size_t>(slash - text) + 1);
        } else {
            dir_name = xstrdup(".");
        }
        typed_dir_name = xstrdup(dir_name);
        if (dir_name[0] == '~') {
            char *expanded = tilde_expand(dir_name);
            free(dir_name);
            dir_name = expanded;
        }
        // The hook may hand back a new string; it has freed the old one.
        if (qr_directory_completion_hook != nullptr && qr_directory_completion_hook(&dir_name) != 0) {
            free(typed_dir_name);
            typed_dir_name = xstrdup(dir_name != nullptr ? dir_name : "");
        }
        if (dir_name == nullptr) dir_name = xstrdup(".");
        dir_handle = opendir(dir_name);
        name_part_length = strlen(name_part);
        qr_filename_completion_desired = 1;
    }
    if (dir_name == nullptr) return nullptr;

    struct dirent *entry = nullptr;
    while (dir_handle != nullptr && (entry = readdir(dir_handle)) != nullptr)
        if (filename_entry_matches(entry->d_name)) break;
    if (dir_handle == nullptr || entry == nullptr) {
        filename_generator_reset();
        return nullptr;
    }

    if (strcmp(dir_name, ".") == 0) return xstrdup(entry->d_name);
    if (expand_tilde && typed_dir_name[0] == '~') return filename_join(dir_name, 1, entry->d_name);
    return filename_join(typed_dir_name, 0, entry->d_name);
}

// ---- User names ----------------------------------------------------------------------

static char *user_part = nullptr;
static size_t user_part_length = 0;
static int user_tilde = 0;
static int user_first_char = 0;
static struct passwd *user_entry = nullptr;
static int user_database_open = 0;

char *username_completion_function(const char *text, int state)
{
    if (text == nullptr) text = "";
    if (state == 0) {
        free(user_part);
        user_first_char = static_cast<unsigned char>(text[0]);
        user_tilde = user_first_char == '~';
        user_part = xstrdup(user_tilde ? text + 1 : text);
        user_part_length = strlen(user_part);
        setpwent();
        user_database_open = 1;
    }
    if (!user_database_open) return nullptr;

    while ((user_entry = getpwent()) != nullptr) {
        const char *name = user_entry->pw_name;
        if (name == nullptr) continue;
        if (user_part_length == 0) break;
        if (name[0] == user_part[0] && strncmp(name, user_part, user_part_length) == 0) break;
    }
    if (user_entry == nullptr) {
        endpwent();
        user_database_open = 0;
        return nullptr;
    }
    if (!user_tilde) return xstrdup(user_entry->pw_name);
    qr_filename_completion_desired = 1;
    return filename_join("~", 0, user_entry->pw_name);
}
