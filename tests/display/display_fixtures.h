// Shared pieces of the display tests: small terminal descriptions compiled
// into a private terminfo database, and a model of what the screen must
// show for a prompt and a line, built independently of the engine.
#ifndef QUOREL_TESTS_DISPLAY_FIXTURES_H
#define QUOREL_TESTS_DISPLAY_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "core/chars.h"
#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"
#include "quorel/quorel.h"

namespace disptest {

// The kinds of terminal the display must cope with.
enum class Term {
    Full,        // the system's xterm entry
    NoInsDel,    // no insert or delete capabilities
    NoClearEol,  // no "ce"
    NoUp,        // no "up": the line is shown on one row
    AmNoXn,      // "am" without "xn": the last column is never used
    RightNoCol,  // "RI" and "UP" but no "ch"
    InsertMode,  // inserts only in insert mode ("im", "ei"; no "ic" or "IC")
};

inline const char *term_label(Term t)
{
    switch (t) {
    case Term::Full: return "full";
    case Term::NoInsDel: return "noinsdel";
    case Term::NoClearEol: return "noce";
    case Term::NoUp: return "noup";
    case Term::AmNoXn: return "amnoxn";
    case Term::RightNoCol: return "rightnocol";
    case Term::InsertMode: return "insertmode";
    }
    return "?";
}

// The test terminals, compiled into a private terminfo database once per
// process and removed at exit.
class TerminfoDir {
public:
    static const TerminfoDir &get()
    {
        static TerminfoDir dir;
        return dir;
    }
    const std::string &path() const { return dir_.path(); }
    bool ok() const { return ok_; }

private:
    TerminfoDir()
    {
        std::ostringstream f;
        // Every entry shares one escape grammar that the emulator follows.
        const char *common = "\tcr=\\r, cub1=^H, clear=\\E[H\\E[2J, bel=^G, cols#80, lines#24,\n";
        f << "qrt-noinsdel|test terminal without insert or delete,\n\tam, xenl,\n"
          << common << "\tcuu1=\\E[A, el=\\E[K,\n";
        f << "qrt-noce|test terminal without clear to end of line,\n\tam, xenl,\n"
          << common
          << "\tcuu1=\\E[A, ich=\\E[%p1%d@, dch=\\E[%p1%dP, dch1=\\E[P, smir=\\E[4h, rmir=\\E[4l,\n";
        f << "qrt-noup|test terminal without cursor up,\n\tam, xenl,\n"
          << common << "\tel=\\E[K, ich=\\E[%p1%d@, dch=\\E[%p1%dP, dch1=\\E[P,\n";
        f << "qrt-amnoxn|test terminal that wraps at once,\n\tam,\n"
          << common << "\tcuu1=\\E[A, el=\\E[K, ich1=\\E[@, dch1=\\E[P,\n";
        f << "qrt-rightnocol|test terminal with several-column motion but no column address,\n\tam, xenl,\n"
          << common << "\tcuu1=\\E[A, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC, el=\\E[K, ich1=\\E[@, dch1=\\E[P,\n";
        f << "qrt-insertmode|test terminal that inserts in insert mode only,\n\tam, xenl,\n"
          << common << "\tcuu1=\\E[A, el=\\E[K, smir=\\E[4h, rmir=\\E[4l, dch1=\\E[P,\n";
        ok_ = dir_.add(f.str());
    }
    qrtest::TempTerminfo dir_;
    bool ok_ = false;
};

// Session options for a terminal kind and a size (see utf8_options below
// for a UTF-8 one).
inline qrtest::SessionOptions session_options(Term t, int rows, int cols)
{
    qrtest::SessionOptions o;
    o.rows = rows;
    o.cols = cols;
    switch (t) {
    case Term::Full: o.term = "xterm"; break;
    case Term::NoInsDel: o.term = "qrt-noinsdel"; break;
    case Term::NoClearEol: o.term = "qrt-noce"; break;
    case Term::NoUp: o.term = "qrt-noup"; break;
    case Term::AmNoXn: o.term = "qrt-amnoxn"; break;
    case Term::RightNoCol: o.term = "qrt-rightnocol"; break;
    case Term::InsertMode: o.term = "qrt-insertmode"; break;
    }
    if (t != Term::Full) o.terminfo = TerminfoDir::get().path();
    return o;
}

// Starts a session on a terminal kind.  The library reads the terminal once
// per process; a test that tries several kinds makes it read the new one.
inline std::unique_ptr<qrtest::Session> open_session(Term t, int rows, int cols)
{
    auto s = std::make_unique<qrtest::Session>(session_options(t, rows, cols));
    if (library_initialized) qr_reset_terminal(nullptr);
    return s;
}

// A UTF-8 session on a terminal kind: the locale says UTF-8, and an init
// file lets bytes from 128 up be typed and shown as text.
inline qrtest::SessionOptions utf8_options(Term t, int rows, int cols)
{
    // One init file per process, removed at exit.
    struct Inputrc {
        std::string path;
        Inputrc()
        {
            char name[] = "/tmp/quorel-utf8-inputrc-XXXXXX";
            int fd = mkstemp(name);
            if (fd < 0) return;
            const char text[] = "set input-meta on\nset output-meta on\nset convert-meta off\n";
            if (write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1)) path = name;
            close(fd);
        }
        ~Inputrc()
        {
            if (!path.empty()) unlink(path.c_str());
        }
    };
    static Inputrc inputrc;
    qrtest::SessionOptions o = session_options(t, rows, cols);
    o.utf8 = true;
    o.inputrc = inputrc.path;
    return o;
}

