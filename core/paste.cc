// Bracketed paste, the editor's side: the command bound to the start
// marker ESC [ 2 0 0 ~, which reads the pasted text up to the end marker
// ESC [ 2 0 1 ~ and inserts it as text, and the same reading for the
// commands that read their own keys (quoted insertion, the searches).
//
// What a paste becomes.  No key inside a paste runs a command: the text is
// inserted as one insertion, one undo step and one redisplay, with the mark
// at its start.  Tab and newline are kept; carriage return, and carriage
// return followed by newline, become one newline (terminals send Return as
// carriage return); every other control byte, DEL and every escape sequence
// is dropped, a nested start marker included.  In UTF-8 mode the C1 control
// characters go too (they are control sequences to a terminal that
// displays them), and every other character stays whole: the filter reads
// escape sequences only in ASCII and never lets one swallow a byte from
// 128 up.  Newlines stay in the line, so the host receives a line holding
// them.  The display shows them exactly as it already shows a quoted
// Control-J: where the line takes several rows the text goes on at the
// start of the next row, and where it scrolls sideways on one row the
// newline shows as ^J.  Nothing of the display changes for pastes: it
// already lays out, updates and moves over such lines, and a pasted block
// stays readable as the lines it was.
//
// Where the bytes come from.  A pending key, a replaying macro and the
// type-ahead ring come first, one key at a time; from the input descriptor
// the library's own reader takes them in bulk (terminal/paste.cc says how
// far a read may go).  Each read keeps back PASTE_KEEP_BACK (64) bytes of
// what has arrived, so bytes that follow the end marker are read with the
// paste only when more than 64 of them had arrived before its last bytes
// were read, as when a program writes a paste and what follows at once;
// those go into the type-ahead ring as keys of this line, and any left
// there when the line ends are read by the next line rather than by the
// host.  A host's own key reader or an event hook is asked one key at a
// time and never read around.
//
// A paste that stops short.  With no end marker and no byte for
// PASTE_IDLE_LIMIT_MS the paste ends as if the marker had come (a terminal
// or a connection lost in the middle of one); the end of input ends it too.
// The time limit needs the library's own reader: a host's reader is waited
// for as long as it takes.
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"

static const char paste_start_rest[] = "[200~";  // after the ESC
static const char paste_end_marker[] = "\033[201~";
enum {
    PASTE_MARKER_LENGTH = 6,
    // Bytes of what has arrived that a bulk read leaves for later, so that
    // keys sent right after a paste stay with the input unless more than
    // this many of them came with it (at least the marker's length).
    PASTE_KEEP_BACK = 64,
    PASTE_IDLE_LIMIT_MS = 3000,
};

// Where the filter stands in the byte stream.
enum paste_state {
    PASTE_TEXT,           // ordinary text
    PASTE_ESCAPE,         // after ESC
    PASTE_CSI,            // after ESC [: parameters until a final byte
    PASTE_SS3,            // after ESC O: one final byte (parameters allowed)
    PASTE_STRING,         // a control string (ESC ] P X ^ _): until BEL or ESC \ .
    PASTE_STRING_ESCAPE,  // ESC inside a control string
};

// The text of a paste as it is read, and the filter's state.
struct paste_reader {
    char *text;
    size_t length;
    size_t size;
    int state;
    char params[4];    // the first bytes of a CSI, enough to tell the end marker
    int param_length;  // all of its parameter bytes, counted
    int after_return;  // the byte before was a carriage return
    int record;        // the keys are recorded into a keyboard macro
};

// True for a byte that goes into the text as it is wherever the filter
// stands in plain text: printable, from 128 up, Tab or newline.
static int paste_plain_byte(int c)
{
    return (c >= ' ' && c != DEL_KEY) || c == '\t' || c == '\n';
}

// Makes room for more bytes of text and the NUL after them.
static void paste_reserve(paste_reader *r, size_t more)
{
    if (r->length + more + 1 <= r->size) return;
    size_t size = r->size < 256 ? 256 : r->size;
    while (size < r->length + more + 1) size *= 2;
    r->size = size;
    r->text = static_cast<char *>(xrealloc(r->text, r->size));
}

// Appends one byte of text.
static void paste_emit(paste_reader *r, int c)
{
    paste_reserve(r, 1);
    r->text[r->length++] = static_cast<char>(c);
    if (r->record) macro_record_key(c);
}

