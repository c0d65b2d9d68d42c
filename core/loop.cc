// The spine of the line editor: quorel() itself, initialisation, the command
// loop with key dispatch, the numeric argument and the return to top level.
//
// The return to top level is a longjmp back into process_one_key.  Every
// frame it may cross (dispatch, commands, key reads) holds only trivially
// destructible state: the library is written in that style throughout.
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "core/history_nav.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"
#include "vi/vi.h"

const char *qr_library_version = "2.1";
const char *qr_quorel_name = "other";
char *qr_prompt = nullptr;
int qr_dispatching = 0;
FILE *qr_outstream = nullptr;
int (*qr_startup_hook)(void) = nullptr;
qr_keymap qr_executing_keymap = nullptr;

int editing_mode = EMACS_EDITING;
int numeric_arg = 1;
int arg_sign = 1;
int explicit_arg = 0;
command_fn previous_command = nullptr;
int keys_in_sequence = 0;
int last_command_was_kill = 0;
int prompt_visible_length = 0;
FILE *output_stream = nullptr;
int library_initialized = 0;

static jmp_buf top_level_jump;
// Non-zero while process_one_key runs, so that top_level_jump is valid.
static int top_level_valid = 0;
// The stack process_one_key runs on (see event_loop_stack): the jump back
// is made only from that stack, never from another into it.
static int top_level_stack = 0;

int current_count(void)
{
    return numeric_arg * arg_sign;
}

void reset_numeric_arg(void)
{
    numeric_arg = 1;
    arg_sign = 1;
    explicit_arg = 0;
}

// Steps 1..6 of the return to top level: everything but the jump.
static void top_level_cleanup(void)
{
    ring_bell();
    qr_clear_message();
    reset_numeric_arg();
    qr_pending_input = 0;
    qr_dispatching = 0;
    macro_abort();
    previous_command = nullptr;
}

void abort_to_top_level(void)
{
    top_level_cleanup();
    // A host that calls a command from its own loop while the event-loop
    // interface has a line waiting for a key is on another stack than the
    // loop step: it gets the clean-up and its call returns.
    if (top_level_valid && top_level_stack == event_loop_stack()) longjmp(top_level_jump, 1);
}

void first_time_initialize(void)
{
    core_install_terminal_hooks();
    if (qr_instream == nullptr) qr_instream = stdin;
    if (qr_outstream == nullptr) qr_outstream = stdout;
    output_stream = qr_outstream;

    if (qr_line_buffer == nullptr) {
        line_buffer_size = 256;
        qr_line_buffer = static_cast<char *>(xmalloc(line_buffer_size));
        qr_line_buffer[0] = '\0';
    }

    terminal_initialize(nullptr);
    bind_tty_special_chars(current_keymap);
    qr_initialize_funmap();
    detect_eight_bit_locale();
    detect_utf8_locale();
    qr_read_init_file(nullptr);

    if (horizontal_scroll_mode && term_autowrap) {
        screen_width--;
        screen_chars -= screen_height;
    }

    select_mode_keymap();
    bind_ansi_cursor_keys();
    send_meta_on();

    if (qr_completer_word_break_characters == nullptr)
        qr_completer_word_break_characters = qr_basic_word_break_characters;
}

int qr_initialize(void)
{
    if (!library_initialized) {
        first_time_initialize();
        library_initialized = 1;
    }
    reset_line();
    qr_done = 0;
    start_history_use();
    qr_reset_line_state();
    previous_command = nullptr;
    init_skipping = 0;
    if (editing_mode == VI_EDITING) vi_reset_marks();
    return 0;
}

void begin_line(void)
{
    output_stream = qr_outstream;
    if (qr_startup_hook) qr_startup_hook();

    if (!terminal_echo) {
        if (qr_prompt) {
            fprintf(output_stream, "%s", qr_prompt);
            fflush(output_stream);
        }
        return;
    }
    qr_on_new_line();
    suggestion_refresh();
    qr_redisplay_function();
    if (editing_mode == VI_EDITING) cmd_vi_insertion_mode(1, 0);
}

int process_one_key(void)
{
    int kill_before = last_command_was_kill;

    top_level_valid = 1;
    top_level_stack = event_loop_stack();
    if (setjmp(top_level_jump)) {
        // Back from abort_to_top_level: show the line as it now stands.
        suggestion_refresh();
        qr_redisplay_function();
    }

    if (qr_pending_input == 0) {
        reset_numeric_arg();
        keys_in_sequence = 0;
        macro_mark_sequence_start();
    }

    int key = qr_read_key();
    if (key == -1 && qr_end != 0) key = '\n';
    if ((key == eof_key || key == -1) && qr_end == 0) {
        qr_done = 1;
        top_level_valid = 0;
        return 1;
    }

    suggestion_hide();
    dispatch_key(key, current_keymap);

    if (qr_pending_input == 0 && last_command_was_kill == kill_before)
        last_command_was_kill = 0;

    if (editing_mode == VI_EDITING && current_keymap == vi_movement_keymap)
        vi_keep_point_off_end();

    top_level_valid = 0;
    if (!qr_done) {
        suggestion_refresh();
        qr_redisplay_function();
    }
    return 0;
}

