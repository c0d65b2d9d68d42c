// Keyboard macros: strings of keys fed back into the command loop as if
// typed.  Replays nest; recording captures exactly the keys dispatched.
#include "core/core.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

int macro_recording = 0;
char *macro_buffer = nullptr;
int macro_length = 0;
static int macro_capacity = 0;

// A suspended replay, newest first.
typedef struct macro_frame {
    struct macro_frame *next;
    char *string;
    int index;
    int repeats;
} macro_frame;

static char *macro_input = nullptr;
static int macro_input_index = 0;
// Further complete replays of macro_input still to come after this one, so
// that a large count costs one copy of the macro rather than one per replay.
static int macro_input_repeats = 0;
static macro_frame *macro_input_stack = nullptr;

// Starts replaying string (taken over) repeats + 1 times in a row.
static void macro_push_repeated(char *string, int repeats)
{
    macro_frame *frame = static_cast<macro_frame *>(xmalloc(sizeof(macro_frame)));
    frame->string = macro_input;
    frame->index = macro_input_index;
    frame->repeats = macro_input_repeats;
    frame->next = macro_input_stack;
    macro_input_stack = frame;
    macro_input = string;
    macro_input_index = 0;
    macro_input_repeats = repeats;
}

void macro_push_input(char *string)
{
    macro_push_repeated(string, 0);
}

void macro_pop_input(void)
{
    free(macro_input);
    macro_input = nullptr;
    macro_input_index = 0;
    macro_input_repeats = 0;
    if (macro_input_stack != nullptr) {
        macro_frame *frame = macro_input_stack;
        macro_input = frame->string;
        macro_input_index = frame->index;
        macro_input_repeats = frame->repeats;
        macro_input_stack = frame->next;
        free(frame);
    }
}

int macro_is_replaying(void)
{
    return macro_input != nullptr;
}

int macro_next_key(void)
{
    if (macro_input == nullptr) return 0;
    while (macro_input[macro_input_index] == '\0') {
        if (macro_input_repeats > 0 && macro_input[0] != '\0') {
            macro_input_repeats--;
            macro_input_index = 0;
            break;
        }
        macro_pop_input();
        if (macro_input == nullptr) return 0;
    }
    return static_cast<unsigned char>(macro_input[macro_input_index++]);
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
        if (macro_buffer != nullptr) macro_push_input(xstrdup(macro_buffer));
    } else {
        macro_length = 0;
        if (macro_buffer) macro_buffer[0] = '\0';
    }
    macro_recording = 1;
    return 0;
}

int cmd_end_kbd_macro(int count, int key)
{
    (void)key;
    if (!macro_recording) {
        abort_to_top_level();
        return -1;
    }
    // Drop the keys of the sequence that invoked this command.
    long length = static_cast<long>(macro_length) + 1 - keys_in_sequence;
    macro_length = length < 0 ? 0 : static_cast<int>(length);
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
    if (count > 0) macro_push_repeated(xstrdup(macro_buffer), count - 1);
    return 0;
}
