// The character rules of the line: decoding, stepping by whole characters,
// widths and classes.  The Unicode data (grapheme-cluster breaks, widths,
// categories, case mappings) come from utf8proc; what is decided here is how
// the line editor treats what Unicode leaves open: invalid bytes and control
// bytes stand alone, and a character joins at most CHAR_MAX_CODE_POINTS
// code points.
#include "core/chars.h"

#include <ctype.h>

#include <utf8proc.h>

int utf8_mode = 0;

static inline unsigned char char_byte(const char *text, int i)
{
    return static_cast<unsigned char>(text[i]);
}

// 1 for a continuation byte (10xxxxxx).
static inline int is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Code points that always stand alone: C0 controls, DEL and C1 controls.
// Unicode would join CR and LF; the line shows them as two notations.
static inline int is_control_point(int cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

int char_sequence_length(int b)
{
    b &= 0xff;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

int utf8_decode(const char *text, int length, int *code_point)
{
    unsigned char b = char_byte(text, 0);
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    int want = char_sequence_length(b);
    if (want == 0 || want > length) {
        *code_point = -1;
        return 1;
    }
    utf8proc_int32_t cp = -1;
    // utf8proc rejects overlong forms, surrogates and values past U+10FFFF.
    utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text), want, &cp);
    if (n != want || cp < 0) {
        *code_point = -1;
        return 1;
    }
    *code_point = cp;
    return want;
}

int char_decode(const char *text, int length, int *code_point)
{
    if (!utf8_mode) {
        *code_point = char_byte(text, 0);
        return 1;
    }
    return utf8_decode(text, length, code_point);
}

// Where the multi-byte sequence that text[0..length) ends with begins, when
// it is cut short and what is there could still become a valid sequence:
// the start, with *want set to its full length; else -1.
static int incomplete_sequence_start(const char *text, int length, int *want)
{
    if (!utf8_mode || length <= 0) return -1;
    int q = length - 1;
    while (q > 0 && length - q < 4 && is_continuation(char_byte(text, q))) q--;
    int need = char_sequence_length(char_byte(text, q));
    int have = length - q;
    if (need < 2 || have >= need) return -1;
    for (int i = q + 1; i < length; i++)
        if (!is_continuation(char_byte(text, i))) return -1;
    // Only the second byte is restricted (overlong forms, surrogates, past
    // U+10FFFF), so the prefix is valid exactly when padding it with the
    // smallest continuation bytes gives a valid sequence.
    char padded[4];
    for (int i = 0; i < need; i++) padded[i] = i < have ? text[q + i] : static_cast<char>(0x80);
    int cp;
    if (utf8_decode(padded, need, &cp) != need) return -1;
    *want = need;
    return q;
}

int char_bytes_missing(const char *text, int length)
{
    int want;
    int q = incomplete_sequence_start(text, length, &want);
    return q < 0 ? 0 : want - (length - q);
}

int char_continues(const char *text, int length, int byte)
{
    int want;
    int q = incomplete_sequence_start(text, length, &want);
    if (q < 0 || !is_continuation(static_cast<unsigned char>(byte))) return 0;
    char padded[4];
    int have = length - q;
    for (int i = 0; i < want; i++)
        padded[i] = i < have ? text[q + i] : static_cast<char>(i == have ? byte : 0x80);
    int cp;
    return utf8_decode(padded, want, &cp) == want ? 1 : 0;
}

int char_encode(int cp, char *out)
{
    utf8proc_ssize_t n = utf8proc_encode_char(cp, reinterpret_cast<utf8proc_uint8_t *>(out));
    if (n <= 0) {
        // Not a code point: a replacement character keeps the output valid.
        return static_cast<int>(utf8proc_encode_char(0xFFFD, reinterpret_cast<utf8proc_uint8_t *>(out)));
    }
    return static_cast<int>(n);
}

// The start of the code point (or invalid byte) that ends at pos, pos > 0.
// A lead byte is never inside another sequence, so the earliest position
// within four bytes that begins a valid sequence ending exactly at pos is
// where forward decoding from any earlier boundary would also have stopped.
static int code_point_before(const char *text, int pos)
{
    if (char_byte(text, pos - 1) < 0x80) return pos - 1;
    for (int back = 4; back >= 2; back--) {
        int q = pos - back;
        if (q < 0) continue;
        int cp;
        if (char_decode(text + q, back, &cp) == back && cp >= 0) return q;
    }
    return pos - 1;
}

// 1 for a regional indicator (half of a flag).
static int is_regional(int cp)
{
    return cp >= 0 && utf8proc_get_property(cp)->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR;
}