// Feeds one byte through the filter; returns 1 when it completed the end
// marker.
static int paste_filter_byte(paste_reader *r, int c)
{
    for (;;) {
        switch (r->state) {
        case PASTE_TEXT:
            if (r->after_return) {
                r->after_return = 0;
                if (c == '\n') return 0;  // carriage return and newline: one newline
            }
            if (c == ESC_KEY) {
                r->state = PASTE_ESCAPE;
            } else if (c == '\r') {
                paste_emit(r, '\n');
                r->after_return = 1;
            } else if (paste_plain_byte(c)) {
                paste_emit(r, c);
            }
            return 0;
        case PASTE_ESCAPE:
            if (c == '[') {
                r->state = PASTE_CSI;
                r->param_length = 0;
                return 0;
            }
            if (c == 'O') {
                r->state = PASTE_SS3;
                return 0;
            }
            if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                r->state = PASTE_STRING;
                return 0;
            }
            r->state = PASTE_TEXT;
            if (c >= ' ' && c < DEL_KEY) return 0;  // a two-byte sequence
            // A control byte or a byte from 128 up is no part of the
            // sequence: only the ESC goes, the byte counts by itself.
            continue;
        case PASTE_CSI:
            if (c >= 0x20 && c <= 0x3f) {
                if (r->param_length < static_cast<int>(sizeof r->params)) r->params[r->param_length] = static_cast<char>(c);
                r->param_length++;
                return 0;
            }
            r->state = PASTE_TEXT;
            if (c >= 0x40 && c <= 0x7e)
                return c == '~' && r->param_length == 3 && memcmp(r->params, "201", 3) == 0;
            continue;  // a broken sequence: the byte counts by itself
        case PASTE_SS3:
            if (c >= 0x30 && c <= 0x3f) return 0;
            r->state = PASTE_TEXT;
            if (c >= 0x40 && c <= 0x7e) return 0;
            continue;
        case PASTE_STRING:
            if (c == 7 || c == 0x18 || c == 0x1a)
                r->state = PASTE_TEXT;  // BEL ends it; CAN and SUB cancel it
            else if (c == ESC_KEY)
                r->state = PASTE_STRING_ESCAPE;
            return 0;
        case PASTE_STRING_ESCAPE:
            if (c == '\\') {
                r->state = PASTE_TEXT;
                return 0;
            }
            // Any other ESC ends the string and starts a sequence of its
            // own, so an end marker inside an unfinished string still ends
            // the paste.
            r->state = PASTE_ESCAPE;
            continue;
        default:
            r->state = PASTE_TEXT;
            continue;
        }
    }
}

// Feeds a run of bytes through the filter up to the end marker; returns the
// number taken, with *ended set when the marker completed at the last of
// them.  Runs of plain text are copied whole: a paste is mostly that.
static int paste_filter_bytes(paste_reader *r, const char *bytes, int n, int *ended)
{
    int i = 0;
    *ended = 0;
    while (i < n) {
        if (r->state == PASTE_TEXT && !r->after_return && !r->record) {
            int run = i;
            while (run < n && paste_plain_byte(static_cast<unsigned char>(bytes[run]))) run++;
            if (run > i) {
                paste_reserve(r, static_cast<size_t>(run - i));
                memcpy(r->text + r->length, bytes + i, static_cast<size_t>(run - i));
                r->length += static_cast<size_t>(run - i);
                i = run;
                continue;
            }
        }
        if (paste_filter_byte(r, static_cast<unsigned char>(bytes[i++]))) {
            *ended = 1;
            return i;
        }
    }
    return n;
}

// How many bytes of an end marker the filter has just read (0 to 5), so
// that a read of the input can stop where the marker would end at the
// earliest.
static int paste_marker_progress(const paste_reader *r)
{
    switch (r->state) {
    case PASTE_ESCAPE:
    case PASTE_STRING_ESCAPE:
        return 1;
    case PASTE_CSI:
        if (r->param_length <= 3 && memcmp(r->params, "201", r->param_length) == 0) return 2 + r->param_length;
        return 0;
    default:
        return 0;
    }
}

// In UTF-8 mode, drops the C1 control characters (U+0080 to U+009F) from
// the text; every other character, and every invalid byte, stays as it is,
// except that stray continuation bytes right after a dropped control go
// with it: kept, they could join an invalid lead byte before the control
// into a character that was never there (another control among them).
static void paste_drop_c1_controls(paste_reader *r)
{
    if (!utf8_mode || r->length == 0) return;
    size_t out = 0;        // end of the text kept so far
    size_t run_start = 0;  // start of the bytes kept since the last drop
    size_t at = 0;
    int after_drop = 0;
    while (at < r->length) {
        int code_point = -1;
        int n = char_decode(r->text + at, static_cast<int>(r->length - at), &code_point);
        if (n < 1) n = 1;
        int c = static_cast<unsigned char>(r->text[at]);
        int stray_continuation = code_point < 0 && c >= 0x80 && c <= 0xbf;
        int drop = (code_point >= 0x80 && code_point <= 0x9f) || (after_drop && stray_continuation);
        if (drop) {
            memmove(r->text + out, r->text + run_start, at - run_start);
            out += at - run_start;
            run_start = at + static_cast<size_t>(n);
            after_drop = 1;
        } else {
            after_drop = 0;
        }
        at += static_cast<size_t>(n);
    }
    memmove(r->text + out, r->text + run_start, r->length - run_start);
    r->length = out + (r->length - run_start);
}

