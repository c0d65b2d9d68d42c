/*
 * A program built against an installed quorel, the way a user of the
 * library builds one: it includes the installed headers, links the
 * installed library, reads one line through the editor and keeps it in the
 * history.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quorel/history.h>
#include <quorel/quorel.h>
#include <quorel/tilde.h>

int main(void)
{
    FILE *in = tmpfile();
    FILE *out = tmpfile();
    char *line;
    char *home;
    int ok = 1;

    if (in == NULL || out == NULL) return 2;
    fputs("installed line\n", in);
    rewind(in);
    qr_instream = in;
    qr_outstream = out;

    line = quorel("> ");
    if (line == NULL || strcmp(line, "installed line") != 0) ok = 0;
    if (line != NULL) add_history(line);
    free(line);
    if (history_length != 1) ok = 0;

    home = tilde_expand("~root");
    if (home == NULL || home[0] != '/') ok = 0;
    free(home);

    printf("consumer: library %s, %s\n", qr_library_version, ok ? "all good" : "FAILED");
    return ok ? 0 : 1;
}