// Starts a UTF-8 session on a terminal kind, as open_session does.
inline std::unique_ptr<qrtest::Session> open_utf8_session(Term t, int rows, int cols)
{
    auto s = std::make_unique<qrtest::Session>(utf8_options(t, rows, cols));
    if (library_initialized) qr_reset_terminal(nullptr);
    return s;
}

// ---- A model of what the screen shows, built apart from the engine ----------------
//
// The line's characters in cells, one a screen column: a character's text
// in its first cell, nothing in the later columns of a wide one; the
// prompt's hidden bytes in cells of no column; a newline ends its row in
// the multi-row form.  The rules, as users see them: controls as ^X,
// bytes that are not text as \ooo, tabs to the next multiple of eight
// cells, wide characters whole on one row (blanks fill what they leave),
// a character of no width inside the cell before it or on a blank of its
// own, prompt bytes as they are.

struct ModelCell {
    std::string text;   // what the cell shows; empty for a later column of a wide character
    bool hidden = false;
    bool rest = false;  // a later column of a wide character
    bool end = false;   // the end of a row's text (a newline)
    int style = 0;      // the colouring hook's style of the character
    bool prompt = false;  // shows the prompt, in whatever attributes it sets itself
};

struct ModelLayout {
    std::vector<ModelCell> cells;
    std::vector<int> index_of;    // cell of each line byte, and of the end
    std::vector<int> row_starts;  // first cell of each row (multi-row form)
    int prompt_end = 0;
    int hidden = 0;               // hidden cells of the whole prompt
};

// The columns a character of the model takes: -1 for controls, bytes that
// are not text and code points Unicode has not assigned, else the widths
// of its code points added up (the random text of the tests keeps to
// characters whose code points all draw that way: letters, marks, wide
// ideographs and pictographs).
inline int model_columns(const std::string &ch)
{
    int w = char_width(ch.data(), static_cast<int>(ch.size()));
    if (w < 0) return -1;
    if (!utf8_mode) return w;
    int total = 0;
    for (size_t at = 0; at < ch.size();) {
        int cp;
        at += static_cast<size_t>(char_decode(ch.data() + at, static_cast<int>(ch.size() - at), &cp));
        if (cp < 0 || utf8proc_category(cp) == UTF8PROC_CATEGORY_CN) return -1;
        int cw = code_point_width(cp);
        if (cw > 0) total += cw;
    }
    return total;
}

class ModelBuilder {
public:
    ModelBuilder(int width, bool multi_row) : width_(width < 1 ? 1 : width), multi_(multi_row)
    {
        m_.row_starts.push_back(0);
    }

