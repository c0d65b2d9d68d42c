// Temporary history list: enough for the editor to start each line and for
// the demo to keep its lines.  The history library overrides these.
#include <string.h>

#include "core/common.h"
#include "core/history_nav.h"

#define STANDIN __attribute__((weak))

STANDIN int history_base = 1;
STANDIN int history_length = 0;
STANDIN int max_input_history = 0;

STANDIN void using_history(void) {}
STANDIN history_entry *current_history(void) { return nullptr; }
STANDIN int where_history(void) { return 0; }
STANDIN history_entry *replace_history_entry(int which, const char *line, void *data)
{
    (void)which;
    (void)line;
    (void)data;
    return nullptr;
}
STANDIN void add_history(const char *line) { (void)line; }

STANDIN history_entry *saved_edit_line = nullptr;
STANDIN void start_history_use(void) { using_history(); }
STANDIN void free_history_entry(history_entry *entry)
{
    if (entry == nullptr) return;
    free(entry->line);
    free(entry);
}
