// The completion entry point the vi completion keys call.  This weak
// definition only serves until the completion engine is linked in: the
// engine's own definition replaces it, and this file goes with it.
#include "core/common.h"
#include "terminal/terminal.h"

// Completion is not available: ring the bell and refuse.
__attribute__((weak)) int qr_complete_internal(int what_to_do)
{
    (void)what_to_do;
    ring_bell();
    return -1;
}
