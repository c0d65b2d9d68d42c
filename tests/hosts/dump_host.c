/*
 * A host that lists its bindings and macros in init-file form on standard
 * output.  The first argument is the value of convert-meta ("on" or "off");
 * a second one names an init file read before the listing.  Used to read a
 * listing back in a fresh process.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

#include <quorel/quorel.h>

int main(int argc, char **argv)
{
    /* The library's own start-up (the ANSI cursor keys included), with no
     * init file of the user's and a terminal that takes no set-up string
     * on the output the listing goes to. */
    setenv("INPUTRC", "/nonexistent/quorel-dump-host-inputrc", 1);
    setenv("TERM", "dumb", 1);
    qr_initialize();
    qr_variable_bind("convert-meta", argc > 1 ? argv[1] : "on");
    if (argc > 2 && qr_read_init_file(argv[2]) != 0) {
        fprintf(stderr, "dump_host: cannot read %s\n", argv[2]);
        return 1;
    }
    qr_function_dumper(1);
    qr_macro_dumper(1);
    return 0;
}
