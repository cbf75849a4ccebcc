#!/usr/bin/env bash
# Builds the benchmarks and runs every bench/*_bench.sh; each prints its measurements and the
# ratios against its baseline. Not part of the test run: speed is compared here, never asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
cmake -S . -B build -DEMITDAV_BENCHMARKS=ON >/dev/null
cmake --build build
for script in bench/*_bench.sh; do
    [ -e "$script" ] || continue
    echo "== $script"
    bash "$script" build
done
