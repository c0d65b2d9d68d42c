// The history list: earlier lines oldest first in a flat, null-terminated
// array, a current position for walking it, and an optional limit under
// which the oldest entries are discarded as new ones arrive.
#include "history/history.h"

#include <limits.h>
#include <string.h>

// The array grows in steps of this many slots and never shrinks.
static const int history_growth_step = 50;

history_entry **history_array = nullptr;
int history_slots = 0;
// The allocation that history_array points into, and how far into it the
// list starts.  Dropping the oldest entries slides history_array forward
// instead of moving every slot down, so a full stifled list takes each new
// line in constant time; the window moves back to the start only when it
// reaches the end of the allocation.
static history_entry **history_storage = nullptr;
static int history_window_offset = 0;
int history_position = 0;
int stifle_flag = 0;

void (*history_change_observer)(int change, int index, int count) = nullptr;

// Tells the observer, if any, what changed.
static void history_notify(int change, int index, int count)
{
    if (history_change_observer != nullptr) history_change_observer(change, index, count);
}

int history_base = 1;
int history_length = 0;
int max_input_history = 0;

// Frees an entry the list owns: its text, then the record.  The data pointer
// belongs to the application and is left alone.
static void history_discard_entry(history_entry *entry)
{
    if (entry == nullptr) return;
    free(entry->line);
    free(entry);
}

// Makes a new record holding a copy of line and the given data.
static history_entry *history_new_entry(const char *line, void *data)
{
    history_entry *entry = static_cast<history_entry *>(xmalloc(sizeof *entry));
    entry->line = xstrdup(line);
    entry->data = data;
    return entry;
}

// The position as callers may use it: a host that removed or discarded
// entries (from a hook, in the middle of a line) can leave history_position
// past the end, where slots hold stale pointers or nothing at all, so
// anything above history_length counts as history_length.
static int history_effective_position(void)
{
    if (history_position < 0) return 0;
    if (history_position > history_length) return history_length;
    return history_position;
}

// Discards the count oldest entries and moves the rest (and the terminator)
// down; returns the number discarded.  The numbering is the caller's: adding
// raises the base, stifling assigns it.
static int history_discard_oldest(int count)
{
    if (history_array == nullptr || count <= 0) return 0;
    if (count > history_length) count = history_length;
    history_notify(HISTORY_CHANGE_DROPPED, 0, count);
    for (int i = 0; i < count; i++) {
        history_discard_entry(history_array[i]);
        history_array[i] = nullptr;
    }
    // The terminator stays where it is; the window starts after the
    // discarded slots.
    history_array += count;
    history_window_offset += count;
    history_slots -= count;
    history_length -= count;
    return count;
}

// Moves a slid window back to the start of its allocation, so that the
// array is the allocation itself again.
static void history_unslide(void)
{
    if (history_window_offset == 0 || history_array == nullptr) return;
    memmove(history_storage, history_array, static_cast<size_t>(history_length + 1) * sizeof *history_array);
    history_array = history_storage;
    history_slots += history_window_offset;
    history_window_offset = 0;
}

// Makes room for one more entry and its terminator.  An unslid list grows in
// steps of history_growth_step; a slid window first moves back to the start
// when it has slid at least half its length (so the move is paid for by
// that many cheap drops), and otherwise grows to twice its length so that
// it can slide that far before the next move.
static void history_make_room(void)
{
    if (history_length + 2 <= history_slots) return;

    if (history_window_offset > 0 && history_window_offset >= (history_length + 1) / 2) {
        history_unslide();
        if (history_length + 2 <= history_slots) return;
    }

    long long total = static_cast<long long>(history_window_offset) + history_slots;
    long long wanted = static_cast<long long>(history_window_offset) + history_length + 2;
    if (history_window_offset > 0) wanted = static_cast<long long>(history_window_offset) + 2LL * (history_length + 2);
    while (total < wanted) total += history_growth_step;
    if (total > INT_MAX) total = INT_MAX;
    history_storage = static_cast<history_entry **>(
        xrealloc(history_storage, static_cast<size_t>(total) * sizeof *history_storage));
    history_array = history_storage + history_window_offset;
    history_slots = static_cast<int>(total - history_window_offset);
}

// Raises history_base by count so that the entries left keep their logical
// numbers.  A host may have set the base close to the largest int: there it
// stops, since no int can name the numbers beyond it anyway.
static void history_raise_base(int count)
{
    if (history_base > INT_MAX - count)
        history_base = INT_MAX;
    else
        history_base += count;
}

