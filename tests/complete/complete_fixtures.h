// Shared pieces of the completion tests: a scratch directory the test works
// in, a generator that hands out a fixed list of words, and helpers that
// take strings the library allocated.
#ifndef QUOREL_TESTS_COMPLETE_FIXTURES_H
#define QUOREL_TESTS_COMPLETE_FIXTURES_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "quorel/quorel.h"

namespace comptest {

// A directory of its own for one test, made the working directory while it
// lives, and removed with its files at the end.
class ScratchDir {
public:
    explicit ScratchDir(bool enter = true)
    {
        char pattern[] = "/tmp/quorel-comp-XXXXXX";
        path_ = mkdtemp(pattern);
        if (enter) {
            old_cwd_ = getcwd(nullptr, 0);
            if (chdir(path_.c_str()) != 0) perror("chdir");
        }
    }
    ~ScratchDir()
    {
        if (old_cwd_ != nullptr) {
            if (chdir(old_cwd_) != 0) perror("chdir");
            free(old_cwd_);
        }
        std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) perror("rm");
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // Makes a file (name relative to the directory) with a mode.
    void file(const std::string &name, mode_t mode = 0644) const
    {
        std::string full = path_ + "/" + name;
        int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        if (fd >= 0) {
            fchmod(fd, mode);
            close(fd);
        }
    }
    void dir(const std::string &name) const { mkdir((path_ + "/" + name).c_str(), 0755); }

private:
    std::string path_;
    char *old_cwd_ = nullptr;
};

// The words the list generator hands out, in order.
inline std::vector<std::string> &generator_words()
{
    static std::vector<std::string> words;
    return words;
}

// A generator over generator_words(): every word that starts with the text.
inline char *list_generator(const char *text, int state)
{
    static size_t index;
    if (state == 0) index = 0;
    size_t n = strlen(text);
    std::vector<std::string> &words = generator_words();
    while (index < words.size()) {
        const std::string &w = words[index++];
        if (w.compare(0, n, text) == 0 && w.size() >= n) return strdup(w.c_str());
    }
    return nullptr;
}

// The strings of a match list, which is freed; "<null>" for no list.
inline std::vector<std::string> take_list(char **list)
{
    std::vector<std::string> out;
    if (list == nullptr) {
        out.push_back("<null>");
        return out;
    }
    for (int i = 0; list[i] != nullptr; i++) {
        out.push_back(list[i]);
        free(list[i]);
    }
    free(list);
    return out;
}

inline std::string take(char *text)
{
    if (text == nullptr) return "<null>";
    std::string copy(text);
    free(text);
    return copy;
}

// Everything a function writes to qr_outstream.
template <typename F>
std::string capture_output(F f)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    FILE *saved = qr_outstream;
    qr_outstream = stream;
    f();
    fflush(stream);
    qr_outstream = saved;
    fclose(stream);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

}  // namespace comptest

#endif
