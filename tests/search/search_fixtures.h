// Shared set-up for the search tests: a history put in place for each case,
// the unbound search commands bound to C-x keys, and a table runner that
// checks the returned line, the bells and that no entry changed.
#ifndef QUOREL_TESTS_SEARCH_FIXTURES_H
#define QUOREL_TESTS_SEARCH_FIXTURES_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/history_nav.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "search/search.h"
#include "services/services.h"

namespace searchtest {

using namespace qrtest;

// The history every example starts from, oldest first.
inline const std::vector<std::string> &example_history()
{
    static const std::vector<std::string> lines = {"make all", "ls -l", "make install"};
    return lines;
}

// Replaces the history with lines and forgets every search's memory.
inline void set_history(const std::vector<std::string> &lines)
{
    history_entry **list = history_list();
    for (int i = 0; list != nullptr && i < history_length; i++) {
        history_nav_free_parked_undo(list[i]->data);
        list[i]->data = nullptr;
    }
    clear_history();
    for (const std::string &line : lines) add_history(line.c_str());
    using_history();
    free(last_search_string);
    last_search_string = nullptr;
    last_search_position = 0;
    free(prefix_search_last_match);
    prefix_search_last_match = nullptr;
}

// The history's texts, oldest first.
inline std::vector<std::string> history_texts()
{
    std::vector<std::string> texts;
    history_entry **list = history_list();
    for (int i = 0; list != nullptr && i < history_length; i++) texts.push_back(list[i]->line);
    return texts;
}

// Number of entries holding an undo list.
inline int entries_with_undo()
{
    int n = 0;
    history_entry **list = history_list();
    for (int i = 0; list != nullptr && i < history_length; i++) n += list[i]->data != nullptr;
    return n;
}

// An init file binding the search commands that have no default keys:
// C-x p and C-x n the prefix searches, C-x r and C-x s the "-again" ones.
inline std::string search_inputrc()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/quorel-search-inputrc-XXXXXX";
        int fd = mkstemp(name);
        const char text[] =
            "\"\\C-xp\": history-search-backward\n"
            "\"\\C-xn\": history-search-forward\n"
            "\"\\C-xr\": non-incremental-reverse-search-history-again\n"
            "\"\\C-xs\": non-incremental-forward-search-history-again\n";
        if (fd >= 0) {
            (void)!write(fd, text, sizeof text - 1);
            close(fd);
        }
        path = name;
    }
    return path;
}

inline SessionOptions search_options(int cols = 80)
{
    SessionOptions options;
    options.inputrc = search_inputrc();
    options.cols = cols;
    return options;
}

inline std::string hs_backward() { return C('x') + "p"; }
inline std::string hs_forward() { return C('x') + "n"; }
inline std::string again_reverse() { return C('x') + "r"; }
inline std::string again_forward() { return C('x') + "s"; }

// One case: on the example history, the keys (Return included) give the
// line and ring the bell bells times, and every entry keeps its text and
// holds no undo list afterwards.
struct SearchCase {
    std::string name;
    std::string keys;
    std::string line;
    int bells = 0;
};

inline void expect_search_cases(const std::vector<SearchCase> &cases,
                                const std::vector<std::string> &history = example_history(),
                                Feed feed = Feed::Typed)
{
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name + ": " + describe_keys(c.keys));
        set_history(history);
        Session s(search_options());
        LineResult r = s.read_line("> ", c.keys, feed);
        EXPECT_FALSE(r.eof);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.bells, c.bells);
        EXPECT_EQ(history_texts(), history);
        EXPECT_EQ(entries_with_undo(), 0);
    }
}

// Records the first screen row, the cursor and the bells before every key.
struct KeyLog {
    std::vector<std::string> rows;
    std::vector<int> cols;
    std::vector<int> bells;
    explicit KeyLog(Session &s)
    {
        s.on_each_key([this, &s](int) {
            rows.push_back(s.row(0));
            cols.push_back(s.cursor_col());
            bells.push_back(s.bells_so_far());
        });
    }
    // The state after the first n keys were handled.
    const std::string &row_after(size_t n) const { return rows.at(n); }
    int col_after(size_t n) const { return cols.at(n); }
    int bells_after(size_t n) const { return bells.at(n); }
};

}  // namespace searchtest

#endif
