#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer (warnings
# are errors) and runs every test, then the fuzz targets for 20 s each. Each end-to-end test starts the
# sound server it needs itself.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build-tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREVANT_SANITIZE=ON -DAUREVANT_WERROR=ON \
  -DAUREVANT_BENCHMARKS=OFF
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --timeout 900

# The fuzz targets for the files read from outside, 20 seconds each.
./scripts/fuzz.sh 20
