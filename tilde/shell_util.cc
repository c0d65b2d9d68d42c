// Small shell-style utilities shared across the library: environment
// lookup, exporting the screen size, single-quoting a text and finding the
// real user's home directory.
#include "tilde/tilde.h"

#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// Size of each environment string buffer; "COLUMNS=" and the longest int
// with its sign and terminator fit with room to spare.
static const size_t screen_size_buffer_size = 24;

// The buffers handed to putenv.  They stay part of the environment for the
// life of the process; later calls write the new value into the same buffer
// so that a terminal that is resized many times does not leave a trail of
// orphaned strings behind.
static char *exported_lines;
static char *exported_columns;

// Returns getenv's own storage for name (not a copy), or null when unset.
const char *lookup_environment(const char *name)
{
    if (name == nullptr) return nullptr;
    return getenv(name);
}

// Formats "name=value" into the buffer kept in *slot (allocating it once)
// and hands it to putenv.
static void shell_put_number(char **slot, const char *name, int value)
{
    if (*slot == nullptr) *slot = static_cast<char *>(xmalloc(screen_size_buffer_size));
    snprintf(*slot, screen_size_buffer_size, "%s=%d", name, value);
    // putenv again even when the buffer was already installed: the host may
    // have replaced or removed the variable since the last call.
    putenv(*slot);
}

// Puts LINES and COLUMNS with the given screen size into the environment.
void export_screen_size(int lines, int columns)
{
    shell_put_number(&exported_lines, "LINES", lines);
    shell_put_number(&exported_columns, "COLUMNS", columns);
}

// Returns a newly allocated copy of text inside single quotes, each quote in
// the text written as quote, backslash, quote, quote; a null text quotes as
// the empty text.
char *single_quote_text(const char *text)
{
    if (text == nullptr) text = "";
    size_t length = 2;
    for (const char *p = text; *p != '\0'; p++) length += (*p == '\'') ? 4 : 1;

    char *result = static_cast<char *>(xmalloc(length + 1));
    char *out = result;
    *out++ = '\'';
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\'') {
            // Close the quoting, add an escaped quote, open it again.
            memcpy(out, "'\\''", 4);
            out += 4;
        } else {
            *out++ = *p;
        }
    }
    *out++ = '\'';
    *out = '\0';
    return result;
}

// Returns the real user's home directory from the password database (the C
// library's storage, valid until the next lookup), or null without an entry.
const char *current_user_home(void)
{
    struct passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}
