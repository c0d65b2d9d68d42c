/*
 * A minimal host for end-to-end tests: reads lines with the prompt given as
 * its first argument (default "> ") and prints each one in brackets, so a
 * test can tell the returned line from what the editor drew.  With
 * QUOREL_ECHO_SIZE set, each line is followed by the LINES and COLUMNS the
 * environment holds then.  With QUOREL_EXIT_KEY set, Control-O prints
 * [bye] and ends the process from inside the line being edited.
 */
#include <stdio.h>
#include <stdlib.h>

#include <quorel/quorel.h>

static int exit_now(int count, int key)
{
    (void)count;
    (void)key;
    printf("[bye]\n");
    exit(0);
}

int main(int argc, char **argv)
{
    const char *prompt = argc > 1 ? argv[1] : "> ";
    if (getenv("QUOREL_EXIT_KEY") != NULL) qr_bind_key(15, exit_now);
    for (;;) {
        char *line = quorel(prompt);
        if (line == NULL) {
            printf("[EOF]\n");
            fflush(stdout);
            return 0;
        }
        printf("[%s]\n", line);
        if (getenv("QUOREL_ECHO_SIZE") != NULL) {
            const char *lines = getenv("LINES");
            const char *columns = getenv("COLUMNS");
            printf("LINES=%s COLUMNS=%s\n", lines ? lines : "-", columns ? columns : "-");
        }
        fflush(stdout);
        free(line);
    }
}
