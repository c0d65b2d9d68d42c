// Temporary vi layer: the mode switches the core needs.  The vi code
// overrides these weak definitions.
#include "core/core.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "vi/vi.h"

// Weak, mostly empty versions of the vi hooks the core calls; the two mode commands only swap
// current_keymap, and the point-moving ones step back one byte.
#define STANDIN __attribute__((weak))

STANDIN void vi_reset_marks(void) {}
STANDIN void vi_keep_point_off_end(void)
{
    // With qr_end 5 and the point at 5, the point moves to 4; an empty line is left at 0.
    if (qr_point != 0 && qr_point == qr_end) qr_point--;
}
STANDIN int vi_is_text_command(int key)
{
    (void)key;
    return 0;
}
STANDIN void vi_remember_command(int key, int count, int sign)
{
    (void)key;
    (void)count;
    (void)sign;
}
STANDIN void vi_finish_insertion(void) {}
STANDIN void vi_reset_redo(void) {}

STANDIN int cmd_vi_insertion_mode(int count, int key)
{
    (void)count;
    (void)key;
    current_keymap = vi_insertion_keymap;
    return 0;
}

STANDIN int cmd_vi_movement_mode(int count, int key)
{
    (void)count;
    (void)key;
    // Leaving insertion steps back one byte, onto the last character typed.
    if (qr_point > 0) qr_point--;
    current_keymap = vi_movement_keymap;
    return 0;
}
