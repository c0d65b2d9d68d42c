// What the redisplay writes and what it costs.
//
// Bytes per command: a fixed script of everyday edits runs on an xterm of
// 80 columns and 40 rows (so that a 2,000-byte line fits); each command's
// output is counted and printed beside the least output that would turn
// the screen before it into the screen after it on the same terminal.
//
// The least output is worked out from the two screens alone (the prompt and
// the line cut into rows of 80 columns, and where the cursor stands), with
// this model of the terminal's cheapest ways:
//   - writing a cell costs 1 byte; a row's change is written from its first
//     changed column either in full to the new row's end, or as the changed
//     middle only with the terminal's insert ("\E[n@", 3 + digits bytes) or
//     delete ("\E[P" for one, "\E[nP" for more) opening or closing the
//     difference, or, for a row whose rest moved along by a few columns
//     (cells falling off its end or coming in at it), as an insertion or a
//     deletion there and the cells that came in, whichever is cheapest;
//   - old cells left beyond the new row's end cost min(their number, 3)
//     ("\E[K");
//   - moving down k rows costs k (newline); up k rows min(3k, 3 + digits)
//     ("\E[A" or "\E[nA"); sideways by k columns min(k, 3 + digits) to the
//     left (backspace or "\E[nD") and to the right (rewriting cells or
//     "\E[nC"), or 1 + target column by carriage return and rewriting;
//   - rows are visited top to bottom, then the cursor goes to the point.
// It is the cost of a good plan with those capabilities, not a proof that
// nothing cheaper exists.
//
// CPU: one redisplay after a one-byte change in the middle of a line of
// 80 bytes, 10 KB and 100 KB, with the point at the change; and a key (a
// character typed, then deleted again) in the middle and at the end of a
// 100 KB line of ASCII and of UTF-8 text (two- and three-byte characters,
// wide ones among them, and marks), in a UTF-8 locale.
//
// Bytes on a shorter screen: a key typed in the middle of a 10 KB line on
// an xterm of 80 columns and 24 rows, where every row below the point's
// shifts by one cell.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bind/settings.h"
#include "core/chars.h"
#include "core/core.h"
#include "display/display.h"
#include "keymaps/commands.h"
#include "quorel/history.h"
#include "services/services.h"
#include "terminal/terminal.h"

