// The main of every test program: each test case runs in a process of its
// own.
//
// The library keeps its state in globals (keymaps, variables, the history
// list, the terminal's modes), so a case that runs after another one would
// start from whatever the first one left behind.  ctest already starts one
// process per case; this main gives a program started by hand, with or
// without --gtest_filter, the same isolation: it lists the selected cases,
// runs each in a forked child and sums up at the end.
//
// A run that selects a single case (as ctest's runs do) and
// QUOREL_TEST_ONE_PROCESS=1 in the environment run the cases in this
// process, as the stock main would.
//
// --gtest_list_tests lists the cases without the "# GetParam() = ..." and
// "# TypeParam = ..." remarks: ctest's names come from this listing, and a
// parameter that GoogleTest cannot print shows as its object's bytes, which
// made names of 300 characters (padding every line of the test log to that
// width) that changed from build to build.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// GoogleTest before 1.12 has the flags as plain variables.
#ifndef GTEST_FLAG_GET
#define GTEST_FLAG_GET(name) ::testing::GTEST_FLAG(name)
#define GTEST_FLAG_SET(name, value) (void)(::testing::GTEST_FLAG(name) = (value))
#endif

namespace {

// Reads everything from fd until end of file.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

// Parses the output of --gtest_list_tests into full case names, leaving out
// disabled cases unless the run asks for them.
std::vector<std::string> parse_test_list(const std::string &listing)
{
    std::vector<std::string> names;
    bool with_disabled = GTEST_FLAG_GET(also_run_disabled_tests);
    std::string suite;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // Typed and parameterized suites and cases carry a "  # ..." remark.
        bool is_case = line[0] == ' ';
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        size_t last = line.find(' ', first);
        std::string word = line.substr(first, last == std::string::npos ? std::string::npos : last - first);
        if (!is_case) {
            suite = word;  // keeps its trailing '.'
            continue;
        }
        if (!with_disabled && (word.rfind("DISABLED_", 0) == 0 || suite.rfind("DISABLED_", 0) == 0))
            continue;
        names.push_back(suite + word);
    }
    return names;
}

// Lets a child print GoogleTest's own listing of the cases the command line
// selects, and returns it in *listing; false when the child could not be
// run.
bool capture_test_list(std::string *listing)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return false;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[1]);
        GTEST_FLAG_SET(list_tests, true);
        int status = RUN_ALL_TESTS();
        fflush(stdout);
        exit(status);
    }
    close(pipe_fds[1]);
    *listing = read_all(pipe_fds[0]);
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lists the cases the command line selects; false when they could not be
// listed.
bool list_selected_tests(std::vector<std::string> *names)
{
    std::string listing;
    if (!capture_test_list(&listing))
        return false;
    *names = parse_test_list(listing);
    return true;
}

// Prints GoogleTest's listing with the remark after each suite and case
// name left out.
int print_plain_test_list(void)
{
    std::string listing;
    if (!capture_test_list(&listing)) {
        fprintf(stderr, "could not list the test cases\n");
        return 1;
    }
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        size_t remark = line.find("  #");
        if (remark != std::string::npos)
            line.erase(remark);
        printf("%s\n", line.c_str());
    }
    fflush(stdout);
    return 0;
}

// What a child prints: the failures and skips of its one case, since the
// parent prints the line that names the case and its outcome.
class FailurePrinter : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult &result) override
    {
        if (result.skipped()) {
            printf("[  SKIPPED ] %s\n", result.message());
        } else if (result.failed()) {
            printf("%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "unknown file",
                   result.line_number(), result.message());
        }
        fflush(stdout);
    }
};

// Runs one case in a forked child and returns its wait status.
int run_in_child(const std::string &name)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return -1;
    }
    if (pid == 0) {
        GTEST_FLAG_SET(filter, name);
        testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new FailurePrinter);
        int status = RUN_ALL_TESTS();
        fflush(stdout);
        // exit, not _exit: the sanitizer build's leak check runs at exit.
        exit(status);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Describes how a child ended, for the summary.
std::string describe_status(int status)
{
    char text[64];
    if (status == -1)
        snprintf(text, sizeof text, "could not be started");
    else if (WIFEXITED(status))
        snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(text, sizeof text, "killed by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
        snprintf(text, sizeof text, "wait status %d", status);
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    // Every case starts in the C locale whatever the developer's terminal
    // uses: a case about UTF-8 or an eight-bit character set sets its own.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return print_plain_test_list();
    const char *one_process = getenv("QUOREL_TEST_ONE_PROCESS");
    if (one_process && *one_process && strcmp(one_process, "0") != 0)
        return RUN_ALL_TESTS();
    // A filter that is one plain name (as ctest passes) selects one case.
    std::string filter = GTEST_FLAG_GET(filter);
    if (filter.find_first_of("*?:-") == std::string::npos)
        return RUN_ALL_TESTS();

    std::vector<std::string> names;
    if (!list_selected_tests(&names)) {
        fprintf(stderr, "could not list the test cases; running them in one process\n");
        return RUN_ALL_TESTS();
    }
    if (names.size() <= 1)
        return RUN_ALL_TESTS();

    printf("[==========] %zu test cases, each in its own process\n", names.size());
    std::vector<std::string> failed;
    auto all_start = std::chrono::steady_clock::now();
    for (const std::string &name : names) {
        printf("[ RUN      ] %s\n", name.c_str());
        auto start = std::chrono::steady_clock::now();
        int status = run_in_child(name);
        long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start).count());
        if (status == 0) {
            printf("[       OK ] %s (%ld ms)\n", name.c_str(), ms);
        } else {
            std::string how = describe_status(status);
            printf("[  FAILED  ] %s (%s, %ld ms)\n", name.c_str(), how.c_str(), ms);
            failed.push_back(name + " (" + how + ")");
        }
    }
    long all_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - all_start).count());
    printf("[==========] %zu test cases ran (%ld ms total)\n", names.size(), all_ms);
    printf("[  PASSED  ] %zu test cases\n", names.size() - failed.size());
    if (!failed.empty()) {
        printf("[  FAILED  ] %zu test cases, listed below:\n", failed.size());
        for (const std::string &line : failed)
            printf("[  FAILED  ] %s\n", line.c_str());
    }
    fflush(stdout);
    return failed.empty() ? 0 : 1;
}
