/*
 * A host that reads one line with the library and then reads whatever else
 * is on its standard input itself, as a shell does when it runs a command
 * that reads the terminal.  Prints the line in brackets, then everything it
 * read afterwards as [rest:...] with \r and \n written out, once nothing
 * more arrives for half a second (or at end of input).
 */
#define _POSIX_C_SOURCE 200809L
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <quorel/quorel.h>

int main(int argc, char **argv)
{
    const char *prompt = argc > 1 ? argv[1] : "> ";
    char *line = quorel(prompt);
    if (line == NULL)
        printf("[EOF]\n");
    else
        printf("[%s]\n", line);
    fflush(stdout);
    free(line);

    char rest[4096];
    size_t used = 0;
    for (;;) {
        struct pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) break;
        ssize_t n = read(0, rest + used, sizeof rest - 1 - used);
        if (n <= 0) break;
        used += (size_t)n;
        if (used >= sizeof rest - 1) break;
    }
    printf("[rest:");
    for (size_t i = 0; i < used; i++) {
        if (rest[i] == '\r') printf("\\r");
        else if (rest[i] == '\n') printf("\\n");
        else putchar(rest[i]);
    }
    printf("]\n");
    fflush(stdout);
    return 0;
}
