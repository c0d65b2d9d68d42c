#!/bin/sh
# quorel taken in by a parent project with add_subdirectory, on a machine
# where CMake finds neither pkg-config, GoogleTest, libvterm nor Google
# Benchmark: the parent's own settings (C++17, hidden symbols, static
# libraries, no position-independent code, its own testing) must not reach
# into quorel, the library must build and serve the parent's program, and
# quorel's tests and benchmarks stay out.  Then quorel on its own on the same
# machine: it configures, leaving its tests out with a message, and still
# offers the library and the demo.
#
#   subproject_test.sh CMAKE SOURCE_DIR CC CXX
set -u
cmake="$1"
source="$2"
cc="$3"
cxx="$4"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorel parent XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
no_test_deps="-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"

mkdir -p "$work/parent"
cp "$here/consumer.c" "$work/parent/"
cat >"$work/parent/CMakeLists.txt" <<LIST
cmake_minimum_required(VERSION 3.21)
project(parent C CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(BUILD_SHARED_LIBS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
option(QUOREL_SANITIZE "the parent's own idea of this option" OFF)
include(CTest)
add_subdirectory("$source" quorel)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE quorel::qrhistlb)
add_test(NAME consumer COMMAND consumer)
LIST

# A parent build with its own tests, and none of quorel's.
if "$cmake" -S "$work/parent" -B "$work/parent/build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        $no_test_deps >"$work/parent.log" 2>&1 &&
    "$cmake" --build "$work/parent/build" -j 2 >>"$work/parent.log" 2>&1; then
    out="$("$work/parent/build/consumer" 2>&1)"
    [ "$out" = "consumer: library 2.1, all good" ] || fail "the parent's program: $out"
    echo "parent project: $out"
    tests="$(cd "$work/parent/build" && ctest -N 2>/dev/null | grep -c 'Test *#')"
    [ "$tests" -eq 1 ] || fail "the parent's build lists $tests tests; only its own one belongs there"
    [ -e "$work/parent/build/quorel/examples/quorel-demo" ] && fail "the demo was built for the parent"
    [ -e "$work/parent/build/quorel/tests" ] && fail "quorel's tests were configured for the parent"
else
    tail -n 40 "$work/parent.log"
    fail "parent project build"
fi

# quorel on its own without the test dependencies.
if "$cmake" -S "$source" -B "$work/alone" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        $no_test_deps >"$work/alone.log" 2>&1; then
    grep -q "The tests need GoogleTest" "$work/alone.log" || fail "no message that the tests are left out"
    targets="$("$cmake" --build "$work/alone" --target help 2>/dev/null)"
    for target in qrhistlb quorel-demo; do
        echo "$targets" | grep -q "\\.\\.\\. $target\$" || fail "no $target target without the test dependencies"
    done
    echo "$targets" | grep -q "\\.\\.\\. core_test\$" && fail "core_test configured without GoogleTest"
    echo "alone without test dependencies: configured, library and demo offered"
else
    cat "$work/alone.log"
    fail "configure without the test dependencies"
fi
# ... unless the caller insists on them.
if "$cmake" -S "$source" -B "$work/strict" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DQUOREL_REQUIRE_TEST_DEPS=ON $no_test_deps >"$work/strict.log" 2>&1; then
    fail "QUOREL_REQUIRE_TEST_DEPS=ON configured without GoogleTest"
fi

[ "$failures" -eq 0 ] || exit 1
exit 0
