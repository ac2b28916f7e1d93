#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each from a copy of its seed corpus in fuzz/corpus for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 60]
# A crash, a sanitizer report or one input that runs longer than 10 s fails the run; the input is
# left in fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

./scripts/install-deps.sh

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREVANT_FUZZ=ON \
  -DAUREVANT_TESTS=OFF -DAUREVANT_BENCHMARKS=OFF > /dev/null
targets=(settings events names naming)
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz-findings
export ASAN_OPTIONS=detect_leaks=1
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target/"
  log="$work/$target.log"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="fuzz-findings/$target-" "$work/$target" > "$log" 2>&1; then
    echo "fuzz_$target: $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') inputs, no finding"
  else
    echo "fuzz_$target: FINDING"
    tail -40 "$log"
    status=1
  fi
done
exit $status
