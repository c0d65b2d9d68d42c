// The index of history lines behind suggestions: which is the newest entry
// that starts with the typed text?
//
// A lookup follows many keys, and a history may hold a hundred thousand
// lines, so a scan of the list per key is out.  The index is a search tree
// of the entries ordered by their text: those starting with a text form one
// run of that order, and every node knows the newest entry below it, so the
// newest entry of a run is found along the two paths that bound it.  Age is
// a serial number that grows with the entry's place in the list.  The tree
// is a treap (random priorities keep it balanced), so that the changes one
// accepted line brings (an entry added, the oldest dropped under a limit)
// cost a few node visits, not a pass over all the entries.
//
// The list tells the index of each change as it happens; the index only
// notes it then and catches up at the next lookup.  Catching up takes the
// entries that went out of the tree first, by their place alone, since
// their records may be freed already; only then are the new entries put
// in, comparing texts of entries that are all still in the list.  A change
// it cannot follow cheaply (the list cleared, another list swapped in, more
// changes than it notes, most of the list dropped at once) makes it build
// itself again from the list.
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "core/suggestion.h"
#include "history/history.h"

namespace {

// One entry in the tree.
struct index_node {
    const char *line;   // the entry's text, read only while it is in the list
    unsigned serial;    // grows with the entry's place in the list; never 0
    unsigned newest;    // the highest serial in this node's subtree
    unsigned priority;  // heap order of the treap: a parent's is higher
    int left, right, parent;
};

// Where each place of the list stands in the tree.
struct index_slot {
    unsigned serial;
    int node;  // -1 while the entry waits to be put in
};

// A change the list reported, applied at the next lookup.
struct index_change {
    int change;
    int index;
    int count;
};

// More changes than this between two lookups (a history file read in, say)
// cost less as one rebuild.
constexpr int INDEX_PENDING_MAX = 64;

}  // namespace

// The nodes, with a free list threaded through left; the root of the tree.
static index_node *index_nodes = nullptr;
static int index_node_capacity = 0;
static int index_node_used = 0;
static int index_free_node = -1;
static int index_root = -1;
static unsigned index_random_state = 0x9e3779b9u;

// The list's places, oldest first: index_slots[index_slot_start + i] is
// history_array[i].  Serials grow along it, so it is sorted by serial.
static index_slot *index_slots = nullptr;
static int index_slot_start = 0;
static int index_slot_count = 0;
static int index_slot_capacity = 0;
static unsigned index_next_serial = 1;

// 1 while the tree and the slots describe the list as of the last lookup
// plus the noted changes.
static int index_valid = 0;
static index_change index_pending[INDEX_PENDING_MAX];
static int index_pending_count = 0;
// Counts the changes seen and the rebuilds made, so that an answer can be
// known to still hold.
static unsigned long index_generation = 0;

// ---- Following the list ---------------------------------------------------------

// Notes a change the list reports; the work waits for the next lookup.
static void index_observe(int change, int index, int count)
{
    index_generation++;
    if (!index_valid) return;
    if (change == HISTORY_CHANGE_RESET || index_pending_count == INDEX_PENDING_MAX) {
        index_valid = 0;
        index_pending_count = 0;
        return;
    }
    index_pending[index_pending_count++] = {change, index, count};
}

// ---- Nodes ------------------------------------------------------------------------

// A pseudo-random priority (xorshift): only its spread matters.
static unsigned index_next_priority(void)
{
    unsigned x = index_random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    index_random_state = x;
    return x;
}

// A new node for an entry, not yet linked into the tree.
static int index_node_new(const char *line, unsigned serial)
{
    int id;
    if (index_free_node >= 0) {
        id = index_free_node;
        index_free_node = index_nodes[id].left;
    } else {
        if (index_node_used == index_node_capacity) {
            index_node_capacity = index_node_capacity + index_node_capacity / 2 + 64;
            index_nodes = static_cast<index_node *>(
                xrealloc(index_nodes, static_cast<size_t>(index_node_capacity) * sizeof *index_nodes));
        }
        id = index_node_used++;
    }
    index_nodes[id] = {line, serial, serial, index_next_priority(), -1, -1, -1};
    return id;
}

static void index_node_release(int id)
{
    index_nodes[id].left = index_free_node;
    index_free_node = id;
}

// The newest serial below a node (0 for no node).
static unsigned index_newest_below(int id)
{
    return id >= 0 ? index_nodes[id].newest : 0;
}

// Recomputes a node's newest serial from its own and its children's.
static void index_update(int id)
{
    index_node &n = index_nodes[id];
    n.newest = std::max(n.serial, std::max(index_newest_below(n.left), index_newest_below(n.right)));
}

