#!/bin/sh
# Builds every C program in the EXAMPLES sections of the pages as a reader
# would: C99 with every warning an error and no feature macro beyond those
# the example defines itself, so that an example that no longer matches the
# interface, or calls a function its headers do not declare under C99,
# fails.  With a library directory, each program is also linked against the
# library and run with a few lines of input, and must exit with status 0.
#   compile_examples.sh SOURCE_DIR MANDIR [LIBRARY_DIR]
# EXAMPLE_CFLAGS adds compiler flags (the sanitizer build's).
set -u
src=$1
mandir=$2
libdir=${3:-}
cc=${CC:-cc}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
found=0
for page in "$mandir"/*.3; do
    name=$(basename "$page" .3)
    # Each .EX ... .EE block with an #include line is a program.  The roff
    # escapes used in examples are turned back into C.
    awk -v out="$tmp/$name" '
        /^\.EX/ { block++; text = ""; inside = 1; next }
        /^\.EE/ {
            inside = 0
            if (text ~ /(^|\n)#include/) print text > (out "_" block ".c")
            next
        }
        inside {
            line = $0
            gsub(/\\\(aq/, "\047", line)
            gsub(/\\\(dq/, "\"", line)
            gsub(/\\\(ti/, "~", line)
            gsub(/\\-/, "-", line)
            gsub(/\\e/, "\\", line)
            text = text line "\n"
        }' "$page"
done
mkdir "$tmp/home"
printf 'help\nhistory\nquit\n' >"$tmp/input"
for program in "$tmp"/*.c; do
    [ -f "$program" ] || continue
    found=$((found + 1))
    example=$(basename "$program" .c)
    if [ -z "$libdir" ]; then
        # shellcheck disable=SC2086
        "$cc" -std=c99 -Wall -Wextra -Werror ${EXAMPLE_CFLAGS:-} -fsyntax-only -I"$src/include" \
            "$program" 2>"$tmp/errors"
    else
        # shellcheck disable=SC2086
        "$cc" -std=c99 -Wall -Wextra -Werror ${EXAMPLE_CFLAGS:-} -I"$src/include" -o "$tmp/$example" \
            "$program" -L"$libdir" -lqrhistlb -Wl,-rpath,"$libdir" 2>"$tmp/errors"
    fi
    if [ $? != 0 ]; then
        echo "== $example does not build" >&2
        cat "$tmp/errors" >&2
        cat -n "$program" >&2
        status=1
        continue
    fi
    [ -n "$libdir" ] || continue
    # The examples may keep a history in the home directory.
    (cd "$tmp/home" && HOME="$tmp/home" TERM=dumb INPUTRC=/nonexistent/quorel-example-inputrc \
        timeout 30 "$tmp/$example" <"$tmp/input" >"$tmp/output" 2>&1)
    rc=$?
    if [ $rc != 0 ]; then
        echo "== $example exited with status $rc" >&2
        cat "$tmp/output" >&2
        status=1
    fi
done
if [ "$found" = 0 ]; then
    echo "no example programs found in $mandir" >&2
    exit 1
fi
if [ $status = 0 ]; then
    if [ -n "$libdir" ]; then echo "$found example programs build and run"; else echo "$found example programs compile"; fi
fi
exit $status
