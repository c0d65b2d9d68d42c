/*
 * A C99 host: includes all three public headers and drives the library
 * through them, reading a scripted line from a temporary file.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quorel/history.h>
#include <quorel/quorel.h>
#include <quorel/tilde.h>

/* Counts failed checks; the closing message and the exit status depend on it. */
static int failures = 0;

/* Records a failure and carries on, so one run reports every failing check. */
static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "c_host: failed: %s\n", what);
        failures++;
    }
}

int main(void)
{
    FILE *in = tmpfile();
    FILE *out = tmpfile();
    char *line;
    qr_keymap map;

    check(in != NULL && out != NULL, "temporary files");
    if (in == NULL || out == NULL) return 1;
    fputs("hello world\n", in);
    /* Rewinds so that quorel reads the scripted line from its start. */
    rewind(in);
    qr_instream = in;
    qr_outstream = out;

    check(strcmp(qr_library_version, "2.1") == 0, "library version");
    line = quorel("c> ");
    check(line != NULL && strcmp(line, "hello world") == 0, "line read through quorel");
    free(line);
    /* The one line is used up, so this call meets end of input. */
    line = quorel("c> ");
    check(line == NULL, "end of input gives a null line");

    map = qr_make_keymap();
    check(map[(unsigned char)'a'].kind == BIND_FUNCTION && map['a'].target.function != NULL, "typing keymap");
    /* qr_discard_keymap empties the map; the map array itself is then released with free. */
    qr_discard_keymap(map);
    free(map);

    check(emacs_standard_keymap[27].kind == BIND_KEYMAP, "ESC is a prefix in emacs keymap");
    qr_initialize_funmap();
    /* qr_initialize_funmap fills the table, whose first entry is expected to be "abort". */
    check(funmap != NULL && strcmp(funmap[0]->name, "abort") == 0, "command-name table");

    fclose(in);
    fclose(out);
    if (failures == 0) printf("c_host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
