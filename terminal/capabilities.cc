// Terminal capabilities, the screen size and the small output operations
// that the display and the commands build on.
//
// Everything that reaches the terminal from this library is a capability
// string of the terminal's description, sent through tputs and output_char,
// except the plain bytes noted below.  The complete list, and who sends it:
//
//   "DC"  term_delete_chars       display row update: delete several characters (through tgoto)
//   "IC"  term_insert_chars       display row update: insert several blanks (through tgoto)
//   "ce"  term_clear_eol          display row update: clear to the end of the line
//   "cl"  term_clear_screen       display: clear the whole screen (clear-screen command)
//   "cr"  term_carriage_return    display: move to column 0 ("\r" when the entry has none)
//   "dc"  term_delete_char        display row update: delete one character
//   "ei"  term_insert_mode_end    display row update: leave insert mode
//   "ic"  term_insert_char        display row update: insert one character
//   "im"  term_insert_mode_begin  display row update: enter insert mode
//   "ks"  term_keypad_on          set_keypad_mode(1), when a line starts with enable-keypad on
//   "ke"  term_keypad_off         set_keypad_mode(0), when a line ends with enable-keypad on
//   "le"  term_cursor_left        backspace_cursor; also handed to the termcap layer as BC
//   "mm"  term_meta_on            send_meta_on, once at first initialisation (only with "km"/"MT")
//   "up"  term_cursor_up          display: move up a row; also handed over as UP
//   "UP"  term_cursor_up_n        display: move up several rows (through tgoto), when shorter
//   "RI"  term_cursor_right_n     display: move right several columns (through tgoto), when shorter
//   "ch"  term_column_address     display: move to a column of the row (through tgoto), when shorter
//   "vb"  term_visible_bell       ring_bell with the visible bell style
//   "AF"  term_set_foreground     display styles: foreground colour (through tgoto; terminfo setaf)
//   "AB"  term_set_background     display styles: background colour (through tgoto; terminfo setab)
//   "md"  term_bold               display styles: bold
//   "mh"  term_dim                display styles: dim (the suggestion's default)
//   "ZH"  term_italic             display styles: italics (terminfo sitm)
//   "us"  term_underline          display styles: underline
//   "mr"  term_reverse            display styles: reverse video
//   "me"  term_attributes_off     display styles: every attribute off (terminfo sgr0)
//   "pc"  (first character)       the pad character tputs pads with, handed over as PC
//
// Read but never sent: the key sequences "ku" "kd" "kr" "kl" "kh" "kH"
// "@7" "kD", which the editor binds to history, motion and deletion commands; the flags "am", "xn", "km", "MT",
// and "ms" (whether the display may move the cursor with a style on);
// the numbers "co" and "li", and "Co" (how many colours the styles may use).
//
// The styles' strings are sent as terminal/styles.cc builds them: each
// attribute's string, and the colours through tgoto, expanded by tputs.
//
// Plain bytes sent without a capability: BEL (7) to the standard error
// stream for the audible bell, backspace (8) when there is no "le", the
// newline of output_newline, and the paste-mode switches ESC [ ? 2 0 0 4 h
// and ESC [ ? 2 0 0 4 l (terminal/paste.cc), which few descriptions carry.
//
// Mode strings ("ks", "ke", "mm" and the paste mode) go only to an output
// stream that is a terminal: a host writing into a pipe or a file gets its
// prompts and lines, and no escape sequence it did not ask for.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <unistd.h>

#include "bind/settings.h"
#include "terminal/terminal.h"
#include "tilde/tilde.h"


// The termcap layer's switch between the numbers written in a description
// and its own idea of the screen size (from LINES, COLUMNS and the window of
// standard output); declared here to keep its full-screen header out.
extern "C" void use_env(bool);

// ---- Capability variables --------------------------------------------------

