// Display styles: the attributes a host gives each style number, and the
// bytes that show them on this terminal.
//
// A host names a style's attributes in words (qr_set_style); the display
// asks for the bytes that turn a style on and for the bytes that turn every
// attribute off.  The bytes are built here once per style and per terminal
// description, from the description's own strings, so that drawing a
// coloured cell costs a lookup.  What the terminal cannot do is left out
// rather than imitated: a style whose every attribute is missing draws as
// plain text, and without "me" nothing could be turned off again, so then
// no style draws at all.
//
// The style numbers a colouring hook writes are the ones set here, so the
// hook itself lives here too.
#include <string.h>
#include <termcap.h>

#include "terminal/terminal.h"

void (*qr_colour_hook)(const char *line, int length, int point, unsigned char *styles) = nullptr;

// ---- What each style shows ---------------------------------------------------

enum : unsigned {
    STYLE_BOLD = 1u << 0,
    STYLE_DIM = 1u << 1,
    STYLE_ITALIC = 1u << 2,
    STYLE_UNDERLINE = 1u << 3,
    STYLE_REVERSE = 1u << 4,
};

// Colours 0..255; the two below are the eight plain colours and their
// bright forms, named by the words of qr_set_style.
#define STYLE_COLOURS 256
#define STYLE_NAMED_COLOURS 8

// One style's attributes.  Colours are kept plus one, so that a zeroed
// record is plain text.
struct style_look {
    unsigned attributes;
    int foreground;  // colour + 1, 0 for the terminal's own
    int background;  // colour + 1, 0 for the terminal's own
};

// Every style's record, constant-initialised: plain, except the
// suggestion's style, which is dim until the host says otherwise.
struct style_table {
    style_look looks[STYLE_COUNT];
    constexpr style_table() : looks{} { looks[SUGGESTION_STYLE].attributes = STYLE_DIM; }
};
static style_table styles;

// What a style goes back to with the word "default" (and holds before any
// qr_set_style).
static style_look style_initial(int style)
{
    style_look look = {};
    if (style == SUGGESTION_STYLE) look.attributes = STYLE_DIM;
    return look;
}

// ---- The bytes that show them --------------------------------------------------

// Each style's bytes, newly allocated; null where the style draws plainly.
static char *style_sequences[STYLE_COUNT];
// The bytes of "me", or null when the terminal has none.
static char *style_off_sequence = nullptr;

// Where tputs writes while a sequence is being built.
static char *capture_text = nullptr;
static size_t capture_length = 0;
static size_t capture_capacity = 0;

// The output routine tputs is given while building: appends to the capture.
static int style_capture_char(int c)
{
    if (capture_length + 2 > capture_capacity) {
        capture_capacity = capture_capacity == 0 ? 64 : capture_capacity * 2;
        capture_text = static_cast<char *>(xrealloc(capture_text, capture_capacity));
    }
    capture_text[capture_length++] = static_cast<char>(c);
    capture_text[capture_length] = '\0';
    return c & 0xff;
}

// Appends a capability string, its padding expanded as the terminal would
// need it, to the capture.
static void style_capture(const char *capability)
{
    if (capability != nullptr) tputs(capability, 1, style_capture_char);
}

// Appends a colour capability with its colour filled in.
static void style_capture_colour(const char *capability, int colour)
{
    if (capability == nullptr) return;
    // tgoto takes the row as its first parameter, where colour
    // capabilities expect the colour.
    const char *filled = tgoto(capability, 0, colour);
    if (filled != nullptr && strcmp(filled, "OOPS") != 0) style_capture(filled);
}

// The colours the terminal has: its "Co", or the eight of a description
// that gives colour strings but no count.
static int style_terminal_colours(void)
{
    return term_colours > 0 ? term_colours : STYLE_NAMED_COLOURS;
}

// The colour to send for colour, on this terminal: itself when the terminal
// has it; for a bright colour on an eight-colour terminal, its plain form
// (with *bright set, so a foreground can be drawn bold instead); -1 when
// the terminal cannot show it at all.
static int style_resolve_colour(int colour, int *bright)
{
    *bright = 0;
    int colours = style_terminal_colours();
    if (colour < colours) return colour;
    if (colour < 2 * STYLE_NAMED_COLOURS && colours >= STYLE_NAMED_COLOURS) {
        *bright = 1;
        return colour - STYLE_NAMED_COLOURS;
    }
    return -1;
}

