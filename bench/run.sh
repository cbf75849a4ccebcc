#!/usr/bin/env bash
# Builds the benchmarks and runs every other bench/*.sh; each prints its measurements and the
# ratios against its baseline. Not part of the test run: speed is compared here, never asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program tests bench
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
cmake -S . -B build -DEMITDAV_BENCHMARKS=ON >/dev/null
cmake --build build
for script in bench/*.sh; do
    [ "$script" = bench/run.sh ] && continue
    echo "== $script"
    bash "$script" build
done
