// The index of history lines behind suggestions: which is the newest entry
// that starts with the typed text?
//
// A lookup follows every key, and a history may hold a hundred thousand
// lines, so a scan of the list per key is out.  The index keeps the entries
// sorted by their text: those starting with a text form one run, found by
// two binary searches, and a tree over the sorted order gives the newest
// entry of any run in logarithmic time.  Age is a serial number that grows
// with the entry's place in the list.
//
// The list changes under the index (a line added after each accepted line,
// the oldest dropped under a limit, entries replaced while history lines
// are edited).  The list tells the index of each change as it happens; the
// index only notes it then, and brings itself up to date at the next
// lookup, in one pass over its arrays, however many changes came between.
// A change it cannot follow cheaply (the list cleared, another list swapped
// in, more changes than it notes) makes it build itself again from the list.
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "core/suggestion.h"
#include "history/history.h"

namespace {

// One entry of the sorted index.
struct index_item {
    history_entry *entry;
    unsigned serial;  // grows with the entry's place in the list
};

// Changes noted since the last lookup, applied at the next one.
struct index_change {
    int change;
    int index;
    int count;
};

// More changes than this between two lookups (a history file read in, say)
// cost less as one rebuild.
constexpr int INDEX_PENDING_MAX = 64;

}  // namespace

// The entries sorted by (text, serial), and how many there are.
static index_item *index_items = nullptr;
static int index_count = 0;
static int index_capacity = 0;

// The serial of the entry at each place of the list, oldest first:
// index_aged[index_aged_start + i] belongs to history_array[i].  Serials
// only grow along the list, so the array is sorted.
static unsigned *index_aged = nullptr;
static int index_aged_start = 0;
static int index_aged_count = 0;
static int index_aged_capacity = 0;
static unsigned index_next_serial = 0;

// For each node of a segment tree over index_items, the position of the
// item with the highest serial below it; leaves at index_tree[n + i].
static int *index_tree = nullptr;
static int index_tree_capacity = 0;

// 1 while the arrays describe the list as of the last lookup plus the
// noted changes.
static int index_valid = 0;
static index_change index_pending[INDEX_PENDING_MAX];
static int index_pending_count = 0;

// ---- Following the list ---------------------------------------------------------

// Notes a change the list reports; the work waits for the next lookup.
static void index_observe(int change, int index, int count)
{
    if (!index_valid) return;
    if (change == HISTORY_CHANGE_RESET || index_pending_count == INDEX_PENDING_MAX) {
        index_valid = 0;
        index_pending_count = 0;
        return;
    }
    index_pending[index_pending_count++] = {change, index, count};
}

// ---- Building -------------------------------------------------------------------------

// Orders items by text (bytes as unsigned values, as strcmp does), then age.
static bool index_item_less(const index_item &a, const index_item &b)
{
    int c = strcmp(a.entry->line, b.entry->line);
    if (c != 0) return c < 0;
    return a.serial < b.serial;
}

// Makes room for count items (their previous contents are not kept).
static void index_reserve_items(int count)
{
    if (count <= index_capacity) return;
    index_capacity = count + count / 4 + 16;
    free(index_items);
    index_items = static_cast<index_item *>(xmalloc(static_cast<size_t>(index_capacity) * sizeof *index_items));
}

// Of two item positions (or -1 for none), the one holding the newer entry.
static int index_newer(int a, int b)
{
    if (a < 0) return b;
    if (b < 0) return a;
    return index_items[a].serial > index_items[b].serial ? a : b;
}

// Builds the tree over the items as they stand.
static void index_build_tree(void)
{
    int n = index_count;
    if (2 * n > index_tree_capacity) {
        index_tree_capacity = 2 * n + 32;
        free(index_tree);
        index_tree = static_cast<int *>(xmalloc(static_cast<size_t>(index_tree_capacity) * sizeof *index_tree));
    }
    for (int i = 0; i < n; i++) index_tree[n + i] = i;
    for (int p = n - 1; p >= 1; p--) index_tree[p] = index_newer(index_tree[2 * p], index_tree[2 * p + 1]);
}