namespace {

const int kCols = 80;
const int kRows = 40;
const char *kPrompt = "$ ";

FILE *capture()
{
    static FILE *out = tmpfile();
    return out;
}

// Starts the library on the benchmark's terminal with a fresh empty line.
void prepare_library()
{
    static bool done = false;
    if (!done) {
        setenv("TERM", "xterm", 1);
        setenv("COLUMNS", std::to_string(kCols).c_str(), 1);
        setenv("LINES", std::to_string(kRows).c_str(), 1);
        setenv("INPUTRC", "/nonexistent/quorel-bench-inputrc", 1);
        qr_outstream = capture();
        qr_initialize();
        done = true;
    }
    output_stream = qr_outstream;
    static char prompt[] = "$ ";
    qr_prompt = prompt;
    qr_expand_prompt(qr_prompt);
    qr_delete_text(0, qr_end);
    qr_point = 0;
    free_undo_list();
    qr_reset_line_state();
    qr_redisplay();
}

// Bytes written to the terminal since the last call.
long bytes_written()
{
    static long last = 0;
    fflush(capture());
    long now = ftell(capture());
    long n = now - last;
    last = now;
    return n;
}

// What the screen shows for a line and a point: rows and cursor.
struct Picture {
    std::vector<std::string> rows;
    int row = 0, col = 0;
};

Picture picture(const std::string &line, int point)
{
    std::string all = kPrompt + line;
    Picture p;
    for (size_t i = 0; i < all.size(); i += kCols) p.rows.push_back(all.substr(i, kCols));
    if (all.size() % kCols == 0) p.rows.push_back("");
    int at = static_cast<int>(strlen(kPrompt)) + point;
    p.row = at / kCols;
    p.col = at % kCols;
    return p;
}

int digits(int n)
{
    int d = 1;
    while (n >= 10) n /= 10, d++;
    return d;
}

// Cost of moving the cursor on one row from column from to column to.
int sideways(int from, int to)
{
    if (from == to) return 0;
    int by_return = 1 + to;
    if (to < from) return std::min({from - to, 3 + digits(from - to), by_return});
    return std::min({to - from, 3 + digits(to - from), by_return});
}

// Cost of moving the cursor between two places.
int motion(int row, int col, int to_row, int to_col)
{
    int cost = 0;
    if (to_row > row) {
        cost += to_row - row;  // newlines, which also return to column 0
        col = 0;
    } else if (to_row < row) {
        cost += std::min(3 * (row - to_row), 3 + digits(row - to_row));
    }
    return cost + sideways(col, to_col);
}

// The least output, in the model above, from one screen to the next.
long least_bytes(const Picture &before, const Picture &after)
{
    long total = 0;
    int row = before.row, col = before.col;
    size_t rows = std::max(before.rows.size(), after.rows.size());
    for (size_t r = 0; r < rows; r++) {
        std::string o = r < before.rows.size() ? before.rows[r] : "";
        std::string n = r < after.rows.size() ? after.rows[r] : "";
        if (o == n) continue;
        size_t a = 0;
        while (a < o.size() && a < n.size() && o[a] == n[a]) a++;
        size_t b = 0;
        while (b < o.size() - a && b < n.size() - a && o[o.size() - 1 - b] == n[n.size() - 1 - b]) b++;
        int old_mid = static_cast<int>(o.size() - a - b), new_mid = static_cast<int>(n.size() - a - b);
        int rewrite = static_cast<int>(n.size() - a) +
                      (o.size() > n.size() ? std::min(static_cast<int>(o.size() - n.size()), 3) : 0);
        int shift = new_mid;
        if (new_mid > old_mid) shift += 3 + digits(new_mid - old_mid);
        if (old_mid > new_mid) shift += old_mid - new_mid == 1 ? 3 : 3 + digits(old_mid - new_mid);
        total += motion(row, col, static_cast<int>(r), static_cast<int>(a));
        // The row's rest moved along by k columns: inserted at a (the cells
        // pushed past the end fall off), or deleted at a and the cells that
        // came in written at the end.
        int moved = rewrite + 1, moved_col = 0;
        for (size_t k = 1; k <= 16 && a + k <= n.size(); k++) {
            if (o.size() >= n.size() - k && n.compare(a + k, std::string::npos, o, a, n.size() - a - k) == 0 &&
                (o.size() + k <= n.size() || n.size() == static_cast<size_t>(kCols))) {
                int cost = 3 + digits(static_cast<int>(k)) + static_cast<int>(k);
                if (cost < moved) moved = cost, moved_col = static_cast<int>(a + k);
            }
            if (a + k <= o.size() && o.size() - k <= n.size() &&
                o.compare(a + k, std::string::npos, n, a, o.size() - a - k) == 0) {
                int at = static_cast<int>(o.size() - k);
                int cost = (k == 1 ? 3 : 3 + digits(static_cast<int>(k))) + sideways(static_cast<int>(a), at) +
                           static_cast<int>(n.size()) - at;
                if (cost < moved) moved = cost, moved_col = static_cast<int>(n.size());
            }
        }
        int written = std::min({rewrite, shift, moved});
        total += written;
        row = static_cast<int>(r);
        if (written == moved)
            col = moved_col;
        else
            col = static_cast<int>(a) + (rewrite <= shift ? static_cast<int>(n.size() - a) : new_mid);
    }
    return total + motion(row, col, after.row, after.col);
}

std::string text_of_length(int n)
{
    std::string s;
    const char *words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
    for (int i = 0; static_cast<int>(s.size()) < n; i++) {
        if (!s.empty()) s += ' ';
        s += words[i % 6];
    }
    s.resize(static_cast<size_t>(n));
    return s;
}

// One step of the script: the line and point it starts from, and the
// command run there.
struct Step {
    const char *name;
    int length;
    int point;  // -1: at the end
    std::function<void()> command;
};

void BM_BytesPerCommand(benchmark::State &state, const Step &step)
{
    prepare_library();
    long bytes = 0, least = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare_library();
        std::string line = text_of_length(step.length);
        qr_insert_text(line.c_str());
        qr_point = step.point < 0 ? qr_end : step.point;
        free_undo_list();
        qr_redisplay();
        Picture before = picture(std::string(qr_line_buffer, qr_end), qr_point);
        bytes_written();
        state.ResumeTiming();

        step.command();
        qr_redisplay();

        state.PauseTiming();
        bytes = bytes_written();
        least = least_bytes(before, picture(std::string(qr_line_buffer, qr_end), qr_point));
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["least_bytes"] = static_cast<double>(least);
}

const Step kScript[] = {
    {"type_at_end_80", 80, -1, [] { cmd_self_insert(1, 'x'); }},
    {"insert_middle_80", 80, 40, [] { cmd_self_insert(1, 'x'); }},
    {"delete_middle_80", 80, 40, [] { cmd_delete_char(1, 4); }},
    {"insert_middle_2000", 2000, 1000, [] { cmd_self_insert(1, 'x'); }},
    {"delete_middle_2000", 2000, 1000, [] { cmd_delete_char(1, 4); }},
    {"forward_word_80", 80, 10, [] { cmd_forward_word(1, 'f'); }},
    {"backward_word_80", 80, 40, [] { cmd_backward_word(1, 'b'); }},
    {"recall_history_80", 80, -1,
     [] {
         clear_history();
         add_history(text_of_length(60).c_str());
         using_history();
         cmd_previous_history(1, 16);
     }},
    {"clear_line_80", 80, -1, [] { cmd_unix_line_discard(1, 21); }},
    {"clear_line_2000", 2000, -1, [] { cmd_unix_line_discard(1, 21); }},
};

// CPU cost of one redisplay after a one-byte change in the middle.
void BM_Redisplay(benchmark::State &state)
{
    prepare_library();
    std::string line = text_of_length(static_cast<int>(state.range(0)));
    qr_insert_text(line.c_str());
    free_undo_list();
    int middle = qr_end / 2;
    qr_point = middle;
    qr_redisplay();
    int n = 0;
    for (auto _ : state) {
        qr_line_buffer[middle] = (n++ & 1) ? 'a' : 'b';
        qr_redisplay();
        if ((n & 4095) == 0) {
            state.PauseTiming();
            rewind(capture());
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Redisplay)->Arg(80)->Arg(10 * 1024)->Arg(100 * 1024);

// A line of n bytes of UTF-8 text: words of accented letters, wide
// ideographs and a mark, with spaces.
std::string utf8_text_of_length(int n)
{
    const char *words[] = {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "na\xc3\xafve",
                           "\xce\xbb\xce\xb1\xce\xbc", "e\xcc\x81t\xc3\xa9", "\xea\xb0\x80\xeb\x82\x98"};
    std::string s;
    for (int i = 0; static_cast<int>(s.size()) < n; i++) {
        if (!s.empty()) s += ' ';
        s += words[i % 6];
    }
    while (static_cast<int>(s.size()) > n) s.pop_back();
    // Never end inside a character.
    utf8_mode = 1;
    s.resize(static_cast<size_t>(char_start(s.data(), static_cast<int>(s.size()), static_cast<int>(s.size()) - 1)));
    return s;
}

// A key on a 100 KB line: a character typed where the point is and
// deleted again on the next iteration, each followed by a redisplay.
// range(0): 0 ASCII, 1 UTF-8; range(1): 0 in the middle, 1 at the end.
void BM_KeyOnLongLine(benchmark::State &state)
{
    bool utf8 = state.range(0) != 0;
    prepare_library();
    utf8_mode = utf8;
    output_meta = utf8;
    std::string line = utf8 ? utf8_text_of_length(100 * 1024) : text_of_length(100 * 1024);
    qr_insert_text(line.c_str());
    free_undo_list();
    int at = state.range(1) ? qr_end : qr_end / 2;
    if (utf8) at = char_start(qr_line_buffer, qr_end, at);
    qr_point = at;
    qr_redisplay();
    const char *key = utf8 ? "\xe6\x97\xa5" : "x";
    int key_length = static_cast<int>(strlen(key));
    int n = 0;
    for (auto _ : state) {
        if ((n++ & 1) == 0) {
            qr_point = at;
            qr_insert_text(key);
        } else {
            qr_delete_text(at, at + key_length);
            qr_point = at;
        }
        qr_redisplay();
        if ((n & 4095) == 0) {
            state.PauseTiming();
            rewind(capture());
            free_undo_list();
            state.ResumeTiming();
        }
    }
    free_undo_list();
    utf8_mode = 0;
    output_meta = 0;
    state.SetLabel(std::string(utf8 ? "utf8" : "ascii") + (state.range(1) ? " at end" : " in middle"));
}
BENCHMARK(BM_KeyOnLongLine)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// Bytes for a key typed in the middle of a 10 KB line on 80 columns and
// 24 rows: the screen shows the point's row and the rows below it.
void BM_BytesInsertMiddle10K_80x24(benchmark::State &state)
{
    prepare_library();
    int saved_height = screen_height;
    screen_height = 24;
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare_library();
        qr_insert_text(text_of_length(10 * 1024).c_str());
        qr_point = qr_end / 2;
        free_undo_list();
        qr_redisplay();
        bytes_written();
        state.ResumeTiming();

        cmd_self_insert(1, 'x');
        qr_redisplay();

        state.PauseTiming();
        bytes = bytes_written();
        state.ResumeTiming();
    }
    screen_height = saved_height;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BytesInsertMiddle10K_80x24)->Iterations(50);

// Registers one benchmark per step of the script.
int register_script()
{
    for (const Step &step : kScript)
        benchmark::RegisterBenchmark((std::string("BM_BytesPerCommand/") + step.name).c_str(),
                                     [&step](benchmark::State &st) { BM_BytesPerCommand(st, step); })
            ->Iterations(50);
    return 0;
}
int registered = register_script();

}  // namespace

BENCHMARK_MAIN();
