// One line of customisation text: binding lines ("key: command", quoted key
// sequences, macros) and "set" lines, with the variables they drive, the key
// names and the keymap names.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"
#include "core/core.h"
#include "keymaps/commands.h"
#include "terminal/terminal.h"

// ---- The settings, with their defaults --------------------------------------

int completion_ignore_case = 0;
int convert_meta = 1;
// The terminal's bracketed-paste mode while a line is edited (see
// terminal/paste.cc); on unless the init file turns it off.
int enable_bracketed_paste = 1;
int enable_keypad = 0;
int expand_tilde = 0;
int history_suggestions = 0;
int horizontal_scroll_mode = 0;
int input_meta = 0;
int mark_directories = 1;
int mark_modified_lines = 0;
int output_meta = 0;
int print_completions_horizontally = 0;
int show_all_if_ambiguous = 0;
int visible_stats = 0;
int bell_style = 1;
char *comment_begin = nullptr;

const boolean_variable boolean_variables[] = {
    {"completion-ignore-case", &completion_ignore_case},
    {"convert-meta", &convert_meta},
    {"disable-completion", &qr_inhibit_completion},
    {"enable-bracketed-paste", &enable_bracketed_paste},
    {"enable-keypad", &enable_keypad},
    {"enable-utf8", &utf8_mode},
    {"expand-tilde", &expand_tilde},
    {"history-suggestions", &history_suggestions},
    {"horizontal-scroll-mode", &horizontal_scroll_mode},
    {"input-meta", &input_meta},
    {"mark-directories", &mark_directories},
    {"mark-modified-lines", &mark_modified_lines},
    {"meta-flag", &input_meta},
    {"output-meta", &output_meta},
    {"print-completions-horizontally", &print_completions_horizontally},
    {"show-all-if-ambiguous", &show_all_if_ambiguous},
    {"visible-stats", &visible_stats},
    {nullptr, nullptr},
};

const keymap_name keymap_names[] = {
    {"emacs", emacs_standard_keymap},
    {"emacs-standard", emacs_standard_keymap},
    {"emacs-meta", emacs_meta_keymap},
    {"emacs-ctlx", emacs_ctlx_keymap},
    {"vi", vi_movement_keymap},
    {"vi-move", vi_movement_keymap},
    {"vi-command", vi_movement_keymap},
    {"vi-insert", vi_insertion_keymap},
    {nullptr, nullptr},
};

// Key names, looked up ignoring case.
static const struct {
    const char *name;
    int code;
} key_names[] = {
    {"DEL", DEL_KEY}, {"ESC", ESC_KEY}, {"Escape", ESC_KEY}, {"LFD", 10},  {"Newline", 10}, {"RET", 13},
    {"Return", 13},   {"Rubout", DEL_KEY}, {"SPC", 32},     {"Space", 32}, {"Tab", 9},     {nullptr, 0},
};

static const char *const control_prefixes[] = {"Control-", "C-", "CTRL-", nullptr};
static const char *const meta_prefixes[] = {"Meta", "M-", nullptr};

// ---- Keymaps by name --------------------------------------------------------

qr_keymap qr_get_keymap(void)
{
    return current_keymap;
}

void qr_set_keymap(qr_keymap map)
{
    if (map != nullptr) current_keymap = map;
}

qr_keymap qr_get_keymap_by_name(const char *name)
{
    if (name == nullptr) return nullptr;
    for (const keymap_name *entry = keymap_names; entry->name != nullptr; entry++)
        if (strcmp(entry->name, name) == 0) return entry->map;
    return nullptr;
}

char *qr_get_keymap_name(qr_keymap map)
{
    for (const keymap_name *entry = keymap_names; entry->name != nullptr; entry++)
        if (entry->map == map) return const_cast<char *>(entry->name);
    return nullptr;
}

const char *editing_mode_name(void)
{
    if (editing_mode == EMACS_EDITING) return "emacs";
    if (editing_mode == VI_EDITING) return "vi";
    return "none";
}

int key_name_to_code(const char *word)
{
    for (int i = 0; key_names[i].name != nullptr; i++)
        if (compare_nocase(word, key_names[i].name) == 0) return key_names[i].code;
    return static_cast<unsigned char>(word[0]);
}