// The position of the newest item among positions from..to-1, or -1.
static int index_newest_between(int from, int to)
{
    int n = index_count;
    int best = -1;
    for (from += n, to += n; from < to; from >>= 1, to >>= 1) {
        if (from & 1) best = index_newer(best, index_tree[from++]);
        if (to & 1) best = index_newer(best, index_tree[--to]);
    }
    return best;
}

// Makes the place-to-serial array room for count serials, from its start.
static void index_reserve_aged(int count)
{
    if (index_aged_start > 0 && index_aged_count > 0)
        memmove(index_aged, index_aged + index_aged_start, static_cast<size_t>(index_aged_count) * sizeof *index_aged);
    index_aged_start = 0;
    if (count <= index_aged_capacity) return;
    index_aged_capacity = count + count / 4 + 16;
    index_aged = static_cast<unsigned *>(
        xrealloc(index_aged, static_cast<size_t>(index_aged_capacity) * sizeof *index_aged));
}

// Builds the whole index from the list.
static void index_rebuild(void)
{
    int n = history_array != nullptr && history_length > 0 ? history_length : 0;
    index_aged_count = 0;
    index_reserve_aged(n);
    index_reserve_items(n);
    index_count = 0;
    for (int i = 0; i < n; i++) {
        index_aged[i] = static_cast<unsigned>(i);
        history_entry *entry = history_array[i];
        if (entry != nullptr && entry->line != nullptr) index_items[index_count++] = {entry, static_cast<unsigned>(i)};
    }
    index_aged_count = n;
    index_next_serial = static_cast<unsigned>(n);
    std::sort(index_items, index_items + index_count, index_item_less);
    index_build_tree();
    index_pending_count = 0;
    index_valid = 1;
    history_change_observer = index_observe;
}

// ---- Catching up --------------------------------------------------------------------

// The place in the list of the entry with serial, or -1 when it has gone.
static int index_place_of(unsigned serial)
{
    const unsigned *begin = index_aged + index_aged_start;
    const unsigned *end = begin + index_aged_count;
    const unsigned *found = std::lower_bound(begin, end, serial);
    return found != end && *found == serial ? static_cast<int>(found - begin) : -1;
}

