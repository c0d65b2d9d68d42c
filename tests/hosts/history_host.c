/*
 * A host that keeps a history: reads lines with the prompt given as its first
 * argument (default "> "), adds every non-empty line to the history and
 * prints it in brackets; end of input prints [EOF].
 */
#include <stdio.h>
#include <stdlib.h>

#include <quorel/history.h>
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
        if (line[0] != '\0') add_history(line);
        printf("[%s]\n", line);
        fflush(stdout);
        free(line);
    }
}
