#!/usr/bin/env bash
# Installs what is needed, builds Aurevant and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREVANT_TESTS=OFF -DAUREVANT_BENCHMARKS=OFF
cmake --build "$build"
exec "$build/src/app/aurevant" "$@"
