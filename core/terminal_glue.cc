// The editor's side of the terminal layer: what the editor does with what
// the terminal layer finds (the keys of a description, the terminal's erase
// and kill characters) and what it does when a signal touches the line
// (drop its state, leave it, draw it again, draw it for a new size).  The
// terminal layer reaches all of this only through the hook table installed
// here.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "bind/bind.h"
#include "core/core.h"
#include "core/event_loop.h"
#include "core/history_nav.h"
#include "core/suggestion.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"
#include "services/services.h"
#include "terminal/terminal.h"

int line_in_progress = 0;
const char *line_question = nullptr;

// The question shown below the line, written again on the cursor's row
// (which it fills from its start), the cursor after it.
static void glue_ask_question_again(void)
{
    FILE *stream = output_stream != nullptr ? output_stream : qr_outstream;
    if (stream == nullptr) return;
    fputc('\r', stream);
    fputs(line_question, stream);
    fflush(stream);
}

// Binds a key sequence given as raw bytes to a command in current_keymap
// when the sequence leads nowhere yet (or only to the upper-case fallback).
// Terminal key strings are raw bytes that may hold backslashes, so the
// lookup takes them as they are and the binding gets them in escape
// notation, with each backslash written as two.
static void glue_bind_key_if_free(const char *keyseq, command_fn function)
{
    if (keyseq == nullptr || keyseq[0] == '\0') return;
    int kind = BIND_FUNCTION;
    void *target = qr_function_of_keyseq(keyseq, current_keymap, &kind);
    if (target != nullptr &&
        !(kind == BIND_FUNCTION && reinterpret_cast<command_fn>(target) == cmd_do_lowercase_version))
        return;
    size_t length = strlen(keyseq);
    char *escaped = static_cast<char *>(xmalloc(2 * length + 1));
    char *out = escaped;
    for (size_t i = 0; i < length; i++) {
        if (keyseq[i] == '\\') *out++ = '\\';
        *out++ = keyseq[i];
    }
    *out = '\0';
    qr_set_key(escaped, function, current_keymap);
    free(escaped);
}

// Binds the cursor, Home, End and Delete keys of a terminal description in
// the emacs standard and vi movement keymaps, wherever they are still free.
static void glue_bind_terminal_keys(const terminal_keys *keys)
{
    qr_keymap saved = current_keymap;
    qr_keymap maps[2] = {emacs_standard_keymap, vi_movement_keymap};
    for (qr_keymap map : maps) {
        current_keymap = map;
        glue_bind_key_if_free(keys->up, cmd_previous_history);
        glue_bind_key_if_free(keys->down, cmd_next_history);
        glue_bind_key_if_free(keys->right, cmd_forward_char);
        glue_bind_key_if_free(keys->left, cmd_backward_char);
        glue_bind_key_if_free(keys->home, cmd_beginning_of_line);
        glue_bind_key_if_free(keys->end, cmd_end_of_line);
        glue_bind_key_if_free(keys->end_other, cmd_end_of_line);
        glue_bind_key_if_free(keys->delete_key, cmd_delete_char);
    }
    current_keymap = saved;
}

// Detaches every holder of the current undo list and frees it: the history
// entry being edited and, while it shares the list, the line put aside when
// the user moved into the history.
static void glue_drop_undo_list(void)
{
    history_entry *entry = current_history();
    if (entry != nullptr) entry->data = nullptr;

    if (saved_edit_line != nullptr && saved_edit_line->data != nullptr) {
        for (undo_record *r = undo_list; r != nullptr; r = r->next) {
            if (saved_edit_line->data == r) {
                saved_edit_line->data = nullptr;
                break;
            }
        }
    }
    free_undo_list();
}

// After an interrupt: what was in progress goes, the text stays.
static void glue_drop_line_state(void)
{
    glue_drop_undo_list();
    macro_cancel_all();
    qr_clear_message();
    reset_numeric_arg();
}

// Before the terminal is given back: the cursor to the line's last row, or
// onto a fresh row below the line when the process is about to end or stop.
static void glue_leave_line(int below)
{
    if (line_question != nullptr && line_in_progress) {
        // The cursor ends the question's row: the row below is fresh.
        output_newline();
        FILE *stream = output_stream != nullptr ? output_stream : qr_outstream;
        if (stream != nullptr) fflush(stream);
        return;
    }
    if (below && terminal_echo && line_in_progress) {
        suggestion_withdraw();
        finish_display();
        restart_output();
        return;
    }
    display_cleanup();
}

// From a signal handler: a fresh row below the line, written with write()
// alone.  Nothing the line's output stream still buffers is sent.
static void glue_leave_line_now(void)
{
    if (!line_in_progress) return;
    FILE *stream = output_stream != nullptr ? output_stream : qr_outstream;
    if (stream == nullptr) return;
    int fd = fileno(stream);
    if (fd < 0) return;
    // Below a question the cursor is already past the line's rows.
    int rows = line_question != nullptr ? 0 : display_last_row() - cursor_row;
    if (rows < 0) rows = 0;
    if (rows > 1000) rows = 1000;
    (void)!write(fd, "\r", 1);
    for (int i = 0; i <= rows; i++) (void)!write(fd, "\n", 1);
}

// The terminal is back after the line was left below it (a stopped job was
// continued, or a host's handler returned): prompt and line drawn afresh
// from the cursor's row, the cursor at the point.
static void glue_redraw_line(void)
{
    if (!line_in_progress) return;
    if (line_question != nullptr) {
        glue_ask_question_again();
        return;
    }
    if (!terminal_echo) return;
    suggestion_show_again();
    qr_forced_update_display();
    if (output_stream != nullptr) fflush(output_stream);
}

// The window changed size: the line comes off the screen by the old size,
// the new size is read (and exported as at start-up), and the line is drawn
// for it.
void core_window_resized(void)
{
    // While a question waits for its answer, the question is what is drawn
    // for the new size; the line follows once it is answered.
    int asking = line_in_progress && line_question != nullptr;
    int drawn = line_in_progress && terminal_echo && !asking;
    if (drawn) display_erase_for_resize();
    get_screen_size();
    if (horizontal_scroll_mode && term_autowrap) {
        screen_width--;
        screen_chars -= screen_height;
    }
    if (drawn) {
        qr_forced_update_display();
        if (output_stream != nullptr) fflush(output_stream);
    }
    if (asking) glue_ask_question_again();
}

static const terminal_hooks editor_terminal_hooks = {
    &output_stream,      glue_bind_terminal_keys, glue_drop_line_state, glue_leave_line,
    glue_leave_line_now, glue_redraw_line,        core_window_resized, event_loop_next_key_soon,
};

void core_install_terminal_hooks(void)
{
    terminal_install_hooks(&editor_terminal_hooks);
}

void bind_tty_special_chars(qr_keymap map)
{
    if (map == nullptr) return;
    int erase = 0;
    int kill = 0;
    if (get_tty_special_chars(&erase, &kill) < 0) return;
    if (erase != 0 && map[erase].kind == BIND_FUNCTION) map[erase].target.function = cmd_backward_delete_char;
    if (kill != 0 && map[kill].kind == BIND_FUNCTION) map[kill].target.function = cmd_unix_line_discard;
}

// Lets a host switch to another terminal description at any time; the
// editor's hooks are in place first, so the new keys are bound even before
// the first line.
int qr_reset_terminal(const char *terminal_name)
{
    core_install_terminal_hooks();
    return terminal_initialize(terminal_name);
}
