// The screen images of the display are rows of cells, one cell per screen
// column: a character's bytes with its style, the later columns of a wide
// character as cells of their own that write nothing, and the prompt's
// hidden bytes as cells that take no column.  Comparing images cell by cell
// is what keeps the output small, and because a cell always holds a whole
// character the output never holds half of one.
//
// Only the display sees this header.
#ifndef QUOREL_DISPLAY_CELLS_H
#define QUOREL_DISPLAY_CELLS_H

#include <stdint.h>
#include <string.h>

// Kinds of cell.  A cell of all zero bytes is CELL_END.
enum {
    CELL_END = 0,     // the end of a row's text (a newline of the line, or the image's end)
    CELL_TEXT = 1,    // a character, or one column of a notation, taking one or more columns
    CELL_WIDE = 2,    // a later column of the wide character in the cell before
    CELL_HIDDEN = 3,  // a prompt byte that takes no column (part of a control sequence)
    CELL_BROKEN = 4,  // a column the screen shows something unknown in: never equal, never written
};

// Flags.  The source bits say where the bytes of a cell longer than
// CELL_INLINE_BYTES are kept; they are not part of what a cell shows.
enum {
    CELL_SPACE_BASE = 1,  // a zero-width character with nothing to join: written after a space
    CELL_IN_LINE = 2,     // the bytes are in the line as laid out, at offset data
    CELL_IN_PROMPT = 4,   // in the prompt as laid out
    CELL_IN_STORE = 8,    // in the store of the shown image
    CELL_IN_SUGGESTION = 16,  // in the text shown after the line
};
#define CELL_SOURCES (CELL_IN_LINE | CELL_IN_PROMPT | CELL_IN_STORE | CELL_IN_SUGGESTION)
#define CELL_INLINE_BYTES 4
// The most bytes one cell holds: a character of many code points, and the
// zero-width characters joined to it, stop here.
#define CELL_MAX_BYTES 255

struct display_cell {
    // Eight bytes, compared as one word.
    uint32_t data;   // the bytes themselves (at most 4), or their offset in the source
    uint8_t length;  // number of bytes
    uint8_t kind;
    uint8_t style;
    uint8_t flags;
};

static_assert(sizeof(display_cell) == 8, "a cell is compared as one 64-bit word");

// Where the bytes of long cells live: the line and the prompt as the
// wanted image was laid out from, and the shown image's own store.  The
// redisplay sets the first two whenever they move.
extern const char *cell_line_source;
extern const char *cell_prompt_source;
extern const char *cell_suggestion_source;
extern char *cell_store;

// The bytes of a cell (its length in cell->length).
static inline const char *cell_bytes(const display_cell *cell)
{
    if (cell->flags & CELL_IN_LINE) return cell_line_source + cell->data;
    if (cell->flags & CELL_IN_PROMPT) return cell_prompt_source + cell->data;
    if (cell->flags & CELL_IN_STORE) return cell_store + cell->data;
    if (cell->flags & CELL_IN_SUGGESTION) return cell_suggestion_source + cell->data;
    return reinterpret_cast<const char *>(&cell->data);
}

// True when two cells show the same thing: the same kind, bytes, style and
// flags.  A broken cell equals nothing.
static inline int cells_equal(const display_cell *a, const display_cell *b)
{
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    // The same eight bytes are the same bytes shown, even for a long cell
    // (the same source and offset).
    if (x == y) return a->kind != CELL_BROKEN;
    if (((a->flags | b->flags) & CELL_SOURCES) == 0) return 0;
    return a->length == b->length && a->kind == b->kind && a->kind != CELL_BROKEN && a->style == b->style &&
           (a->flags & ~CELL_SOURCES) == (b->flags & ~CELL_SOURCES) &&
           memcmp(cell_bytes(a), cell_bytes(b), a->length) == 0;
}

// A cell holding one byte (a notation's column, a blank, a prompt byte).
static inline display_cell cell_of_byte(int c, int kind, int style)
{
    display_cell cell;
    cell.data = 0;  // the bytes after the first stay zero, so that cells compare whole
    reinterpret_cast<unsigned char *>(&cell.data)[0] = static_cast<unsigned char>(c);
    cell.length = 1;
    cell.kind = static_cast<uint8_t>(kind);
    cell.style = static_cast<uint8_t>(style);
    cell.flags = 0;
    return cell;
}

// Raised whenever a cell keeps its bytes in a source (more than
// CELL_INLINE_BYTES of them); the display lowers it when it lays an image
// out from the start, so that copying an image of short cells alone needs
// no look at each cell.
extern int cells_long_made;

// A cell holding length bytes (1..CELL_MAX_BYTES) found at offset in a
// source (CELL_IN_LINE or CELL_IN_PROMPT); short ones are copied in.
static inline display_cell cell_of_text(const char *source, int offset, int length, int source_flag, int style)
{
    display_cell cell;
    cell.data = 0;
    cell.length = static_cast<uint8_t>(length);
    cell.kind = CELL_TEXT;
    cell.style = static_cast<uint8_t>(style);
    if (length <= CELL_INLINE_BYTES) {
        // Through a fixed-size copy, which compiles to a single store.
        unsigned char bytes[CELL_INLINE_BYTES] = {0, 0, 0, 0};
        for (int k = 0; k < length; k++) bytes[k] = static_cast<unsigned char>(source[offset + k]);
        memcpy(&cell.data, bytes, sizeof bytes);
        cell.flags = 0;
    } else {
        cell.data = static_cast<uint32_t>(offset);
        cell.flags = static_cast<uint8_t>(source_flag);
        cells_long_made = 1;
    }
    return cell;
}

// True for the cells that write nothing themselves: the later columns of
// a wide character, the end, and a broken column.
static inline int cell_is_continuation(const display_cell *cell)
{
    return cell->kind == CELL_WIDE;
}

// Writes the bytes of count cells to the terminal (the end cell and the
// later columns of wide characters write nothing), each in its style: the
// attributes change only where the style does, and stay on after the last
// cell until cells_plain.
void cells_write(const display_cell *cells, int count);
// Turns the attributes off when a style is on: before blanking, inserting
// or deleting columns, and before the terminal is left to anyone else.
void cells_plain(void);
// The same before the cursor moves, on a terminal that cannot move with
// attributes on ("ms").
void cells_plain_for_motion(void);

// The number of cells from cells up to the first end cell, at most limit.
int cells_length(const display_cell *cells, int limit);

// Copies count cells into to, keeping the bytes of long ones in the shown
// image's store (which cells_store_reset empties first).  from_image tells
// that the cells come from the wanted image, for which cells_long_made
// says whether any can be long.
void cells_copy_to_store(display_cell *to, const display_cell *from, int count, int from_image);
void cells_store_reset(void);

// The columns a character of the line takes on a terminal that draws each
// code point of it in a column of its own unless the code point has no
// width (then it joins the one before): the widths of its code points
// added up.  -1 for what the display shows by its bytes: a control
// character, an invalid byte, or a character with a code point Unicode
// has not assigned (no two terminals agree on its width).
int cells_char_columns(const char *text, int length);

// Steps over one visible character of a prompt, at text[i] in a run of
// visible bytes that ends at run_end: returns where it ends and sets
// *columns to the columns it takes, 0 for one of no width (it is shown on a
// blank of its own), or -1 when its bytes show in octal (four columns
// each).  Out of UTF-8 every byte is a character of one column, written as
// it is.
int cells_prompt_char(const char *text, int run_end, int i, int *columns);

// The columns a run of visible prompt bytes takes as the display shows it.
int cells_prompt_columns(const char *text, int length);

#endif