char *term_delete_chars = nullptr;
char *term_insert_chars = nullptr;
char *term_clear_eol = nullptr;
char *term_clear_screen = nullptr;
char *term_carriage_return = nullptr;
char *term_delete_char = nullptr;
char *term_insert_mode_end = nullptr;
char *term_insert_char = nullptr;
char *term_insert_mode_begin = nullptr;
char *term_key_down = nullptr;
char *term_key_home = nullptr;
char *term_key_end = nullptr;
char *term_key_left = nullptr;
char *term_key_right = nullptr;
char *term_key_up = nullptr;
char *term_keypad_on = nullptr;
char *term_keypad_off = nullptr;
char *term_cursor_left = nullptr;
char *term_meta_on = nullptr;
char *term_cursor_up = nullptr;
char *term_visible_bell = nullptr;
char *term_key_end_other = nullptr;
char *term_key_delete = nullptr;
char *term_cursor_right_n = nullptr;
char *term_cursor_up_n = nullptr;
char *term_column_address = nullptr;
char *term_set_foreground = nullptr;
char *term_set_background = nullptr;
char *term_bold = nullptr;
char *term_dim = nullptr;
char *term_italic = nullptr;
char *term_underline = nullptr;
char *term_reverse = nullptr;
char *term_attributes_off = nullptr;

int term_autowrap = 0;
int term_can_insert = 0;
int term_has_meta_key = 0;
int term_moves_in_standout = 0;
int term_colours = -1;

int screen_width = 79;
int screen_height = 24;
int screen_chars = 79 * 24;

char *qr_terminal_name = nullptr;

// The "pc" string; only its first character is used, as the pad character.
static char *term_pad_string = nullptr;

// Non-zero while the termcap layer holds the entry of the last
// initialisation; after a failed one its numbers must not be consulted,
// since they would describe an earlier terminal.
static int term_entry_loaded = 0;
// Non-zero when the last initialisation was for the terminal type "dumb".
static int term_named_dumb = 1;

// The carriage return used when the entry has none (and on a dumb terminal).
static char term_default_carriage_return[] = "\r";

// ---- Buffers -----------------------------------------------------------------

// The termcap entry buffer handed to tgetent.
static char *term_entry_buffer = nullptr;
// Where the capability strings live; every initialisation refills it from
// the start, so pointers from an earlier one become stale together.
static char *term_string_area = nullptr;
static char *term_string_next = nullptr;

// One capability string: its termcap name and the variable that receives it.
struct term_capability {
    const char *name;
    char **variable;
};

// The strings in the order they are fetched.
static const term_capability term_capabilities[] = {
    {"DC", &term_delete_chars},      {"IC", &term_insert_chars},
    {"ce", &term_clear_eol},         {"cl", &term_clear_screen},
    {"cr", &term_carriage_return},   {"dc", &term_delete_char},
    {"ei", &term_insert_mode_end},   {"ic", &term_insert_char},
    {"im", &term_insert_mode_begin}, {"kd", &term_key_down},
    {"kh", &term_key_home},          {"kH", &term_key_end},
    {"kl", &term_key_left},          {"kr", &term_key_right},
    {"ku", &term_key_up},            {"ks", &term_keypad_on},
    {"ke", &term_keypad_off},        {"le", &term_cursor_left},
    {"mm", &term_meta_on},           {"pc", &term_pad_string},
    {"up", &term_cursor_up},         {"vb", &term_visible_bell},
    // The End key most descriptions give ("kH" is the key for the last
    // line, which few keyboards have) and the Delete key; fetched last so
    // that the strings above keep their places in the area.
    {"@7", &term_key_end_other},     {"kD", &term_key_delete},
    // Motion the display uses only where it costs less than rewriting.
    {"RI", &term_cursor_right_n},    {"ch", &term_column_address},
    {"UP", &term_cursor_up_n},
    // The display styles' strings.
    {"AF", &term_set_foreground},    {"AB", &term_set_background},
    {"md", &term_bold},              {"mh", &term_dim},
    {"ZH", &term_italic},            {"us", &term_underline},
    {"mr", &term_reverse},           {"me", &term_attributes_off},
};

// Fetches one capability into the string area and returns the copy, or null
// when the entry lacks it or it does not fit in what is left of the area.
// The termcap layer copies the string in full wherever it is told to, so it
// copies into a scratch area larger than any compiled entry, and only a
// string that fits is moved into the string area.
static char *terminal_fetch_string(const char *name, char *scratch)
{
    char *scratch_next = scratch;
    char *found = tgetstr(name, &scratch_next);
    if (found == nullptr || found == reinterpret_cast<char *>(-1)) return nullptr;
    size_t length = strlen(found);
    size_t room = static_cast<size_t>(term_string_area + TERM_STRING_AREA_SIZE - term_string_next);
    if (length + 1 > room) return nullptr;
    char *copy = term_string_next;
    memcpy(copy, found, length + 1);
    term_string_next += length + 1;
    return copy;
}