// Builds the bytes of one style from the capabilities in force: every
// attribute the terminal has a string for, then the colours.
static void style_build(int style)
{
    free(style_sequences[style]);
    style_sequences[style] = nullptr;
    if (style <= 0 || style >= STYLE_COUNT || term_attributes_off == nullptr) return;

    const style_look &look = styles.looks[style];
    unsigned attributes = look.attributes;
    int foreground = -1;
    int background = -1;
    int bright = 0;
    if (look.foreground > 0 && term_set_foreground != nullptr) {
        foreground = style_resolve_colour(look.foreground - 1, &bright);
        // Eight-colour terminals have long shown their bright colours as
        // bold ones.
        if (foreground >= 0 && bright) attributes |= STYLE_BOLD;
    }
    if (look.background > 0 && term_set_background != nullptr)
        background = style_resolve_colour(look.background - 1, &bright);

    capture_length = 0;
    if (attributes & STYLE_BOLD) style_capture(term_bold);
    if (attributes & STYLE_DIM) style_capture(term_dim);
    if (attributes & STYLE_ITALIC) style_capture(term_italic);
    if (attributes & STYLE_UNDERLINE) style_capture(term_underline);
    if (attributes & STYLE_REVERSE) style_capture(term_reverse);
    if (foreground >= 0) style_capture_colour(term_set_foreground, foreground);
    if (background >= 0) style_capture_colour(term_set_background, background);
    if (capture_length > 0) style_sequences[style] = xstrndup(capture_text, capture_length);
}

// Builds every style's bytes and the bytes that end them again, for the
// description just read.
void terminal_styles_rebuild(void)
{
    free(style_off_sequence);
    style_off_sequence = nullptr;
    if (term_attributes_off != nullptr) {
        capture_length = 0;
        style_capture(term_attributes_off);
        if (capture_length > 0) style_off_sequence = xstrndup(capture_text, capture_length);
    }
    for (int style = 1; style < STYLE_COUNT; style++) style_build(style);
}

const char *terminal_style_on(int style)
{
    if (style <= 0 || style >= STYLE_COUNT || style_sequences[style] == nullptr) return "";
    return style_sequences[style];
}

const char *terminal_style_off(void)
{
    return style_off_sequence != nullptr ? style_off_sequence : "";
}

int terminal_moves_with_attributes(void)
{
    return term_moves_in_standout;
}

// ---- The words of qr_set_style -------------------------------------------------------

static const char *const colour_names[STYLE_NAMED_COLOURS] = {
    "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white",
};

// True when the length bytes of word equal name, ignoring the case of ASCII
// letters (only ASCII: a locale's own case rules must not change a word).
static int word_is(const char *word, size_t length, const char *name)
{
    if (strlen(name) != length) return 0;
    for (size_t i = 0; i < length; i++) {
        int a = static_cast<unsigned char>(word[i]);
        int b = static_cast<unsigned char>(name[i]);
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (a != b) return 0;
    }
    return 1;
}

// The colour a word names: a colour name, "bright-" and a colour name, or
// (with numbers allowed) a decimal number 0..255.  -1 for anything else.
static int style_parse_colour(const char *word, size_t length, int numbers_allowed)
{
    static const char bright[] = "bright-";
    const size_t bright_length = sizeof bright - 1;
    int offset = 0;
    if (length > bright_length && word_is(word, bright_length, bright)) {
        word += bright_length;
        length -= bright_length;
        offset = STYLE_NAMED_COLOURS;
    }
    for (int c = 0; c < STYLE_NAMED_COLOURS; c++)
        if (word_is(word, length, colour_names[c])) return c + offset;
    if (offset != 0 || !numbers_allowed || length == 0 || length > 3) return -1;
    int value = 0;
    for (size_t i = 0; i < length; i++) {
        if (word[i] < '0' || word[i] > '9') return -1;
        value = value * 10 + (word[i] - '0');
    }
    return value < STYLE_COLOURS ? value : -1;
}

// Applies one word to look; 0, or -1 for a word that means nothing.
static int style_apply_word(int style, style_look *look, const char *word, size_t length)
{
    static const struct {
        const char *name;
        unsigned attribute;
    } attribute_words[] = {
        {"bold", STYLE_BOLD},           {"dim", STYLE_DIM},         {"italic", STYLE_ITALIC},
        {"underline", STYLE_UNDERLINE}, {"reverse", STYLE_REVERSE},
    };
    for (const auto &a : attribute_words) {
        if (word_is(word, length, a.name)) {
            look->attributes |= a.attribute;
            return 0;
        }
    }
    if (word_is(word, length, "default")) {
        *look = style_initial(style);
        return 0;
    }
    if (length > 3 && (word_is(word, 3, "fg=") || word_is(word, 3, "bg="))) {
        int colour = style_parse_colour(word + 3, length - 3, 1);
        if (colour < 0) return -1;
        if (word[0] == 'f' || word[0] == 'F')
            look->foreground = colour + 1;
        else
            look->background = colour + 1;
        return 0;
    }
    int colour = style_parse_colour(word, length, 0);
    if (colour < 0) return -1;
    look->foreground = colour + 1;
    return 0;
}

// Gives a style number the attributes named by the words of attributes
// (separated by blanks or commas); nothing changes unless every word is
// known.
int qr_set_style(int style, const char *attributes)
{
    if (style <= 0 || style >= STYLE_COUNT) return -1;
    style_look look = {};
    if (attributes != nullptr) {
        const char *p = attributes;
        for (;;) {
            while (*p == ' ' || *p == '\t' || *p == ',') p++;
            if (*p == '\0') break;
            const char *word = p;
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',') p++;
            if (style_apply_word(style, &look, word, static_cast<size_t>(p - word)) != 0) return -1;
        }
    }
    styles.looks[style] = look;
    style_build(style);
    return 0;
}
