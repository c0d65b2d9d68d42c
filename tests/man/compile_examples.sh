#!/bin/sh
# Compiles every C program in the EXAMPLES sections of the pages against the
# public headers, so that an example that no longer matches the interface
# fails.  Only the syntax and the types are checked: nothing is linked.
#   compile_examples.sh SOURCE_DIR MANDIR
set -u
src=$1
mandir=$2
cc=${CC:-cc}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
found=0
for page in "$mandir"/*.3; do
    name=$(basename "$page" .3)
    # Each .EX ... .EE block that starts with an #include is a program.
    # The roff escapes used in examples are turned back into C.
    awk -v out="$tmp/$name" '
        /^\.EX/ { block++; text = ""; inside = 1; next }
        /^\.EE/ {
            inside = 0
            if (text ~ /^#include/) print text > (out "_" block ".c")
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
for program in "$tmp"/*.c; do
    [ -f "$program" ] || continue
    found=$((found + 1))
    if ! "$cc" -std=c99 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Werror -fsyntax-only \
        -I"$src/include" "$program" 2>"$tmp/errors"; then
        echo "== $(basename "$program")" >&2
        cat "$tmp/errors" >&2
        cat -n "$program" >&2
        status=1
    fi
done
if [ "$found" = 0 ]; then
    echo "no example programs found in $mandir" >&2
    exit 1
fi
[ $status = 0 ] && echo "$found example programs compile"
exit $status