// Turns the tree at x's parent so that x takes the parent's place.
static void index_rotate_up(int x)
{
    index_node &nx = index_nodes[x];
    int p = nx.parent;
    index_node &np = index_nodes[p];
    int g = np.parent;
    if (np.left == x) {
        np.left = nx.right;
        if (nx.right >= 0) index_nodes[nx.right].parent = p;
        nx.right = p;
    } else {
        np.right = nx.left;
        if (nx.left >= 0) index_nodes[nx.left].parent = p;
        nx.left = p;
    }
    np.parent = x;
    nx.parent = g;
    if (g < 0)
        index_root = x;
    else if (index_nodes[g].left == p)
        index_nodes[g].left = x;
    else
        index_nodes[g].right = x;
    index_update(p);
    index_update(x);
}

// True when node a comes before node b: by text (bytes as unsigned values,
// as strcmp orders them), then by age.
static bool index_before(int a, int b)
{
    int c = strcmp(index_nodes[a].line, index_nodes[b].line);
    if (c != 0) return c < 0;
    return index_nodes[a].serial < index_nodes[b].serial;
}

// Puts a new node for an entry into the tree; returns its id.
static int index_insert(const char *line, unsigned serial)
{
    int x = index_node_new(line, serial);
    if (index_root < 0) {
        index_root = x;
        return x;
    }
    int t = index_root;
    for (;;) {
        index_node &nt = index_nodes[t];
        if (nt.newest < serial) nt.newest = serial;
        int &next = index_before(x, t) ? nt.left : nt.right;
        if (next < 0) {
            next = x;
            index_nodes[x].parent = t;
            break;
        }
        t = next;
    }
    while (index_nodes[x].parent >= 0 && index_nodes[index_nodes[x].parent].priority < index_nodes[x].priority)
        index_rotate_up(x);
    return x;
}

// Takes a node out of the tree.  Only priorities and links are looked at,
// never the text, which may be gone with its entry.
static void index_erase(int x)
{
    for (;;) {
        const index_node &nx = index_nodes[x];
        if (nx.left < 0 && nx.right < 0) break;
        int child;
        if (nx.left < 0)
            child = nx.right;
        else if (nx.right < 0)
            child = nx.left;
        else
            child = index_nodes[nx.left].priority > index_nodes[nx.right].priority ? nx.left : nx.right;
        index_rotate_up(child);
    }
    int p = index_nodes[x].parent;
    if (p < 0)
        index_root = -1;
    else if (index_nodes[p].left == x)
        index_nodes[p].left = -1;
    else
        index_nodes[p].right = -1;
    index_node_release(x);
    for (; p >= 0; p = index_nodes[p].parent) index_update(p);
}

// ---- Building ---------------------------------------------------------------------

// A node to sort by its text and age.
struct index_sort_item {
    const char *line;
    unsigned serial;
    int node;
};

// Orders items whose texts agree on their first depth bytes.
static bool index_sort_before(const index_sort_item &a, const index_sort_item &b, size_t depth)
{
    int c = strcmp(a.line + depth, b.line + depth);
    if (c != 0) return c < 0;
    return a.serial < b.serial;
}

// Sorts items (n of them, their texts agreeing on the first depth bytes)
// by text, then age.  Histories share long beginnings ("cd /home/user/"),
// which whole-text comparisons would read again at every step; this sort
// splits on one byte at a time instead, each byte read once per level.
// Below a few items, or past 64 nested splits (a pathological order),
// whole-text comparisons take over, whose worst case is bounded.
static void index_sort(index_sort_item *items, int n, size_t depth, int budget)
{
    while (n > 1) {
        if (n < 12 || budget <= 0) {
            std::sort(items, items + n,
                      [depth](const index_sort_item &a, const index_sort_item &b) { return index_sort_before(a, b, depth); });
            return;
        }
        // The median of three bytes as the pivot; a text that ends here
        // has 0 there, which sorts first.
        int x = static_cast<unsigned char>(items[0].line[depth]);
        int y = static_cast<unsigned char>(items[n / 2].line[depth]);
        int z = static_cast<unsigned char>(items[n - 1].line[depth]);
        int pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        int less = 0, i = 0, more = n;
        while (i < more) {
            int b = static_cast<unsigned char>(items[i].line[depth]);
            if (b < pivot)
                std::swap(items[less++], items[i++]);
            else if (b > pivot)
                std::swap(items[i], items[--more]);
            else
                i++;
        }
        index_sort(items, less, depth, budget - 1);
        index_sort(items + more, n - more, depth, budget - 1);
        items += less;
        n = more - less;
        if (pivot == 0) {
            // Equal texts: by age.
            std::sort(items, items + n,
                      [](const index_sort_item &a, const index_sort_item &b) { return a.serial < b.serial; });
            return;
        }
        depth++;
    }
}

