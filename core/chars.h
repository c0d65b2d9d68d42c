// The character rules of the line, in one place at the ground floor: where
// a character begins and ends, how many columns it takes, whether it is
// part of a word, and its other case.  Every subsystem that steps over,
// measures or compares text asks here; nothing else decodes UTF-8.
//
// In UTF-8 mode a character is what a user sees as one: a base code point
// with the marks, joiners and selectors that Unicode's grapheme-cluster
// rules join to it.  A byte that does not start a valid UTF-8 sequence
// (a lone continuation byte, an overlong form, a surrogate, a sequence cut
// short) is a character of its own, one byte long, so it is never dropped
// and never swallows its neighbours.  Control bytes always stand alone.
// Out of UTF-8 mode every byte is a character, exactly as before.
//
// Positions are byte offsets into a buffer of a given length; the buffer
// need not be NUL-terminated.  Width and classes come from utf8proc.
#ifndef QUOREL_CORE_CHARS_H
#define QUOREL_CORE_CHARS_H

// 1 when the line's text is UTF-8 (see terminal/locale.cc for how it is
// chosen, and the "enable-utf8" variable); 0 for one byte per character.
extern int utf8_mode;

// The most code points one character may join.  A longer run of code
// points with no certain break between them (marks piled on one base) is
// cut after this many, and every further code point of the run stands
// alone: where a character begins is then always found within a bounded
// look back, so a step over a pathological line costs a bounded amount of
// work and stepping backward agrees with stepping forward.
#define CHAR_MAX_CODE_POINTS 32

// Regional indicators pair up into flags from the first of a run; a run
// longer than this many is counted back no further, and its indicators
// past this many stand alone.
#define CHAR_MAX_REGIONAL_RUN 128

// Decodes the code point at text (length bytes available, at least 1):
// returns its length in bytes (1 to 4) and sets *code_point, or returns 1
// with *code_point = -1 for a byte that does not begin a valid sequence.
// Out of UTF-8 mode it returns 1 and the byte's value.
int char_decode(const char *text, int length, int *code_point);

// Decodes as char_decode does in UTF-8 mode, whatever the mode: for the
// few places that must recognise UTF-8 in text that is not the line's.
int utf8_decode(const char *text, int length, int *code_point);

// For readers that take a character one byte at a time: in UTF-8 mode, the
// number of bytes (1 to 3) still missing from a multi-byte sequence that
// text[0..length) ends with, when the bytes there can still become a valid
// sequence; 0 when the text ends with a whole sequence, an ASCII byte or a
// byte that no further byte can make valid.  Always 0 out of UTF-8 mode.
int char_bytes_missing(const char *text, int length);

// 1 when byte, appended to text[0..length), continues the sequence cut at
// its end and keeps it valid (char_bytes_missing is then positive).
int char_continues(const char *text, int length, int byte);

// Encodes code point cp (0..0x10FFFF, not a surrogate) into out, which has
// room for 4 bytes; returns the number of bytes written.
int char_encode(int cp, char *out);

// The byte offset where the character starting at pos ends: pos + 1 out of
// UTF-8 mode; length when pos >= length.
int char_next(const char *text, int length, int pos);

// The byte offset where the character ending at pos begins: 0 when
// pos <= 0.  Only the bytes before pos are looked at.
int char_prev(const char *text, int pos);

// Steps count characters forward from pos (count >= 0), stopping at length;
// *moved (when not null) receives the number of characters stepped.
int char_forward(const char *text, int length, int pos, int count, int *moved);

// Steps count characters backward from pos (count >= 0), stopping at 0;
// *moved (when not null) receives the number of characters stepped.
int char_backward(const char *text, int pos, int count, int *moved);

// The start of the character that contains byte offset pos (pos itself when
// it is a boundary); pos is clamped to 0..length.
int char_start(const char *text, int length, int pos);

// 1 when pos is the start of a character (or 0 or length).
int char_is_boundary(const char *text, int length, int pos);

// The columns the character text[0..length) (one whole character, as
// char_next delimits it) takes on a terminal: 0, 1 or 2.  Returns -1 for a
// character the display shows in a notation of its own: a control byte, a
// C1 control, DEL, or an invalid byte.  Ambiguous-width characters take one
// column.  Out of UTF-8 mode: -1 for control bytes and DEL, else 1.
int char_width(const char *text, int length);

// The columns a single code point takes: 0, 1 or 2, or -1 for controls.
int code_point_width(int cp);

// 1 when the character text[0..length) is part of a word: its base is a
// letter or a digit of any script (out of UTF-8 mode: an alphanumeric byte
// in the C library's classes).
int char_is_word(const char *text, int length);

// 1 when the character's base is an upper-case or a lower-case letter.
int char_is_upper(const char *text, int length);
int char_is_lower(const char *text, int length);

// Writes the character text[0..length) to out with its base mapped to
// upper case (to_upper 1) or lower case (0), marks unchanged; out has room
// for length + 4 bytes.  Returns the number of bytes written, which may
// differ from length.  Invalid bytes and characters without a simple
// mapping are copied as they are.
int char_change_case(const char *text, int length, int to_upper, char *out);

// Simple case folding of one code point, for comparisons that ignore case.
int code_point_fold(int cp);

// The expected total length of a UTF-8 sequence that starts with byte b
// (2, 3 or 4), 1 for ASCII, 0 for a byte that cannot start one.  For
// readers that must not split a character across two reads.
int char_sequence_length(int b);

#endif
