/*
 * A host that behaves as a job-control shell around a line-reading job, for
 * end-to-end tests of Control-Z and fg.  The job runs in its own process
 * group in the foreground of the terminal; it prints "pid=N", then reads
 * lines and prints each in brackets ([EOF] at end of input).  When the job
 * stops, this process takes the terminal back, prints [stopped], reads a
 * line from the terminal itself in the terminal's own mode, and on "fg"
 * gives the terminal back to the job and continues it.  When the job ends
 * it prints [exit N] or [killed by N].
 *
 * With "--exec PROGRAM ARGS..." the job runs that program instead (with the
 * default dispositions of the job-control signals and of SIGINT).
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <quorel/quorel.h>

static int run_job(const char *prompt)
{
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    printf("pid=%ld\n", (long)getpid());
    fflush(stdout);
    for (;;) {
        char *line = quorel(prompt);
        if (line == NULL) {
            printf("[EOF]\n");
            fflush(stdout);
            return 0;
        }
        printf("[%s]\n", line);
        fflush(stdout);
        free(line);
    }
}

int main(int argc, char **argv)
{
    const char *prompt = argc > 1 ? argv[1] : "> ";
    /* The shell hands the terminal to and fro while in the background. */
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    signal(SIGINT, SIG_IGN);

    pid_t job = fork();
    if (job < 0) return 2;
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        if (argc > 2 && strcmp(argv[1], "--exec") == 0) {
            signal(SIGTTOU, SIG_DFL);
            signal(SIGTTIN, SIG_DFL);
            signal(SIGTSTP, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            execv(argv[2], argv + 2);
            return 127;
        }
        return run_job(prompt);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);

    for (;;) {
        int status;
        if (waitpid(job, &status, WUNTRACED) < 0) return 2;
        if (WIFSTOPPED(status)) {
            tcsetpgrp(0, getpgrp());
            printf("[stopped]\n");
            fflush(stdout);
            char command[64];
            if (fgets(command, sizeof command, stdin) == NULL) {
                kill(-job, SIGHUP);
                kill(-job, SIGCONT);
                continue;
            }
            tcsetpgrp(0, job);
            kill(-job, SIGCONT);
            continue;
        }
        if (WIFSIGNALED(status))
            printf("[killed by %d]\n", WTERMSIG(status));
        else
            printf("[exit %d]\n", WEXITSTATUS(status));
        fflush(stdout);
        return 0;
    }
}
