/*
 * quorel: an editable input line with history for interactive programs.
 *
 * The line-editor family of the qrhistlb library.  A host calls quorel()
 * with a prompt and gets back the line its user typed, as a string the host
 * releases with free(), or a null pointer at end of input.
 *
 * This header compiles as C99 and as C++.  Every name here is exported by
 * the library; everything else is private to it.
 */
#ifndef QUOREL_QUOREL_H
#define QUOREL_QUOREL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Commands and keymaps ------------------------------------------- */

/* Every bindable command takes the repeat count and the key (0..255) that
 * invoked it and returns 0 when it did its work, -1 when it refused. */
typedef int (*command_fn)(int count, int key);

/* The kinds of a keymap slot. */
#define BIND_FUNCTION 0
#define BIND_KEYMAP 1
#define BIND_MACRO 2

/* Number of slots in a keymap: one for every key code 0..255. */
#define keymap_size 256

struct key_binding;

/* One keymap slot: its kind, then a pointer whose meaning follows the kind. */
typedef struct key_binding {
    char kind;
    union {
        command_fn function;         /* BIND_FUNCTION; null means unbound */
        struct key_binding *keymap;  /* BIND_KEYMAP: the keymap to go on in */
        char *macro;                 /* BIND_MACRO: keys to replay, owned */
    } target;
} key_binding;

/* A keymap is an array of keymap_size slots, handled through a pointer to
 * its first slot. */
typedef key_binding keymap_table[keymap_size];
typedef key_binding *qr_keymap;

/* One entry of the command-name table. The name is not copied. */
typedef struct command_name_entry {
    const char *name;
    command_fn function;
} command_name_entry;

extern command_name_entry **funmap;

extern keymap_table emacs_standard_keymap;
extern keymap_table emacs_meta_keymap;
extern keymap_table emacs_ctlx_keymap;
extern keymap_table vi_insertion_keymap;
extern keymap_table vi_movement_keymap;

qr_keymap qr_make_bare_keymap(void);
qr_keymap qr_copy_keymap(qr_keymap map);
qr_keymap qr_make_keymap(void);
void qr_discard_keymap(qr_keymap map);

void qr_initialize_funmap(void);

/* ---- Reading a line ------------------------------------------------- */

char *quorel(const char *prompt);
int qr_initialize(void);

extern const char *qr_library_version;
extern const char *qr_quorel_name;
extern char *qr_prompt;
extern int qr_dispatching;
extern FILE *qr_outstream;
extern int (*qr_startup_hook)(void);
extern qr_keymap qr_executing_keymap;

/* ---- A line fed by the host's own event loop ------------------------ */

/* Prepares the terminal, shows the prompt and returns at once.  Each line
 * accepted later is handed to handler, which owns it and frees it; at end
 * of input handler gets a null pointer.  After each line the next one
 * starts with the same prompt.  Installing again replaces the handler: the
 * line in progress ends as on removal. */
void qr_callback_handler_install(const char *prompt, void (*handler)(char *line));
/* Call when the input is readable, and after select or poll was interrupted
 * by a signal: reads what has arrived, never waiting for more, runs the
 * commands it completes and returns. */
void qr_callback_read_char(void);
/* Gives the terminal back; a line in progress is left on the screen with
 * the cursor below it, and handler is not called for it. */
void qr_callback_handler_remove(void);

/* ---- Output above the line ------------------------------------------ */

/* Prints text (and a newline when it has none) on the rows above the line
 * being edited and draws the prompt and the line again below it.  Control
 * characters are shown, not sent.  Any thread may call it; a signal
 * handler must not. */
void qr_print_above(const char *text);
/* Takes the line off the screen, and draws it again, around output the
 * host writes itself.  For the thread that edits the line. */
void qr_hide_line(void);
void qr_show_line(void);

/* ---- The line buffer ------------------------------------------------ */

extern char *qr_line_buffer;
extern int qr_point;
extern int qr_end;
extern int qr_mark;
extern int qr_done;

int qr_insert_text(const char *text);
int qr_delete_text(int from, int to);
int qr_kill_text(int from, int to);
char *qr_copy_text(int from, int to);

/* ---- Keyboard input ------------------------------------------------- */

extern int qr_pending_input;
extern FILE *qr_instream;
extern int (*qr_event_hook)(void);
extern int (*qr_getc_function)(FILE *stream);

int qr_read_key(void);
int qr_getc(FILE *stream);
int qr_stuff_char(int key);

/* ---- Undo ----------------------------------------------------------- */

/* Kinds of undo record. */
#define UNDO_DELETED_TEXT 0
#define UNDO_INSERTED_TEXT 1
#define UNDO_GROUP_START 2
#define UNDO_GROUP_FINISH 3

int qr_begin_undo_group(void);
int qr_end_undo_group(void);
void qr_add_undo(int kind, int start, int end, char *text);
void free_undo_list(void);
int qr_do_undo(void);
int qr_modifying(int start, int end);

/* ---- Binding keys and customisation --------------------------------- */

extern qr_keymap qr_binding_keymap;