// Sets the position past the newest entry, where a new line is typed.
void using_history(void)
{
    history_position = history_length;
}

// Returns a newly allocated snapshot of the list's variables; the array is
// shared, not copied.  The caller frees the record.
history_state *history_get_history_state(void)
{
    // A snapshot's array must be the allocation itself: the host may free
    // it, and a snapshot put back after another list was in force can only
    // be grown from its own start.  Taking a snapshot is rare, so the
    // window moves back here rather than being tracked in the record.
    history_unslide();
    history_state *state = static_cast<history_state *>(xmalloc(sizeof *state));
    state->entries = history_array;
    state->position = history_position;
    state->length = history_length;
    state->slots = history_slots;
    state->flags = stifle_flag ? 1 : 0;
    return state;
}

// Installs a snapshot taken by history_get_history_state.  A clear stifled
// bit leaves the current stifling as it is.
void history_set_history_state(history_state *state)
{
    if (state == nullptr) return;
    history_array = state->entries;
    // A snapshot of this list points into the current allocation, at the
    // window's start; any other array becomes the allocation itself.
    if (history_storage != nullptr && history_array != nullptr && history_array >= history_storage &&
        history_array < history_storage + history_window_offset + history_slots) {
        history_window_offset = static_cast<int>(history_array - history_storage);
    } else {
        history_storage = history_array;
        history_window_offset = 0;
    }
    history_position = state->position;
    history_length = state->length;
    history_slots = state->slots;
    if (state->flags & 1) stifle_flag = 1;
    history_notify(HISTORY_CHANGE_RESET, 0, 0);
}

// Appends a copy of line as the newest entry, discarding the oldest when the
// list is stifled and full.  A null line adds nothing.
void add_history(const char *line)
{
    if (line == nullptr) return;
    history_add_text(line, strlen(line));
}

// Appends an entry holding a copy of length bytes of text (which hold no
// NUL), discarding the oldest when the list is stifled and full.
void history_add_text(const char *text, size_t length)
{
    if (stifle_flag) {
        int limit = max_input_history < 0 ? 0 : max_input_history;
        if (history_length >= limit) {
            if (limit == 0) return;
            // Normally exactly one entry; more when the host lowered
            // max_input_history directly instead of calling stifle_history.
            history_raise_base(history_discard_oldest(history_length - limit + 1));
        }
    }

    if (history_array == nullptr) {
        history_slots = history_growth_step;
        history_storage = static_cast<history_entry **>(
            xmalloc(static_cast<size_t>(history_slots) * sizeof *history_storage));
        history_array = history_storage;
        history_window_offset = 0;
        history_length = 0;
    } else {
        history_make_room();
    }

    history_entry *entry = static_cast<history_entry *>(xmalloc(sizeof *entry));
    entry->line = xstrndup(text, length);
    entry->data = nullptr;
    history_array[history_length] = entry;
    history_length++;
    history_array[history_length] = nullptr;
    history_notify(HISTORY_CHANGE_APPENDED, history_length - 1, 1);
}

// Grows the array at once to hold count more entries (in whole steps of
// history_growth_step), for callers about to add many; the list itself does
// not change.  A stifled list never needs more than its limit.
void history_reserve(int count)
{
    if (count <= 0) return;
    if (stifle_flag) {
        int limit = max_input_history < 0 ? 0 : max_input_history;
        if (count > limit) count = limit;
        if (count == 0) return;
    }
    if (history_array == nullptr) {
        history_storage = static_cast<history_entry **>(
            xmalloc(static_cast<size_t>(history_growth_step) * sizeof *history_storage));
        history_storage[0] = nullptr;
        history_array = history_storage;
        history_slots = history_growth_step;
        history_window_offset = 0;
        history_length = 0;
    }
    long long needed = static_cast<long long>(history_length) + count + 1;
    if (needed <= history_slots || needed > INT_MAX - history_growth_step) return;
    long long total = history_window_offset + static_cast<long long>(history_slots);
    while (total - history_window_offset < needed) total += history_growth_step;
    if (total > INT_MAX) return;
    history_storage = static_cast<history_entry **>(
        xrealloc(history_storage, static_cast<size_t>(total) * sizeof *history_storage));
    history_array = history_storage + history_window_offset;
    history_slots = static_cast<int>(total - history_window_offset);
}

