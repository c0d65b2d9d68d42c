// The key-sequence escape notation shared by the host interface and the init
// file: its translation into raw bytes and the reverse translation used when
// bindings and macros are listed.
//
// A key from 128 to 255 written as an octal or hexadecimal escape names that
// eight-bit key itself, even while convert-meta turns the raw byte into ESC
// and the key less 128: that is how a listing of the bindings names the
// eight-bit slots so that it reads back to the same keymap whatever
// convert-meta says where it is read.
#include <limits.h>
#include <string.h>

#include "bind/bind.h"
#include "core/chars.h"

// The value of one hexadecimal digit, or -1.
static int keyseq_hex_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The control character of c: its upper three bits cleared, "?" being DEL.
static int keyseq_control_of(int c)
{
    return c == '?' ? DEL_KEY : ctrl_key(c);
}

// Translates one escape (the text just after a backslash) into out; returns
// the number of text bytes used, or -1 when the translation must stop after
// what was written.  *len is advanced past the bytes written; *numeric is
// set when the byte came from an octal or hexadecimal escape.
static int keyseq_translate_escape(const unsigned char *text, char *out, size_t *len, int *numeric)
{
    *numeric = 0;
    int c = text[0];

    if (c == 'C' && text[1] == '-') {
        int used = 2;
        // The combined form only: \C-\M- puts ESC before the control key.
        if (text[2] == '\\' && text[3] == 'M' && text[4] == '-') {
            out[(*len)++] = ESC_KEY;
            used = 5;
        }
        int k = text[used];
        if (k == '\0') {
            // Nothing left to take the control of: the key is NUL, and there
            // is nothing further to translate.
            out[(*len)++] = '\0';
            return -1;
        }
        // \C-\\ names the control of backslash (the listing writes it so);
        // both backslashes belong to it.
        if (k == '\\' && text[used + 1] == '\\') used++;
        out[(*len)++] = static_cast<char>(keyseq_control_of(k));
        return used + 1;
    }
    if (c == 'M' && text[1] == '-') {
        // The rest is translated on its own after the ESC.
        out[(*len)++] = ESC_KEY;
        return 2;
    }
    if (c >= '0' && c <= '7') {
        int value = 0, used = 0;
        while (used < 3 && text[used] >= '0' && text[used] <= '7') value = value * 8 + (text[used++] - '0');
        out[(*len)++] = static_cast<char>(value & 0xff);
        *numeric = 1;
        return used;
    }
    if (c == 'x') {
        int value = 0, used = 1;
        while (used < 4 && keyseq_hex_value(text[used]) >= 0) value = value * 16 + keyseq_hex_value(text[used++]);
        out[(*len)++] = static_cast<char>(used == 1 ? 'x' : (value & 0xff));
        *numeric = used > 1;
        return used;
    }

    int produced;
    switch (c) {
    case 'a': produced = 7; break;
    case 'b': produced = 8; break;
    case 'd': produced = DEL_KEY; break;
    case 'e': produced = ESC_KEY; break;
    case 'f': produced = 12; break;
    case 'n': produced = 10; break;
    case 'r': produced = 13; break;
    case 't': produced = 9; break;
    case 'v': produced = 11; break;
    default: produced = c; break;  // backslash, quotes and anything else
    }
    out[(*len)++] = static_cast<char>(produced);
    return 1;
}

int keyseq_translate_marking(const char *seq, char *out, unsigned char *numeric, int *len)
{
    // Counted in size_t: a text longer than an int can hold (a huge macro
    // from the host or the init file) must not wrap the index into out.
    size_t length = 0;
    const unsigned char *text = reinterpret_cast<const unsigned char *>(seq);

    for (size_t i = 0; text != nullptr && text[i] != '\0';) {
        if (text[i] != '\\') {
            if (numeric != nullptr) numeric[length] = 0;
            out[length++] = static_cast<char>(text[i++]);
            continue;
        }
        i++;
        if (text[i] == '\0') break;  // a trailing backslash stands for nothing
        size_t before = length;
        int from_number = 0;
        int used = keyseq_translate_escape(text + i, out, &length, &from_number);
        if (numeric != nullptr)
            for (size_t k = before; k < length; k++) numeric[k] = static_cast<unsigned char>(from_number);
        if (used < 0) break;
        i += used;
    }
    out[length] = '\0';
    if (len) *len = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    return 0;
}

int qr_translate_keyseq(const char *seq, char *out, int *len)
{
    return keyseq_translate_marking(seq, out, nullptr, len);
}

// Appends the printable form of one key to text at *at: the shared part of
// key_to_text and macro_to_text.  Writes at most 7 bytes.
static void keyseq_append_key(char *text, size_t *at, int key, int escape_as_e)
{
    size_t n = *at;
    if (key == ESC_KEY && escape_as_e) {
        text[n++] = '\\';
        text[n++] = 'e';
    } else if (key < 32) {
        int shown = to_lower_byte(key + 64);
        text[n++] = '\\';
        text[n++] = 'C';
        text[n++] = '-';
        if (shown == '\\') text[n++] = '\\';
        text[n++] = static_cast<char>(shown);
    } else if (key == DEL_KEY) {
        memcpy(text + n, "\\C-?", 4);
        n += 4;
    } else if (key == '\\' || key == '"') {
        text[n++] = '\\';
        text[n++] = static_cast<char>(key);
    } else {
        text[n++] = static_cast<char>(key);
    }
    *at = n;
}

char *key_to_text(int key)
{
    char *text = static_cast<char *>(xmalloc(8));
    size_t n = 0;
    key = byte_of(key);
    // Every key from 128 up in octal: a raw byte would be read back as ESC
    // and the key less 128 while convert-meta is on, and 128..159 would
    // reach the terminal as controls; the octal form names the key itself.
    if (key >= 128) {
        text[n++] = '\\';
        text[n++] = static_cast<char>('0' + ((key >> 6) & 7));
        text[n++] = static_cast<char>('0' + ((key >> 3) & 7));
        text[n++] = static_cast<char>('0' + (key & 7));
    } else {
        keyseq_append_key(text, &n, key, 0);
    }
    text[n] = '\0';
    return text;
}

// Writes a backslash and the byte's three octal digits; returns 4.
static size_t keyseq_octal(char *text, int byte)
{
    text[0] = '\\';
    text[1] = static_cast<char>('0' + ((byte >> 6) & 7));
    text[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    text[3] = static_cast<char>('0' + (byte & 7));
    return 4;
}

char *macro_to_text(const char *macro)
{
    if (macro == nullptr) macro = "";
    size_t length = strlen(macro);
    char *text = static_cast<char *>(xmalloc(length * 7 + 1));
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        int c = static_cast<unsigned char>(macro[i]);
        if (utf8_mode && c >= 128) {
            // In UTF-8 a character prints as itself; a byte that is not
            // part of one, and an encoded C1 control, print in octal, which
            // reads back as the same byte and sends no control to a
            // terminal.
            int cp;
            int bytes = utf8_decode(macro + i, static_cast<int>(length - i), &cp);
            if (cp >= 0xA0) {
                memcpy(text + n, macro + i, bytes);
                n += static_cast<size_t>(bytes);
            } else {
                for (int k = 0; k < bytes; k++) n += keyseq_octal(text + n, static_cast<unsigned char>(macro[i + k]));
            }
            i += static_cast<size_t>(bytes);
            continue;
        }
        keyseq_append_key(text, &n, c, 1);
        i++;
    }
    text[n] = '\0';
    return text;
}
