#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Each test starts the services it needs
# (databases, print servers, mail and web servers on 127.0.0.1) and stops them again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program tests
bash scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
