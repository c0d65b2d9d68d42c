/*
 * A host that sets up its terminal before reading lines, for end-to-end
 * tests of the terminal's modes.  Arguments after the prompt:
 *   eof=N erase=N kill=N susp=N   set that control character to N
 *   noecho                        turn the terminal's echo off
 * Each line is printed in brackets, end of input as [EOF].
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <quorel/quorel.h>

int main(int argc, char **argv)
{
    const char *prompt = argc > 1 ? argv[1] : "> ";
    struct termios t;
    if (tcgetattr(0, &t) != 0) return 2;
    for (int i = 2; i < argc; i++) {
        const char *a = argv[i];
        if (strncmp(a, "eof=", 4) == 0) t.c_cc[VEOF] = (cc_t)atoi(a + 4);
        else if (strncmp(a, "erase=", 6) == 0) t.c_cc[VERASE] = (cc_t)atoi(a + 6);
        else if (strncmp(a, "kill=", 5) == 0) t.c_cc[VKILL] = (cc_t)atoi(a + 5);
        else if (strncmp(a, "susp=", 5) == 0) t.c_cc[VSUSP] = (cc_t)atoi(a + 5);
        else if (strcmp(a, "noecho") == 0) t.c_lflag &= ~(tcflag_t)ECHO;
        else return 2;
    }
    if (tcsetattr(0, TCSANOW, &t) != 0) return 2;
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
