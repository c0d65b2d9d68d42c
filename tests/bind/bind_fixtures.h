// Small fixtures shared by the binding tests: a scratch directory with
// files in it, and a capture of what the library writes to stderr.
#ifndef QUOREL_TESTS_BIND_FIXTURES_H
#define QUOREL_TESTS_BIND_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "harness/fixtures.h"
#include "quorel/quorel.h"

namespace bindtest {

// A directory of its own for one test, removed with its files at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/quorel-bind-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDir()
    {
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) perror("rm");
    }
    const std::string &path() const { return path_; }
    // Writes a file (name relative to the directory) and returns its path.
    std::string write(const std::string &name, const std::string &content) const
    {
        std::string file = path_ + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file;
    }

private:
    std::string path_;
};

// The library's reports go to the standard error stream.
using qrtest::StderrCapture;

// Frees a keymap the test made, with the keymaps and macros reached from
// it; the built-in keymaps are static and are never entered.
inline void release_keymap(qr_keymap map, std::set<qr_keymap> *seen = nullptr)
{
    std::set<qr_keymap> local;
    if (seen == nullptr) seen = &local;
    if (map == nullptr || map == emacs_standard_keymap || map == emacs_meta_keymap || map == emacs_ctlx_keymap ||
        map == vi_insertion_keymap || map == vi_movement_keymap || !seen->insert(map).second)
        return;
    for (int i = 0; i < keymap_size; i++) {
        if (map[i].kind == BIND_KEYMAP)
            release_keymap(map[i].target.keymap, seen);
        else if (map[i].kind == BIND_MACRO)
            free(map[i].target.macro);
    }
    free(map);
}

// A bare keymap owned by the test.
class OwnedMap {
public:
    OwnedMap() : map_(qr_make_bare_keymap()) {}
    ~OwnedMap() { release_keymap(map_); }
    OwnedMap(const OwnedMap &) = delete;
    OwnedMap &operator=(const OwnedMap &) = delete;
    operator qr_keymap() const { return map_; }
    key_binding &operator[](int key) const { return map_[key]; }

private:
    qr_keymap map_;
};

// Number of lines in text that are init-file reports.
inline int count_reports(const std::string &text)
{
    int n = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("quorel: ", 0) == 0) n++;
    return n;
}

}  // namespace bindtest

#endif
