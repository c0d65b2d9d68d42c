// Test harness: runs the library on scripted keys and shows what a terminal
// would show.
//
// In process: Session runs quorel() with qr_instream reading the scripted
// keys and qr_outstream captured and fed to a libvterm screen of a chosen
// size, so a test states keys and asserts the returned line, the emulated
// screen's rows and the cursor position.
//
// End to end: PtyHost starts a host program on a real pseudo-terminal with
// a window size, types into it, reads what it draws through libvterm and can
// compare the terminal's modes before and after.
#ifndef QUOREL_TESTS_HARNESS_H
#define QUOREL_TESTS_HARNESS_H

#include <termios.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qrtest {

// ---- Writing keys readably ------------------------------------------------
// C('a') is Control-A; M('f') is ESC then 'f' (the two-key form of Meta-f);
// meta('f') is the single byte 'f' | 0x80; byte(200) is a raw byte.
std::string C(char c);
std::string M(char c);
std::string M(const std::string &keys);
std::string meta(char c);
std::string byte(int b);
extern const std::string ESC;    // "\033"
extern const std::string RET;    // "\r"
extern const std::string TAB;    // "\t"
extern const std::string DEL;    // "\177"
extern const std::string UP, DOWN, RIGHT, LEFT;  // ESC [ A .. ESC [ D
// Repeats keys n times.
std::string times(int n, const std::string &keys);
// Renders keys in C-x / M-x notation for failure messages.
std::string describe_keys(const std::string &keys);

// ---- The emulated screen ----------------------------------------------------
class Screen {
public:
    Screen(int rows, int cols);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // Feeds what a program wrote; bytes 128..255 are eight-bit characters
    // unless the screen is in UTF-8 mode.
    void feed(const std::string &bytes);
    // A UTF-8 terminal: bytes are decoded as UTF-8, wide characters take
    // two cells.
    void set_utf8(bool on);
    // With output processing on, a newline written moves to the start of the
    // next row, as a terminal's driver arranges by default.
    void set_output_processing(bool onlcr);
    // Changes the size as a terminal window does that keeps its rows (cut or
    // padded, not re-wrapped).
    void resize(int rows, int cols);
    int rows() const;
    int cols() const;
    // The text of a row with trailing blanks removed.  On a UTF-8 screen it
    // is UTF-8: each character once (a wide one's second column adds
    // nothing), with the marks joined to it.
    std::string row(int r) const;
    // The characters of one cell as the row shows them: "" for a blank
    // cell and for the second column of a wide character.
    std::string cell(int r, int c) const;
    // The attributes of one cell as words joined by commas, "" for plain:
    // bold, underline, italic, reverse, fg=N and bg=N for indexed colours
    // (fg=#rrggbb for others).
    std::string attrs(int r, int c) const;
    // All rows joined by '\n', trailing empty rows removed.
    std::string text() const;
    int cursor_row() const;
    int cursor_col() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- In-process sessions ----------------------------------------------------

// How the scripted keys reach the library.
enum class Feed {
    // One key per read through the harness's own reader, like a person
    // typing: nothing is ever typed ahead.
    Typed,
    // All keys already waiting on the input descriptor and read by the
    // library's own reader, like a paste.
    Pasted,
};

struct LineResult {
    bool eof = false;      // quorel returned null
    std::string line;      // the returned line when not eof
    int bells = 0;         // BEL bytes written to the standard error stream
    std::string errors;    // everything else written to the standard error stream
    std::string output;    // bytes the library wrote to qr_outstream
};

struct SessionOptions {
    int rows = 24;
    int cols = 80;
    // TERM for the library; an empty string leaves TERM unset.
    std::string term = "xterm";
    // When set, TERMINFO points here (a directory made by the test).
    std::string terminfo;
    // INPUTRC for the library; the default names a file that does not exist
    // so that no user's init file leaks into a test.
    std::string inputrc = "/nonexistent/quorel-test-inputrc";
    // The terminal driver's usual output processing (newline as carriage
    // return and newline), which the library leaves as it finds it.
    bool output_processing = true;
    // A UTF-8 locale (LC_ALL=C.UTF-8) and a UTF-8 terminal.
    bool utf8 = false;
};

class Session {
public:
    explicit Session(const SessionOptions &options = SessionOptions());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Runs one quorel(prompt) call over the keys.  Keys left unread stay for
    // the next call only in Feed::Typed mode.
    LineResult read_line(const char *prompt, const std::string &keys, Feed feed = Feed::Typed);