// Applies the noted changes: entries gone leave the sorted items in one
// pass, and entries new or replaced are merged in.  Returns 0 when the
// changes do not fit what the index knows, so that it must be rebuilt.
static int index_catch_up(void)
{
    // Serials below this went with the oldest entries; the others gone are
    // listed one by one.  A replaced entry keeps its serial (its place is
    // the same) and is listed both as gone and as new.
    unsigned dropped_below = 0;
    unsigned gone[INDEX_PENDING_MAX];
    int gone_count = 0;
    unsigned added[INDEX_PENDING_MAX];
    int added_count = 0;

    for (int k = 0; k < index_pending_count; k++) {
        const index_change &c = index_pending[k];
        switch (c.change) {
        case HISTORY_CHANGE_APPENDED:
            if (c.index != index_aged_count || index_next_serial == UINT_MAX) return 0;
            if (index_aged_start + index_aged_count >= index_aged_capacity) index_reserve_aged(index_aged_count + 1);
            index_aged[index_aged_start + index_aged_count++] = index_next_serial;
            added[added_count++] = index_next_serial++;
            break;
        case HISTORY_CHANGE_DROPPED:
            if (c.count < 0 || c.count > index_aged_count) return 0;
            if (c.count == 0) break;
            dropped_below = index_aged[index_aged_start + c.count - 1] + 1;
            index_aged_start += c.count;
            index_aged_count -= c.count;
            break;
        case HISTORY_CHANGE_REMOVED:
            if (c.index < 0 || c.index >= index_aged_count) return 0;
            gone[gone_count++] = index_aged[index_aged_start + c.index];
            memmove(index_aged + index_aged_start + c.index, index_aged + index_aged_start + c.index + 1,
                    static_cast<size_t>(index_aged_count - c.index - 1) * sizeof *index_aged);
            index_aged_count--;
            break;
        case HISTORY_CHANGE_REPLACED:
            if (c.index < 0 || c.index >= index_aged_count) return 0;
            gone[gone_count++] = index_aged[index_aged_start + c.index];
            added[added_count++] = index_aged[index_aged_start + c.index];
            break;
        default:
            return 0;
        }
    }
    index_pending_count = 0;
    // A list changed behind the library's back (history_length written by a
    // host) no longer matches: start again from what it holds now.
    if (index_aged_count != (history_array != nullptr ? history_length : 0)) return 0;

    // Out with every entry gone (replaced ones included: their records were
    // freed or handed back, so only the serial may be looked at).
    std::sort(gone, gone + gone_count);
    int kept = 0;
    for (int i = 0; i < index_count; i++) {
        unsigned serial = index_items[i].serial;
        if (serial < dropped_below) continue;
        if (gone_count > 0 && std::binary_search(gone, gone + gone_count, serial)) continue;
        index_items[kept++] = index_items[i];
    }
    index_count = kept;

    // In with the new ones that are still there, merged from the end so
    // that the items need no second array.
    std::sort(added, added + added_count);
    index_item fresh[INDEX_PENDING_MAX];
    int fresh_count = 0;
    for (int k = 0; k < added_count; k++) {
        if (k > 0 && added[k] == added[k - 1]) continue;
        int place = index_place_of(added[k]);
        if (place < 0) continue;
        history_entry *entry = history_array[place];
        if (entry == nullptr || entry->line == nullptr) continue;
        fresh[fresh_count++] = {entry, added[k]};
    }
    if (fresh_count > 0) {
        std::sort(fresh, fresh + fresh_count, index_item_less);
        if (index_count + fresh_count > index_capacity) {
            index_capacity = index_count + fresh_count + (index_count + fresh_count) / 4 + 16;
            index_items = static_cast<index_item *>(
                xrealloc(index_items, static_cast<size_t>(index_capacity) * sizeof *index_items));
        }
        int i = index_count - 1;
        int j = fresh_count - 1;
        for (int out = index_count + fresh_count - 1; j >= 0; out--) {
            if (i >= 0 && index_item_less(fresh[j], index_items[i]))
                index_items[out] = index_items[i--];
            else
                index_items[out] = fresh[j--];
        }
        index_count += fresh_count;
    }
    index_build_tree();
    return 1;
}

// Brings the index up to date with the list.
static void index_sync(void)
{
    if (index_valid && index_pending_count == 0 &&
        index_aged_count == (history_array != nullptr ? history_length : 0))
        return;
    if (!index_valid || !index_catch_up()) index_rebuild();
}

// ---- Lookups ----------------------------------------------------------------------

const history_entry *suggestion_index_newest(const char *text, int length)
{
    if (text == nullptr || length <= 0) return nullptr;
    index_sync();
    size_t n = static_cast<size_t>(length);

    // The run of entries that start with the text: first those equal to
    // it, then those that go on, all before anything greater.
    int low = 0, high = index_count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        const char *line = index_items[mid].entry->line;
        int c = strncmp(line, text, n);
        if (c < 0 || (c == 0 && line[n] == '\0'))
            low = mid + 1;
        else
            high = mid;
    }
    int first = low;
    high = index_count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (strncmp(index_items[mid].entry->line, text, n) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    int best = index_newest_between(first, low);
    return best >= 0 ? index_items[best].entry : nullptr;
}

void suggestion_index_discard(void)
{
    if (history_change_observer == index_observe) history_change_observer = nullptr;
    free(index_items);
    free(index_aged);
    free(index_tree);
    index_items = nullptr;
    index_aged = nullptr;
    index_tree = nullptr;
    index_count = index_capacity = 0;
    index_aged_start = index_aged_count = index_aged_capacity = 0;
    index_tree_capacity = 0;
    index_next_serial = 0;
    index_pending_count = 0;
    index_valid = 0;
}