// True when the rest of a paste may be read from the input descriptor in
// bulk: nothing is waiting in front of it.
static int paste_bulk_ready(void)
{
    // In the event-loop interface the wait for more bytes belongs to the
    // host's loop: the paste is read key by key there, and the key reader
    // hands control back whenever nothing has arrived yet.
    return qr_pending_input == 0 && !macro_is_replaying() && !type_ahead_available() &&
           !event_loop_line_active() && terminal_reads_in_bulk();
}

// Reads the rest of a paste whose start marker has been read, up to and
// including its end marker (or until it stops short), and returns its text
// filtered as described above: newly allocated, NUL-terminated, its length
// in *length.  With record set, the text and an end marker are added to a
// keyboard macro being recorded, so that the macro replays the paste.
static char *paste_read(int *length, int record)
{
    paste_reader r = {};
    r.record = record && macro_recording;
    int ended = 0;
    while (!ended) {
        if (paste_bulk_ready()) {
            // Bytes read past the end marker go into the ring, which is
            // empty here: a read no longer than its room cannot overflow it.
            char chunk[TYPE_AHEAD_SIZE];
            int limit = type_ahead_room() - 1;
            if (limit > static_cast<int>(sizeof chunk)) limit = sizeof chunk;
            int n = terminal_read_paste_bytes(chunk, limit, PASTE_KEEP_BACK,
                                              PASTE_MARKER_LENGTH - paste_marker_progress(&r),
                                              PASTE_IDLE_LIMIT_MS);
            // Nothing for the idle limit, or the end of input (which the
            // next ordinary read reports again): the paste ends here.
            if (n <= 0) break;
            int taken = paste_filter_bytes(&r, chunk, n, &ended);
            for (int j = taken; j < n; j++) qr_stuff_char(static_cast<unsigned char>(chunk[j]));
        } else {
            int key = qr_read_key();
            if (key < 0 || key > 255) {
                // The end of input stays where the command loop looks first.
                qr_pending_input = -1;
                break;
            }
            ended = paste_filter_byte(&r, key);
        }
    }
    if (r.record) {
        for (const char *p = paste_end_marker; *p != '\0'; p++) macro_record_key(static_cast<unsigned char>(*p));
    }
    paste_drop_c1_controls(&r);
    if (r.text == nullptr) r.text = static_cast<char *>(xmalloc(1));
    r.text[r.length] = '\0';
    *length = static_cast<int>(r.length);
    return r.text;
}

char *paste_read_text(int *length)
{
    return paste_read(length, 0);
}

int paste_start_follows(void)
{
    // Only keys that have already arrived count: a person typing ESC and
    // then "[200~" gets what those keys do.  A pending key or a replaying
    // macro comes first and is no paste.
    if (qr_pending_input != 0 || macro_is_replaying()) return 0;
    const int rest = static_cast<int>(sizeof paste_start_rest) - 1;
    int waiting = 0;
    for (int i = 0; i < rest; i++) {
        int key;
        if (!type_ahead_peek(i, &key)) {
            // Bytes already there move into the ring, one at a time and no
            // further than the first that does not fit the marker: they are
            // the keys the editor reads next either way.
            if (type_ahead_room() <= 1 || !terminal_read_waiting_byte(&key, &waiting)) return 0;
            qr_stuff_char(key);
        }
        if (key != static_cast<unsigned char>(paste_start_rest[i])) return 0;
    }
    for (int i = 0; i < rest; i++) {
        int key;
        type_ahead_pop(&key);
    }
    return 1;
}

void paste_insert(const char *text, int as_put)
{
    // As a put: the text goes after the character under the cursor and the
    // cursor ends on its last character.
    if (as_put && qr_point < qr_end) qr_point = char_next(qr_line_buffer, qr_end, qr_point);
    int start = qr_point;
    if (text[0] != '\0') {
        // A group, so that one undo takes back exactly the paste: the typing
        // before a one-byte paste, or after a short one, never joins its
        // record.  Vi's insertion mode is the exception: there the paste is
        // part of the insertion, whose last record "." repeats, and a group
        // would leave it nothing to repeat.
        int grouped = !(editing_mode == VI_EDITING && !as_put);
        if (grouped) qr_begin_undo_group();
        qr_insert_text(text);
        if (grouped) qr_end_undo_group();
    }
    qr_mark = start;
    if (as_put && qr_point > start) qr_point = char_prev(qr_line_buffer, qr_point);
}

// bracketed-paste-begin: reads the paste whose start marker invoked it and
// inserts its text; the count is not used.
int cmd_bracketed_paste_begin(int count, int key)
{
    (void)count;
    (void)key;
    int length = 0;
    char *text = paste_read(&length, 1);
    // In vi command mode a paste goes in as a put would put it.
    paste_insert(text, editing_mode == VI_EDITING && current_keymap == vi_movement_keymap);
    free(text);
    return 0;
}
