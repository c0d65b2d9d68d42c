// The allocation wrappers: every allocation of the library goes through
// them, so no other function ever has to report running out of memory.
#include "core/common.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Reports exhaustion on behalf of the named wrapper and ends the process.
[[noreturn]] static void memory_exhausted(const char *who)
{
    fprintf(stderr, "%s: out of virtual memory\n", who);
    exit(2);
}

void *xmalloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (p == nullptr) memory_exhausted("xmalloc");
    return p;
}

void *xrealloc(void *pointer, size_t size)
{
    void *p = pointer ? realloc(pointer, size ? size : 1) : malloc(size ? size : 1);
    if (p == nullptr) memory_exhausted("xrealloc");
    return p;
}

char *xstrdup(const char *text)
{
    if (text == nullptr) return nullptr;
    size_t n = strlen(text);
    char *copy = static_cast<char *>(xmalloc(n + 1));
    memcpy(copy, text, n + 1);
    return copy;
}

char *xstrndup(const char *text, size_t n)
{
    char *copy = static_cast<char *>(xmalloc(n + 1));
    memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}
