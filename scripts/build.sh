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
# Configured every time: packages installed since the last run (the tests' after the demo's) are
# found.
if [ -f build/build.ninja ]; then
    cmake -S . -B build >/dev/null
else
    cmake -S . -B build -G Ninja "${launcher[@]}"
fi
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build "${targets[@]}"
