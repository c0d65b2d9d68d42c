// Shared pieces of the vi tests: a session that starts in vi editing, a
// startup hook that loads a line, and a table runner that types keys in
// command mode and checks the line, the point, the mode and the bells.
#ifndef QUOREL_TESTS_VI_FIXTURE_H
#define QUOREL_TESTS_VI_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "harness/fixtures.h"
#include "harness/harness.h"
#include "keymaps/keymaps.h"
#include "vi/vi_state.h"

namespace vitest {

using namespace qrtest;

// The line, point and mark the startup hook loads before the first key.
inline std::string start_line;
inline int start_point = 0;
inline int start_mark = 0;

inline int load_start_line()
{
    int n = static_cast<int>(start_line.size());
    ensure_line_capacity(n);
    memcpy(qr_line_buffer, start_line.data(), n);
    qr_line_buffer[n] = '\0';
    qr_end = n;
    qr_point = start_point;
    qr_mark = start_mark;
    return 0;
}

// Loads line so that, after the ESC that leaves insertion mode (which
// steps back one), command mode starts at point.
inline void load_for_command_mode(const std::string &line, int point)
{
    start_line = line;
    start_point = std::min(point + 1, static_cast<int>(line.size()));
    if (point == 0) start_point = 0;
}

// A session in vi editing with the startup hook installed.
class ViSession {
public:
    explicit ViSession(const std::string &extra_init = "", bool utf8 = false)
        : init_("set editing-mode vi\n" + extra_init), session_(options(utf8))
    {
        qr_startup_hook = load_start_line;
    }
    ~ViSession() { qr_startup_hook = nullptr; }
    Session &session() { return session_; }
    // Types ESC then keys then Return on line with command mode at point.
    LineResult run(const std::string &line, int point, const std::string &keys, Feed feed = Feed::Typed)
    {
        load_for_command_mode(line, point);
        return session_.read_line("> ", ESC + keys + RET, feed);
    }

private:
    SessionOptions options(bool utf8)
    {
        SessionOptions o;
        o.inputrc = init_.path();
        o.utf8 = utf8;
        return o;
    }
    InitFile init_;
    Session session_;
};

// The mode the editor is in: 'c' command, 'i' insertion, 'r' replace.
inline char current_mode()
{
    if (current_keymap == vi_movement_keymap) return 'c';
    if (current_keymap == vi_insertion_keymap) return 'i';
    if (replace_keymap != nullptr && current_keymap == replace_keymap) return 'r';
    return '?';
}

struct ViCase {
    const char *what;
    std::string line;   // the line before the keys
    int point;          // the point in command mode before the keys
    std::string keys;   // typed in command mode, before Return
    std::string want_line;
    int want_point;     // the point when Return is typed
    char want_mode;     // the mode when Return is typed
    int want_bells;     // -1 leaves the bells unchecked
};

// Runs each case as one line in a single session (so state that outlives a
// line, such as the kill ring, carries over as it would for a user).
inline void run_vi_cases(const std::vector<ViCase> &cases, Feed feed = Feed::Typed,
                         const std::string &extra_init = "")
{
    ViSession vs(extra_init);
    for (const ViCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": on \"" + c.line + "\" keys " + describe_keys(c.keys) +
                     (feed == Feed::Pasted ? " (pasted)" : " (typed)"));
        LineResult r = vs.run(c.line, c.point, c.keys, feed);
        ASSERT_FALSE(r.eof);
        EXPECT_EQ(r.line, c.want_line);
        EXPECT_EQ(qr_point, c.want_point);
        EXPECT_EQ(current_mode(), c.want_mode);
        if (c.want_bells >= 0) EXPECT_EQ(r.bells, c.want_bells);
        EXPECT_EQ(r.errors, "");
    }
}

}  // namespace vitest

#endif
