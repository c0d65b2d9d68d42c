// A host's event loop in process: keys go into a pipe in whatever pieces a
// test chooses, qr_callback_read_char is called after each piece, and what
// the library writes is shown on an emulated screen.  Lines handed to the
// handler are recorded ("<EOF>" for the null at the end of input).
#ifndef QUOREL_TESTS_EVLOOP_LOOP_FIXTURE_H
#define QUOREL_TESTS_EVLOOP_LOOP_FIXTURE_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "quorel/history.h"
#include "core/chars.h"
#include "core/common.h"
#include "quorel/quorel.h"

namespace evtest {

// Lines the recording handlers received, in order.
inline std::vector<std::string> &received()
{
    static std::vector<std::string> lines;
    return lines;
}

// Records each line; the null at the end of input ends the session, as a
// host's handler does.
inline void record_line(char *line)
{
    if (line == nullptr) {
        received().push_back("<EOF>");
        qr_callback_handler_remove();
        return;
    }
    received().push_back(line);
    add_history(line);
    free(line);
}

class Loop {
public:
    explicit Loop(int rows = 24, int cols = 80) : screen_(rows, cols)
    {
        setenv("TERM", "xterm", 1);
        setenv("COLUMNS", std::to_string(cols).c_str(), 1);
        setenv("LINES", std::to_string(rows).c_str(), 1);
        setenv("INPUTRC", "/nonexistent/quorel-test-inputrc", 1);
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        input_ = fdopen(fds[0], "r");
        write_fd_ = fds[1];
        out_ = open_memstream(&out_buffer_, &out_length_);
        if (input_ == nullptr || out_ == nullptr) throw std::runtime_error("streams");
        screen_.set_output_processing(true);
        qr_instream = input_;
        qr_outstream = out_;
        received().clear();
        // The bell goes to the standard error stream; it is not looked at.
        fflush(stderr);
        saved_stderr_ = dup(2);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 2);
            close(null_fd);
        }
        // A loop that waits for input that never comes fails the case
        // instead of hanging the suite.
        alarm(20);
    }

    ~Loop()
    {
        qr_callback_handler_remove();
        qr_instream = nullptr;
        qr_outstream = nullptr;
        fclose(out_);
        free(out_buffer_);
        fclose(input_);
        if (write_fd_ >= 0) close(write_fd_);
        if (saved_stderr_ >= 0) {
            dup2(saved_stderr_, 2);
            close(saved_stderr_);
        }
    }

    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    // Puts keys into the input without reading them.
    void send(const std::string &keys)
    {
        if (!keys.empty() && write(write_fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("write");
    }

    // Puts keys into the input and calls the library once, as a host's
    // loop does when the input turns readable.
    void feed(const std::string &keys)
    {
        send(keys);
        qr_callback_read_char();
    }

    // Feeds keys one call per byte.
    void feed_each(const std::string &keys)
    {
        for (char c : keys) feed(std::string(1, c));
    }

    // Ends the input, as a closed terminal or pipe does.
    void close_input()
    {
        close(write_fd_);
        write_fd_ = -1;
    }

    // Bytes still unread in the input.
    int unread() const
    {
        int n = 0;
        ioctl(fileno(input_), FIONREAD, &n);
        return n;
    }

    // The emulated screen, brought up to date with the output.
    qrtest::Screen &screen()
    {
        fflush(out_);
        if (out_length_ > out_fed_) {
            screen_.feed(std::string(out_buffer_ + out_fed_, out_length_ - out_fed_));
            out_fed_ = out_length_;
        }
        return screen_;
    }

    // Everything written so far.
    std::string output()
    {
        fflush(out_);
        return std::string(out_buffer_, out_length_);
    }

private:
    qrtest::Screen screen_;
    FILE *input_ = nullptr;
    int write_fd_ = -1;
    char *out_buffer_ = nullptr;
    size_t out_length_ = 0;
    size_t out_fed_ = 0;
    FILE *out_ = nullptr;
    int saved_stderr_ = -1;
};

}  // namespace evtest

#endif
