// The undo list: every change to the line is recorded when it is made, and
// undo applies the inverse of the newest records, a whole group at a time.
#include "core/core.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

// Each change to the line is pushed onto a singly linked list, newest first, and undo pops records
// and applies their inverse. qr_do_undo counts group-finish records and keeps popping until every
// group it entered is closed, so a bracketed change undoes in one call. qr_modifying records a
// span that is about to change as a deleted-and-inserted pair inside one group.
undo_record *undo_list = nullptr;
int undo_in_progress = 0;
int undo_group_depth = 0;

void qr_add_undo(int kind, int start, int end, char *text)
{
    undo_record *record = static_cast<undo_record *>(xmalloc(sizeof(undo_record)));
    record->kind = kind;
    record->start = start;
    record->end = end;
    record->text = text;
    record->next = undo_list;
    undo_list = record;
}

void free_undo_list(void)
{
    while (undo_list != nullptr) {
        undo_record *record = undo_list;
        undo_list = record->next;
        // Only deleted-text records own text; the other kinds carry none to free.
        if (record->kind == UNDO_DELETED_TEXT) free(record->text);
        free(record);
    }
}

int qr_begin_undo_group(void)
{
    qr_add_undo(UNDO_GROUP_START, 0, 0, nullptr);
    undo_group_depth++;
    return 0;
}

int qr_end_undo_group(void)
{
    qr_add_undo(UNDO_GROUP_FINISH, 0, 0, nullptr);
    undo_group_depth--;
    return 0;
}

int qr_modifying(int start, int end)
{
    // A reversed range names the same span, so (5, 2) records 2..5.
    if (start > end) {
        int t = start;
        start = end;
        end = t;
    }
    if (start == end) return 0;
    char *copy = qr_copy_text(start, end);
    qr_begin_undo_group();
    qr_add_undo(UNDO_DELETED_TEXT, start, end, copy);
    // Undo meets these newest first: INSERTED deletes what then occupies start..end, and DELETED
    // puts back the saved copy, restoring the old text.
    qr_add_undo(UNDO_INSERTED_TEXT, start, end, nullptr);
    qr_end_undo_group();
    return 0;
}

// Resolves the special positions a host record may hold: -1 the point,
// -2 the end of the line; anything else is kept within the line.
static int undo_position(int where)
{
    if (where == -1) return qr_point;
    if (where == -2) return qr_end;
    if (where < 0) return 0;
    return where > qr_end ? qr_end : where;
}

int qr_do_undo(void)
{
    int open_groups = 0;
    do {
        if (undo_list == nullptr) return 0;
        undo_in_progress = 1;
        undo_record *record = undo_list;
        switch (record->kind) {
        case UNDO_DELETED_TEXT: {
            int start = undo_position(record->start);
            qr_point = start;
            if (record->text) qr_insert_text(record->text);
            free(record->text);
            record->text = nullptr;
            break;
        }
        case UNDO_INSERTED_TEXT: {
            int start = undo_position(record->start);
            int end = undo_position(record->end);
            qr_delete_text(start, end);
            qr_point = start < end ? start : end;
            break;
        }
        case UNDO_GROUP_FINISH:
            open_groups++;
            break;
        case UNDO_GROUP_START:
            // A start with no open group means the undo began inside an unfinished group: the bell
            // rings, the record is still dropped, and the loop ends.
            if (open_groups > 0)
                open_groups--;
            else
                ring_bell();
            break;
        default:
            break;
        }
        undo_in_progress = 0;
        undo_list = record->next;
        free(record);
    } while (open_groups != 0);
    return 1;
}

int cmd_undo(int count, int key)
{
    (void)key;
    if (count < 0) return 0;
    while (count-- > 0) {
        // A zero return means the list is empty, so a count of 3 against a single group undoes it
        // and then rings once.
        if (!qr_do_undo()) {
            ring_bell();
            break;
        }
    }
    return 0;
}

int cmd_revert_line(int count, int key)
{
    (void)count;
    (void)key;
    if (undo_list == nullptr) {
        ring_bell();
        return 0;
    }
    while (undo_list != nullptr) qr_do_undo();
    return 0;
}

int vi_undo_command(int count, int key)
{
    return cmd_undo(count, key);
}