    // The prompt's last line with its markers, and the modified-line mark.
    void prompt(const std::string &line, bool marked)
    {
        std::vector<std::pair<char, bool>> bytes;
        if (marked) bytes.push_back({'*', false});
        bool hidden = false;
        for (char ch : line) {
            if (ch == '\001')
                hidden = true;
            else if (ch == '\002' && hidden)
                hidden = false;
            else
                bytes.push_back({ch, hidden});
        }
        for (size_t i = 0; i < bytes.size();) {
            if (bytes[i].second) {
                ModelCell c;
                c.text = std::string(1, bytes[i].first);
                c.hidden = true;
                m_.cells.push_back(c);
                m_.hidden++;
                i++;
                continue;
            }
            size_t run = i;
            std::string text;
            while (run < bytes.size() && !bytes[run].second) text += bytes[run++].first;
            put_prompt_run(text);
            i = run;
        }
        if (col_ >= width_) new_row();
        m_.prompt_end = static_cast<int>(m_.cells.size());
    }

    // styles: the colouring hook's style of each byte (empty for none).
    void line(const std::string &line, bool output_meta, const std::vector<unsigned char> &styles = {})
    {
        bool text_mode = utf8_mode && output_meta;
        int n = static_cast<int>(line.size());
        m_.index_of.assign(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < n;) {
            int next = text_mode ? char_next(line.data(), n, i) : i + 1;
            int at = static_cast<int>(m_.cells.size());
            style_ = styles.empty() ? 0 : styles[static_cast<size_t>(i)];
            bool joined = put_line_char(line.substr(static_cast<size_t>(i), static_cast<size_t>(next - i)), output_meta,
                                        text_mode, i);
            if (joined) at = static_cast<int>(m_.cells.size());
            for (int k = i; k < next; k++) m_.index_of[static_cast<size_t>(k)] = at;
            i = next;
        }
        m_.index_of[static_cast<size_t>(n)] = static_cast<int>(m_.cells.size());
    }

    const ModelLayout &result() const { return m_; }

private:
    void new_row()
    {
        m_.row_starts.push_back(static_cast<int>(m_.cells.size()));
        col_ = 0;
    }
    // A cell of one column in the line: the row ends right after a full one.
    // It takes the style of the character being placed (blanks that fill
    // the end of a row are plain: they are put with the style cleared).
    void put_line_cell(ModelCell c)
    {
        c.style = c.rest || c.text != " " || !gap_ ? style_ : 0;
        m_.cells.push_back(c);
        if (++col_ >= width_) new_row();
    }
    // A visible prompt cell: the row breaks before it when full.
    void put_prompt_cell(ModelCell c)
    {
        if (col_ >= width_) new_row();
        c.prompt = true;
        m_.cells.push_back(c);
        col_++;
    }
    static ModelCell text_cell(const std::string &t)
    {
        ModelCell c;
        c.text = t;
        return c;
    }
    static ModelCell rest_cell()
    {
        ModelCell c;
        c.rest = true;
        return c;
    }
    static std::string octal(unsigned char b)
    {
        char buf[8];
        snprintf(buf, sizeof buf, "\\%o", b);
        return buf;
    }

    void put_prompt_run(const std::string &text)
    {
        int n = static_cast<int>(text.size());
        for (int i = 0; i < n;) {
            unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
            int next = i + 1;
            if (utf8_mode && !(c < 0x80 && (c < 0x20 || c == 0x7f || i + 1 == n ||
                                            static_cast<unsigned char>(text[static_cast<size_t>(i) + 1]) < 0x80)))
                next = char_next(text.data(), n, i);
            std::string ch = text.substr(static_cast<size_t>(i), static_cast<size_t>(next - i));
            int w = next - i == 1 && c < 0x80 ? 1 : (utf8_mode ? model_columns(ch) : 1);
            if (w < 0 || w > width_) {
                for (unsigned char b : ch)
                    for (char o : octal(b)) put_prompt_cell(text_cell(std::string(1, o)));
            } else {
                std::string shown = w == 0 ? " " + ch : ch;
                if (w == 0) w = 1;
                if (col_ >= width_) new_row();
                if (col_ + w > width_)
                    while (col_ < width_) put_prompt_cell(text_cell(" "));
                put_prompt_cell(text_cell(shown));
                for (int k = 1; k < w; k++) put_prompt_cell(rest_cell());
            }
            i = next;
        }
    }