int qr_add_defun(const char *name, command_fn function, int key);
qr_keymap qr_get_keymap(void);
qr_keymap qr_get_keymap_by_name(const char *name);
void qr_set_keymap(qr_keymap map);
char *qr_get_keymap_name(qr_keymap map);
int qr_bind_key(int key, command_fn function);
int qr_bind_key_in_map(int key, command_fn function, qr_keymap map);
int qr_unbind_key(int key);
int qr_unbind_key_in_map(int key, qr_keymap map);
int qr_set_key(const char *keyseq, command_fn function, qr_keymap map);
int qr_generic_bind(int kind, const char *keyseq, void *target, qr_keymap map);
int qr_parse_and_bind(char *line);
int qr_macro_bind(const char *keyseq, const char *macro, qr_keymap map);
int qr_variable_bind(const char *name, const char *value);
int qr_read_init_file(const char *filename);
command_fn qr_named_function(const char *name);
void *qr_function_of_keyseq(const char *keyseq, qr_keymap map, int *kind);
char **qr_invoking_keyseqs(command_fn function);
char **qr_invoking_keyseqs_in_map(command_fn function, qr_keymap map);
void qr_function_dumper(int readable);
void qr_variable_dumper(int readable);
void qr_macro_dumper(int readable);
void qr_list_funmap_names(void);
int qr_translate_keyseq(const char *seq, char *out, int *len);

/* ---- Display -------------------------------------------------------- */

extern void (*qr_redisplay_function)(void);

void qr_redisplay(void);
int qr_forced_update_display(void);
int qr_clear_message(void);
int qr_reset_line_state(void);
int qr_on_new_line(void);
int qr_message(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int qr_character_len(int c, int pos);
int qr_show_char(int c);
int qr_expand_prompt(const char *prompt);

/* ---- Colour and suggestions ----------------------------------------- */

/* Gives style number 1..255 the attributes named by the blank- or
 * comma-separated words of attributes: bold, dim, italic, underline,
 * reverse; a colour name (black, red, green, yellow, blue, magenta, cyan,
 * white, or one of them after "bright-") for the foreground; fg=N and bg=N
 * with N a colour 0..255 or a colour name; default for the style's initial
 * attributes.  Returns 0, or -1 with nothing changed for an unknown word or
 * style number.  A null or empty list makes the style plain.  Style 0 is
 * plain text; style 255 is the suggestion's, dim until set. */
int qr_set_style(int style, const char *attributes);

/* Called after every change of the line's text with the line (length
 * bytes), the point, and one style number per byte of the line, all 0 on
 * entry; the hook sets the numbers of the bytes it wants coloured.  There
 * are exactly length entries: nothing past the line can be styled. */
extern void (*qr_colour_hook)(const char *line, int length, int point, unsigned char *styles);

/* With "history-suggestions" on, supplies the suggested whole line for the
 * line being typed (length bytes) in place of the history's newest match:
 * a string allocated with malloc, which the library frees, or null for no
 * suggestion.  A line that does not start with the typed text is ignored. */
extern char *(*qr_suggestion_hook)(const char *line, int length);

/* ---- Terminal ------------------------------------------------------- */

extern char *qr_terminal_name;
extern void (*qr_prep_term_function)(int meta);
extern void (*qr_deprep_term_function)(void);

int qr_reset_terminal(const char *terminal_name);
int qr_set_signals(void);
int qr_clear_signals(void);

/* ---- Completion ----------------------------------------------------- */

/* What-to-do codes of qr_complete_internal(). */
#define QR_COMPLETE_TAB 9
#define QR_COMPLETE_LIST_AT_ONCE 33
#define QR_COMPLETE_LIST 63
#define QR_COMPLETE_ALL 42
#define QR_COMPLETE_MENU 37

/* Match kinds passed to the file-name quoting function. */
#define ONE_MATCH 1
#define MANY_MATCHES 2

typedef char *(*qr_completion_generator)(const char *text, int state);
typedef char **(*qr_completion_word_list_fn)(const char *text, int start, int end);
typedef int (*qr_completion_filter_fn)(char **matches);
typedef int (*qr_char_is_quoted_fn)(char *line, int index);
/* The default quoting function opens the first of
 * qr_completer_quote_characters before the name and escapes what that quote
 * cannot hold as it stands: inside double quotes a backslash goes before
 * '"', '\', '$' and '`'; inside single quotes each "'" is written "'\''".
 * The closing quote is added after a single match. */
typedef char *(*qr_quoting_fn)(char *match, int match_kind, char *quote_char);
typedef char *(*qr_dequoting_fn)(char *text, int quote_char);
/* The directory hook gets the address of a directory name that the library
 * allocated.  To replace the name it frees the old string and stores a new
 * one allocated with malloc; the library owns and frees whatever string is
 * there when the hook returns.  It returns non-zero when the matches should
 * show the replaced name, 0 to keep the directory as the user typed it. */
typedef int (*qr_directory_hook_fn)(char **dirname);

extern qr_completion_generator qr_completion_entry_function;
extern qr_completion_filter_fn qr_ignore_some_completions_function;
extern qr_completion_word_list_fn qr_attempted_completion_function;
extern const char *qr_basic_word_break_characters;
extern const char *qr_completer_word_break_characters;
extern const char *qr_completer_quote_characters;
extern const char *qr_basic_quote_characters;
extern const char *qr_filename_quote_characters;
extern const char *qr_special_prefixes;
extern qr_directory_hook_fn qr_directory_completion_hook;
extern int qr_filename_completion_desired;
extern int qr_filename_quoting_desired;
extern qr_quoting_fn qr_filename_quoting_function;
extern qr_dequoting_fn qr_filename_dequoting_function;
extern qr_char_is_quoted_fn qr_char_is_quoted_p;
extern int qr_attempted_completion_over;
extern int qr_completion_type;
extern int qr_completion_append_character;
extern int qr_completion_query_items;
extern int qr_ignore_completion_duplicates;
extern int qr_inhibit_completion;

int qr_complete_internal(int what_to_do);
char **completion_matches(const char *text, qr_completion_generator generator);
char *username_completion_function(const char *text, int state);
char *filename_completion_function(const char *text, int state);

#ifdef __cplusplus
}
#endif

#endif /* QUOREL_QUOREL_H */