// Forgets every capability, flag and pad setting, leaving a dumb terminal
// whose only string is the carriage return.
static void terminal_forget_capabilities(void)
{
    for (const term_capability &cap : term_capabilities) *cap.variable = nullptr;
    term_carriage_return = term_default_carriage_return;
    term_autowrap = 0;
    term_can_insert = 0;
    term_has_meta_key = 0;
    term_moves_in_standout = 0;
    term_colours = -1;
    term_entry_loaded = 0;
    PC = 0;
    BC = nullptr;
    UP = nullptr;
}

// Tells the editor which keys the description gives, so that it can bind
// them where they are free.
static void terminal_report_keys(void)
{
    const terminal_hooks *hooks = terminal_installed_hooks();
    if (hooks->keys_found == nullptr) return;
    terminal_keys keys = {term_key_up,   term_key_down, term_key_right,      term_key_left,
                          term_key_home, term_key_end,  term_key_end_other, term_key_delete};
    hooks->keys_found(&keys);
}

// Reads the description of the named terminal (TERM when null) into the
// capability variables, flags and screen size, and reports its keys.
int terminal_initialize(const char *terminal_name)
{
    if (terminal_name == nullptr) terminal_name = getenv("TERM");

    if (term_entry_buffer == nullptr) {
        term_entry_buffer = static_cast<char *>(xmalloc(TERM_ENTRY_BUFFER_SIZE));
        term_string_area = static_cast<char *>(xmalloc(TERM_STRING_AREA_SIZE));
    }
    term_string_next = term_string_area;

    term_clear_eol = nullptr;
    term_carriage_return = nullptr;
    term_clear_screen = nullptr;

    if (terminal_name == nullptr || terminal_name[0] == '\0') terminal_name = "dumb";
    term_named_dumb = strcmp(terminal_name, "dumb") == 0;
    // "co" and "li" must be the description's own numbers: the window and
    // the environment are asked separately, ahead of them, and the termcap
    // layer would otherwise answer with the window of standard output even
    // when the line is read from elsewhere.  Its default is put back for any
    // other user of the layer in the process.
    use_env(false);
    int found = tgetent(term_entry_buffer, terminal_name);
    use_env(true);
    if (found <= 0) {
        // Without a description everything falls back to the plainest
        // terminal.  Every capability goes, not only the ones a display
        // would miss first: keeping strings of an earlier terminal would
        // mix two descriptions.
        terminal_forget_capabilities();
        screen_width = 79;
        screen_height = 24;
        screen_chars = 79 * 24;
        terminal_styles_rebuild();
        return 0;
    }
    term_entry_loaded = 1;

    char *scratch = static_cast<char *>(xmalloc(TERM_FETCH_SCRATCH_SIZE));
    for (const term_capability &cap : term_capabilities) *cap.variable = terminal_fetch_string(cap.name, scratch);
    free(scratch);

    PC = term_pad_string != nullptr ? term_pad_string[0] : 0;
    BC = term_cursor_left;
    UP = term_cursor_up;
    if (term_carriage_return == nullptr) term_carriage_return = term_default_carriage_return;

    term_autowrap = tgetflag("am") > 0 && tgetflag("xn") > 0;
    get_screen_size();

    term_can_insert = term_insert_chars != nullptr || term_insert_mode_begin != nullptr || term_insert_char != nullptr;
    term_has_meta_key = tgetflag("km") > 0 || tgetflag("MT") > 0;
    if (!term_has_meta_key) term_meta_on = nullptr;
    term_moves_in_standout = tgetflag("ms") > 0;
    term_colours = tgetnum("Co");
    terminal_styles_rebuild();

    terminal_report_keys();
    return 0;
}

// ---- Screen size ---------------------------------------------------------------

// A screen dimension read from the environment, as atoi reads it but kept
// within 0..TERM_MAX_DIMENSION; 0 when unset or not a positive number.
static int screen_dimension_from_environment(const char *name)
{
    const char *text = getenv(name);
    if (text == nullptr) return 0;
    errno = 0;
    long value = strtol(text, nullptr, 10);
    if (value <= 0) return 0;
    if (value > TERM_MAX_DIMENSION || errno == ERANGE) return TERM_MAX_DIMENSION;
    return static_cast<int>(value);
}

