// The editor's side of the history: walking the list line by line, the line
// being typed put aside while the user browses, and the edits made to each
// entry kept in the entry (its text and, in `data`, its undo list) so that
// coming back to it later finds it as it was left.
#include <string.h>

#include "core/core.h"
#include "core/history_nav.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

history_entry *saved_edit_line = nullptr;

// Whether the undo list in saved_edit_line is held there alone.  Until an
// entry is loaded, the line put aside and the line being edited share one
// list (the current one), which the end of the line frees; once an entry's
// list has taken its place, the saved line is the only holder.
static int saved_edit_line_holds_undo = 0;

void history_nav_free_parked_undo(void *list)
{
    if (list == nullptr) return;
    undo_record *current = undo_list;
    undo_list = static_cast<undo_record *>(list);
    free_undo_list();
    undo_list = current;
}

// Puts text into the line buffer as the whole line, the point at its end.
static void history_nav_set_line(const char *text)
{
    int n = static_cast<int>(strlen(text));
    ensure_line_capacity(n);
    memcpy(qr_line_buffer, text, n + 1);
    qr_point = qr_end = n;
}

// Starts a new line positioned past the newest entry, with nothing put aside.
void start_history_use(void)
{
    using_history();
    if (saved_edit_line != nullptr) {
        // The line was accepted while browsing: the typed line's undo list,
        // when parked only here, goes with it.
        if (saved_edit_line_holds_undo) history_nav_free_parked_undo(saved_edit_line->data);
        free_history_entry(saved_edit_line);
        saved_edit_line = nullptr;
    }
    saved_edit_line_holds_undo = 0;
}

// Frees an entry that is no longer in the list: its text and the record,
// never its data, which belongs to whoever parked it there.
void free_history_entry(history_entry *entry)
{
    if (entry == nullptr) return;
    free(entry->line);
    free(entry);
}

// Stores the line and its undo list in the current entry when they are
// not what the entry already holds, so edits survive moving away.  The text
// is compared as well as the list: typing extends the newest undo record in
// place, and a freed record can come back at the same address, so an equal
// list pointer does not mean that nothing was edited.
void sync_history_entry(void)
{
    history_entry *entry = current_history();
    if (entry == nullptr) return;
    if (entry->data == undo_list && entry->line != nullptr && strcmp(entry->line, qr_line_buffer) == 0)
        return;
    history_entry *old = replace_history_entry(where_history(), qr_line_buffer, undo_list);
    free_history_entry(old);
}

// While the user is on the line being typed, a copy put aside earlier (by a
// move into an empty history that found nothing) is stale: bring it up to
// date so that coming back does not throw away what was typed since.
static void history_nav_refresh_saved_line(void)
{
    if (saved_edit_line == nullptr || current_history() != nullptr) return;
    free(saved_edit_line->line);
    saved_edit_line->line = xstrdup(qr_line_buffer);
    // The old undo list is the tail of the current one (or was undone and
    // freed already): nothing to free here.
    saved_edit_line->data = undo_list;
    saved_edit_line_holds_undo = 0;
}

// Puts the line being typed aside, with its undo list, on the first move
// into the history.
void save_edit_line(void)
{
    if (saved_edit_line != nullptr) {
        history_nav_refresh_saved_line();
        return;
    }
    history_entry *entry = static_cast<history_entry *>(xmalloc(sizeof(history_entry)));
    entry->line = xstrdup(qr_line_buffer);
    entry->data = undo_list;
    saved_edit_line = entry;
    saved_edit_line_holds_undo = 0;
}

// Gives the line put aside back, with its undo list; rings the bell when
// nothing was put aside.
void restore_edit_line(void)
{
    if (saved_edit_line == nullptr) {
        ring_bell();
        return;
    }
    history_nav_set_line(saved_edit_line->line);
    undo_list = static_cast<undo_record *>(saved_edit_line->data);
    free_history_entry(saved_edit_line);
    saved_edit_line = nullptr;
    saved_edit_line_holds_undo = 0;
}

// Shows an entry in the line buffer, taking over its parked undo list.
void load_history_line(history_entry *entry)
{
    history_nav_set_line(entry->line);
    undo_list = static_cast<undo_record *>(entry->data);
    if (saved_edit_line != nullptr) saved_edit_line_holds_undo = 1;
    if (editing_mode == VI_EDITING) qr_point = 0;
}

// previous-history: shows the entry count lines back, putting the typed line aside first.
int cmd_previous_history(int count, int key)
{
    if (count < 0) return cmd_next_history(negated_count(count), key);
    if (count == 0) return 0;

    save_edit_line();
    sync_history_entry();

    history_entry *last = nullptr;
    while (count-- > 0) {
        history_entry *entry = previous_history();
        if (entry == nullptr) break;
        last = entry;
    }
    if (last == nullptr) {
        ring_bell();
        return -1;
    }
    load_history_line(last);
    return 0;
}

// next-history: shows the entry count lines forward, or the typed line past the newest.
int cmd_next_history(int count, int key)
{
    if (count < 0) return cmd_previous_history(negated_count(count), key);
    if (count == 0) return 0;

    history_nav_refresh_saved_line();
    sync_history_entry();

    history_entry *entry = nullptr;
    while (count-- > 0) {
        entry = next_history();
        if (entry == nullptr) break;
    }
    if (entry != nullptr) {
        load_history_line(entry);
        return 0;
    }
    if (saved_edit_line == nullptr) {
        ring_bell();
        return -1;
    }
    restore_edit_line();
    return 0;
}

// beginning-of-history: shows the oldest entry.
int cmd_beginning_of_history(int count, int key)
{
    (void)count;
    return cmd_previous_history(where_history() + 1, key);
}

// end-of-history: goes back to the line being typed.
int cmd_end_of_history(int count, int key)
{
    (void)count;
    (void)key;
    history_nav_refresh_saved_line();
    sync_history_entry();
    using_history();
    if (saved_edit_line == nullptr) {
        ring_bell();
        return -1;
    }
    restore_edit_line();
    return 0;
}