int command_loop(void)
{
    int result = 0;
    while (!qr_done) result = process_one_key();
    return result;
}

char *finish_line(int end_of_input)
{
    history_entry *entry = current_history();
    if (entry != nullptr && (undo_list != nullptr || entry->data != nullptr)) {
        // A recalled line was edited: the entry gets its unedited text back
        // and the edited text is what the caller receives.  An entry whose
        // edits were all undone still points at its freed undo records, so
        // it is rewritten too, from the text that undo restored.
        char *edited = xstrdup(qr_line_buffer);
        if (undo_list != nullptr) cmd_revert_line(1, 0);
        history_entry *old = replace_history_entry(where_history(), qr_line_buffer, nullptr);
        free_history_entry(old);
        int n = static_cast<int>(strlen(edited));
        ensure_line_capacity(n);
        memcpy(qr_line_buffer, edited, n + 1);
        qr_end = n;
        if (qr_point > qr_end) qr_point = qr_end;
        free(edited);
    }
    if (undo_list != nullptr) free_undo_list();
    if (end_of_input) return nullptr;
    return xstrdup(qr_line_buffer);
}

char *edit_one_line(const char *prompt)
{
    prompt_visible_length = qr_expand_prompt(prompt);
    qr_initialize();
    // A window resized while the host ran its own code is measured again.
    if (terminal_window_size_changed()) core_window_resized();

    qr_prep_term_function(input_meta);
    qr_set_signals();
    // Signals wait for the key reader's safe points while the line is edited.
    int deferred = signals_set_deferral(1);
    line_in_progress = 1;

    begin_line();
    // A startup hook that sets qr_done gets the line back as it stands.
    int end_of_input = qr_done ? 0 : command_loop();
    // An empty line given up by the host leaves the cursor below it, as an
    // accepted one does, so that what the host writes next starts a row.
    if (end_of_input && terminal_echo && event_loop_line_given_up()) finish_display();
    char *result = finish_line(end_of_input);

    line_in_progress = 0;
    qr_deprep_term_function();
    qr_clear_signals();
    signals_set_deferral(deferred);
    return result;
}

char *quorel(const char *prompt)
{
    // The line of the event-loop interface is the one line there is; a
    // call made while it waits for keys (or from one of its commands)
    // would take it over, so it reads nothing.
    if (event_loop_line_active()) return nullptr;

    qr_prompt = const_cast<char *>(prompt);
    if (qr_pending_input == -1) {
        qr_pending_input = 0;
        return nullptr;
    }

    // Text that other threads print above the line waits for this thread
    // while the line is edited.
    int took = output_above_take();
    char *result = edit_one_line(prompt);
    output_above_give(took, OUTPUT_NO_LINE);
    return result;
}

// Runs the function bound in a slot, keeping the dispatch state the
// commands and the vi repeat rely on.
static int run_bound_function(key_binding *slot, int key, qr_keymap map)
{
    qr_executing_keymap = map;
    qr_dispatching = 1;
    int result = slot->target.function(current_count(), key);
    qr_dispatching = 0;
    if (qr_pending_input == 0 && slot->kind == BIND_FUNCTION &&
        slot->target.function != cmd_digit_argument)
        previous_command = slot->target.function;
    return result;
}

// A key sequence that leads to no binding: a terminal's escape sequence is
// read to its end (core/key_sequences.cc), then the bell and the return to
// top level, unless it was a stray paste end marker, which goes quietly.
static int dispatch_unbound(key_sequence *seq, int key)
{
    if (key_sequence_unbound(seq, key)) return 0;
    abort_to_top_level();
    return -1;
}