// Makes the slots room for count places, from the start of their array.
static void index_reserve_slots(int count)
{
    if (index_slot_start > 0 && index_slot_count > 0)
        memmove(index_slots, index_slots + index_slot_start, static_cast<size_t>(index_slot_count) * sizeof *index_slots);
    index_slot_start = 0;
    if (count <= index_slot_capacity) return;
    index_slot_capacity = count + count / 4 + 16;
    index_slots = static_cast<index_slot *>(
        xrealloc(index_slots, static_cast<size_t>(index_slot_capacity) * sizeof *index_slots));
}

// Builds the whole index from the list: the nodes sorted by text, then
// linked into a treap in one pass (a node takes as its left subtree the
// nodes before it of lower priority), then every subtree's newest serial.
static void index_rebuild(void)
{
    int n = history_array != nullptr && history_length > 0 ? history_length : 0;
    index_node_used = 0;
    index_free_node = -1;
    index_root = -1;
    index_slot_count = 0;
    index_reserve_slots(n);

    index_sort_item *order = static_cast<index_sort_item *>(xmalloc(static_cast<size_t>(n + 1) * sizeof *order));
    int nodes = 0;
    for (int i = 0; i < n; i++) {
        history_entry *entry = history_array[i];
        unsigned serial = static_cast<unsigned>(i) + 1;
        int id = -1;
        if (entry != nullptr && entry->line != nullptr) {
            id = index_node_new(entry->line, serial);
            order[nodes++] = {entry->line, serial, id};
        }
        index_slots[i] = {serial, id};
    }
    index_slot_count = n;
    index_next_serial = static_cast<unsigned>(n) + 1;
    index_sort(order, nodes, 0, 64);

    // The right spine of the tree built so far, on a stack.
    int *spine = static_cast<int *>(xmalloc(static_cast<size_t>(nodes + 1) * sizeof *spine));
    int depth = 0;
    for (int k = 0; k < nodes; k++) {
        int x = order[k].node;
        int last = -1;
        while (depth > 0 && index_nodes[spine[depth - 1]].priority < index_nodes[x].priority) last = spine[--depth];
        index_nodes[x].left = last;
        if (last >= 0) index_nodes[last].parent = x;
        if (depth > 0) {
            index_nodes[spine[depth - 1]].right = x;
            index_nodes[x].parent = spine[depth - 1];
        }
        spine[depth++] = x;
    }
    index_root = depth > 0 ? spine[0] : -1;
    free(spine);
    free(order);

    // Children before parents: a walk in post-order, by the parent links.
    int t = index_root;
    int previous = -1;
    while (t >= 0) {
        const index_node &nt = index_nodes[t];
        int next;
        if (previous == nt.parent && nt.left >= 0)
            next = nt.left;
        else if ((previous == nt.parent || previous == nt.left) && nt.right >= 0)
            next = nt.right;
        else {
            index_update(t);
            next = nt.parent;
        }
        previous = t;
        t = next;
    }

    index_pending_count = 0;
    index_valid = 1;
    index_generation++;
    history_change_observer = index_observe;
}

// ---- Catching up --------------------------------------------------------------------

// The place in the list of the entry with serial, or -1 when it has gone.
static int index_place_of(unsigned serial)
{
    const index_slot *begin = index_slots + index_slot_start;
    const index_slot *end = begin + index_slot_count;
    const index_slot *found = std::lower_bound(
        begin, end, serial, [](const index_slot &slot, unsigned s) { return slot.serial < s; });
    return found != end && found->serial == serial ? static_cast<int>(found - begin) : -1;
}

