#!/bin/sh
# Every name in exports.list must be documented in the page for the header
# that declares it: once in the page's SYNOPSIS and again in its text.
#   check_exports.sh SOURCE_DIR MANDIR
set -u
src=$1
mandir=$2

# The page that documents each public header.
page_for_header() {
    case $1 in
        quorel.h) echo quorel.3 ;;
        history.h) echo quorel_history.3 ;;
        tilde.h) echo quorel_tilde.3 ;;
        *) echo "" ;;
    esac
}

status=0
checked=0
names=$(awk '!/^#/ && NF >= 2 { print $2 }' "$src/exports.list")
[ -n "$names" ] || { echo "no names in $src/exports.list" >&2; exit 1; }
for name in $names; do
    headers=$(grep -lw -- "$name" "$src"/include/quorel/*.h)
    count=$(printf '%s\n' $headers | grep -c .)
    if [ "$count" != 1 ]; then
        echo "$name: declared in $count public headers:" $headers >&2
        status=1
        continue
    fi
    header=$(basename "$headers")
    page=$(page_for_header "$header")
    if [ -z "$page" ]; then
        echo "$name: no page is assigned to $header" >&2
        status=1
        continue
    fi
    file="$mandir/$page"
    if [ ! -f "$file" ]; then
        echo "$name: $file is missing" >&2
        status=1
        continue
    fi
    # A name is a whole word: letters, digits and underscores around it end it.
    in_synopsis=$(awk -v n="$name" '
        /^\.SH/ { s = ($0 ~ /^\.SH +"?SYNOPSIS/) }
        s && match($0, "(^|[^A-Za-z0-9_])" n "([^A-Za-z0-9_]|$)") { c++ }
        END { print c + 0 }' "$file")
    in_text=$(awk -v n="$name" '
        /^\.SH/ { s = ($0 ~ /^\.SH +"?SYNOPSIS/); after = after || !s && seen; seen = seen || s }
        /^\.SH/ { next }
        after && match($0, "(^|[^A-Za-z0-9_])" n "([^A-Za-z0-9_]|$)") { c++ }
        END { print c + 0 }' "$file")
    if [ "$in_synopsis" = 0 ]; then
        echo "$name ($header): not in the SYNOPSIS of $page" >&2
        status=1
    fi
    if [ "$in_text" = 0 ]; then
        echo "$name ($header): not described in $page after its SYNOPSIS" >&2
        status=1
    fi
    checked=$((checked + 1))
done
[ $status = 0 ] && echo "$checked exported names documented"
exit $status