    // Returns true when the character went into the cell before it.
    bool put_line_char(const std::string &ch, bool output_meta, bool text_mode, int offset)
    {
        unsigned char c = static_cast<unsigned char>(ch[0]);
        if (ch.size() == 1 && (c < 0x80 || !text_mode)) {
            joinable_ = -1;
            if (c >= 128 && !output_meta) {
                for (char o : octal(c)) put_line_cell(text_cell(std::string(1, o)));
            } else if (c == '\t') {
                size_t here = m_.cells.size();
                size_t spaces = ((here | 7) + 1) - here;
                for (size_t k = 0; k < spaces; k++) put_line_cell(text_cell(" "));
            } else if (c == '\n' && multi_) {
                ModelCell e;
                e.end = true;
                m_.cells.push_back(e);
                new_row();
            } else if (c < 32 || c == 127) {
                put_line_cell(text_cell("^"));
                put_line_cell(text_cell(std::string(1, c == 127 ? '?' : static_cast<char>(c + 64))));
            } else {
                joinable_ = static_cast<int>(m_.cells.size());
                joinable_bytes_ = 1;
                put_line_cell(text_cell(ch));
            }
            return false;
        }
        (void)offset;
        int w = model_columns(ch);
        if (w == 0) {
            int lead = joinable_;
            if (lead >= 0 && lead >= m_.row_starts.back() && joinable_bytes_ + static_cast<int>(ch.size()) <= 255) {
                m_.cells[static_cast<size_t>(lead)].text += ch;
                joinable_bytes_ += static_cast<int>(ch.size());
                return true;
            }
            joinable_ = static_cast<int>(m_.cells.size());
            joinable_bytes_ = static_cast<int>(ch.size());
            put_line_cell(text_cell(" " + ch));
            return false;
        }
        joinable_ = -1;
        if (w < 0 || w > width_) {
            for (unsigned char b : ch)
                for (char o : octal(b)) put_line_cell(text_cell(std::string(1, o)));
            return false;
        }
        if (multi_ && col_ + w > width_) {
            gap_ = true;
            while (col_ != 0) put_line_cell(text_cell(" "));
            gap_ = false;
        }
        joinable_ = static_cast<int>(m_.cells.size());
        joinable_bytes_ = static_cast<int>(ch.size());
        put_line_cell(text_cell(ch));
        for (int k = 1; k < w; k++) put_line_cell(rest_cell());
        return false;
    }

    ModelLayout m_;
    int width_;
    bool multi_;
    int col_ = 0;
    int joinable_ = -1;
    int joinable_bytes_ = 0;
    int style_ = 0;
    bool gap_ = false;
};

inline ModelLayout model_layout(const std::string &prompt_line, bool marked, const std::string &line, bool output_meta,
                                bool multi_row, int width, const std::vector<unsigned char> &styles = {})
{
    ModelBuilder b(width, multi_row);
    b.prompt(prompt_line, marked);
    b.line(line, output_meta, styles);
    return b.result();
}

// The multi-row picture: the text of each row, the style of each of its
// columns (-1 for the later columns of wide characters), and where the
// cursor stands.
struct RowsPicture {
    std::vector<std::string> rows;
    std::vector<std::vector<int>> styles;
    int cursor_row = 0;
    int cursor_col = 0;
};

// A cell's text as the emulator keeps it: at most six code points (a base
// and five marks); it drops the rest, where a terminal would keep more.
inline std::string emulated_cell(const std::string &text)
{
    if (!utf8_mode) return text;
    size_t at = 0;
    for (int count = 0; at < text.size() && count < 6; count++) {
        int cp;
        at += static_cast<size_t>(char_decode(text.data() + at, static_cast<int>(text.size() - at), &cp));
    }
    return text.substr(0, at);
}

