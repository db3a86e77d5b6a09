#!/usr/bin/env bash
# Set-up, configure, build and run the whole test suite.
# Runs the suite twice: the normal build (build/) and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/), where any report fails the test that caused it.
# Then builds the fuzz targets with clang (build-fuzz/, the library and the targets only, not
# run), so the tree keeps compiling with clang and the targets keep linking.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DMIVRA_SANITIZE=ON

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMIVRA_FUZZ=ON \
  -DMIVRA_TOOLS=OFF -DMIVRA_INSTALL=OFF -DBUILD_TESTING=OFF
cmake --build build-fuzz -j "$jobs"
