#!/usr/bin/env bash
# Builds the fuzz targets with clang, runs each for a bounded time, then
# checks that every target covers the same edges however its corpus is
# ordered (same_coverage.sh).
#   tests/fuzz/run.sh [SECONDS [NAME...]]
# SECONDS per target (default 20; 0 builds and checks without fuzzing);
# NAMEs pick targets (default: all).  The targets are the fuzz_NAME.cc files
# here; each starts from its seed corpus, corpus/NAME, and keeps what it
# finds in a working corpus in the build directory (corpus-NAME), so runs
# build on each other.  Exits non-zero when a target crashes, leaks or runs
# out of time or memory; the input that did it is left in the build
# directory as NAME-crash-* (or leak-, timeout-, oom-).  The build directory
# is build-fuzz at the top, or QUOREL_FUZZ_BUILD; QUOREL_FUZZ_JOBS targets
# run at a time (default 1).
set -euo pipefail

seconds="${1:-20}"
[ $# -gt 0 ] && shift
here="$(cd "$(dirname "$0")" && pwd)"
build="${QUOREL_FUZZ_BUILD:-$here/../../build-fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

names=("$@")
if [ ${#names[@]} = 0 ]; then
    for source in "$here"/fuzz_*.cc; do
        name="$(basename "$source" .cc)"
        names+=("${name#fuzz_}")
    done
fi

# Fuzzes one target; its output goes to BUILD/NAME.log.
fuzz_one() {
    local target="$1"
    local work="$build/corpus-$target"
    mkdir -p "$work"
    local corpora=("$work")
    [ -d "$here/corpus/$target" ] && corpora+=("$here/corpus/$target")
    local options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096
                   -artifact_prefix="$build/$target-")
    case "$target" in
    init_line)
        # Its reports of bad lines go to stderr; the fuzzer keeps its own
        # copy of stderr for crashes.
        options+=(-close_fd_mask=2)
        ;;
    esac
    echo "fuzzing $target for ${seconds}s"
    if ! (cd "$build" && "./fuzz_$target" "${options[@]}" "${corpora[@]}" 2>"$build/$target.log"); then
        echo "fuzz_$target failed; see $build/$target.log" >&2
        tail -n 40 "$build/$target.log" >&2
        return 1
    fi
}

status=0
if [ "$seconds" -gt 0 ]; then
    jobs="${QUOREL_FUZZ_JOBS:-1}"
    running=0
    for target in "${names[@]}"; do
        fuzz_one "$target" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
fi

echo "checking that every target covers the same edges whatever ran before an input"
"$here/same_coverage.sh" "$build" || status=1
exit $status
