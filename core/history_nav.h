// The editor's side of the history: the typed line put aside while the user
// walks the list, and edited entries kept with their undo lists.
#ifndef QUOREL_CORE_HISTORY_NAV_H
#define QUOREL_CORE_HISTORY_NAV_H

#include "core/common.h"

extern history_entry *saved_edit_line;

void start_history_use(void);
void free_history_entry(history_entry *entry);
void sync_history_entry(void);
void save_edit_line(void);
void restore_edit_line(void);
void load_history_line(history_entry *entry);

// Frees an undo list that is parked somewhere other than the current line
// (in an entry's data or the put-aside line); null is allowed.
void history_nav_free_parked_undo(void *list);

#endif
