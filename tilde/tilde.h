// Tilde expansion's internal side and the shell-style utilities the rest of
// the library shares: environment lookup, screen-size export, quoting and
// the user's home directory.
#ifndef QUOREL_TILDE_TILDE_H
#define QUOREL_TILDE_TILDE_H

#include "core/common.h"

// getenv's result (not a copy), or null when unset.
const char *lookup_environment(const char *name);
// Puts "LINES=%d" and "COLUMNS=%d" into the environment (never freed).
void export_screen_size(int lines, int columns);
// A newly allocated single-quoted copy of text, inner quotes escaped.
char *single_quote_text(const char *text);
// The real user's home directory from the password database, or null.
const char *current_user_home(void);

#endif
