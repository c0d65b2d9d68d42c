/*
 * A small interactive shell on the quorel library: it prompts, reads lines
 * with full editing, and shows each line it got.  Type "exit" or press
 * Control-D on an empty line to leave.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quorel/history.h>
#include <quorel/quorel.h>

int main(void)
{
    qr_quorel_name = "quorel-demo";
    for (;;) {
        char *line = quorel("demo> ");
        if (line == NULL) {
            printf("\n");
            break;
        }
        if (strcmp(line, "exit") == 0) {
            free(line);
            break;
        }
        if (line[0] != '\0') add_history(line);
        printf("got: \"%s\"\n", line);
        fflush(stdout);
        free(line);
    }
    return 0;
}