// Takes the entry at index which out of the list and returns it for the
// caller to free; null when there is no such index.
history_entry *remove_history(int which)
{
    if (history_array == nullptr || which < 0 || which >= history_length) return nullptr;
    history_entry *removed = history_array[which];
    history_notify(HISTORY_CHANGE_REMOVED, which, 1);
    // Slots above it, terminator included, move down one.
    memmove(history_array + which, history_array + which + 1,
            static_cast<size_t>(history_length - which) * sizeof *history_array);
    history_length--;
    return removed;
}

// Puts a new entry with a copy of line and data at index which and returns
// the old one for the caller to free; null, changing nothing, when there is
// no such index.  A null line is stored as an empty text, since every reader
// of the list relies on each entry having one.
history_entry *replace_history_entry(int which, const char *line, void *data)
{
    if (history_array == nullptr || which < 0 || which >= history_length) return nullptr;
    history_entry *old = history_array[which];
    history_array[which] = history_new_entry(line != nullptr ? line : "", data);
    history_notify(HISTORY_CHANGE_REPLACED, which, 1);
    return old;
}

// Frees every entry and empties the list; the array, its size, the
// numbering base and the stifling stay as they are.
void clear_history(void)
{
    history_notify(HISTORY_CHANGE_RESET, 0, 0);
    if (history_array != nullptr) {
        for (int i = 0; i < history_length; i++) {
            history_discard_entry(history_array[i]);
            history_array[i] = nullptr;
        }
        history_array[0] = nullptr;
    }
    history_length = 0;
    history_position = 0;
}

// Limits the list to max entries (a negative limit counts as 0), discarding
// the oldest ones beyond it.
void stifle_history(int max)
{
    if (max < 0) max = 0;
    if (history_length > max) {
        // Stifling numbers the survivors from the count discarded, by
        // assignment: callers that renumber after a stifle rely on it.
        int discarded = history_length - max;
        history_discard_oldest(discarded);
        history_base = discarded;
    }
    stifle_flag = 1;
    max_input_history = max;
}

// Lifts the limit, keeping the entries and the limit's value.  Returns the
// negated limit when the list was stifled, else the limit as it is.
int unstifle_history(void)
{
    if (stifle_flag) {
        stifle_flag = 0;
        return -max_input_history;
    }
    return max_input_history;
}

// Non-zero while the list is stifled.
int history_is_stifled(void)
{
    return stifle_flag ? 1 : 0;
}

// The array itself, null-terminated, for callers that walk it directly.
history_entry **history_list(void)
{
    return history_array;
}

// The current position, never beyond history_length.
int where_history(void)
{
    return history_effective_position();
}

// Moves the position to pos (0 to history_length) and returns 1; returns 0
// and changes nothing for any other value or before the list exists.
int history_set_pos(int pos)
{
    if (history_array == nullptr || pos < 0 || pos > history_length) return 0;
    history_position = pos;
    return 1;
}

// The entry at the current position, or null past the newest one.
history_entry *current_history(void)
{
    int position = history_effective_position();
    if (history_array == nullptr || position >= history_length) return nullptr;
    return history_array[position];
}

// Steps back to the next older entry and returns it; null at the oldest.
history_entry *previous_history(void)
{
    int position = history_effective_position();
    if (history_array == nullptr || position == 0) return nullptr;
    history_position = position - 1;
    return history_array[history_position];
}

// Steps forward to the next newer entry and returns it; stepping from the
// newest entry leaves the position past it and returns null.
history_entry *next_history(void)
{
    int position = history_effective_position();
    if (history_array == nullptr || position >= history_length) return nullptr;
    history_position = position + 1;
    return history_array[history_position];
}

// The entry with logical number offset (index offset - history_base), or
// null when there is none.
history_entry *history_get(int offset)
{
    // Wide arithmetic: any int offset and base must give a defined index.
    long long index = static_cast<long long>(offset) - history_base;
    if (history_array == nullptr || index < 0 || index >= history_length) return nullptr;
    return history_array[index];
}

// The summed length of every entry's text, terminators not counted.
int history_total_bytes(void)
{
    if (history_array == nullptr) return 0;
    long long total = 0;
    for (int i = 0; i < history_length; i++) {
        history_entry *entry = history_array[i];
        if (entry != nullptr && entry->line != nullptr) total += static_cast<long long>(strlen(entry->line));
    }
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}
