#!/usr/bin/env bash
# Configures (default build: optimised with debug information) and builds into build/: the
# targets named on the command line (for example emitdav), or everything when none is named.
#
# Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build "${targets[@]}"
