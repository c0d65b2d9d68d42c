#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   tests/fuzz/run.sh [seconds-per-target]   (default 20)
# Exits non-zero when a target crashes; the input that did it is left in
# the build directory as crash-*.
set -euo pipefail

seconds="${1:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
build="${QUOREL_FUZZ_BUILD:-$here/../../build-fuzz}"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

status=0
for target in keyseq init_line complete history_expand history_file search_keys paste; do
    work="$build/corpus-$target"
    mkdir -p "$work"
    leaks=1
    options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096
             -artifact_prefix="$build/$target-")
    if [ "$target" = init_line ]; then
        # Its reports go to stderr; the fuzzer keeps its own copy for crashes.
        # Bindings that replace a prefix leave its keymap behind on purpose
        # (keymaps may be shared), so leak checks would only report that;
        # the target puts the built-in keymaps back after every input.
        options+=(-close_fd_mask=2 -detect_leaks=0)
        leaks=0
    fi
    echo "fuzzing $target for ${seconds}s"
    if ! (cd "$build" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=$leaks" "./fuzz_$target" "${options[@]}" "$work" "$here/corpus/$target" 2>"$build/$target.log"); then
        echo "fuzz_$target failed; see $build/$target.log" >&2
        tail -n 40 "$build/$target.log" >&2
        status=1
    fi
done
exit $status