// Applies the noted changes.  Returns 0 when they do not fit what the index
// knows, or would cost more than a rebuild, so that it must be rebuilt.
static int index_catch_up(void)
{
    // Serials of entries added or replaced, to be put in once every entry
    // gone has been taken out.
    unsigned waiting[INDEX_PENDING_MAX];
    int waiting_count = 0;

    for (int k = 0; k < index_pending_count; k++) {
        const index_change &c = index_pending[k];
        index_slot *slots = index_slots + index_slot_start;
        switch (c.change) {
        case HISTORY_CHANGE_APPENDED:
            if (c.index != index_slot_count || index_next_serial == UINT_MAX) return 0;
            if (index_slot_start + index_slot_count >= index_slot_capacity) index_reserve_slots(index_slot_count + 1);
            index_slots[index_slot_start + index_slot_count++] = {index_next_serial, -1};
            waiting[waiting_count++] = index_next_serial++;
            break;
        case HISTORY_CHANGE_DROPPED:
            if (c.count < 0 || c.count > index_slot_count) return 0;
            // Most of the list at once (a new, low limit): cheaper built anew.
            if (c.count > 64 && c.count > index_slot_count / 4) return 0;
            for (int i = 0; i < c.count; i++)
                if (slots[i].node >= 0) index_erase(slots[i].node);
            index_slot_start += c.count;
            index_slot_count -= c.count;
            break;
        case HISTORY_CHANGE_REMOVED:
            if (c.index < 0 || c.index >= index_slot_count) return 0;
            if (slots[c.index].node >= 0) index_erase(slots[c.index].node);
            memmove(slots + c.index, slots + c.index + 1,
                    static_cast<size_t>(index_slot_count - c.index - 1) * sizeof *slots);
            index_slot_count--;
            break;
        case HISTORY_CHANGE_REPLACED:
            if (c.index < 0 || c.index >= index_slot_count) return 0;
            // The new entry takes the old one's place, and so its age.
            if (slots[c.index].node >= 0) index_erase(slots[c.index].node);
            slots[c.index].node = -1;
            waiting[waiting_count++] = slots[c.index].serial;
            break;
        default:
            return 0;
        }
    }
    index_pending_count = 0;
    // A list changed behind the library's back (history_length written by a
    // host) no longer matches: start again from what it holds now.
    if (index_slot_count != (history_array != nullptr ? history_length : 0)) return 0;

    for (int k = 0; k < waiting_count; k++) {
        int place = index_place_of(waiting[k]);
        if (place < 0) continue;
        index_slot &slot = index_slots[index_slot_start + place];
        history_entry *entry = history_array[place];
        if (slot.node >= 0 || entry == nullptr || entry->line == nullptr) continue;
        slot.node = index_insert(entry->line, slot.serial);
    }
    return 1;
}

// Brings the index up to date with the list.
static void index_sync(void)
{
    if (index_valid && index_pending_count == 0 &&
        index_slot_count == (history_array != nullptr ? history_length : 0))
        return;
    if (!index_valid || !index_catch_up()) index_rebuild();
}

// ---- Lookups ----------------------------------------------------------------------

// The newest serial in the subtree at t among the entries that start with
// text (n bytes) and go on past it.  With need_low clear, every node of the
// subtree is known to come after the entries equal to text or before it;
// with need_high clear, every node is known to start with text or come
// before such entries.
static unsigned index_newest_in_run(int t, int need_low, int need_high, const char *text, size_t n)
{
    unsigned best = 0;
    while (t >= 0) {
        const index_node &nt = index_nodes[t];
        if (!need_low && !need_high) return std::max(best, nt.newest);
        int c = strncmp(nt.line, text, n);
        int after_low = !need_low || c > 0 || (c == 0 && nt.line[n] != '\0');
        int before_high = !need_high || c <= 0;
        if (!after_low) {
            t = nt.right;
        } else if (!before_high) {
            t = nt.left;
        } else {
            // In the run: everything to its left is before the high bound,
            // everything to its right after the low one.
            best = std::max(best, nt.serial);
            best = std::max(best, index_newest_in_run(nt.left, need_low, 0, text, n));
            t = nt.right;
            need_low = 0;
        }
    }
    return best;
}

const history_entry *suggestion_index_newest(const char *text, int length)
{
    if (text == nullptr || length <= 0) return nullptr;
    index_sync();
    unsigned serial = index_newest_in_run(index_root, 1, 1, text, static_cast<size_t>(length));
    if (serial == 0) return nullptr;
    int place = index_place_of(serial);
    return place >= 0 ? history_array[place] : nullptr;
}

unsigned long suggestion_index_generation(void)
{
    return index_generation;
}

void suggestion_index_discard(void)
{
    index_generation++;
    if (history_change_observer == index_observe) history_change_observer = nullptr;
    free(index_nodes);
    free(index_slots);
    index_nodes = nullptr;
    index_slots = nullptr;
    index_node_capacity = index_node_used = 0;
    index_free_node = -1;
    index_root = -1;
    index_slot_start = index_slot_count = index_slot_capacity = 0;
    index_next_serial = 1;
    index_pending_count = 0;
    index_valid = 0;
}
