// The two commands that carry every line: self-insert and accept-line.
#include <string.h>

#include "core/core.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"

// Pieces of a long repeated insertion; the block has room for the NUL after
// a full piece.
enum { INSERT_PIECE = 1024 };

int cmd_self_insert(int count, int key)
{
    if (count <= 0) return 0;

    if (count == 1) {
        // Keys that have already arrived join this key as one insertion, so
        // a paste costs one redisplay per ring-full, not one per byte.  Keys
        // of a replayed macro or a pending key come first, so a burst is
        // gathered only when the input itself is next.
        if (key != 0 && qr_pending_input == 0 && !macro_is_replaying()) {
            insert_typed_ahead(key);
        } else {
            char one[2] = {static_cast<char>(key), '\0'};
            qr_insert_text(one);
        }
        return 0;
    }

    if (count <= INSERT_PIECE) {
        char *text = static_cast<char *>(xmalloc(count + 1));
        memset(text, key, count);
        text[count] = '\0';
        qr_insert_text(text);
        free(text);
        return 0;
    }

    char block[INSERT_PIECE + 1];
    memset(block, key, INSERT_PIECE);
    while (count > 0) {
        int piece = count > INSERT_PIECE ? INSERT_PIECE : count;
        block[piece] = '\0';
        qr_insert_text(block);
        count -= piece;
    }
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
