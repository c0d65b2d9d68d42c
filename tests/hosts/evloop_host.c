/*
 * A host with its own select loop that reads lines through the event-loop
 * interface.  Each line is shown as [line:...], the end of input as [EOF].
 *
 * Options:
 *   -t MS     a timer every MS milliseconds prints "tick N" above the line
 *   -n N      the timer stops after N ticks (default: runs on)
 *   -T N      a thread prints "thread N" lines 1..N above the line, one
 *             every half millisecond, then "thread done"
 *   -i        a SIGINT handler that only sets a flag; the loop then gives
 *             the line up, prints [interrupted] and installs the handler
 *             again (without it an interrupt has its default action).  The
 *             interrupt is kept blocked outside pselect, so that the flag
 *             cannot be set just after the loop looked at it.
 *   -v        vi editing
 *   -p TEXT   the prompt (default "> ")
 *   -w MS     the thread waits MS milliseconds before it starts
 *   -P        prints "pid=N" first
 *   -q        reads the lines with quorel() instead (the thread still prints)
 *
 * After a select interrupted by a signal the host calls
 * qr_callback_read_char, as the manual asks, so that a redraw after fg or a
 * resize happens at once.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <quorel/quorel.h>

static int running = 1;
static volatile sig_atomic_t interrupted = 0;
static const char *prompt = "> ";

static void on_line(char *line)
{
    if (line == NULL) {
        printf("[EOF]\n");
        fflush(stdout);
        running = 0;
        qr_callback_handler_remove();
        return;
    }
    printf("[line:%s]\n", line);
    fflush(stdout);
    free(line);
}

static void on_sigint(int sig)
{
    (void)sig;
    interrupted = 1;
}

static int thread_delay_ms = 0;

static void *thread_main(void *arg)
{
    int count = *(int *)arg;
    char text[64];
    struct timespec pause = {0, 500000};
    struct timespec delay = {thread_delay_ms / 1000, (thread_delay_ms % 1000) * 1000000L};
    int i;
    nanosleep(&delay, NULL);
    for (i = 1; i <= count; i++) {
        snprintf(text, sizeof text, "thread %d", i);
        qr_print_above(text);
        nanosleep(&pause, NULL);
    }
    qr_print_above("thread done");
    return NULL;
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char **argv)
{
    int timer_ms = 0;
    int max_ticks = -1;
    int thread_lines = 0;
    int ticks = 0;
    int opt;
    pthread_t thread;
    long long next_tick = 0;

    int plain = 0;
    int catch_interrupt = 0;
    sigset_t wait_mask;

    while ((opt = getopt(argc, argv, "t:n:T:ivp:Pqw:")) != -1) {
        switch (opt) {
        case 't': timer_ms = atoi(optarg); break;
        case 'n': max_ticks = atoi(optarg); break;
        case 'T': thread_lines = atoi(optarg); break;
        case 'i': {
            struct sigaction action;
            memset(&action, 0, sizeof action);
            action.sa_handler = on_sigint;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, NULL);
            catch_interrupt = 1;
            break;
        }
        case 'v': {
            /* The binding line is parsed in place. */
            char line[] = "set editing-mode vi";
            qr_parse_and_bind(line);
            break;
        }
        case 'p': prompt = optarg; break;
        case 'P':
            printf("pid=%ld\n", (long)getpid());
            fflush(stdout);
            break;
        case 'q': plain = 1; break;
        case 'w': thread_delay_ms = atoi(optarg); break;
        default: return 2;
        }
    }

    if (plain) {
        char *line;
        if (thread_lines > 0) pthread_create(&thread, NULL, thread_main, &thread_lines);
        while ((line = quorel(prompt)) != NULL) on_line(line);
        on_line(NULL);
        if (thread_lines > 0) pthread_join(thread, NULL);
        printf("[bye]\n");
        fflush(stdout);
        return 0;
    }

    sigprocmask(SIG_BLOCK, NULL, &wait_mask);
    if (catch_interrupt) {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        sigprocmask(SIG_BLOCK, &interrupt, &wait_mask);
    }
    qr_callback_handler_install(prompt, on_line);
    if (thread_lines > 0) pthread_create(&thread, NULL, thread_main, &thread_lines);
    if (timer_ms > 0) next_tick = now_ms() + timer_ms;

    while (running) {
        fd_set readable;
        struct timespec wait;
        struct timespec *timeout = NULL;
        int n;
        FD_ZERO(&readable);
        FD_SET(0, &readable);
        if (timer_ms > 0 && max_ticks != 0) {
            long long left = next_tick - now_ms();
            if (left < 0) left = 0;
            wait.tv_sec = (time_t)(left / 1000);
            wait.tv_nsec = (long)(left % 1000) * 1000000L;
            timeout = &wait;
        }
        n = pselect(1, &readable, NULL, NULL, timeout, &wait_mask);
        if (n < 0 && errno != EINTR) break;
        if (interrupted) {
            interrupted = 0;
            qr_callback_handler_remove();
            printf("[interrupted]\n");
            fflush(stdout);
            qr_callback_handler_install(prompt, on_line);
        } else if (n != 0) {
            qr_callback_read_char();
        }
        if (timer_ms > 0 && max_ticks != 0 && now_ms() >= next_tick) {
            char text[32];
            snprintf(text, sizeof text, "tick %d", ++ticks);
            qr_print_above(text);
            if (max_ticks > 0) max_ticks--;
            next_tick += timer_ms;
        }
    }

    if (thread_lines > 0) pthread_join(thread, NULL);
    qr_callback_handler_remove();
    printf("[bye]\n");
    fflush(stdout);
    return 0;
}
