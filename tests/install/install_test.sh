#!/bin/sh
# Installs the built library into a temporary prefix whose name holds
# spaces, checks what landed there, and builds and runs a small C program
# against it twice: through pkg-config and through find_package(quorel).
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR CC [EXTRA_CFLAGS]
set -u
cmake="$1"
build="$2"
source="$3"
cc="$4"
extra="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorel install XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; exit 1; }

# ---- What was installed
pcfile="$(find "$prefix" -name quorel.pc)"
config="$(find "$prefix" -name quorelConfig.cmake)"
libdir="$(dirname "$(find "$prefix" -name 'libqrhistlb.so.*.*.*')")"
[ -n "$pcfile" ] || fail "no pkg-config file"
[ -n "$config" ] || fail "no CMake package file"
for header in quorel.h history.h tilde.h; do
    [ -f "$prefix/include/quorel/$header" ] || fail "header quorel/$header"
done
[ "$(readlink "$libdir/libqrhistlb.so")" = libqrhistlb.so.2 ] || fail "development link libqrhistlb.so -> libqrhistlb.so.2"
[ -f "$libdir/libqrhistlb.so.2" ] || fail "SONAME link libqrhistlb.so.2"
soname="$(objdump -p "$libdir/libqrhistlb.so.2" 2>/dev/null | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = libqrhistlb.so.2 ] || fail "SONAME is '$soname'"
pages_in_source=$(ls "$source"/man/*.3 2>/dev/null | wc -l)
pages_installed=$(ls "$prefix"/share/man/man3/*.3 2>/dev/null | wc -l)
[ "$pages_in_source" -eq "$pages_installed" ] || fail "$pages_installed of $pages_in_source reference pages installed"

# Runs a built consumer and checks its report.
check_run() {
    out="$("$1" 2>&1)"
    case "$out" in
        "consumer: library 2.1, all good") echo "$2: $out" ;;
        *) fail "$2 program: $out" ;;
    esac
}

# ---- Through pkg-config
if command -v pkg-config >/dev/null 2>&1; then
    flags="$(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs quorel)" || fail "pkg-config quorel"
    # pkg-config escapes the blanks in the prefix; eval undoes that.
    eval "set -- $flags"
    if $cc $extra -std=c99 -Wall -Werror "$here/consumer.c" "$@" -Wl,-rpath,"$libdir" -o "$work/by-pkg-config" \
        >"$work/pc-build.log" 2>&1; then
        check_run "$work/by-pkg-config" pkg-config
    else
        cat "$work/pc-build.log"
        fail "build through pkg-config"
    fi
else
    echo "pkg-config is not installed: that half is left out"
fi

# ---- Through find_package
mkdir -p "$work/consumer"
cp "$here/consumer.c" "$work/consumer/"
cat >"$work/consumer/CMakeLists.txt" <<'LIST'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(quorel 2.1 REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE quorel::qrhistlb)
LIST
if "$cmake" -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" >"$work/cmake-build.log" 2>&1 &&
    "$cmake" --build "$work/consumer/build" >>"$work/cmake-build.log" 2>&1; then
    check_run "$work/consumer/build/consumer" find_package
else
    cat "$work/cmake-build.log"
    fail "build through find_package"
fi

[ "$failures" -eq 0 ] || exit 1
exit 0
