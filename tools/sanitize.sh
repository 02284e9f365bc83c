#!/usr/bin/env bash
# Builds the whole program, its tools and its tests with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (CMake option MH_SANITIZE_ALL)
# into build-sanitize/, then runs the whole suite headless. Exits non-zero
# when a test fails or a sanitizer reports; the reports are in the failing
# tests' output (and in build-sanitize/Testing/Temporary/LastTest.log).
#   tools/sanitize.sh [ctest arguments, e.g. -R tst_inifile]
# Known leaks of libraries are suppressed in tools/sanitize/lsan.supp.
set -euo pipefail

MH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MH_BUILD="${MH_SANITIZE_BUILD:-$MH_ROOT/build-sanitize}"

if [ ! -f "$MH_BUILD/build.ninja" ]; then
  cmake -S "$MH_ROOT" -B "$MH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMH_SANITIZE_ALL=ON
fi
cmake --build "$MH_BUILD" -j"${MH_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$MH_ROOT/tools/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$MH_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${MH_JOBS:-$(nproc)}" --timeout 900 "$@"
