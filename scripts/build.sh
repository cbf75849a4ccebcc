#!/usr/bin/env bash
# Configures (default build: optimised with debug information) and builds into build/: the
# targets named on the command line (for example emitdav), or everything when none is named.
#
# Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache, where the machine has it, makes a rebuild in a fresh clone cost what changed.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja "${launcher[@]}"
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build "${targets[@]}"