int text_contains_any(const char *text, const char *const *list)
{
    for (; *list != nullptr; list++)
        if (find_substring_nocase(text, *list) != nullptr) return 1;
    return 0;
}

// ---- Variables --------------------------------------------------------------

// The value of a "completion-query-items" setting: as atoi would read it,
// negative taken as 0 and values past an int's range as its largest value.
static int variable_count_value(const char *value)
{
    long number = strtol(value, nullptr, 10);
    if (number < 0) return 0;
    if (number > INT_MAX) return INT_MAX;
    return static_cast<int>(number);
}

int qr_variable_bind(const char *name, const char *value)
{
    if (name == nullptr) return 0;
    if (value == nullptr) value = "";

    for (const boolean_variable *entry = boolean_variables; entry->name != nullptr; entry++) {
        if (compare_nocase(name, entry->name) == 0) {
            int was = *entry->setting;
            *entry->setting = value[0] == '\0' || compare_nocase(value, "on") == 0 || strcmp(value, "1") == 0;
            // Turning UTF-8 on brings the eight-bit settings its text needs,
            // as a UTF-8 locale does; lines after it may still change them.
            if (entry->setting == &utf8_mode && utf8_mode && !was) utf8_mode_defaults();
            return 0;
        }
    }

    if (compare_nocase(name, "editing-mode") == 0) {
        if (compare_prefix_nocase(value, "vi", 2) == 0) {
            current_keymap = vi_insertion_keymap;
            editing_mode = VI_EDITING;
        } else if (compare_prefix_nocase(value, "emacs", 5) == 0) {
            current_keymap = emacs_standard_keymap;
            editing_mode = EMACS_EDITING;
        }
    } else if (compare_nocase(name, "comment-begin") == 0) {
        if (value[0] != '\0') {
            free(comment_begin);
            comment_begin = xstrdup(value);
        }
    } else if (compare_nocase(name, "completion-query-items") == 0) {
        qr_completion_query_items = value[0] == '\0' ? 100 : variable_count_value(value);
    } else if (compare_nocase(name, "keymap") == 0) {
        qr_keymap map = qr_get_keymap_by_name(value);
        if (map != nullptr) qr_set_keymap(map);
    } else if (compare_nocase(name, "bell-style") == 0) {
        if (value[0] == '\0')
            bell_style = 1;
        else if (compare_nocase(value, "none") == 0 || compare_nocase(value, "off") == 0)
            bell_style = 0;
        else if (compare_nocase(value, "audible") == 0 || compare_nocase(value, "on") == 0)
            bell_style = 1;
        else if (compare_nocase(value, "visible") == 0)
            bell_style = 2;
    } else if (compare_nocase(name, "prefer-visible-bell") == 0) {
        bell_style = compare_nocase(value, "on") == 0 || strcmp(value, "1") == 0 ? 2 : 1;
    }
    return 0;
}

// ---- Binding lines ----------------------------------------------------------

static int parse_is_blank(int c)
{
    return c == ' ' || c == '\t';
}

// The index just past the quoted text that starts at line[start] (the
// matching quote of the same kind, a backslash making the next byte
// ordinary), or the index of the terminating NUL when the quote is not
// closed; *closed tells which.  A backslash right before the end never
// skips the terminator.
static size_t parse_skip_quoted(const char *line, size_t start, int *closed)
{
    char quote = line[start];
    size_t i = start + 1;
    while (line[i] != '\0' && line[i] != quote) {
        if (line[i] == '\\' && line[i + 1] != '\0') i++;
        i++;
    }
    *closed = line[i] == quote;
    return *closed ? i + 1 : i;
}

// Builds the one-key sequence for a key code in escape notation, so that
// the backslash key and key 0 survive translation.  text has room for 5.
static void parse_one_key_sequence(int code, char *text)
{
    if (code == 0) {
        strcpy(text, "\\C-@");
    } else if (code == '\\') {
        strcpy(text, "\\\\");
    } else {
        text[0] = static_cast<char>(code);
        text[1] = '\0';
    }
}

