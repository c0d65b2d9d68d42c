// The two commands that carry every line: self-insert and accept-line.
#include <string.h>

#include "core/core.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"

// Pieces of a long repeated insertion, in copies of the character.
enum { INSERT_PIECE = 1024 };

void insert_repeated(const char *text, int n, int count)
{
    if (count <= 0) return;
    // A key typed once: no block to build.
    if (count == 1 && n < 16) {
        char once[16];
        memcpy(once, text, static_cast<size_t>(n));
        once[n] = '\0';
        qr_insert_text(once);
        return;
    }
    int copies = count < INSERT_PIECE ? count : INSERT_PIECE;
    char *block = static_cast<char *>(xmalloc(static_cast<size_t>(copies) * n + 1));
    for (int i = 0; i < copies; i++) memcpy(block + static_cast<size_t>(i) * n, text, n);
    // Each piece is an insertion, and so an undo record, of its own.
    while (count > 0) {
        int piece = count > INSERT_PIECE ? INSERT_PIECE : count;
        block[static_cast<size_t>(piece) * n] = '\0';
        qr_insert_text(block);
        count -= piece;
    }
    free(block);
}

int cmd_self_insert(int count, int key)
{
    if (count <= 0) return 0;

    if (count == 1 && key != 0 && qr_pending_input == 0 && !macro_is_replaying()) {
        // Keys that have already arrived join this key as one insertion, so
        // a paste costs one redisplay per ring-full, not one per byte.  Keys
        // of a replayed macro or a pending key come first, so a burst is
        // gathered only when the input itself is next.
        insert_typed_ahead(key);
        return 0;
    }

    // The key may be the first byte of a character: the character is what
    // is inserted (count times), never a part of it.
    char character[8];
    character[0] = static_cast<char>(key);
    int n = complete_character_keys(character, 1, 1);
    insert_repeated(character, n, count);
    return 0;
}

int cmd_accept_line(int count, int key)
{
    (void)count;
    (void)key;
    qr_done = 1;
    if (editing_mode == VI_EDITING) {
        vi_finish_insertion();
        vi_reset_redo();
    }
    suggestion_withdraw();
    if (terminal_echo) finish_display();
    return 0;
}
