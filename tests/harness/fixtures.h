// Small fixtures shared by the test programs: a capture of the standard
// error stream (where the library writes its bell and its init-file
// reports) and a private terminfo database of test terminals.
#ifndef QUOREL_TESTS_HARNESS_FIXTURES_H
#define QUOREL_TESTS_HARNESS_FIXTURES_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace qrtest {

// Everything written to file descriptor 2 while the object lives, or until
// text() is first called, which puts the stream back.
class StderrCapture {
public:
    StderrCapture()
    {
        fflush(stderr);
        file_ = tmpfile();
        saved_ = dup(2);
        if (file_ != nullptr) dup2(fileno(file_), 2);
    }
    ~StderrCapture()
    {
        restore();
        if (file_ != nullptr) fclose(file_);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // What was written so far; the capture ends here.
    std::string text()
    {
        restore();
        return contents();
    }

    // The number of BEL bytes written so far; the capture goes on.
    int bells()
    {
        fflush(stderr);
        int n = 0;
        for (char c : contents())
            if (c == '\a') n++;
        return n;
    }

private:
    std::string contents()
    {
        std::string out;
        if (file_ == nullptr) return out;
        fflush(file_);
        rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        fseek(file_, 0, SEEK_END);
        return out;
    }
    void restore()
    {
        if (saved_ < 0) return;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    FILE *file_ = nullptr;
    int saved_ = -1;
};

// Runs fn with the standard error stream captured; returns what it wrote.
template <typename F>
std::string capture_stderr(F fn)
{
    StderrCapture capture;
    fn();
    return capture.text();
}

// A stream that is a terminal, for output that the library sends only to a
// terminal (mode strings): the slave side of a pseudo-terminal in raw mode,
// whose bytes take() reads back from the master side.
class TerminalOutput {
public:
    TerminalOutput()
    {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        struct termios t;
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        stream_ = fdopen(dup(slave_), "w");
    }
    ~TerminalOutput()
    {
        if (stream_ != nullptr) fclose(stream_);
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    TerminalOutput(const TerminalOutput &) = delete;
    TerminalOutput &operator=(const TerminalOutput &) = delete;

    FILE *stream() const { return stream_; }
    int slave() const { return slave_; }

    // Everything written since the last call (the stream is flushed first).
    std::string take()
    {
        if (stream_ != nullptr) fflush(stream_);
        std::string out;
        char buffer[4096];
        for (;;) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, out.empty() ? 20 : 5) <= 0) break;
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    FILE *stream_ = nullptr;
};

// An init file for one test, with the given content, removed at the end.
class InitFile {
public:
    explicit InitFile(const std::string &content)
    {
        char pattern[] = "/tmp/quorel-inputrc-XXXXXX";
        int fd = mkstemp(pattern);
        path_ = pattern;
        if (fd >= 0) close(fd);
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~InitFile() { unlink(path_.c_str()); }
    InitFile(const InitFile &) = delete;
    InitFile &operator=(const InitFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A temporary terminfo database.  Entries are compiled by tic as they are
// added; the directory is removed when the object goes.
class TempTerminfo {
public:
    TempTerminfo()
    {
        char pattern[] = "/tmp/quorel-terminfo-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made != nullptr) path_ = made;
    }
    ~TempTerminfo()
    {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
        }
    }
    TempTerminfo(const TempTerminfo &) = delete;
    TempTerminfo &operator=(const TempTerminfo &) = delete;

    const std::string &path() const { return path_; }

    // Compiles terminfo source (one entry or several); true when tic
    // accepted it.  Failures are reported through the test, with tic's own
    // messages.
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

}  // namespace qrtest

#endif
