// History search: find the entry that holds a text, or begins with it,
// walking from the current position towards older or newer entries.  A hit
// moves the current position to the entry found so that a caller can fetch
// it with current_history and search again from there.
#include "history/history.h"

#include <string.h>

// Searches for text from the current position in the given direction
// (negative: towards older entries).  With anchored set the line must begin
// with the text; otherwise the rightmost occurrence is taken going back and
// the leftmost going forward.  Returns the offset of the match and moves the
// position to its entry, or returns -1 and leaves the position alone.
int history_search_core(const char *text, int direction, int anchored)
{
    if (text == nullptr || *text == '\0') return -1;
    if (history_array == nullptr || history_length <= 0) return -1;

    // A host may have shrunk the list under the position; anything beyond
    // the end counts as the place past the newest entry.
    int i = history_position;
    if (i < 0) i = 0;
    if (i >= history_length) {
        if (direction >= 0) return -1;
        i = history_length - 1;
    }

    const size_t text_length = strlen(text);
    const int step = direction < 0 ? -1 : 1;
    for (; i >= 0 && i < history_length; i += step) {
        const history_entry *entry = history_array[i];
        if (entry == nullptr || entry->line == nullptr) continue;
        const char *line = entry->line;
        const size_t line_length = strlen(line);
        if (line_length < text_length) continue;

        if (anchored) {
            if (strncmp(line, text, text_length) == 0) {
                history_position = i;
                return 0;
            }
            continue;
        }

        const size_t last = line_length - text_length;
        if (step < 0) {
            for (size_t offset = last + 1; offset-- > 0;) {
                if (line[offset] == text[0] && memcmp(line + offset, text, text_length) == 0) {
                    history_position = i;
                    return static_cast<int>(offset);
                }
            }
        } else {
            for (size_t offset = 0; offset <= last; offset++) {
                if (line[offset] == text[0] && memcmp(line + offset, text, text_length) == 0) {
                    history_position = i;
                    return static_cast<int>(offset);
                }
            }
        }
    }
    return -1;
}

// The unanchored search: the text may stand anywhere in the line.
int history_search_substring(const char *text, int direction)
{
    return history_search_core(text, direction, 0);
}

// The same unanchored search under its plain name, for callers that think
// of it as "the" history search.
int history_search(const char *text, int direction)
{
    return history_search_core(text, direction, 0);
}

// The anchored search: the line must begin with the text; 0 on a hit.
int history_search_prefix(const char *text, int direction)
{
    return history_search_core(text, direction, 1);
}

// Runs the unanchored search from position pos and returns the index of the
// entry found, or -1.  The current position is the same afterwards; a
// position that history_set_pos refuses leaves the current one in force.
int history_search_pos(const char *text, int direction, int pos)
{
    const int saved = history_position;
    history_set_pos(pos);
    int found = -1;
    if (history_search_core(text, direction, 0) != -1) found = history_position;
    history_position = saved;
    return found;
}