// The key code a key word stands for: the name after its last dash (a dash
// at the very end is itself the key, as in "M--"), with the control and
// meta prefixes found anywhere in the word applied.
static int parse_key_word(const char *word)
{
    const char *name = strrchr(word, '-');
    if (name == nullptr)
        name = word;
    else if (name[1] != '\0')
        name++;  // a dash at the very end stays: the key is the dash itself
    int code = key_name_to_code(name);
    if (text_contains_any(word, control_prefixes)) code = ctrl_key(to_upper_byte(code));
    if (text_contains_any(word, meta_prefixes)) code = meta_key(code);
    return code;
}

// The command a binding line names.  A name that names none still gives
// the key nothing, as the line asks, but is reported like any other bad
// line, so that a misspelt name does not silently take a key away.  The
// name is shown in the key notation, so that no byte of it reaches the
// terminal as a control.
static command_fn parse_named_command(const char *name)
{
    command_fn function = qr_named_function(name);
    if (function == nullptr && name[0] != '\0') {
        char *shown = macro_to_text(name);
        static const char lead[] = "unknown command `";
        size_t length = strlen(shown);
        char *message = static_cast<char *>(xmalloc(sizeof lead - 1 + length + 2));
        memcpy(message, lead, sizeof lead - 1);
        memcpy(message + sizeof lead - 1, shown, length);
        memcpy(message + sizeof lead - 1 + length, "'", 2);
        init_file_error(message);
        free(message);
        free(shown);
    }
    return function;
}

int qr_parse_and_bind(char *line)
{
    if (line == nullptr) return 0;
    while (parse_is_blank(*line)) line++;
    if (*line == '\0' || *line == '#') return 0;
    if (*line == '$') {
        handle_parser_directive(line + 1);
        return 0;
    }
    if (init_skipping) return 0;

    // The key part: a quoted sequence or a key word, up to ":", blank or end.
    size_t i = 0;
    int quoted_key = line[0] == '"';
    size_t key_close = 0;  // index of the closing quote of a quoted key part
    if (quoted_key) {
        int closed = 0;
        i = parse_skip_quoted(line, 0, &closed);
        if (!closed) {
            init_file_error("no closing `\"' in key binding");
            return 1;
        }
        key_close = i - 1;
    }
    while (line[i] != '\0' && line[i] != ':' && !parse_is_blank(line[i])) i++;
    int assignment = 0;
    if (line[i] != '\0') {
        if (line[i] == ':' && line[i + 1] == '=') {
            assignment = 1;
            line[i++] = '\0';
        }
        line[i++] = '\0';
    }

    if (compare_nocase(line, "set") == 0) {
        while (parse_is_blank(line[i])) i++;
        char *name = line + i;
        while (line[i] != '\0' && !parse_is_blank(line[i])) i++;
        if (line[i] != '\0') line[i++] = '\0';
        while (parse_is_blank(line[i])) i++;
        qr_variable_bind(name, line + i);
        return 0;
    }

    // The target: a quoted macro or a word; the rest of the line is ignored.
    while (parse_is_blank(line[i])) i++;
    char *target = line + i;
    size_t end = i;
    int quoted_target = line[i] == '"' || line[i] == '\'';
    if (quoted_target) {
        int closed = 0;  // an unclosed target runs to the end of the line
        end = parse_skip_quoted(line, i, &closed);
    }
    while (line[end] != '\0' && !parse_is_blank(line[end])) end++;
    line[end] = '\0';

    if (assignment) return 0;

    if (quoted_target) {
        size_t length = strlen(target);
        if (length > 1 && target[length - 1] == target[0]) target[length - 1] = '\0';
    }

    if (quoted_key) {
        line[key_close] = '\0';
        const char *sequence = line + 1;
        if (quoted_target)
            qr_macro_bind(sequence, target + 1, current_keymap);
        else
            qr_set_key(sequence, parse_named_command(target), current_keymap);
        return 0;
    }

    // An empty key word (a line starting with ":") names no key.
    if (line[0] == '\0') return 0;
    int code = parse_key_word(line);
    char sequence[5];
    parse_one_key_sequence(code, sequence);
    if (quoted_target)
        qr_macro_bind(sequence, target + 1, current_keymap);
    else if (compare_nocase(target, "prefix-meta") == 0)
        qr_generic_bind(BIND_KEYMAP, sequence, emacs_meta_keymap, current_keymap);
    else
        qr_bind_key(code, parse_named_command(target));
    return 0;
}
