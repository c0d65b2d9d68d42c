// Character-set defaults from the locale.  When the user's locale names
// one of the known single-byte character sets, bytes 128..255 are text
// rather than meta keys, so they are read whole, inserted and shown as
// themselves.  When it names UTF-8, the line's text is UTF-8: the same three
// settings, and characters of several bytes (see core/chars.h).  The init
// file, read afterwards, can still change any of this.
//
// The library never sets the locale itself: it asks the C library which
// character set the host chose, and when the host chose none (many never
// call setlocale) it reads the locale the environment names.
#include <langinfo.h>
#include <stdlib.h>
#include <string.h>

#include "bind/settings.h"
#include "core/chars.h"
#include "terminal/terminal.h"

// The character sets, normalised, that turn the eight-bit defaults on.
static const char *const eight_bit_codesets[] = {
    "iso88591", "iso88592", "iso88593", "iso88594", "iso88595", "iso88596",
    "iso88597", "iso88598", "iso88599", "iso885910", "koi8r",
};

// ASCII letters and digits only: locale names are ASCII, and the C library's
// classes would follow whatever locale the host has set.
static int locale_is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True for an ASCII decimal digit.
static int locale_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Finds the character-set part of a locale name (language, optionally "_"
// territory, optionally "." character set, optionally "@" modifier); when
// there is no usable one, the whole name stands for it.
const char *find_codeset(const char *name, size_t *length)
{
    const char *cp = name;
    *length = strlen(name);

    // The language part.
    while (*cp && !strchr("_@+,", *cp)) cp++;
    if (cp == name) return name;

    if (*cp == '_') {
        // The territory.
        do {
            cp++;
        } while (*cp && !strchr(".@+,_", *cp));
    }

    if (*cp != '.') return name;
    const char *codeset = ++cp;
    while (*cp && *cp != '@') cp++;
    size_t n = static_cast<size_t>(cp - codeset);
    if (n < 2) return name;
    *length = n;
    return codeset;
}

// A character-set name (length bytes) reduced to its lower-case letters
// and digits, with "iso" in front of one made of digits alone; newly
// allocated, or null when memory runs out.
static char *normalize_codeset_text(const char *codeset, size_t length)
{
    size_t kept = 0;
    int only_digits = 1;
    for (size_t i = 0; i < length; i++) {
        if (locale_is_letter(codeset[i])) {
            kept++;
            only_digits = 0;
        } else if (locale_is_digit(codeset[i])) {
            kept++;
        }
    }
    // "Only digits" needs at least one: an empty result stays empty.
    int prefix = only_digits && kept > 0 ? 3 : 0;

    // The C allocator directly: running out here only means the defaults
    // stay as they are, which is no reason to end the host's process.
    char *result = static_cast<char *>(malloc(prefix + kept + 1));
    if (result == nullptr) return nullptr;
    char *out = result;
    if (prefix) {
        memcpy(out, "iso", 3);
        out += 3;
    }
    for (size_t i = 0; i < length; i++) {
        char c = codeset[i];
        if (locale_is_letter(c))
            *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        else if (locale_is_digit(c))
            *out++ = c;
    }
    *out = '\0';
    return result;
}

// The character-set part of a locale name reduced to its lower-case letters
// and digits, with "iso" in front of one made of digits alone; newly
// allocated, or null when memory runs out.
char *normalize_codeset(const char *name)
{
    size_t length;
    const char *codeset = find_codeset(name, &length);
    return normalize_codeset_text(codeset, length);
}

// The locale name that governs character classes: the first of LC_ALL,
// LC_CTYPE and LANG that has a value.  An empty variable counts as unset,
// as it does for the C library's own locale selection.
static const char *locale_ctype_name(void)
{
    static const char *const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *variable : variables) {
        const char *value = getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

// Turns on the eight-bit defaults (meta input, no meta conversion, meta
// output) when the locale names a known eight-bit character set; returns
// whether it did.
int detect_eight_bit_locale(void)
{
    const char *name = locale_ctype_name();
    if (name == nullptr) return 0;

    char *codeset = normalize_codeset(name);
    if (codeset == nullptr) return 0;

    int found = 0;
    for (const char *known : eight_bit_codesets) {
        if (strcmp(codeset, known) == 0) {
            found = 1;
            break;
        }
    }
    if (found) {
        input_meta = 1;
        convert_meta = 0;
        output_meta = 1;
    }
    free(codeset);
    return found;
}

// The character sets, normalised, that the C library reports for its C and
// POSIX locales: the host has not chosen a locale.
static const char *const unchosen_codesets[] = {"ansix341968", "ascii", "usascii", "iso646", ""};

// 1 when the normalised character set is UTF-8, 0 when it is another one,
// -1 when it says that the host chose no locale.
static int locale_codeset_says_utf8(const char *normalised)
{
    for (const char *unchosen : unchosen_codesets)
        if (strcmp(normalised, unchosen) == 0) return -1;
    return strcmp(normalised, "utf8") == 0 ? 1 : 0;
}

// Whether the locale in force is a UTF-8 one: the host's choice when it
// made one, else the environment's.
static int locale_is_utf8(void)
{
    const char *codeset = nl_langinfo(CODESET);
    if (codeset != nullptr) {
        char *normalised = normalize_codeset_text(codeset, strlen(codeset));
        if (normalised != nullptr) {
            int says = locale_codeset_says_utf8(normalised);
            free(normalised);
            if (says >= 0) return says;
        }
    }
    // In a name the character set follows the first dot, up to a
    // modifier: C.UTF-8 and en_US.utf8@euro name UTF-8, and so does a bare
    // UTF-8.  (The eight-bit rule above asks for a territory as well; the
    // C.UTF-8 locale has none.)
    const char *name = locale_ctype_name();
    if (name == nullptr) return 0;
    const char *dot = strchr(name, '.');
    const char *named = dot != nullptr ? dot + 1 : name;
    char *normalised = normalize_codeset_text(named, strcspn(named, "@"));
    if (normalised == nullptr) return 0;
    int says = strcmp(normalised, "utf8") == 0;
    free(normalised);
    return says;
}

void utf8_mode_defaults(void)
{
    input_meta = 1;
    convert_meta = 0;
    output_meta = 1;
}

int detect_utf8_locale(void)
{
    if (!locale_is_utf8()) return 0;
    utf8_mode = 1;
    utf8_mode_defaults();
    return 1;
}
