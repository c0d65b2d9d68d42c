// Commands whose code is not in the library yet: each rings the bell and
// refuses.  Weak, so the real command of the same name replaces it.
#include "core/core.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

#define PENDING_COMMAND(name) \
    __attribute__((weak)) int name(int count, int key) \
    { \
        (void)count; \
        (void)key; \
        ring_bell(); \
        return -1; \
    }

PENDING_COMMAND(cmd_forward_search_history)
PENDING_COMMAND(cmd_history_search_backward)
PENDING_COMMAND(cmd_history_search_forward)
PENDING_COMMAND(cmd_non_incremental_forward_search_history)
PENDING_COMMAND(cmd_non_incremental_reverse_search_history)
PENDING_COMMAND(cmd_non_incremental_forward_search_history_again)
PENDING_COMMAND(cmd_non_incremental_reverse_search_history_again)
PENDING_COMMAND(cmd_reverse_search_history)
