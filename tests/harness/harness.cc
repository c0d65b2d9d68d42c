// The test harness: scripted keys in, libvterm as the terminal that shows
// what the library wrote, and pseudo-terminal hosts for end-to-end runs.
#include "harness/harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

extern "C" {
#include <vterm.h>
}

#include "core/chars.h"
#include "quorel/quorel.h"

namespace qrtest {

// ---- Keys ---------------------------------------------------------------------

const std::string ESC = "\033";
// Each key is the bytes a terminal sends for it; the four arrows are the three-byte forms ESC [ A
// to ESC [ D.
const std::string RET = "\r";
const std::string TAB = "\t";
const std::string DEL = "\177";
const std::string UP = "\033[A";
const std::string DOWN = "\033[B";
const std::string RIGHT = "\033[C";
const std::string LEFT = "\033[D";

// The control form of c, its low five bits: C('a') and C('A') both give byte 1, and C('[') gives
// ESC (27). '?' is the one exception and gives DEL (127), the byte terminals send for C-?.
std::string C(char c)
{
    if (c == '?') return std::string(1, '\177');
    return std::string(1, static_cast<char>(c & 0x1f));
}

// Meta sent as a prefix: ESC, then the key.
std::string M(char c)
{
    return ESC + std::string(1, c);
}

// The same for a sequence: ESC, then all of keys, so M(UP) is ESC ESC [ A.
std::string M(const std::string &keys)
{
    return ESC + keys;
}

// Meta sent as the eighth bit: 'x' (0x78) becomes 0xf8, and a byte already at 128 or above is
// unchanged.
std::string meta(char c)
{
    return std::string(1, static_cast<char>(static_cast<unsigned char>(c) | 0x80));
}

// The low eight bits of b as one byte, so byte(256 + 65) is 'A'.
std::string byte(int b)
{
    return std::string(1, static_cast<char>(b & 0xff));
}

// n copies of keys in a row; empty when n is 0 or less.
std::string times(int n, const std::string &keys)
{
    std::string out;
    for (int i = 0; i < n; i++) out += keys;
    return out;
}

// A readable form of keys for failure messages, one word per byte separated by spaces. ESC and DEL
// appear by name. Other control bytes appear as C- followed by the byte plus 96, so byte 1 is C-a
// and byte 0 is C-`. Bytes from 128 up appear as a backslash and three octal digits, such as \370.
std::string describe_keys(const std::string &keys)
{
    std::string out;
    for (unsigned char c : keys) {
        if (!out.empty()) out += ' ';
        // ESC is tested before the general control case, which would otherwise show it as C-{ (27
        // + 96 is '{').
        if (c == 27)
            out += "ESC";
        else if (c < 32)
            out += std::string("C-") + static_cast<char>(c + 96);
        else if (c == 127)
            out += "DEL";
        else if (c >= 128) {
            // Room for a backslash, three octal digits and the terminator.
            char b[8];
            snprintf(b, sizeof b, "\\%03o", c);
            out += b;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// ---- Screen -------------------------------------------------------------------

struct Screen::Impl {
    // The screen layer is obtained from vt, and the destructor frees only vt.
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    int rows = 0;
    int cols = 0;
    // Whether feed turns each newline into carriage return and newline, as a terminal with output
    // processing would.
    bool onlcr = false;
    // Whether the library's bytes pass through as UTF-8 (true), or each byte from 128 up is taken
    // as the code point of that value (false).
    bool utf8 = false;
    std::string pending;  // the start of a UTF-8 character still being written
};

// The emulator always decodes UTF-8: feed converts eight-bit output before the emulator sees it,
// so one emulator setting serves both modes.
Screen::Screen(int rows, int cols) : impl_(new Impl)
{
    impl_->rows = rows;
    impl_->cols = cols;
    impl_->vt = vterm_new(rows, cols);
    vterm_set_utf8(impl_->vt, 1);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    vterm_screen_reset(impl_->screen, 1);
}

Screen::~Screen()
{
    vterm_free(impl_->vt);
}

// The number of bytes at the end of text[0..end) that begin a UTF-8
// character whose later bytes are not there yet (0 when none).
static size_t utf8_incomplete_tail(const std::string &text, size_t end)
{
    // A UTF-8 character is at most four bytes, so at most three bytes are looked back over.
    // Suppose text ends in E2 82 and char_sequence_length gives 3 for E2. Back 1 is 0x82, a later
    // byte, so the loop looks further. Back 2 is E2, and 3 > 2, so 2 bytes are held. Three later
    // bytes with no lead byte in reach give 0.
    for (size_t back = 1; back <= 3 && back <= end; back++) {
        unsigned char c = static_cast<unsigned char>(text[end - back]);
        if ((c & 0xC0) == 0x80) continue;  // a later byte: look further back
        int want = char_sequence_length(c);
        // A character whose length fits within the bytes present is complete, and so is a lone
        // ASCII byte, so nothing is held.
        return want > static_cast<int>(back) ? back : 0;
    }
    return 0;
}

void Screen::feed(const std::string &bytes)
{
    // The library writes bytes, not UTF-8: each byte from 128 up is taken as
    // the character of that code, as on an eight-bit terminal, and handed to
    // the emulator as UTF-8.  A terminal's usual output processing turns a
    // newline into carriage return and newline; the emulator sees the result.
    std::string converted;
    converted.reserve(bytes.size() + 16);
    for (unsigned char c : bytes) {
        // The newline case is tested first, so with output processing on a newline is expanded in
        // either mode.
        if (c == '\n' && impl_->onlcr) {
            converted += "\r\n";
        } else if (c >= 0x80 && !impl_->utf8) {
            // The two-byte UTF-8 form of code c: 0xe9, for example, becomes C3 A9, which the
            // emulator shows as the character at code 0xe9.
            converted += static_cast<char>(0xc0 | (c >> 6));
            converted += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            converted += static_cast<char>(c);
        }
    }
    // Small pieces: the emulator copes badly with one very large write.
    // It also decodes each write on its own, so on a UTF-8 screen a piece
    // never ends inside a character, and a character cut at the end of
    // what was fed waits for the rest.
    if (impl_->utf8) {
        // Bytes held back by the last call go first, so a character the library split across two
        // writes arrives here whole.
        converted = impl_->pending + converted;
        impl_->pending.clear();
        // A character still unfinished at the end is kept in pending for the next feed rather than
        // shown broken.
        size_t keep = utf8_incomplete_tail(converted, converted.size());
        impl_->pending = converted.substr(converted.size() - keep);
        converted.resize(converted.size() - keep);
    }
    for (size_t at = 0; at < converted.size();) {
        size_t n = converted.size() - at < 4096 ? converted.size() - at : 4096;
        // The piece steps back off a character cut by the 4096-byte boundary, so that character
        // goes whole into the next piece. The last piece needs no such step, because its tail was
        // already held back.
        if (impl_->utf8 && at + n < converted.size()) n -= utf8_incomplete_tail(converted, at + n) ;
        // A piece that would come out empty is sent at full length, so the loop always moves
        // forward.
        if (n == 0) n = converted.size() - at < 4096 ? converted.size() - at : 4096;
        vterm_input_write(impl_->vt, converted.data() + at, n);
        at += n;
    }
}

// This changes only how later bytes are taken; what is already on the screen stays as it was.
void Screen::set_utf8(bool on)
{
    impl_->utf8 = on;
}

void Screen::set_output_processing(bool onlcr)
{
    impl_->onlcr = onlcr;
}

void Screen::resize(int rows, int cols)
{
    // A terminal that keeps its rows on a resize: they are cut or padded,
    // never re-wrapped.
    impl_->rows = rows;
    impl_->cols = cols;
    vterm_set_size(impl_->vt, rows, cols);
}

int Screen::rows() const
{
    return impl_->rows;
}

int Screen::cols() const
{
    return impl_->cols;
}

// The row as text with trailing blanks cut. The result is empty for a row out of range or a row
// that is all blank.
std::string Screen::row(int r) const
{
    std::string out;
    if (r < 0 || r >= impl_->rows) return out;
    for (int c = 0; c < impl_->cols; c++) {
        VTermScreenCell cell;
        VTermPos pos = {r, c};
        // Reading stops at the first cell the emulator cannot return.
        if (!vterm_screen_get_cell(impl_->screen, pos, &cell)) break;
        uint32_t ch = cell.chars[0];
        if (cell.width == 0) continue;
        if (impl_->utf8) {
            // A UTF-8 terminal: each cell's characters (a base and the marks
            // joined to it) in UTF-8; the second column of a wide character
            // holds none of its own.
            if (ch == static_cast<uint32_t>(-1)) continue;
            // An empty cell counts as a space, so later columns keep their places until the
            // trailing blanks are cut.
            if (ch == 0) {
                out += ' ';
                continue;
            }
            // The base character and any marks joined to it, each encoded by char_encode, up to
            // the emulator's per-cell limit.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; i++) {
                char bytes[4];
                out.append(bytes, static_cast<size_t>(char_encode(static_cast<int>(cell.chars[i]), bytes)));
            }
            continue;
        }
        // Eight-bit mode: each code point below 256 is the byte feed received, so it goes back as
        // that single byte.
        if (ch == 0) {
            out += ' ';
        } else if (ch < 256) {
            out += static_cast<char>(ch);
        } else {
            // Show anything wider than a byte as '?': the library never
            // writes it, so its presence is itself a failure to notice.
            out += '?';
        }
    }
    size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

// One cell's characters. The result is empty for a position out of range and for the right half of
// a wide character. Unlike row, an empty cell also gives an empty string rather than a space.
std::string Screen::cell(int r, int c) const
{
    std::string out;
    VTermScreenCell cell;
    VTermPos pos = {r, c};
    if (r < 0 || r >= impl_->rows || c < 0 || c >= impl_->cols || !vterm_screen_get_cell(impl_->screen, pos, &cell))
        return out;
    if (cell.chars[0] == static_cast<uint32_t>(-1)) return out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; i++) {
        if (impl_->utf8) {
            char bytes[4];
            out.append(bytes, static_cast<size_t>(char_encode(static_cast<int>(cell.chars[i]), bytes)));
        } else {
            // As in row, a code point of 256 or more shows as '?' in eight-bit mode.
            out += static_cast<char>(cell.chars[i] < 256 ? cell.chars[i] : '?');
        }
    }
    return out;
}

// The cell's styles as comma-separated words in a fixed order: bold, underline, italic, reverse,
// then fg and bg, as in "bold,fg=1" or "bg=#ff0000". Default colours are left out, so a plain cell
// gives an empty string, as does a position out of range.
std::string Screen::attrs(int r, int c) const
{
    std::string out;
    VTermScreenCell cell;
    VTermPos pos = {r, c};
    if (r < 0 || r >= impl_->rows || c < 0 || c >= impl_->cols || !vterm_screen_get_cell(impl_->screen, pos, &cell))
        return out;
    auto add = [&out](const std::string &word) { out += (out.empty() ? "" : ",") + word; };
    if (cell.attrs.bold) add("bold");
    if (cell.attrs.underline) add("underline");
    if (cell.attrs.italic) add("italic");
    if (cell.attrs.reverse) add("reverse");
    auto colour = [&add](const char *name, const VTermColor &col, bool is_default) {
        if (is_default) return;
        char buf[32];
        if (VTERM_COLOR_IS_INDEXED(&col))
            snprintf(buf, sizeof buf, "%s=%d", name, col.indexed.idx);
        else
            snprintf(buf, sizeof buf, "%s=#%02x%02x%02x", name, col.rgb.red, col.rgb.green, col.rgb.blue);
        add(buf);
    };
    colour("fg", cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    colour("bg", cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    return out;
}

// All rows joined by newlines. Blank rows at the bottom are dropped, while blank rows above text
// stay as empty lines.
std::string Screen::text() const
{
    std::vector<std::string> lines;
    for (int r = 0; r < impl_->rows; r++) lines.push_back(row(r));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// The cursor comes from the emulator's state layer, counted from 0.
int Screen::cursor_row() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row;
}

int Screen::cursor_col() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col;
}

// ---- In-process sessions ---------------------------------------------------------

struct Session::Impl {
    explicit Impl(int rows, int cols) : screen(rows, cols) {}
    Screen screen;
    // Keys travel through a temporary file: written through input_write_fd in append mode and read
    // through input. Keys queued by a later read_line therefore follow whatever earlier keys are
    // still unread.
    std::string input_path;
    int input_write_fd = -1;
    FILE *input = nullptr;
    // The buffer and length kept by open_memstream; out_fed counts how much of the buffer the
    // screen has already been fed.
    char *out_buffer = nullptr;
    size_t out_length = 0;
    size_t out_fed = 0;
    FILE *out = nullptr;
    // The file that gathers standard error during every read_line of this session.
    std::string stderr_path;
    int saved_stderr = -1;
    // The number of keys typed_getc has handed out; it is passed to check before each one.
    int keys_read = 0;
    std::function<void(int)> check;

    // Brings the emulated screen up to date with what the library wrote.
    void sync_screen()
    {
        // The flush must come first, because open_memstream updates out_buffer and out_length only
        // at a flush.
        fflush(out);
        if (out_length > out_fed) {
            screen.feed(std::string(out_buffer + out_fed, out_length - out_fed));
            out_fed = out_length;
        }
    }

    std::string stderr_so_far() const
    {
        // The whole file is read from its start on every call; callers keep only the part after an
        // earlier snapshot.
        fflush(stderr);
        std::string text;
        FILE *f = fopen(stderr_path.c_str(), "rb");
        if (f == nullptr) return text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        return text;
    }
};

// The session typed_getc reports to. The constructor sets it, and the destructor clears it only
// while it still points to that session.
static Session::Impl *active_session = nullptr;

// The harness's reader for Feed::Typed: one key per call, after the screen
// has caught up and the test's check has run.
static int typed_getc(FILE *stream)
{
    // check receives the index of the key about to be read, 0 before the first, and runs after the
    // screen has caught up.
    Session::Impl *s = active_session;
    if (s != nullptr) {
        s->sync_screen();
        if (s->check) s->check(s->keys_read);
        s->keys_read++;
    }
    // One byte is read from the descriptor itself rather than through stdio, so nothing beyond
    // this key is buffered. A read cut short by a signal is retried, and end of file or an error
    // gives -1.
    unsigned char c;
    ssize_t n;
    do {
        n = read(fileno(stream), &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}

// Creates an empty file and returns its path; throws when mkstemp fails.
static std::string temp_path(const char *what)
{
    char path[] = "/tmp/quorel-test-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error(std::string("mkstemp for ") + what);
    close(fd);
    return path;
}

// An empty term unsets TERM. With utf8 on, the locale is set to C.UTF-8, the library's utf8_mode
// is set to 1, and the screen decodes UTF-8 to match.
Session::Session(const SessionOptions &options) : impl_(new Impl(options.rows, options.cols))
{
    if (options.term.empty())
        unsetenv("TERM");
    else
        setenv("TERM", options.term.c_str(), 1);
    if (!options.terminfo.empty()) setenv("TERMINFO", options.terminfo.c_str(), 1);
    setenv("COLUMNS", std::to_string(options.cols).c_str(), 1);
    setenv("LINES", std::to_string(options.rows).c_str(), 1);
    setenv("INPUTRC", options.inputrc.c_str(), 1);
    if (options.utf8) {
        setenv("LC_ALL", "C.UTF-8", 1);
        utf8_mode = 1;
    }
    impl_->screen.set_utf8(options.utf8);

    impl_->input_path = temp_path("input");
    // O_APPEND makes every write land after what the reading stream has not yet reached.
    impl_->input_write_fd = open(impl_->input_path.c_str(), O_WRONLY | O_APPEND);
    impl_->input = fopen(impl_->input_path.c_str(), "rb");
    impl_->out = open_memstream(&impl_->out_buffer, &impl_->out_length);
    impl_->screen.set_output_processing(options.output_processing);
    impl_->stderr_path = temp_path("stderr");
    if (impl_->input_write_fd < 0 || impl_->input == nullptr || impl_->out == nullptr)
        throw std::runtime_error("cannot set up the session's streams");

    // The streams are handed to the library only after every step that can throw has passed.
    qr_instream = impl_->input;
    qr_outstream = impl_->out;
    active_session = impl_.get();
}

Session::~Session()
{
    // The link is cleared only if this session still holds it, so destroying an older session does
    // not cut off a newer one.
    if (active_session == impl_.get()) active_session = nullptr;
    qr_outstream = nullptr;
    qr_instream = nullptr;
    fclose(impl_->out);
    free(impl_->out_buffer);
    fclose(impl_->input);
    close(impl_->input_write_fd);
    unlink(impl_->input_path.c_str());
    unlink(impl_->stderr_path.c_str());
}

// Queues keys and runs one quorel call with standard error sent to the session's file. It returns
// the line (eof when quorel gives null) and only the bytes written during this call. This call's
// share of standard error comes back split into a count of BEL bytes and the remaining text.
LineResult Session::read_line(const char *prompt, const std::string &keys, Feed feed)
{
    LineResult result;
    if (!keys.empty() && write(impl_->input_write_fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot queue keys");

    // Typed keys go one at a time through typed_getc, with the screen synced and check run before
    // each; otherwise the library's own qr_getc reads them as pasted.
    qr_getc_function = feed == Feed::Typed ? typed_getc : qr_getc;
    size_t out_start = impl_->out_length;
    // A snapshot of the error file, so that only what this call adds is reported.
    std::string errors_before = impl_->stderr_so_far();

    fflush(stderr);
    // Descriptor 2 is saved and pointed at the error file; it is put back right after quorel
    // returns.
    impl_->saved_stderr = dup(2);
    int err_fd = open(impl_->stderr_path.c_str(), O_WRONLY | O_APPEND);
    dup2(err_fd, 2);
    close(err_fd);

    char *line = quorel(prompt);

    fflush(stderr);
    dup2(impl_->saved_stderr, 2);
    close(impl_->saved_stderr);
    impl_->saved_stderr = -1;

    impl_->sync_screen();
    result.eof = line == nullptr;
    if (line) result.line = line;
    free(line);
    // Only the output from out_start on belongs to this call.
    result.output.assign(impl_->out_buffer + out_start, impl_->out_length - out_start);
    std::string errors = impl_->stderr_so_far().substr(errors_before.size());
    for (char c : errors) {
        if (c == '\a')
            result.bells++;
        else
            result.errors += c;
    }
    return result;
}

// Replaces any earlier check; the new check applies to every later typed read_line.
void Session::on_each_key(std::function<void(int)> check)
{
    impl_->check = std::move(check);
}

// Each accessor syncs the screen first, so it reflects everything the library has written so far.
Screen &Session::screen()
{
    impl_->sync_screen();
    return impl_->screen;
}

std::string Session::row(int r) const
{
    impl_->sync_screen();
    return impl_->screen.row(r);
}

int Session::cursor_row() const
{
    impl_->sync_screen();
    return impl_->screen.cursor_row();
}

int Session::cursor_col() const
{
    impl_->sync_screen();
    return impl_->screen.cursor_col();
}

// BEL bytes across every read_line of this session, counted from the error file.
int Session::bells_so_far() const
{
    int n = 0;
    for (char c : impl_->stderr_so_far())
        if (c == '\a') n++;
    return n;
}

// Default options with typed keys.
void expect_key_cases(const std::vector<KeyCase> &cases, const char *prompt)
{
    expect_key_cases(cases, SessionOptions(), Feed::Typed, prompt);
}

void expect_key_cases(const std::vector<KeyCase> &cases, const SessionOptions &options, Feed feed,
                      const char *prompt)
{
    const char *how = feed == Feed::Typed ? " (typed)" : " (pasted)";
    // A new session for each case, with RET added to end the line. Each failure message names the
    // case, the feed and its keys.
    for (const KeyCase &c : cases) {
        Session s(options);
        LineResult r = s.read_line(prompt, c.keys + RET, feed);
        EXPECT_EQ(r.line, c.line) << c.name << how << ": " << describe_keys(c.keys);
        EXPECT_EQ(r.bells, c.bells) << c.name << how << ": " << describe_keys(c.keys);
    }
}

// ---- Pseudo-terminal hosts -----------------------------------------------------------

struct PtyHost::Impl {
    Impl(int rows, int cols) : screen(rows, cols) {}
    Screen screen;
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    int status = -1;
    bool exited = false;
    // The terminal modes as openpty left them, read before the child runs.
    struct termios initial;
    // Every byte read from the host, whether or not the screen has shown it.
    std::string output;

    // Reads whatever the host has written, waiting at most timeout_ms.
    void drain(int timeout_ms)
    {
        // Waits up to timeout_ms for the first data, then reads until nothing more is ready at
        // once. The master is non-blocking, so a read on an empty master returns at once.
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buf[4096];
        for (;;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            std::string chunk(buf, n);
            output += chunk;
            screen.feed(chunk);
            struct pollfd q = {master, POLLIN, 0};
            if (poll(&q, 1, 0) <= 0) break;
        }
    }
};

static long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The child starts a new session and takes the slave as its controlling terminal, with standard
// input, output and error on it. TERM is xterm and the size variables are unset, so the size comes
// from the window size. There is no init file and no locale. The env entries are NAME=VALUE
// strings applied last through putenv, which keeps the pointer it is given, hence the strdup.
// execv does not search PATH, so argv[0] must be a path; exit status 127 means the exec failed.
PtyHost::PtyHost(const std::vector<std::string> &argv, int rows, int cols, const std::vector<std::string> &env)
    : impl_(new Impl(rows, cols))
{
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&impl_->master, &impl_->slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty failed");
    tcgetattr(impl_->slave, &impl_->initial);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        ioctl(impl_->slave, TIOCSCTTY, 0);
        dup2(impl_->slave, 0);
        dup2(impl_->slave, 1);
        dup2(impl_->slave, 2);
        close(impl_->master);
        if (impl_->slave > 2) close(impl_->slave);
        setenv("TERM", "xterm", 1);
        unsetenv("COLUMNS");
        unsetenv("LINES");
        setenv("INPUTRC", "/nonexistent/quorel-test-inputrc", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    impl_->pid = pid;
    // Non-blocking, so type and drain never wait on the master.
    fcntl(impl_->master, F_SETFL, fcntl(impl_->master, F_GETFL) | O_NONBLOCK);
}

PtyHost::~PtyHost()
{
    // A child not yet reaped by wait_exit is killed and reaped here.
    if (!impl_->exited && impl_->pid > 0) {
        kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, nullptr, 0);
    }
    close(impl_->master);
    close(impl_->slave);
}

// Writes can be partial. When the terminal's buffer is full, the host's output is drained so the
// child can go on and make room.
void PtyHost::type(const std::string &keys)
{
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(impl_->master, keys.data() + done, keys.size() - done);
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("cannot type into the pseudo-terminal");
        else
            impl_->drain(10);
    }
}

// The emulated screen changes only for a positive size, while the new window size is always sent.
void PtyHost::resize(int rows, int cols)
{
    // What was drawn at the old size is shown at the old size first.
    impl_->drain(50);
    if (rows > 0 && cols > 0) impl_->screen.resize(rows, cols);
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(impl_->master, TIOCSWINSZ, &ws);
}

pid_t PtyHost::pid() const
{
    return impl_->pid;
}

// The condition is checked at once, then after each drain of at most 20 ms, until it holds (true)
// or the time runs out (false).
bool PtyHost::wait_for(const std::function<bool(const Screen &)> &done, int timeout_ms)
{
    long deadline = now_ms() + timeout_ms;
    for (;;) {
        impl_->drain(0);
        if (done(impl_->screen)) return true;
        long left = deadline - now_ms();
        if (left <= 0) return false;
        impl_->drain(left < 20 ? static_cast<int>(left) : 20);
    }
}

bool PtyHost::wait_for_text(const std::string &text, int timeout_ms)
{
    return wait_for([&](const Screen &s) { return s.text().find(text) != std::string::npos; }, timeout_ms);
}

// Returns the exit status, or -1 for a child ended by a signal or a wait that timed out. Once the
// exit has been seen, later calls return the stored status.
int PtyHost::wait_exit(int timeout_ms)
{
    long deadline = now_ms() + timeout_ms;
    while (!impl_->exited) {
        impl_->drain(10);
        int status;
        pid_t r = waitpid(impl_->pid, &status, WNOHANG);
        if (r == impl_->pid) {
            impl_->exited = true;
            impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (now_ms() > deadline) return -1;
    }
    impl_->drain(0);
    return impl_->status;
}

Screen &PtyHost::screen()
{
    impl_->drain(0);
    return impl_->screen;
}

// The slave's modes as they are now, as the child has set them.
struct termios PtyHost::modes() const
{
    struct termios t;
    tcgetattr(impl_->slave, &t);
    return t;
}

const struct termios &PtyHost::initial_modes() const
{
    return impl_->initial;
}

std::string PtyHost::output() const
{
    return impl_->output;
}

bool wait_row(PtyHost &host, int row, const std::string &text, int timeout_ms)
{
    return host.wait_for([&](const Screen &s) { return s.row(row) == text; }, timeout_ms);
}

// Trailing blanks are cut from the prompt, since row returns rows cut the same way. The match is
// line on one row and the prompt on the row below it.
bool wait_next_prompt(PtyHost &host, const std::string &line, const std::string &prompt, int timeout_ms)
{
    size_t end = prompt.find_last_not_of(' ');
    std::string shown = end == std::string::npos ? std::string() : prompt.substr(0, end + 1);
    return host.wait_for(
        [&](const Screen &s) {
            for (int r = 0; r + 1 < s.rows(); r++)
                if (s.row(r) == line && s.row(r + 1) == shown) return true;
            return false;
        },
        timeout_ms);
}

// Fixed when the harness is compiled.
std::string build_dir()
{
    return QUOREL_BUILD_DIR;
}

// Compares the four flag words and the listed control characters only; speeds and other control
// slots are not compared.
bool same_modes(const struct termios &a, const struct termios &b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    const int cc[] = {VINTR, VQUIT, VERASE, VKILL, VEOF, VTIME, VMIN, VSTART, VSTOP, VSUSP, VEOL};
    for (int i : cc)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

// The modes of a line being edited: non-canonical input, no echo, and signal keys still active.
bool in_editing_mode(const struct termios &t)
{
    return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

// Waits with wait_for's default timeout.
bool wait_next_line(PtyHost &host)
{
    return host.wait_for([&](const Screen &) { return in_editing_mode(host.modes()); });
}

// Waits for "pid=N" on row 0 and ">" on row 1, then parses N from just after those four
// characters; -1 when that never shows.
pid_t printed_pid(PtyHost &host)
{
    if (!host.wait_for([](const Screen &s) { return s.row(0).rfind("pid=", 0) == 0 && s.row(1) == ">"; }))
        return -1;
    return static_cast<pid_t>(atol(host.screen().row(0).c_str() + 4));
}

std::string new_mark_file()
{
    char path[] = "/tmp/quorel-mark-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

// The file's size in bytes, or 0 when it cannot be found.
long marks_in(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace qrtest