int dispatch_key(int key, qr_keymap map)
{
    int record = 1;
    int result = 0;
    key_sequence seq;
    key_sequence_start(&seq, map);

    for (;;) {
        // A key read past the end of input in the middle of a sequence is
        // unbound here; the next loop step then sees the end of input.
        if (key < 0 || key > 255) {
            abort_to_top_level();
            return -1;
        }

        while (key >= 128 && convert_meta) {
            key_binding *esc = &map[ESC_KEY];
            if (esc->kind == BIND_KEYMAP && esc->target.keymap != nullptr) {
                if (macro_recording && record) macro_record_key(ESC_KEY);
                map = esc->target.keymap;
                key &= 0x7f;
                keys_in_sequence += 2;
                key_sequence_advance(&seq, ESC_KEY);
            } else {
                ring_bell();
                return 0;
            }
        }

        if (macro_recording && record) macro_record_key(key);

        key_binding *slot = &map[key];
        switch (slot->kind) {
        case BIND_FUNCTION:
            if (slot->target.function == nullptr) return dispatch_unbound(&seq, key);
            if (slot->target.function == cmd_do_lowercase_version) {
                // Only an upper-case letter whose lower-case slot is not
                // itself this command has somewhere to go; anything else
                // would loop forever, so it counts as unbound.
                int lower = is_upper_byte(key) ? to_lower_byte(key) : key;
                key_binding *target = &map[lower];
                if (lower == key || (target->kind == BIND_FUNCTION &&
                                     target->target.function == cmd_do_lowercase_version))
                    return dispatch_unbound(&seq, key);
                key = lower;
                record = 0;
                continue;
            }
            result = run_bound_function(slot, key, map);
            break;
        case BIND_KEYMAP:
            if (slot->target.keymap == nullptr) return dispatch_unbound(&seq, key);
            keys_in_sequence++;
            key_sequence_advance(&seq, key);
            if (key == ESC_KEY && map == vi_movement_keymap) {
                // Vi's command mode never waits after a lone ESC.
                int next;
                if (!vi_command_escape(slot->target.keymap, &next)) return 0;
                key = next;
            } else {
                key = qr_read_key();
            }
            map = slot->target.keymap;
            record = 1;
            continue;
        case BIND_MACRO:
            if (slot->target.macro != nullptr) macro_push_input(xstrdup(slot->target.macro));
            return 0;
        default:
            return 0;
        }
        break;
    }

    // Only a key bound in the command keymap itself is a command "." can
    // repeat: the last byte of a key sequence ("A" of an arrow, "~" of
    // Delete or of a paste) merely shares its character.
    if (editing_mode == VI_EDITING && current_keymap == vi_movement_keymap &&
        map == vi_movement_keymap && vi_is_text_command(key))
        vi_remember_command(key, numeric_arg, arg_sign);
    return result;
}

void quadruple_numeric_arg(void)
{
    numeric_arg = numeric_arg > INT_MAX / 4 ? INT_MAX : numeric_arg * 4;
}

void add_numeric_arg_digit(int digit)
{
    if (explicit_arg)
        numeric_arg = numeric_arg > (INT_MAX - digit) / 10 ? INT_MAX : numeric_arg * 10 + digit;
    else
        numeric_arg = digit;
    explicit_arg = 1;
}

int numeric_arg_loop(void)
{
    save_prompt_state();
    int digit_seen = 0;
    int minus_seen = 0;
    int key;

    for (;;) {
        qr_message("(arg: %d) ", current_count());
        key = qr_read_key();
        if (key < 0) break;

        key_binding *slot = &current_keymap[key];
        if (slot->kind == BIND_FUNCTION && slot->target.function == cmd_universal_argument) {
            if (!digit_seen) {
                quadruple_numeric_arg();
                continue;
            }
            key = qr_read_key();
            break;
        }

        // A meta digit counts as a digit; in UTF-8 bytes 128..255 are text.
        int c = utf8_mode && key >= 128 ? key : key & 0x7f;
        if (is_digit_byte(c)) {
            add_numeric_arg_digit(c - '0');
            digit_seen = 1;
            continue;
        }
        if (c == '-' && !explicit_arg) {
            minus_seen = 1;
            numeric_arg = 1;
            arg_sign = -1;
            continue;
        }
        if (minus_seen && numeric_arg == 1 && !explicit_arg) explicit_arg = 1;
        break;
    }

    restore_prompt_state();
    qr_clear_message();
    return dispatch_key(key, current_keymap);
}

int cmd_digit_argument(int count, int key)
{
    (void)count;
    // Only a digit or a minus can start the argument; any other key bound
    // here would be read back by the argument loop, end it, and run this
    // command again without end.  It ends the argument instead.
    int c = key & 0x7f;
    if (!is_digit_byte(c) && c != '-') return 0;
    qr_pending_input = key;
    return numeric_arg_loop();
}

int cmd_universal_argument(int count, int key)
{
    (void)count;
    (void)key;
    quadruple_numeric_arg();
    return numeric_arg_loop();
}

int cmd_emacs_editing_mode(int count, int key)
{
    (void)count;
    (void)key;
    editing_mode = EMACS_EDITING;
    current_keymap = emacs_standard_keymap;
    return 0;
}

int cmd_vi_editing_mode(int count, int key)
{
    (void)count;
    editing_mode = VI_EDITING;
    cmd_vi_insertion_mode(1, key);
    return 0;
}
