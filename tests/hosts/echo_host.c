/*
 * A minimal host for end-to-end tests: reads lines with the prompt given as
 * its first argument (default "> ") and prints each one in brackets, so a
 * test can tell the returned line from what the editor drew.
 */
#include <stdio.h>
#include <stdlib.h>

#include <quorel/quorel.h>

int main(int argc, char **argv)
{
    const char *prompt = argc > 1 ? argv[1] : "> ";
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
