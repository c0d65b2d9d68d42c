// Shared pieces of the display tests: small terminal descriptions compiled
// into a private terminfo database, and a model of what the screen must
// show for a prompt and a line, built independently of the engine.
#ifndef QUOREL_TESTS_DISPLAY_FIXTURES_H
#define QUOREL_TESTS_DISPLAY_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"

namespace disptest {

// The kinds of terminal the display must cope with.
enum class Term {
    Full,        // the system's xterm entry
    NoInsDel,    // no insert or delete capabilities
    NoClearEol,  // no "ce"
    NoUp,        // no "up": the line is shown on one row
    AmNoXn,      // "am" without "xn": the last column is never used
    RightNoCol,  // "RI" and "UP" but no "ch"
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
        ok_ = dir_.add(f.str());
    }
    qrtest::TempTerminfo dir_;
    bool ok_ = false;
};

// Session options for a terminal kind and a size.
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

// One byte of a model image: the byte and whether it takes no column.
struct ImageByte {
    char c;
    bool hidden;
};

// What the prompt contributes: its bytes as the image holds them.
struct ModelPrompt {
    std::vector<ImageByte> bytes;
};

// Expands a host prompt line by hand: bytes between 0x01 and 0x02 are
// hidden, the markers vanish.
inline ModelPrompt model_prompt(const std::string &line)
{
    ModelPrompt p;
    bool hidden = false;
    for (char ch : line) {
        if (ch == '\001') {
            hidden = true;
        } else if (ch == '\002' && hidden) {
            hidden = false;
        } else {
            p.bytes.push_back({ch, hidden});
        }
    }
    return p;
}

// The image: marker, prompt bytes, then the display form of each line byte.
// Also returns the image index of each line byte (and of the end).
inline std::vector<ImageByte> model_image(bool marked, const ModelPrompt &prompt, const std::string &line,
                                          bool output_meta, bool multi_row, std::vector<int> *index_of)
{
    std::vector<ImageByte> img;
    if (marked) img.push_back({'*', false});
    for (auto b : prompt.bytes) img.push_back(b);
    if (index_of) index_of->clear();
    for (unsigned char c : line) {
        if (index_of) index_of->push_back(static_cast<int>(img.size()));
        if (c >= 128 && !output_meta) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\%o", c);
            for (char *q = buf; *q; q++) img.push_back({*q, false});
        } else if (c == '\t') {
            size_t n = ((img.size() | 7) + 1) - img.size();
            for (size_t i = 0; i < n; i++) img.push_back({' ', false});
        } else if (c == '\n' && multi_row) {
            img.push_back({'\n', false});  // ends its row
        } else if (c < 32 || c == 127) {
            img.push_back({'^', false});
            img.push_back({c == 127 ? '?' : static_cast<char>(c + 64), false});
        } else {
            img.push_back({static_cast<char>(c), false});
        }
    }
    if (index_of) index_of->push_back(static_cast<int>(img.size()));
    return img;
}

// The multi-row picture: the text of each row and where the cursor stands.
struct RowsPicture {
    std::vector<std::string> rows;
    int cursor_row = 0;
    int cursor_col = 0;
};

// Lays the image out on rows of width columns the way a terminal shows
// text that wraps: a row that fills up continues on the next one.
inline RowsPicture layout_rows(const std::vector<ImageByte> &img, int cursor_index, int width)
{
    RowsPicture pic;
    pic.rows.push_back("");
    int col = 0;
    for (size_t i = 0; i <= img.size(); i++) {
        if (static_cast<int>(i) == cursor_index) {
            pic.cursor_row = static_cast<int>(pic.rows.size()) - 1;
            pic.cursor_col = col;
        }
        if (i == img.size()) break;
        if (img[i].hidden) continue;
        if (img[i].c == '\n') {
            pic.rows.push_back("");
            col = 0;
            continue;
        }
        pic.rows.back() += img[i].c;
        if (++col == width) {
            pic.rows.push_back("");
            col = 0;
        }
    }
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

}  // namespace disptest

#endif
