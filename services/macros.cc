// Keyboard macros: strings of keys fed back into the command loop as if
// typed.  Replays nest; recording captures exactly the keys dispatched.
#include <string.h>

#include "core/core.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

int macro_recording = 0;
char *macro_buffer = nullptr;
int macro_length = 0;
static int macro_capacity = 0;

// How deeply replays may nest, each started by a key of the one before:
// a macro that reaches itself would otherwise nest without end.
enum { MACRO_NEST_LIMIT = 64 };

// A suspended replay, newest first.
typedef struct macro_frame {
    struct macro_frame *next;
    char *string;
    int index;
    int length;
    int repeats;
    int depth;
} macro_frame;

// The replay in progress: its keys (any byte, NUL included, so they are
// counted rather than terminated), the next index, and how deeply it is
// nested in the replays that started it.
static char *macro_input = nullptr;
static int macro_input_index = 0;
static int macro_input_length = 0;
// Further complete replays of macro_input still to come after this one, so
// that a large count costs one copy of the macro rather than one per replay.
static int macro_input_repeats = 0;
static int macro_input_depth = 0;
static macro_frame *macro_input_stack = nullptr;

// Where the recording stood when the key sequence now dispatched began, or
// -1 when recording began inside it.
static int macro_sequence_mark = -1;

// True when the replay in progress has no key left to give.
static int macro_input_finished(void)
{
    return macro_input != nullptr && macro_input_index >= macro_input_length && macro_input_repeats == 0;
}

// Starts replaying length bytes (taken over) repeats + 1 times in a row.
// A replay started by the last key of another takes that one's place
// rather than stacking on it, and one nested too deeply is refused with the
// return to top level.
static void macro_push_bytes(char *bytes, int length, int repeats)
{
    int depth = macro_input != nullptr ? macro_input_depth + 1 : 1;
    if (depth > MACRO_NEST_LIMIT) {
        free(bytes);
        abort_to_top_level();
        return;
    }
    if (macro_input_finished()) macro_pop_input();

    macro_frame *frame = static_cast<macro_frame *>(xmalloc(sizeof(macro_frame)));
    frame->string = macro_input;
    frame->index = macro_input_index;
    frame->length = macro_input_length;
    frame->repeats = macro_input_repeats;
    frame->depth = macro_input_depth;
    frame->next = macro_input_stack;
    macro_input_stack = frame;
    macro_input = bytes;
    macro_input_index = 0;
    macro_input_length = length;
    macro_input_repeats = repeats;
    macro_input_depth = depth;
}

void macro_push_input(char *string)
{
    macro_push_bytes(string, string != nullptr ? static_cast<int>(strlen(string)) : 0, 0);
}

// A copy of the last keyboard macro, NUL bytes and all.
static char *macro_copy_last(void)
{
    char *copy = static_cast<char *>(xmalloc(static_cast<size_t>(macro_length) + 1));
    memcpy(copy, macro_buffer, static_cast<size_t>(macro_length));
    copy[macro_length] = '\0';
    return copy;
}

void macro_pop_input(void)
{
    free(macro_input);
    macro_input = nullptr;
    macro_input_index = 0;
    macro_input_length = 0;
    macro_input_repeats = 0;
    macro_input_depth = 0;
    if (macro_input_stack != nullptr) {
        macro_frame *frame = macro_input_stack;
        macro_input = frame->string;
        macro_input_index = frame->index;
        macro_input_length = frame->length;
        macro_input_repeats = frame->repeats;
        macro_input_depth = frame->depth;
        macro_input_stack = frame->next;
        free(frame);
    }
}

int macro_is_replaying(void)
{
    return macro_input != nullptr;
}

int macro_take_key(int *key)
{
    if (macro_input == nullptr) return 0;
    while (macro_input_index >= macro_input_length) {
        if (macro_input_repeats > 0 && macro_input_length > 0) {
            macro_input_repeats--;
            macro_input_index = 0;
            break;
        }
        macro_pop_input();
        if (macro_input == nullptr) return 0;
    }
    *key = static_cast<unsigned char>(macro_input[macro_input_index++]);
    return 1;
}

int macro_unread_key(void)
{
    if (macro_input == nullptr || macro_input_index <= 0) return 0;
    macro_input_index--;
    return 1;
}

int macro_next_key(void)
{
    int key;
    return macro_take_key(&key) ? key : 0;
}

void macro_mark_sequence_start(void)
{
    macro_sequence_mark = macro_recording ? macro_length : -1;
}

void macro_record_key(int key)
{
    if (macro_length + 1 >= macro_capacity) {
        macro_capacity += 25;
        macro_buffer = static_cast<char *>(xrealloc(macro_buffer, macro_capacity));
    }
    macro_buffer[macro_length++] = static_cast<char>(key);
    macro_buffer[macro_length] = '\0';
}

// Ends every replay, nested ones included.
static void macro_end_replays(void)
{
    while (macro_input != nullptr || macro_input_stack != nullptr) macro_pop_input();
}

void macro_cancel_all(void)
{
    free(macro_buffer);
    macro_buffer = nullptr;
    macro_length = 0;
    macro_capacity = 0;
    macro_end_replays();
    macro_recording = 0;
}

void macro_abort(void)
{
    macro_recording = 0;
    macro_end_replays();
}

int cmd_start_kbd_macro(int count, int key)
{
    (void)count;
    (void)key;
    if (macro_recording) {
        abort_to_top_level();
        return -1;
    }
    if (explicit_arg) {
        if (macro_buffer != nullptr) macro_push_bytes(macro_copy_last(), macro_length, 0);
    } else {
        macro_length = 0;
        if (macro_buffer) macro_buffer[0] = '\0';
    }
    macro_recording = 1;
    // The keys of this sequence were not recorded.
    macro_sequence_mark = -1;
    return 0;
}

int cmd_end_kbd_macro(int count, int key)
{
    (void)key;
    if (!macro_recording) {
        abort_to_top_level();
        return -1;
    }
    // Drop the keys of the sequence that invoked this command: exactly
    // those recorded since it began, a count typed before it included.
    // Without a mark (the command run from outside a key sequence) the
    // count of keys read for the sequence stands in for them.
    if (macro_sequence_mark >= 0 && macro_sequence_mark <= macro_length) {
        macro_length = macro_sequence_mark;
    } else {
        long length = static_cast<long>(macro_length) + 1 - keys_in_sequence;
        macro_length = length < 0 ? 0 : static_cast<int>(length);
    }
    macro_sequence_mark = -1;
    if (macro_buffer) macro_buffer[macro_length] = '\0';
    macro_recording = 0;
    return cmd_call_last_kbd_macro(count - 1, 0);
}

int cmd_call_last_kbd_macro(int count, int key)
{
    (void)key;
    if (macro_buffer == nullptr) {
        abort_to_top_level();
        return -1;
    }
    if (macro_recording) {
        ring_bell();
        if (macro_length > 0) macro_buffer[--macro_length] = '\0';
        return 0;
    }
    // count replays, one after the other, each in full.
    if (count > 0) macro_push_bytes(macro_copy_last(), macro_length, count - 1);
    return 0;
}
