#!/usr/bin/env bash
# The layout import of an 80-row document into a RELATORIO table that holds 50,000 rows of other
# reports, against the same 80 plain INSERT statements on the same connection; prints the ratio
# (target: at most 2).
#   bench/relatorio_import.sh [BUILD_FOLDER]
set -euo pipefail
build=${1:-build}
"$build/bench/relatorio_import_benchmark"
