#!/usr/bin/env bash
# The README's test command: installs what is missing, starts the servers the
# tests use, then builds and runs every test in three builds:
#   build/native  the normal build with every test
#   build/asan    the same tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/windows the whole program cross-built for Windows (its libraries
#                 built once per machine by scripts/windows-deps.sh), the
#                 tests that can run under Wine, then the package and the
#                 real program under Wine played as an operator
#                 (scripts/wine-operator.sh)
# and, when named ("wine"):
#   build/wine    velm_core and its tests only, cross-built for Windows and
#                 run under Wine: no Windows libraries needed, so a quick
#                 check of the core on a machine without them
# The normal build treats warnings as errors, so no warning comes back unseen.
# Pass the names of builds to run only some of them (e.g. "native wine").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native asan windows)

# Folders depend downwards only: fail before any build when one does not.
scripts/check-layers.sh

scripts/setup.sh

state="$root/build/services"
scripts/services.sh start "$state"
trap 'print_times; scripts/services.sh stop "$state"' EXIT
# shellcheck disable=SC1091
. "$state/env"
export VELM_REQUIRE_SERVERS=1

jobs=$(nproc)

# How long each step took, printed at the end (also when a step failed).
times=()
print_times() { [ ${#times[@]} -eq 0 ] || printf '%s\n' "${times[@]}"; }
timed() {  # label, command...
    local start=$SECONDS rc=0
    "${@:2}" || rc=$?
    times+=("$(printf '%-42s %5d s' "$1" $((SECONDS - start)))")
    return $rc
}

native_like() {  # name, build folder, extra cmake arguments...
    local name=$1 dir=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DVELM_BENCH=OFF "$@" >/dev/null
    timed "$name: build" cmake --build "$dir" -j "$jobs"
    timed "$name: tests" bash -c "cd '$dir' && ctest --output-on-failure -j $jobs"
}

wine_prefix() {  # the test programs' Wine prefix, booted
    export WINEPREFIX="$1/wine" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
    wine wineboot -i </dev/null >/dev/null 2>&1
}

run_wine() {
    local dir="$root/build/wine"
    wine_prefix "$dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    timed "wine: build" cmake --build "$dir" -j "$jobs"
    local rc=0
    timed "wine: tests under Wine" bash -c "cd '$dir' && ctest --output-on-failure" || rc=$?
    wineserver -k </dev/null >/dev/null 2>&1 || true
    return $rc
}

# The whole program for Windows: its libraries (built once per machine),
# the tests that can run under Wine, the package and the operator.
run_windows() {
    local dir="$root/build/windows"
    local deps
    timed "windows: libraries (cached or built)" scripts/windows-deps.sh
    deps=$(scripts/windows-deps.sh 2>/dev/null | tail -n 1)
    wine_prefix "$dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DVELM_WINDOWS_DEPS="$deps" >/dev/null
    timed "windows: build" cmake --build "$dir" -j "$jobs"
    local rc=0
    timed "windows: tests under Wine" bash -c "cd '$dir' && ctest --output-on-failure" || rc=$?
    wineserver -k </dev/null >/dev/null 2>&1 || true
    # The operator's run says what it finds even when a test failed.
    timed "windows: package, the program under Wine" scripts/wine-operator.sh "$dir" build/native ||
        rc=$?
    return $rc
}

for b in "${builds[@]}"; do
    echo "=== build: $b"
    case "$b" in
    native) native_like native build/native -DVELM_WERROR=ON ;;
    asan)
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            native_like asan build/asan -DVELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
        ;;
    wine) run_wine ;;
    windows) run_windows ;;
    *)
        echo "unknown build: $b" >&2
        exit 2
        ;;
    esac
done
echo "All test builds passed: ${builds[*]}"
