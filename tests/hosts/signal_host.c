/*
 * A host for end-to-end tests of signals while a line is read.  The first
 * argument chooses the host's own dispositions for SIGINT, SIGALRM and
 * SIGTERM:
 *   default  all three left at their default action; the lines are read in
 *            a child process, and this process reports how the child ended
 *            as "[exit N]" or "[killed by N]"
 *   ignore   SIGINT ignored, counting handlers for the other two
 *   handler  counting handlers that return, for all three
 * In default mode the quit and hang-up signals keep their default action
 * too (without a core file).  With QUOREL_HOST_GETC set, the lines are read
 * through the host's own qr_getc_function.
 * The process reading lines first prints "pid=N".  After each line it prints
 *   [LINE] int=I alrm=A term=T during=D after=X
 * with the number of each signal its handlers saw, the SIGINT disposition
 * found by the startup hook while the line was read (ign, dfl, host, or
 * library), and whether all three dispositions are the host's own again after
 * the call (host or changed).  End of input prints [EOF].
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <unistd.h>

#include <quorel/quorel.h>

static volatile sig_atomic_t int_count, alrm_count, term_count;
static void (*host_disposition[3])(int);
static const int host_signals[3] = {SIGINT, SIGALRM, SIGTERM};
static const char *during = "none";

/* When QUOREL_SIGNAL_MARK names a file, each handled signal appends a byte
 * to it, so a test can tell that the handler has run before it types on. */
static int mark_fd = -1;

static void count_signal(int sig)
{
    if (sig == SIGINT) int_count++;
    if (sig == SIGALRM) alrm_count++;
    if (sig == SIGTERM) term_count++;
    if (mark_fd >= 0) (void)!write(mark_fd, "s", 1);
}

static void (*current_disposition(int sig))(int)
{
    struct sigaction a;
    sigaction(sig, NULL, &a);
    return a.sa_handler;
}

static int look_at_sigint(void)
{
    void (*h)(int) = current_disposition(SIGINT);
    if (h == SIG_IGN) during = "ign";
    else if (h == SIG_DFL) during = "dfl";
    else if (h == count_signal) during = "host";
    else during = "library";
    return 0;
}

static void set_disposition(int index, void (*handler)(int))
{
    struct sigaction a;
    memset(&a, 0, sizeof a);
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(host_signals[index], &a, NULL);
    host_disposition[index] = handler;
}

/* The host's own key reader: one byte from the input stream's descriptor. */
static int host_getc(FILE *stream)
{
    unsigned char c;
    for (;;) {
        ssize_t n = read(fileno(stream), &c, 1);
        if (n == 1) return c;
        if (n == 0 || errno != EINTR) return -1;
    }
}

static int read_lines(const char *prompt)
{
    const char *own = getenv("QUOREL_HOST_GETC");
    if (own != NULL && own[0] != '\0') qr_getc_function = host_getc;
    printf("pid=%ld\n", (long)getpid());
    fflush(stdout);
    qr_startup_hook = look_at_sigint;
    for (;;) {
        char *line = quorel(prompt);
        if (line == NULL) {
            printf("[EOF]\n");
            fflush(stdout);
            return 0;
        }
        int same = 1;
        for (int i = 0; i < 3; i++)
            if (current_disposition(host_signals[i]) != host_disposition[i]) same = 0;
        printf("[%s] int=%d alrm=%d term=%d during=%s after=%s\n", line, (int)int_count,
               (int)alrm_count, (int)term_count, during, same ? "host" : "changed");
        fflush(stdout);
        free(line);
    }
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "handler";
    const char *prompt = argc > 2 ? argv[2] : "> ";
    const char *mark = getenv("QUOREL_SIGNAL_MARK");

    if (mark != NULL && mark[0] != '\0') mark_fd = open(mark, O_WRONLY | O_APPEND | O_CREAT, 0600);

    if (strcmp(mode, "default") == 0) {
        /* The interrupt key reaches the whole foreground group: this
         * process ignores it and outlives the child to report. */
        signal(SIGINT, SIG_IGN);
        signal(SIGQUIT, SIG_IGN);
        pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(SIGQUIT, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            for (int i = 0; i < 3; i++) set_disposition(i, SIG_DFL);
            return read_lines(prompt);
        }
        int status;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR) return 2;
        if (WIFSIGNALED(status)) printf("[killed by %d]\n", WTERMSIG(status));
        else printf("[exit %d]\n", WEXITSTATUS(status));
        fflush(stdout);
        return 0;
    }
    if (strcmp(mode, "ignore") == 0) {
        set_disposition(0, SIG_IGN);
        set_disposition(1, count_signal);
        set_disposition(2, count_signal);
        return read_lines(prompt);
    }
    if (strcmp(mode, "handler") == 0) {
        for (int i = 0; i < 3; i++) set_disposition(i, count_signal);
        return read_lines(prompt);
    }
    return 2;
}