// Asks the terminal on fd for its window size, filling whichever of width
// and height is still unknown.
static void screen_size_from_window(int fd, int *width, int *height)
{
    if (fd < 0) return;
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return;
    if (*width <= 0 && size.ws_col > 0) *width = size.ws_col;
    if (*height <= 0 && size.ws_row > 0) *height = size.ws_row;
}

// Settles the screen size from the window, the environment and the
// description, in that order, and tells the environment what it found.
// The window size found by the last get_screen_size (0 where the window
// gave none), so that a change made while no line was read can be noticed.
static int window_width_seen = 0;
static int window_height_seen = 0;

// The window's size now, 0 for what it does not give.
static void screen_window_size(int *width, int *height)
{
    *width = 0;
    *height = 0;
    screen_size_from_window(fileno(qr_instream != nullptr ? qr_instream : stdin), width, height);
    screen_size_from_window(fileno(terminal_output_stream()), width, height);
}

int terminal_window_size_changed(void)
{
    // Without a description the size is fixed and the window never asked.
    if (!term_entry_loaded) return 0;
    int width, height;
    screen_window_size(&width, &height);
    if (width <= 0 && height <= 0) return 0;
    return width != window_width_seen || height != window_height_seen;
}

void get_screen_size(void)
{
    int width = 0;
    int height = 0;

    screen_window_size(&width, &height);
    window_width_seen = width;
    window_height_seen = height;

    if (width <= 0) width = screen_dimension_from_environment("COLUMNS");
    if (height <= 0) height = screen_dimension_from_environment("LINES");

    if (term_entry_loaded) {
        if (width <= 0) width = tgetnum("co");
        if (height <= 0) height = tgetnum("li");
    }

    if (width <= 1) width = 80;
    if (height <= 0) height = 24;
    // The size multiplies into screen_chars, which must stay an int.
    if (width > TERM_MAX_DIMENSION) width = TERM_MAX_DIMENSION;
    if (height > TERM_MAX_DIMENSION) height = TERM_MAX_DIMENSION;

    export_screen_size(height, width);

    if (!term_autowrap) width--;
    screen_width = width;
    screen_height = height;
    screen_chars = width * height;
}

// ---- Output --------------------------------------------------------------------

// Writes one byte to the line's output; the routine tputs sends through.
int output_char(int c)
{
    putc(c & 0xff, terminal_output_stream());
    return c & 0xff;
}

// Writes count bytes of text to the line's output.
void output_chars(const char *text, int count)
{
    if (text == nullptr || count <= 0) return;
    fwrite(text, 1, static_cast<size_t>(count), terminal_output_stream());
}

// Sends a capability string (with its padding) through tputs.
void output_capability(const char *capability)
{
    if (capability != nullptr) tputs(capability, 1, output_char);
}

// Moves the cursor count columns left, by "le" or by backspaces.
int backspace_cursor(int count)
{
    for (int i = 0; i < count; i++) {
        if (term_cursor_left != nullptr)
            tputs(term_cursor_left, 1, output_char);
        else
            putc('\b', terminal_output_stream());
    }
    return 0;
}

// Starts a new line on the output.
int output_newline(void)
{
    putc('\n', terminal_output_stream());
    return 0;
}

// Tells the user a command refused, in the chosen bell style; silent (and
// -1) while the terminal does not echo.
int ring_bell(void)
{
    if (!terminal_echo) return -1;
    switch (bell_style) {
    case 2:
        if (term_visible_bell != nullptr) {
            FILE *stream = terminal_output_stream();
            tputs(term_visible_bell, 1, output_char);
            // A bell is shown now, not when the next redisplay happens to flush.
            fflush(stream);
            break;
        }
        [[fallthrough]];
    case 1:
        putc(7, stderr);
        fflush(stderr);
        break;
    default:
        break;
    }
    return 0;
}

int terminal_is_dumb(void)
{
    return !term_entry_loaded || term_named_dumb;
}

// Switches the keypad to transmit mode and back, where the terminal can.
void set_keypad_mode(int on)
{
    if (!terminal_output_is_terminal()) return;
    if (on)
        output_capability(term_keypad_on);
    else
        output_capability(term_keypad_off);
}

// Turns the meta key on, where the terminal has one and a way to do it.
void send_meta_on(void)
{
    if (term_has_meta_key && term_meta_on != nullptr && terminal_output_is_terminal())
        output_capability(term_meta_on);
}