// 1 when a character boundary between code points a and b (not two
// regional indicators) is certain whatever came before a.  A joiner joins a
// pictograph only after another; everything else is decided by the pair.
static int certain_break(int a, int b)
{
    if (a < 0 || b < 0 || is_control_point(a) || is_control_point(b)) return 1;
    if (a == 0x200D) return 0;
    return utf8proc_grapheme_break(a, b) ? 1 : 0;
}

// How a code point boundary divides the text.
enum boundary_kind {
    BOUNDARY_BREAK,  // a character certainly begins there
    BOUNDARY_JOIN,   // certainly not: the second of a pair of regional indicators
    BOUNDARY_OPEN,   // the code points before decide (marks, joiners and the like)
};

// The number of regional indicators in a row that end at the code point
// boundary q, counted up to CHAR_MAX_REGIONAL_RUN.
static int regional_run_before(const char *text, int q)
{
    int count = 0;
    while (q > 0 && count < CHAR_MAX_REGIONAL_RUN) {
        int before = code_point_before(text, q);
        int cp;
        char_decode(text + before, q - before, &cp);
        if (!is_regional(cp)) break;
        count++;
        q = before;
    }
    return count;
}

// The kind of the boundary q between code points a and b.  Regional
// indicators pair up from the first of a run, which is counted back to;
// a run longer than any real one is cut into single ones.
static boundary_kind pair_kind(const char *text, int q, int a, int b)
{
    if (is_regional(a) && is_regional(b)) {
        int run = regional_run_before(text, q);
        return run % 2 == 1 && run < CHAR_MAX_REGIONAL_RUN ? BOUNDARY_JOIN : BOUNDARY_BREAK;
    }
    return certain_break(a, b) ? BOUNDARY_BREAK : BOUNDARY_OPEN;
}

// The kind of the code point boundary q (the start and the end of the text
// are breaks); sets *before to the start of the code point before q.
static boundary_kind kind_at(const char *text, int length, int q, int *before)
{
    *before = q;
    if (q <= 0 || q >= length) return BOUNDARY_BREAK;
    *before = code_point_before(text, q);
    int a, b;
    char_decode(text + *before, q - *before, &a);
    char_decode(text + q, length - q, &b);
    return pair_kind(text, q, a, b);
}

// The number of boundaries in a row that end at the code point boundary
// pos and are not breaks, counted up to CHAR_MAX_CODE_POINTS.
static int joined_run_before(const char *text, int length, int pos)
{
    int run = 0;
    int q = pos;
    int before;
    while (run < CHAR_MAX_CODE_POINTS && kind_at(text, length, q, &before) != BOUNDARY_BREAK) {
        run++;
        q = before;
    }
    return run;
}

// Where to step forward from to find the characters around the code point
// boundary q: the latest break at or before q, looking at most
// CHAR_MAX_CODE_POINTS boundaries back.  When none is that close, q is
// returned: it is then a boundary, as every code point of so long a run is.
static int stepping_start(const char *text, int length, int q)
{
    int s = q;
    for (int checked = 0; checked < CHAR_MAX_CODE_POINTS; checked++) {
        int before;
        if (kind_at(text, length, s, &before) == BOUNDARY_BREAK) return s;
        s = before;
    }
    return q;
}

int char_next(const char *text, int length, int pos)
{
    if (pos >= length) return length;
    if (pos < 0) return 0;
    if (!utf8_mode) return pos + 1;

    unsigned char b = char_byte(text, pos);
    // Most text is ASCII followed by ASCII: no cluster can join them.
    if (b < 0x80 && (pos + 1 == length || char_byte(text, pos + 1) < 0x80)) return pos + 1;

    int first;
    int p = pos + char_decode(text + pos, length - pos, &first);
    if (first < 0 || is_control_point(first)) return p;

    // How many boundaries that are not breaks lead up to pos: asked only
    // when a second code point might join, which most characters never meet.
    int run = -1;
    utf8proc_int32_t state = 0;
    int previous = first;
    while (p < length) {
        int cp;
        int n = char_decode(text + p, length - p, &cp);
        boundary_kind kind = pair_kind(text, p, previous, cp);
        if (kind == BOUNDARY_BREAK) break;
        if (run < 0) run = joined_run_before(text, length, pos);
        // A run of CHAR_MAX_CODE_POINTS code points without a break is cut
        // there, and every code point after it in the run stands alone: a
        // character's start is then always found within a bounded look
        // back, so stepping either way agrees, on any text.
        if (++run >= CHAR_MAX_CODE_POINTS) break;
        // The cluster rules keep their state across a pair of regional
        // indicators too, though the pair is decided above.
        int rules_break = utf8proc_grapheme_break_stateful(previous, cp, &state);
        if (kind == BOUNDARY_OPEN && rules_break) break;
        previous = cp;
        p += n;
    }
    return p;
}

