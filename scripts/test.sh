#!/usr/bin/env bash
# Builds and tests with both compilers the project supports, warnings as
# errors in each:
#   clang: AddressSanitizer and UndefinedBehaviorSanitizer (so the fuzz
#          targets build too), every test, the fuzz targets for a short
#          bounded time included (build/test);
#   g++:   a release build, the quick tests (ctest -LE slow) (build/gcc).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DNUVIK_SANITIZE=ON -DNUVIK_WERROR=ON -DNUVIK_TESTS=ON
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2

gcc_build=build/gcc
cmake -S . -B "$gcc_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DNUVIK_SANITIZE=OFF -DNUVIK_WERROR=ON -DNUVIK_TESTS=ON
cmake --build "$gcc_build" -j2
ctest --test-dir "$gcc_build" --output-on-failure -j2 -LE slow
