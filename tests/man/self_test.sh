#!/bin/sh
# Runs a page check against a deliberately broken copy of the pages and
# succeeds only when the check fails there and names the fault.
#   self_test.sh lint|exports|examples|runs TEST_DIR SOURCE_DIR [LIBRARY_DIR]
set -u
kind=$1
here=$2
src=$3
libdir=${4:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src"/man/*.3 "$tmp"/

case $kind in
lint)
    # An undefined macro: the formatter warns about it only with -ww.
    printf '.XQ never defined\n' >>"$tmp/quorel_tilde.3"
    expect="XQ"
    sh "$here/lint_pages.sh" "$tmp" >"$tmp/log" 2>&1
    ;;
exports)
    # Drop every mention of one export from its page.
    sed -i 's/history_truncate_file/xx_removed_xx/g' "$tmp/quorel_history.3"
    expect="history_truncate_file"
    sh "$here/check_exports.sh" "$src" "$tmp" >"$tmp/log" 2>&1
    ;;
examples)
    # An example that calls a function with the wrong arguments.
    sed -i 's/quorel("demo> ")/quorel("demo> ", 1)/' "$tmp/quorel.3"
    expect="quorel"
    sh "$here/compile_examples.sh" "$src" "$tmp" >"$tmp/log" 2>&1
    ;;
runs)
    # An example that builds but hands the library a string it cannot free.
    sed -i 's|strdup("/srv/www")|(char *)"/srv/www"|' "$tmp/quorel_tilde.3"
    expect="quorel_tilde_1 exited"
    sh "$here/compile_examples.sh" "$src" "$tmp" "$libdir" >"$tmp/log" 2>&1
    ;;
*)
    echo "unknown check $kind" >&2
    exit 2
    ;;
esac
rc=$?
cat "$tmp/log"
if [ $rc = 0 ]; then
    echo "the $kind check passed a broken page" >&2
    exit 1
fi
if ! grep -q "$expect" "$tmp/log"; then
    echo "the $kind check failed without naming $expect" >&2
    exit 1
fi
echo "the $kind check caught the broken page"
