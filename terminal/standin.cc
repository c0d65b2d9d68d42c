// Temporary: signal handling and the eight-bit locale defaults are not in
// the library yet.  Weak, so the real code of the same names replaces them.
#include "core/core.h"
#include "terminal/terminal.h"

#define STANDIN __attribute__((weak))

STANDIN int qr_set_signals(void)
{
    return 0;
}

STANDIN int qr_clear_signals(void)
{
    return 0;
}

STANDIN int detect_eight_bit_locale(void)
{
    return 0;
}