int char_prev(const char *text, int pos)
{
    if (pos <= 0) return 0;
    if (!utf8_mode) return pos - 1;
    // ASCII after ASCII: the byte before pos is a character of its own (a
    // prepended mark before an ASCII letter is the one case that is not,
    // and it leaves the first byte non-ASCII).
    if (char_byte(text, pos - 1) < 0x80 && (pos == 1 || char_byte(text, pos - 2) < 0x80)) return pos - 1;

    int b = stepping_start(text, pos, code_point_before(text, pos));
    for (;;) {
        int next = char_next(text, pos, b);
        if (next >= pos) return b;
        b = next;
    }
}

int char_start(const char *text, int length, int pos)
{
    if (pos <= 0) return 0;
    if (pos >= length) return length;
    if (!utf8_mode) return pos;

    // The code point containing pos: a byte that is not a continuation byte
    // always begins one, valid or not.
    int q = pos;
    while (q > 0 && pos - q < 3 && is_continuation(char_byte(text, q))) q--;
    if (is_continuation(char_byte(text, q))) {
        q = pos;
    } else {
        int cp;
        int n = char_decode(text + q, length - q, &cp);
        if (q + n <= pos) q = pos;
    }

    int b = stepping_start(text, length, q);
    for (;;) {
        int next = char_next(text, length, b);
        if (next > pos) return b;
        b = next;
    }
}

int char_is_boundary(const char *text, int length, int pos)
{
    return char_start(text, length, pos) == pos;
}

int char_forward(const char *text, int length, int pos, int count, int *moved)
{
    int n = 0;
    while (n < count && pos < length) {
        pos = char_next(text, length, pos);
        n++;
    }
    if (moved) *moved = n;
    return pos;
}

int char_backward(const char *text, int pos, int count, int *moved)
{
    int n = 0;
    while (n < count && pos > 0) {
        pos = char_prev(text, pos);
        n++;
    }
    if (moved) *moved = n;
    return pos;
}

int code_point_width(int cp)
{
    if (cp < 0 || is_control_point(cp)) return -1;
    if (cp < 0x7F) return 1;
    int width = utf8proc_charwidth(cp);
    return width < 0 ? 0 : (width > 2 ? 2 : width);
}

int char_width(const char *text, int length)
{
    if (length <= 0) return 0;
    unsigned char b = char_byte(text, 0);
    if (!utf8_mode) return (b < 0x20 || b == 0x7F) ? -1 : 1;
    int cp;
    char_decode(text, length, &cp);
    return code_point_width(cp);
}

// The base code point of a character, or -1 for an invalid byte.
static int char_base(const char *text, int length)
{
    int cp;
    char_decode(text, length, &cp);
    return cp;
}

int char_is_word(const char *text, int length)
{
    if (length <= 0) return 0;
    if (!utf8_mode) return isalnum(char_byte(text, 0)) ? 1 : 0;
    int cp = char_base(text, length);
    if (cp < 0) return 0;
    if (cp < 0x80) return isalnum(cp) ? 1 : 0;
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    // A mark with no base before it still belongs with the letters.
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
        return 1;
    default:
        return 0;
    }
}

int char_is_upper(const char *text, int length)
{
    if (length <= 0) return 0;
    if (!utf8_mode) return isupper(char_byte(text, 0)) ? 1 : 0;
    int cp = char_base(text, length);
    if (cp < 0) return 0;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_LU || utf8proc_category(cp) == UTF8PROC_CATEGORY_LT;
}

int char_is_lower(const char *text, int length)
{
    if (length <= 0) return 0;
    if (!utf8_mode) return islower(char_byte(text, 0)) ? 1 : 0;
    int cp = char_base(text, length);
    if (cp < 0) return 0;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_LL;
}

int char_change_case(const char *text, int length, int to_upper, char *out)
{
    if (length <= 0) return 0;
    if (!utf8_mode) {
        int c = char_byte(text, 0);
        out[0] = static_cast<char>(to_upper ? toupper(c) : tolower(c));
        for (int i = 1; i < length; i++) out[i] = text[i];
        return length;
    }
    int cp;
    int n = char_decode(text, length, &cp);
    int written;
    if (cp < 0) {
        out[0] = text[0];
        written = 1;
    } else {
        int mapped = to_upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp);
        written = char_encode(mapped, out);
    }
    for (int i = n; i < length; i++) out[written++] = text[i];
    return written;
}

int code_point_fold(int cp)
{
    if (cp < 0) return cp;
    if (cp < 0x80) return tolower(cp);
    return utf8proc_tolower(cp);
}
