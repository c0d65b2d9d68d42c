// Shared helpers every subsystem of the library uses: the allocation
// wrappers and byte classification that is safe for bytes 128..255.
#ifndef QUOREL_CORE_COMMON_H
#define QUOREL_CORE_COMMON_H

#include <stddef.h>
#include <stdlib.h>
#include <ctype.h>

#include "quorel/quorel.h"
#include "quorel/history.h"
#include "quorel/tilde.h"

// Allocation that never fails: on exhaustion the process ends with status 2
// after "xmalloc: out of virtual memory" (or "xrealloc: ...") on stderr.
void *xmalloc(size_t size);
// As realloc; a null pointer allocates.
void *xrealloc(void *pointer, size_t size);
// A newly allocated copy of a NUL-terminated string (null for null).
char *xstrdup(const char *text);
// A newly allocated copy of the first n bytes of text, NUL-terminated.
char *xstrndup(const char *text, size_t n);

// Byte classes.  Keys and line bytes are 0..255; the C library's classes
// take an unsigned char value, so every test goes through these.
static inline int byte_of(int c) { return c & 0xff; }
static inline int is_alnum_byte(int c) { return isalnum((unsigned char)c); }
static inline int is_digit_byte(int c) { return c >= '0' && c <= '9'; }
static inline int is_upper_byte(int c) { return isupper((unsigned char)c); }
static inline int is_lower_byte(int c) { return islower((unsigned char)c); }
static inline int is_print_byte(int c) { return isprint((unsigned char)c); }
static inline int to_lower_byte(int c) { return tolower((unsigned char)c); }
static inline int to_upper_byte(int c) { return toupper((unsigned char)c); }

// Control and meta notation for key codes.
static inline int ctrl_key(int c) { return c & 0x1f; }
static inline int meta_key(int c) { return c | 0x80; }

#define ESC_KEY 27
#define DEL_KEY 127

#endif
