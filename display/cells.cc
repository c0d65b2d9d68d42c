// Cells: writing them to the terminal, keeping the bytes of long ones for
// the shown image, and the columns a character takes.
#include "display/cells.h"

#include "core/chars.h"
#include "core/common.h"
#include "terminal/terminal.h"

#include <utf8proc.h>

const char *cell_line_source = nullptr;
const char *cell_prompt_source = nullptr;
const char *cell_suggestion_source = nullptr;
char *cell_store = nullptr;
static int store_length = 0;
static int store_capacity = 0;

// The style the terminal is drawing in now, as far as the display set it:
// 0 after the attributes were turned off (or never turned on).
static int terminal_style = 0;

void cells_plain(void)
{
    if (terminal_style == 0) return;
    terminal_style = 0;
    const char *off = terminal_style_off();
    output_chars(off, static_cast<int>(strlen(off)));
}

void cells_plain_for_motion(void)
{
    if (!terminal_moves_with_attributes()) cells_plain();
}

void cells_write(const display_cell *cells, int count)
{
    // Gathered into one buffer so that a row costs one write, as the bytes
    // of a row did before they were cells.
    char buffer[512];
    int used = 0;
    for (int i = 0; i < count; i++) {
        const display_cell *cell = &cells[i];
        if (cell->kind != CELL_TEXT && cell->kind != CELL_HIDDEN) continue;
        if (cell->style != terminal_style) {
            // Attributes change: off, then the new style's (none for a
            // style the terminal cannot show, or for plain text).
            const char *off = terminal_style != 0 ? terminal_style_off() : "";
            const char *on = terminal_style_on(cell->style);
            int need = static_cast<int>(strlen(off) + strlen(on));
            if (used + need > static_cast<int>(sizeof buffer)) {
                output_chars(buffer, used);
                used = 0;
            }
            if (need > static_cast<int>(sizeof buffer)) {
                output_chars(off, static_cast<int>(strlen(off)));
                output_chars(on, static_cast<int>(strlen(on)));
            } else {
                memcpy(buffer + used, off, strlen(off));
                used += static_cast<int>(strlen(off));
                memcpy(buffer + used, on, strlen(on));
                used += static_cast<int>(strlen(on));
            }
            terminal_style = on[0] != '\0' ? cell->style : 0;
        }
        int need = cell->length + 1;
        if (used + need > static_cast<int>(sizeof buffer)) {
            output_chars(buffer, used);
            used = 0;
        }
        if (cell->flags & CELL_SPACE_BASE) buffer[used++] = ' ';
        memcpy(buffer + used, cell_bytes(cell), cell->length);
        used += cell->length;
    }
    if (used > 0) output_chars(buffer, used);
}

int cells_length(const display_cell *cells, int limit)
{
    int n = 0;
    while (n < limit && cells[n].kind != CELL_END) n++;
    return n;
}

void cells_store_reset(void)
{
    store_length = 0;
}

int cells_long_made = 0;

void cells_copy_to_store(display_cell *to, const display_cell *from, int count, int from_image)
{
    if (count <= 0) return;
    memcpy(to, from, static_cast<size_t>(count) * sizeof(display_cell));
    if (from_image && !cells_long_made) return;
    for (int i = 0; i < count; i++) {
        if ((to[i].flags & (CELL_IN_LINE | CELL_IN_PROMPT | CELL_IN_SUGGESTION)) == 0) continue;
        display_cell *cell = &to[i];
        const char *bytes = cell_bytes(cell);
        if (store_length + cell->length > store_capacity) {
            int capacity = store_capacity > 0 ? store_capacity : 1024;
            while (capacity < store_length + cell->length) capacity *= 2;
            cell_store = static_cast<char *>(xrealloc(cell_store, static_cast<size_t>(capacity)));
            store_capacity = capacity;
        }
        memcpy(cell_store + store_length, bytes, cell->length);
        cell->data = static_cast<uint32_t>(store_length);
        cell->flags = static_cast<uint8_t>((cell->flags & ~CELL_SOURCES) | CELL_IN_STORE);
        store_length += cell->length;
    }
}

// The columns a terminal gives one code point of a character: what the
// character rules say, except where terminals agree on another count for
// the same Unicode data: a spacing mark (a vowel sign of an Indic script)
// takes a column of its own, and the vowels and final consonants of
// conjoining Hangul join the syllable's first letter.  -1 for a code point
// that is not assigned: terminals give such a one any width, so the
// character is shown by its bytes.
static int cells_code_point_columns(int cp)
{
    const utf8proc_property_t *property = utf8proc_get_property(cp);
    // A code point Unicode has not assigned has no width anyone agrees on.
    if (property->category == UTF8PROC_CATEGORY_CN) return -1;
    if (property->boundclass == UTF8PROC_BOUNDCLASS_V || property->boundclass == UTF8PROC_BOUNDCLASS_T) return 0;
    if (property->category == UTF8PROC_CATEGORY_MC) return 1;
    int width = code_point_width(cp);
    return width > 0 ? width : 0;
}

// Remembered columns of recent code points: laying out a line asks for the
// same few code points over and over, and each answer costs several table
// lookups.
struct cells_width_memo {
    int code_point;
    int columns;
};
static cells_width_memo width_memo[1024];

// cells_code_point_columns through the memo.
static int cells_remembered_columns(int cp)
{
    cells_width_memo *slot = &width_memo[(static_cast<unsigned>(cp) * 2654435761u) >> 22];
    // Slots start as code point 0, whose answer (-1, a control) is also
    // what the lookup below gives.
    if (slot->code_point == cp && cp != 0) return slot->columns;
    int columns = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? -1 : cells_code_point_columns(cp);
    slot->code_point = cp;
    slot->columns = columns;
    return columns;
}

int cells_char_columns(const char *text, int length)
{
    if (length <= 0) return 0;
    if (!utf8_mode) return char_width(text, length);
    int cp;
    int at = char_decode(text, length, &cp);
    if (cp < 0) return -1;
    if (at == length && cp < 0x80) return cp < 0x20 || cp == 0x7F ? -1 : 1;
    // Marks, joiners and selectors add nothing; a second pictograph of a
    // joined sequence, a skin-tone modifier or the second of a pair of flag
    // letters is drawn beside the first, as terminals that draw code point
    // by code point do.
    int width = cells_remembered_columns(cp);
    while (at < length && width >= 0) {
        at += char_decode(text + at, length - at, &cp);
        int columns = cp >= 0 ? cells_remembered_columns(cp) : -1;
        width = columns < 0 ? -1 : width + columns;
    }
    return width;
}

int cells_prompt_char(const char *text, int run_end, int i, int *columns)
{
    int c = static_cast<unsigned char>(text[i]);
    // ASCII is written as it is, control bytes too; only a printable byte
    // followed by more than ASCII may begin a character of several code
    // points.
    if (!utf8_mode || (c < 0x80 && (c < 0x20 || c == 0x7f || i + 1 == run_end ||
                                    static_cast<unsigned char>(text[i + 1]) < 0x80))) {
        *columns = 1;
        return i + 1;
    }
    int next = char_next(text, run_end, i);
    int width = cells_char_columns(text + i, next - i);
    *columns = width < 0 || next - i > CELL_MAX_BYTES ? -1 : width;
    return next;
}

int cells_prompt_columns(const char *text, int length)
{
    int width = 0;
    for (int i = 0; i < length;) {
        int columns;
        int next = cells_prompt_char(text, length, i, &columns);
        width += columns < 0 ? 4 * (next - i) : (columns == 0 ? 1 : columns);
        i = next;
    }
    return width;
}