// The rows of a multi-row layout as a terminal shows them, with the cursor
// at image index cursor_index.
inline RowsPicture layout_rows(const ModelLayout &m, int cursor_index)
{
    RowsPicture pic;
    size_t rows = m.row_starts.size();
    for (size_t r = 0; r < rows; r++) {
        int from = m.row_starts[r];
        int to = r + 1 < rows ? m.row_starts[r + 1] : static_cast<int>(m.cells.size());
        std::string text;
        std::vector<int> styles;
        int col = 0;
        for (int i = from; i < to; i++) {
            if (i == cursor_index) {
                pic.cursor_row = static_cast<int>(r);
                pic.cursor_col = col;
            }
            const ModelCell &c = m.cells[static_cast<size_t>(i)];
            if (c.hidden || c.end) continue;
            text += emulated_cell(c.text);
            styles.push_back(c.rest || c.prompt ? -1 : c.style);
            col++;
        }
        if (to == cursor_index && (r + 1 == rows || m.row_starts[r + 1] != to)) {
            pic.cursor_row = static_cast<int>(r);
            pic.cursor_col = col;
        }
        pic.rows.push_back(text);
        pic.styles.push_back(styles);
    }
    return pic;
}

// The one-row form's row for a layout whose window starts at image index
// margin (the engine's choice, checked by the caller to keep the point in
// view): the window's visible text with its scroll marks, and the cursor's
// column for image index cursor_index.  A wide character cut by an edge or
// a mark shows as blanks.
struct OneRowPicture {
    std::string row;
    std::vector<int> styles;  // of each column, -1 for the later columns of wide characters
    int cursor_col = 0;
};

inline OneRowPicture one_row_window(const ModelLayout &model, int margin, int cursor_index, int width)
{
    const std::vector<ModelCell> &img = model.cells;
    int m = margin;
    std::vector<ModelCell> window;
    int hidden = 0;
    if (m == 0) {
        int cols = 0;
        for (size_t i = 0; i < img.size() && cols < width; i++) {
            window.push_back(img[i]);
            if (img[i].hidden)
                hidden++;
            else
                cols++;
        }
        // Hidden bytes right after a full row still belong to it.
        for (size_t i = window.size(); i < img.size() && img[i].hidden; i++) {
            window.push_back(img[i]);
            hidden++;
        }
    } else {
        for (int i = m; i < static_cast<int>(img.size()) && i < m + width; i++) window.push_back(img[static_cast<size_t>(i)]);
    }
    ModelCell blank, left, right;
    blank.text = " ";
    left.text = "<";
    right.text = ">";
    if (m > 0 && !window.empty()) {
        window[0] = left;
        for (size_t k = 1; k < window.size() && window[k].rest; k++) window[k] = blank;
    }
    int right_edge = m + width + (m == 0 ? hidden : 0);
    if (right_edge < static_cast<int>(img.size()) && !window.empty()) {
        int k = static_cast<int>(window.size()) - 1;
        if (window[static_cast<size_t>(k)].rest) {
            for (k--; k >= 0 && window[static_cast<size_t>(k)].rest; k--) window[static_cast<size_t>(k)] = blank;
            if (k >= 0 && !(k == 0 && m > 0)) window[static_cast<size_t>(k)] = blank;
        }
        window.back() = right;
    }
    OneRowPicture pic;
    pic.cursor_col = -1;
    int col = 0;
    for (size_t i = 0; i < window.size(); i++) {
        if (static_cast<int>(i) + m == cursor_index) pic.cursor_col = col;
        if (window[i].hidden) continue;
        pic.row += emulated_cell(window[i].text);
        pic.styles.push_back(window[i].rest || window[i].prompt ? -1 : window[i].style);
        col++;
    }
    if (pic.cursor_col < 0) pic.cursor_col = col;
    return pic;
}

// Removes trailing blanks, as the harness reports rows.
inline std::string rtrim(const std::string &s)
{
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Writes a string readably for failure messages.
inline std::string visible(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 32 || c >= 127) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Edits a test runs one per press of the key 0x1d (EDIT), in order, each
// changing the line as a host's command would.
inline std::vector<std::function<void()>> edits;
inline size_t next_edit = 0;
inline const std::string EDIT = "\035";

inline int run_next_edit(int, int)
{
    if (next_edit < edits.size()) edits[next_edit++]();
    return 0;
}

// Binds EDIT to the next edit and starts again from the first.
inline void bind_edit_key(void)
{
    emacs_standard_keymap[0x1d].kind = BIND_FUNCTION;
    emacs_standard_keymap[0x1d].target.function = run_next_edit;
    next_edit = 0;
}

}  // namespace disptest

#endif
