// The history library's internal interface.
#ifndef QUOREL_HISTORY_HISTORY_H
#define QUOREL_HISTORY_HISTORY_H

#include "core/common.h"

// The list: entries oldest first, always terminated by a null slot at index
// history_length; null before the first entry is ever added.
extern history_entry **history_array;
// Pointer slots allocated for history_array (0 before the first allocation).
extern int history_slots;
// The current position, 0..history_length; history_length is the place past
// the newest entry.  Read it through where_history: a host may shrink the
// list under it.
extern int history_position;
// Non-zero while the list is limited to max_input_history entries.
extern int stifle_flag;

#endif
