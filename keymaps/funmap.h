// The command-name table's internal operations.
#ifndef QUOREL_KEYMAPS_FUNMAP_H
#define QUOREL_KEYMAPS_FUNMAP_H

#include "core/common.h"

// Appends a (name, function) entry; the name is not copied.
void funmap_add(const char *name, command_fn function);
// A newly allocated, null-terminated, sorted array of every entry's name
// (the names themselves are not copied), or null when the table is empty.
const char **funmap_sorted_names(void);
// qsort comparison for arrays of string pointers.
int compare_string_pointers(const void *a, const void *b);
int funmap_count(void);
int funmap_capacity(void);

#endif