    // Called before each key is handed to the library in Feed::Typed mode,
    // after the screen has been brought up to date with the output so far;
    // the argument is the number of keys already read.
    // The count keeps counting across read_line calls on the same session.
    void on_each_key(std::function<void(int)> check);

    Screen &screen();
    std::string row(int r) const;
    int cursor_row() const;
    int cursor_col() const;
    int bells_so_far() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// One row of a key table: typing keys on a fresh line, then Return, gives
// line and rings the bell bells times.
struct KeyCase {
    std::string name;
    std::string keys;
    std::string line;
    int bells = 0;
};

// Runs each row in a fresh Session with the prompt (Feed::Typed) and checks
// the returned line and the bells, naming the row and its keys on failure.
void expect_key_cases(const std::vector<KeyCase> &cases, const char *prompt = "> ");
// The same in sessions made with options, the keys reaching the library as
// feed says.
void expect_key_cases(const std::vector<KeyCase> &cases, const SessionOptions &options, Feed feed,
                      const char *prompt = "> ");

// ---- End to end on a pseudo-terminal -----------------------------------------

class PtyHost {
public:
    // Starts argv[0] with the slave side of a new pseudo-terminal of the given
    // size as its standard input, output and error, with TERM set.
    PtyHost(const std::vector<std::string> &argv, int rows = 24, int cols = 80,
            const std::vector<std::string> &env = {});
    ~PtyHost();

    void type(const std::string &keys);
    // Resizes the window: the emulated screen first, then the pseudo-terminal
    // (TIOCSWINSZ), whose driver sends SIGWINCH to the foreground group.
    // Rows or columns of 0 leave the emulated screen as it is.
    void resize(int rows, int cols);
    // The process started (the leader of the pseudo-terminal's session).
    pid_t pid() const;
    // Reads output into the screen until the predicate holds or the timeout
    // passes; returns whether it held.
    bool wait_for(const std::function<bool(const Screen &)> &done, int timeout_ms = 5000);
    bool wait_for_text(const std::string &text, int timeout_ms = 5000);
    // Waits for the program to end; returns its exit status or -1.
    int wait_exit(int timeout_ms = 5000);
    Screen &screen();
    // The terminal's settings now (from the slave side).
    struct termios modes() const;
    // The settings when the pseudo-terminal was made.
    const struct termios &initial_modes() const;
    std::string output() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Waits until the host's screen shows exactly text on row (trailing blanks
// aside); returns whether it did before the timeout.
bool wait_row(PtyHost &host, int row, const std::string &text, int timeout_ms = 5000);

// Waits until a row shows exactly line and the row below it the prompt
// (trailing blanks aside).  A host's answer to a line shows before it calls
// the library again, and until then the terminal is the host's: keys typed
// in that gap go through its line discipline, and its modes are not yet the
// editing ones.  The next prompt is the sign that the library has the
// terminal again, so keys for a new line, or checks of the editing modes,
// come after it.
bool wait_next_prompt(PtyHost &host, const std::string &line, const std::string &prompt = "> ",
                      int timeout_ms = 5000);

// Directory of built programs (the build tree), for PtyHost.
std::string build_dir();
// True when two terminal settings agree in every field a line editor changes.
bool same_modes(const struct termios &a, const struct termios &b);
// True while the terminal is in the character-at-a-time editing mode.
bool in_editing_mode(const struct termios &t);

// Waits until the host is back in the library for its next line: keys typed
// before then meet the terminal in the host's own mode, where Control-D is
// the driver's end of file.
bool wait_next_line(PtyHost &host);
// The process id a host printed as "pid=N" on its first row (with the
// prompt ">" below it), or -1 when it did not in time.
pid_t printed_pid(PtyHost &host);

// A new empty file for a host's signal handlers to mark, one byte per
// handled signal (the hosts take its name from QUOREL_SIGNAL_MARK).
std::string new_mark_file();
// How many marks the file holds.
long marks_in(const std::string &path);

}  // namespace qrtest

#endif
