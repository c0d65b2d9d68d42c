// Vi insertion, command and replace modes, repetition of the last change
// with ".", and the lettered marks.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/core.h"
#include "history/history.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"
#include "vi/vi_state.h"

int redo_key = 'i';
int redo_count = 1;
int redo_sign = 1;
int last_motion_key = 0;
int repeating = 0;

char *repeat_text = nullptr;
int repeat_text_size = 0;
int repeat_text_kept = 0;

int insertion_entry_key = 0;
int change_group_open = 0;

int vi_marks[VI_MARK_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
qr_keymap replace_keymap = nullptr;
int overstrike_count = 0;

// The keys whose commands "." can repeat.
static const char text_command_keys[] = "_*\\AaIiCcDdPpYyRrSsXx~";

// Set while an insertion started by vi-insertion-mode is under way, so that
// accepting a line from command mode does not take a later change for typed
// text.
static int insertion_active = 0;
// The newest undo record when the insertion began: the records above it are
// the insertion's.
static undo_record *insertion_undo_mark = nullptr;
// Where the insertion began in the line.
static int insertion_start = 0;
// The history position when it began: a move through the history during
// the insertion swaps the undo list for another line's.
static int insertion_history_position = 0;

// A "." with a count whose text would pass this many bytes is refused: the
// line could not usefully hold it, and building it would take the machine.
enum { REPEAT_TEXT_LIMIT = 1 << 24 };

// Clears every mark so that a new line starts without them.  A line also
// starts with no change under way: a line given up in the middle of one (an
// interrupt frees the undo list) must not have its group closed, or its
// repetition finished, in the next line.
void vi_reset_marks(void)
{
    for (int i = 0; i < VI_MARK_SLOTS; i++) vi_marks[i] = -1;
    change_group_open = 0;
    overstrike_count = 0;
    insertion_active = 0;
    repeating = 0;
}

// In command mode the cursor sits on the start of a character, never inside
// one and never after the last one.
void vi_keep_point_off_end(void)
{
    if (qr_point != 0 && qr_point >= qr_end)
        qr_point = char_prev(qr_line_buffer, qr_end);
    else
        qr_point = char_start(qr_line_buffer, qr_end, qr_point);
}

// 1 when key runs a command that "." can repeat.
int vi_is_text_command(int key)
{
    if (key <= 0 || key > 255) return 0;
    return strchr(text_command_keys, key) != nullptr;
}

// Keeps the key, count and sign of the change "." repeats.
void vi_remember_command(int key, int count, int sign)
{
    redo_key = key;
    redo_count = count;
    redo_sign = sign;
}

// Forgets the change to repeat: "." then starts an insertion.
void vi_reset_redo(void)
{
    redo_key = 'i';
    redo_count = 1;
    redo_sign = 1;
    last_motion_key = 0;
}

// Keeps the line's text from start to end as the text "." inserts.
void save_repeat_text(int start, int end)
{
    if (start < 0 || end < start || end > qr_end) start = end = 0;
    int n = end - start;
    if (repeat_text == nullptr || repeat_text_size <= n + 1) {
        repeat_text_size += (n + 1) - (n + 1) % 32 + 32;
        repeat_text = static_cast<char *>(xrealloc(repeat_text, repeat_text_size));
    }
    memcpy(repeat_text, qr_line_buffer + start, n);
    repeat_text[n] = '\0';
}

// Inserts the kept text count times, as one change.
int repeat_insertion(int count)
{
    if (repeat_text == nullptr || repeat_text[0] == '\0' || count <= 0) return 0;
    long long n = static_cast<long long>(strlen(repeat_text));
    if (n * count > REPEAT_TEXT_LIMIT) {
        ring_bell();
        return -1;
    }
    // The copies are built into one string: one insertion, one undo step.
    int total = static_cast<int>(n * count);
    char *text = static_cast<char *>(xmalloc(total + 1));
    for (int i = 0; i < count; i++) memcpy(text + i * n, repeat_text, n);
    text[total] = '\0';
    qr_begin_undo_group();
    qr_insert_text(text);
    qr_end_undo_group();
    free(text);
    return 0;
}

// Makes sure no insertion joins the newest undo record: an insertion
// record is put in a group of its own (undoing the group is the same single
// step).  Typed keys join the newest record when it ends where they go, so
// without this a new insertion would be undone together with an older one
// that happened to end at the cursor, and how much went together would
// depend on whether the keys came one by one or in one burst.
static void seal_newest_undo_record(void)
{
    undo_record *newest = undo_list;
    if (newest == nullptr || newest->kind != UNDO_INSERTED_TEXT) return;
    undo_list = newest->next;
    qr_add_undo(UNDO_GROUP_START, 0, 0, nullptr);
    newest->next = undo_list;
    undo_list = newest;
    qr_add_undo(UNDO_GROUP_FINISH, 0, 0, nullptr);
}

// The undo records made since the insertion began, newest first, as a new
// array of *count entries; null when they cannot be told apart from older
// ones (the record that was newest then has been undone, or the list is
// another history line's).
static undo_record **insertion_records(int *count)
{
    *count = 0;
    if (where_history() != insertion_history_position) return nullptr;
    int n = 0;
    undo_record *r = undo_list;
    for (; r != nullptr && r != insertion_undo_mark; r = r->next) n++;
    if (r != insertion_undo_mark) return nullptr;
    undo_record **made = static_cast<undo_record **>(xmalloc(sizeof(undo_record *) * (n + 1)));
    r = undo_list;
    for (int i = 0; i < n; i++, r = r->next) made[i] = r;
    *count = n;
    return made;
}

// Where offset x ends up once the bytes from a up to b are deleted.
static int after_deletion(int x, int a, int b)
{
    if (x <= a) return x;
    return x < b ? a : x - (b - a);
}

// Follows the insertion's records (newest first in made) from the oldest
// and sets *from and *to to the stretch of the line that holds the text the
// insertion left: what was typed, less what was rubbed out again.  Text
// typed after moving the cursor starts the stretch afresh, so the text kept
// is the last piece.  Returns 0 when a record's place is not known.
static int insertion_left_text(undo_record **made, int count, int *from, int *to)
{
    int s = insertion_start;
    int e = insertion_start;
    for (int i = count - 1; i >= 0; i--) {
        undo_record *r = made[i];
        if (r->kind != UNDO_INSERTED_TEXT && r->kind != UNDO_DELETED_TEXT) continue;
        int a = r->start;
        int b = r->end;
        if (a < 0 || b < a) return 0;
        if (r->kind == UNDO_INSERTED_TEXT) {
            if (a >= s && a <= e) {
                e += b - a;
            } else {
                s = a;
                e = b;
            }
        } else {
            s = after_deletion(s, a, b);
            e = after_deletion(e, a, b);
        }
    }
    if (s < 0 || e < s || e > qr_end) return 0;
    *from = s;
    *to = e;
    return 1;
}

// Makes the records from oldest up to the newest one undo group, in place:
// the group's start goes just below oldest.  Neither record changes the
// group depth, as the group is closed at once.
static void group_records_from(undo_record *oldest)
{
    qr_add_undo(UNDO_GROUP_START, 0, 0, nullptr);
    undo_record *start = undo_list;
    undo_list = start->next;
    start->next = oldest->next;
    oldest->next = start;
    qr_add_undo(UNDO_GROUP_FINISH, 0, 0, nullptr);
}

// Ends an insertion: closes the change's undo group, makes the insertion
// one undo step, and keeps the text it left for ".".
void vi_finish_insertion(void)
{
    if (insertion_active) {
        int count = 0;
        undo_record **made = insertion_records(&count);
        if (change_group_open || insertion_entry_key == 'i') {
            int from = 0;
            int to = 0;
            if (made == nullptr || !insertion_left_text(made, count, &from, &to)) from = to = 0;
            save_repeat_text(from, to);
            repeat_text_kept = 1;
        }
        // A change's own group already holds its typing.
        if (made != nullptr && count >= 2 && !change_group_open) group_records_from(made[count - 1]);
        free(made);
    }
    if (change_group_open) {
        qr_end_undo_group();
        change_group_open = 0;
    } else if (insertion_active && insertion_entry_key == 'C') {
        qr_end_undo_group();
    }
    while (undo_group_depth > 0) qr_end_undo_group();
    insertion_active = 0;
}

// vi-insertion-mode: keys insert text until ESC.
int cmd_vi_insertion_mode(int count, int key)
{
    (void)count;
    // Entered again while an insertion goes on (a command that inserts and
    // stays in insertion mode), it is the same insertion.
    int continuing = insertion_active && current_keymap == vi_insertion_keymap;
    current_keymap = vi_insertion_keymap;
    insertion_entry_key = key;
    if (continuing) return 0;
    insertion_active = 1;
    if (!change_group_open) seal_newest_undo_record();
    insertion_undo_mark = undo_list;
    insertion_start = qr_point;
    insertion_history_position = where_history();
    return 0;
}

// True when the key after an ESC has already arrived: a terminal's cursor
// keys send ESC and their tail in one burst.  Keys of a replaying macro do
// not count; an ESC there is always the mode switch.
static int next_key_arrived(void)
{
    if (macro_is_replaying()) return 0;
    if (qr_pending_input != 0 || type_ahead_available()) return 1;
    return qr_event_hook == nullptr && keyboard_key_waiting();
}

// True when a key's slot in the keymap after ESC leads somewhere: a prefix,
// a macro, or a command other than the upper-case fallback.
static int escape_slot_leads_on(const key_binding *slot)
{
    return slot->kind == BIND_KEYMAP || (slot->kind == BIND_MACRO && slot->target.macro != nullptr) ||
           (slot->kind == BIND_FUNCTION && slot->target.function != nullptr &&
            slot->target.function != cmd_do_lowercase_version);
}

// In command mode ESC only starts the sequences a terminal's keys send (the
// keymap after it holds nothing else), so it waits for no key: a lone ESC
// rings the bell at once, and a key that arrived with it but leads nowhere
// after it is handed back to run as itself (ESC then Return accepts the
// line, ESC ESC x deletes).  An arrow key's bytes arrive together and go on
// into the sequence.  A replaying macro's keys count as arrived, so a
// recorded arrow key replays as one.  Returns 1 with the key in *next when
// the sequence goes on, else 0 after the bell.
int vi_command_escape(qr_keymap escape_map, int *next)
{
    int replaying = macro_is_replaying();
    if (replaying || next_key_arrived()) {
        // Handed back where it came from: a pending key or a macro's key
        // must stay ahead of the macro's next one.
        int in_front = replaying || qr_pending_input != 0;
        int key = qr_read_key();
        if (key < 0 || key > 255) {
            qr_pending_input = -1;
        } else if (escape_slot_leads_on(&escape_map[key])) {
            *next = key;
            return 1;
        } else if (in_front || !type_ahead_unget(key)) {
            vi_push_key(key);
        }
    }
    ring_bell();
    return 0;
}

// In insertion or replace mode, ESC followed at once by a key that starts
// a cursor-key sequence in command mode runs that sequence (an arrow moves
// the cursor and the insertion goes on).  Returns 1 when it did, else 0
// with the following key handed back.
static int run_escape_sequence(int *result)
{
    if (current_keymap == vi_movement_keymap) return 0;
    key_binding *esc = &vi_movement_keymap[ESC_KEY];
    if (esc->kind != BIND_KEYMAP || esc->target.keymap == nullptr) return 0;
    if (!next_key_arrived()) return 0;

    int was_pending = qr_pending_input != 0;
    int next = qr_read_key();
    if (next < 0 || next > 255) {
        qr_pending_input = -1;
        return 0;
    }
    if (!escape_slot_leads_on(&esc->target.keymap[next])) {
        // Put the key back where it came from.  The front of the ring (no
        // macro is replaying) keeps the next loop step an ordinary one: a
        // pending key would carry this step's argument and key count into
        // it, and end-kbd-macro would then drop the ESC from a recording.
        keys_in_sequence--;
        if (was_pending || !type_ahead_unget(next)) vi_push_key(next);
        return 0;
    }
    *result = dispatch_key(next, esc->target.keymap);
    return 1;
}

// vi-movement-mode: leaves insertion or replace mode for command mode.
int cmd_vi_movement_mode(int count, int key)
{
    (void)count;
    (void)key;
    int result = 0;
    if (run_escape_sequence(&result)) return result;
    if (qr_point > 0) qr_point = char_prev(qr_line_buffer, qr_point);
    current_keymap = vi_movement_keymap;
    vi_finish_insertion();
    return 0;
}

// vi-insert-beg: insertion at the start of the line.
int cmd_vi_insert_beg(int count, int key)
{
    cmd_beginning_of_line(1, key);
    return cmd_vi_insertion_mode(count, key);
}

// vi-append-mode: insertion after the character under the cursor.
int cmd_vi_append_mode(int count, int key)
{
    if (qr_point < qr_end) qr_point = char_next(qr_line_buffer, qr_end, qr_point);
    return cmd_vi_insertion_mode(count, key);
}

// vi-append-eol: insertion at the end of the line.
int cmd_vi_append_eol(int count, int key)
{
    cmd_end_of_line(1, key);
    return cmd_vi_append_mode(count, key);
}

// vi-eof-maybe: accepts the line (on an empty line the command loop has
// already taken the key as end of input).
int cmd_vi_eof_maybe(int count, int key)
{
    (void)count;
    (void)key;
    return cmd_accept_line(1, '\n');
}

// vi-redo: repeats the last change with its count, motion, character or text.
int cmd_vi_redo(int count, int key)
{
    (void)key;
    // A repeated key rebound to "." itself would repeat for ever.
    if (repeating) {
        ring_bell();
        return -1;
    }
    if (!explicit_arg) {
        numeric_arg = redo_count;
        arg_sign = redo_sign;
    }
    repeating = 1;
    int result;
    if (redo_key == 'i' && repeat_text_kept) {
        // The text the last insertion left, which may be none at all.
        int inserts = repeat_text != nullptr && repeat_text[0] != '\0';
        result = repeat_insertion(count);
        if (result == 0 && inserts && qr_point > 0) qr_point = char_prev(qr_line_buffer, qr_point);
    } else {
        key_binding *slot = &current_keymap[redo_key];
        if (slot->kind == BIND_FUNCTION && slot->target.function == nullptr) {
            // Unbound since it ran: refuse here rather than leave the repeat
            // flag set across the return to top level.
            repeating = 0;
            ring_bell();
            return -1;
        }
        // The "." was recorded by a keyboard macro being defined; the key
        // it repeats must not be recorded a second time.
        int recording = macro_recording;
        macro_recording = 0;
        result = dispatch_key(redo_key, current_keymap);
        macro_recording = recording;
    }
    repeating = 0;
    return result;
}

// Builds the keymap of replace mode on first use.
static void build_replace_keymap(void)
{
    replace_keymap = qr_make_bare_keymap();
    for (int k = 32; k < 256; k++) {
        replace_keymap[k].kind = BIND_FUNCTION;
        replace_keymap[k].target.function = cmd_vi_overstrike;
    }
    replace_keymap[DEL_KEY].target.function = cmd_vi_overstrike_delete;
    replace_keymap[ESC_KEY].kind = BIND_FUNCTION;
    replace_keymap[ESC_KEY].target.function = cmd_vi_movement_mode;
    replace_keymap['\r'].kind = BIND_FUNCTION;
    replace_keymap['\r'].target.function = cmd_accept_line;
    replace_keymap['\n'].kind = BIND_FUNCTION;
    replace_keymap['\n'].target.function = cmd_accept_line;
    key_binding *ch = &vi_insertion_keymap[ctrl_key('h')];
    if (ch->kind == BIND_FUNCTION && ch->target.function == cmd_backward_delete_char) {
        replace_keymap[ctrl_key('h')].kind = BIND_FUNCTION;
        replace_keymap[ctrl_key('h')].target.function = cmd_vi_overstrike_delete;
    }
}

// vi-replace: typed keys overstrike the line until ESC.
int cmd_vi_replace(int count, int key)
{
    (void)count;
    (void)key;
    overstrike_count = 0;
    if (replace_keymap == nullptr) build_replace_keymap();
    current_keymap = replace_keymap;
    return 0;
}

// vi-overstrike: the key replaces the character under the cursor (appends
// at the end of the line).
int cmd_vi_overstrike(int count, int key)
{
    if (key <= 0 || key > 255) return -1;
    if (count > REPEAT_TEXT_LIMIT) {
        ring_bell();
        return -1;
    }
    // A character of several bytes arrives as several keys: the first one
    // brings the others in, so that it replaces one character, not several.
    char c[5] = {static_cast<char>(key), '\0', '\0', '\0', '\0'};
    int n = 1;
    if (utf8_mode && char_sequence_length(key) > 1) {
        int first = 0;
        vi_push_key(key);
        n = read_character_keys(c, &first);
        if (n == 0) return -1;
        // The first key was recorded when it was dispatched.
        if (macro_recording)
            for (int i = 1; i < n; i++) macro_record_key(static_cast<unsigned char>(c[i]));
        c[n] = '\0';
    }
    // A mark (an accent, a joiner) typed on its own belongs to the
    // character before it: it is added to that one and replaces nothing.
    int code_point = -1;
    int joins = utf8_mode && qr_point > 0 && char_decode(c, n, &code_point) == n && code_point >= 0 &&
                code_point_width(code_point) == 0;
    if (!change_group_open) {
        change_group_open = 1;
        qr_begin_undo_group();
    }
    for (int i = 0; i < count; i++) {
        overstrike_count++;
        qr_begin_undo_group();
        // The primitive, not delete-char: with an argument typed that
        // command would put the character on the kill ring.
        if (!joins && qr_point < qr_end) qr_delete_text(qr_point, char_next(qr_line_buffer, qr_end, qr_point));
        qr_insert_text(c);
        qr_end_undo_group();
    }
    return 0;
}

// vi-overstrike-delete: takes back the last overstrike.
int cmd_vi_overstrike_delete(int count, int key)
{
    (void)key;
    for (int i = 0; i < count; i++) {
        if (overstrike_count == 0) {
            ring_bell();
            break;
        }
        // The cursor goes back to where the overstrike was put, which the
        // group's insertion record holds: a character put over one of
        // another length leaves the point elsewhere once undone.
        int where = -1;
        if (undo_list != nullptr && undo_list->kind == UNDO_GROUP_FINISH && undo_list->next != nullptr &&
            undo_list->next->kind == UNDO_INSERTED_TEXT)
            where = undo_list->next->start;
        int before = qr_point;
        if (qr_do_undo()) overstrike_count--;
        if (where >= 0 && where <= qr_end) {
            qr_point = where;
        } else if (qr_point == before) {
            if (qr_point > 0)
                qr_point = char_prev(qr_line_buffer, qr_point);
            else
                ring_bell();
        }
    }
    if (overstrike_count == 0 && change_group_open) {
        qr_end_undo_group();
        qr_do_undo();
        change_group_open = 0;
    }
    return 0;
}

// vi-set-mark: m followed by a letter remembers the point.
int cmd_vi_set_mark(int count, int key)
{
    (void)count;
    (void)key;
    int c = vi_read_key(1);
    if (c < 'a' || c > 'z') {
        ring_bell();
        return -1;
    }
    vi_marks[c - 'a'] = qr_point;
    return 0;
}

// vi-goto-mark: backquote then a letter returns to that mark; a second
// backquote goes to the editor's mark.
int cmd_vi_goto_mark(int count, int key)
{
    (void)count;
    (void)key;
    int c = vi_read_key(1);
    if (c == '`') {
        // The mark is not kept within the line; a stale one must not become
        // the point, where the next insertion would write outside the text.
        if (qr_mark < 0 || qr_mark > qr_end) {
            ring_bell();
            return -1;
        }
        qr_point = qr_mark;
        return 0;
    }
    if (c >= 'a' && c <= 'z' && vi_marks[c - 'a'] >= 0) {
        int where = vi_marks[c - 'a'];
        qr_point = where > qr_end ? qr_end : where;
        return 0;
    }
    ring_bell();
    return -1;
}
