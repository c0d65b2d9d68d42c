// Small terminal descriptions for tests: terminfo sources compiled by tic
// into a private database directory that TERMINFO points at.
#ifndef QUOREL_TESTS_TERMINAL_TERMINFO_FIXTURE_H
#define QUOREL_TESTS_TERMINAL_TERMINFO_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace termtest {

// A temporary terminfo database.  Entries are compiled as they are added;
// the directory is removed when the object goes.
class TerminfoDir {
public:
    TerminfoDir()
    {
        char pattern[] = "/tmp/quorel-terminfo-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made != nullptr) path_ = made;
    }
    ~TerminfoDir()
    {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
        }
    }
    TerminfoDir(const TerminfoDir &) = delete;
    TerminfoDir &operator=(const TerminfoDir &) = delete;

    const std::string &path() const { return path_; }

    // Compiles one terminfo source; true when tic accepted it.  Failures are
    // reported through the test, with tic's own messages.
    bool add(const std::string &source)
    {
        if (path_.empty()) {
            ADD_FAILURE() << "no temporary terminfo directory";
            return false;
        }
        std::string src = path_ + "/entry.src";
        std::string log = path_ + "/tic.log";
        std::ofstream(src) << source;
        std::string command = "tic -x -o '" + path_ + "' '" + src + "' > '" + log + "' 2>&1";
        int status = system(command.c_str());
        if (status != 0) {
            std::ifstream in(log);
            std::stringstream messages;
            messages << in.rdbuf();
            ADD_FAILURE() << "tic failed on:\n" << source << "\n" << messages.str();
            return false;
        }
        return true;
    }

    // Makes this database the one the termcap layer reads.
    void use() const { setenv("TERMINFO", path_.c_str(), 1); }

private:
    std::string path_;
};

}  // namespace termtest

#endif
