#!/usr/bin/env bash
# Installs what is needed and runs every check, one build after another:
#   1. AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors: every test.
#   2. An optimised build (RelWithDebInfo), warnings as errors, with the benchmarks: the
#      allocation budgets of the recording path, which the sanitizers' allocator would hide.
#   3. ThreadSanitizer: the ring between the capture thread and the recorder, the recorder thread
#      with its commands and published state, and the capture.
#   4. The fuzz targets for the files read from outside, 20 s each.
# Each test that needs a sound server or an X server starts its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# Prints how long the stage before took, then the next one's heading.
stage_name=""
stage_start=$SECONDS
stage() {
  if [ -n "$stage_name" ]; then echo "== $stage_name: $((SECONDS - stage_start)) s"; fi
  stage_name=$1
  stage_start=$SECONDS
  if [ -n "$stage_name" ]; then echo "== $stage_name"; fi
}

stage "Packages"
./scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=2

stage "1/4 AddressSanitizer and UndefinedBehaviorSanitizer: every test"
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREVANT_SANITIZE=ON -DAUREVANT_WERROR=ON \
  -DAUREVANT_BENCHMARKS=OFF
cmake --build build-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-tests --output-on-failure --no-tests=error -j "$jobs"

stage "2/4 Optimised build with the benchmarks: allocation budgets"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREVANT_WERROR=ON \
  -DAUREVANT_BENCHMARKS=ON
cmake --build build-release
ctest --test-dir build-release --output-on-failure --no-tests=error -R '^AllocationBudget\.'

# Only the capture tests that start no child process: once a test's main thread has started one
# through QProcess, ThreadSanitizer misreads that thread's locks and reports races that are not
# there (seen with a small program doing nothing but a mutex hand-over through a queued call).
# tests/capture/tsan.supp says what of Qt's own hand-over it cannot see; its suppressions match
# the stack of the queued call's making, which the largest history keeps restorable.
stage "3/4 ThreadSanitizer: the ring, the recorder thread and the capture"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREVANT_TSAN=ON -DAUREVANT_WERROR=ON \
  -DAUREVANT_BENCHMARKS=OFF
cmake --build build-tsan --target capture_tests audio_tests recording_tests
TSAN_OPTIONS="halt_on_error=1 history_size=7 suppressions=$PWD/tests/capture/tsan.supp" ctest --test-dir build-tsan --output-on-failure --no-tests=error \
  -R '(AudioRing|RecorderThreadTest|RecorderTest|WriterStall|RulesUnderAStall|FormatConverter|FloatToPcm16|CaptureWithoutServer)'

stage "4/4 Fuzz targets"
./scripts/fuzz.sh 20
stage ""
