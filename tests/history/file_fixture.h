// Helpers for the history file tests: a scratch directory, whole-file reads
// and writes, the list's texts, and a forked child for what must not
// disturb the test process (a lowered file-size limit, another user id).
#ifndef QUOREL_TESTS_HISTORY_FILE_FIXTURE_H
#define QUOREL_TESTS_HISTORY_FILE_FIXTURE_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "history/history.h"

namespace histfile {

using Texts = std::vector<std::string>;

// A fresh directory removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/qr-histfile-XXXXXX";
        const char *made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~ScratchDir()
    {
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }
    // Names in the directory, "." and ".." left out.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        DIR *dir = opendir(path_.c_str());
        if (dir == nullptr) return result;
        while (struct dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") result.push_back(name);
        }
        closedir(dir);
        return result;
    }

private:
    std::string path_;
};

inline void put_file(const std::string &path, const std::string &contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

inline std::string get_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The texts of the list, oldest first.
inline Texts texts()
{
    Texts result;
    history_entry **list = history_list();
    if (list == nullptr) return result;
    for (int i = 0; list[i] != nullptr; i++) result.push_back(list[i]->line);
    return result;
}

inline void add_lines(const Texts &lines)
{
    for (const std::string &line : lines) add_history(line.c_str());
}

// Runs body in a forked child and returns its exit status (or 100 + the
// signal that ended it).  The body's result is the child's exit status.
inline int in_child(const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Makes the calling process (a child: this cannot be undone) the given
// user and group, with no supplementary groups.  Returns 0, or -1 when
// that takes a privilege the process lacks.
inline int become(uid_t uid, gid_t gid)
{
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return -1;
    return 0;
}

// The owner and group of a file, or -1 and -1.
inline std::pair<long, long> owner_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {-1, -1};
    return {static_cast<long>(st.st_uid), static_cast<long>(st.st_gid)};
}

}  // namespace histfile

#endif
