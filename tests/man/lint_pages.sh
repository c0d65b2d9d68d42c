#!/bin/sh
# Formats every section-3 page in the given directory with all warnings on
# and fails when any formatter says anything at all.
#   lint_pages.sh MANDIR
set -u
mandir=$1

if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed (scripts/deps installs groff-base)" >&2
    exit 1
fi

pages=$(ls "$mandir"/*.3 2>/dev/null)
if [ -z "$pages" ]; then
    echo "no pages in $mandir" >&2
    exit 1
fi

status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for page in $pages; do
    # The typesetter's default width, then a terminal's 80 columns and a
    # narrow one: a line that cannot be broken warns only at some widths.
    for args in "" "-Tutf8 -rLL=80n" "-Tutf8 -rLL=60n"; do
        # shellcheck disable=SC2086
        groff -ww -z -man $args "$page" >"$out" 2>&1
        if [ -s "$out" ]; then
            echo "== groff -ww -z -man $args $page" >&2
            cat "$out" >&2
            status=1
        fi
    done
    # What a reader gets: the page viewer at 80 columns.
    if command -v man >/dev/null 2>&1; then
        MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" >/dev/null 2>"$out"
        if [ -s "$out" ]; then
            echo "== man -l $page" >&2
            cat "$out" >&2
            status=1
        fi
    fi
done
[ $status = 0 ] && echo "formatted cleanly:" $pages
exit $status
