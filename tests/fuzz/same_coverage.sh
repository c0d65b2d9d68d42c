#!/usr/bin/env bash
# Checks that every fuzz target starts each input from the same state: a
# target run over its corpus, then again over the corpus twice in one
# process and in another order, must cover exactly the same edges (the
# "cov:" figure libFuzzer prints).  State left behind by one input
# (a kill ring, an editing mode, a keymap, a remembered search) would send a
# later input down other paths and show up as more coverage; a crash such a
# target reports might then not happen again from its own input.  The
# second run starts in an empty directory of its own, so that a target that
# reads the current directory (which the fuzzer fills) shows up too.
#   tests/fuzz/same_coverage.sh [BUILD_DIR]
# BUILD_DIR holds the targets (default: build-fuzz at the top, as run.sh
# makes it).  Each target's corpus is its seed corpus (corpus/NAME) and the
# working corpus run.sh keeps (BUILD_DIR/corpus-NAME) when there is one.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-${QUOREL_FUZZ_BUILD:-$here/../../build-fuzz}}" && pwd)" || exit 1
elsewhere="$(mktemp -d)"
trap 'rm -rf "$elsewhere"' EXIT

# The edges a run covered, as its last "cov: N" figure.  The features
# ("ft:") are not compared: they include how deep the stack went, which
# varies with address-space randomisation and with the order of the inputs
# even in a target that keeps no state at all.
coverage() {
    local log="$1"
    shift
    # Leaks are run.sh's business; artifacts go to the build directory.
    # No per-input timeout: libFuzzer keeps one with an interval timer whose
    # SIGALRM, once a long run reaches it, lands inside the editor and is
    # handled there, covering the signal code in one run and not the other.
    # A hang is stopped from outside instead.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        timeout 1800 "$@" -runs=0 -detect_leaks=0 -timeout=0 -rss_limit_mb=4096 -artifact_prefix="$build/" >"$log" 2>&1 || {
        echo "failed: $*" >&2
        tail -n 20 "$log" >&2
        return 1
    }
    grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -n 1 | sed -E 's/.*(cov: [0-9]+).*/\1/'
}

status=0
checked=0
for source in "$here"/fuzz_*.cc; do
    name="$(basename "$source" .cc)"
    target="${name#fuzz_}"
    program="$build/$name"
    if [ ! -x "$program" ]; then
        echo "$name: not built in $build (run tests/fuzz/run.sh first)" >&2
        status=1
        continue
    fi
    corpora=()
    for dir in "$here/corpus/$target" "$build/corpus-$target"; do
        [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && corpora+=("$dir")
    done
    if [ ${#corpora[@]} = 0 ]; then
        echo "$name: no corpus" >&2
        status=1
        continue
    fi
    # Inputs of one size run in an order the seed decides.
    once="$(cd "$build" && coverage "$build/$target-once.log" "$program" -seed=1 "${corpora[@]}")" || { status=1; continue; }
    twice="$(cd "$elsewhere" && coverage "$build/$target-twice.log" "$program" -seed=2 "${corpora[@]}" "${corpora[@]}")" || { status=1; continue; }
    inputs="$(find "${corpora[@]}" -type f | wc -l)"
    if [ -z "$once" ] || [ "$once" != "$twice" ]; then
        echo "$name: $inputs inputs once: ${once:-no figures}; twice: ${twice:-no figures}: an input's path depends on the inputs before it" >&2
        status=1
    else
        echo "$name: $inputs inputs, once and twice: $once"
    fi
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "no fuzz targets found" >&2; exit 1; }
exit $status
