#!/usr/bin/env bash
# Throw-and-catch through 1 and 32 frames, in a program that carries the reporter against the
# same program without it. Prints both times and their ratio; target: at most 1.5x.
#   bench/throw_catch.sh [BUILD_FOLDER]   (default: build; needs -DEMITDAV_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
plain=$(find_program bench_throw_catch_plain)
reporter=$(find_program bench_throw_catch_reporter)
if [[ -z "$plain" || -z "$reporter" ]]; then
    echo "the throw_catch benchmarks are not built in $build" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Caught exceptions are never reported; the log folder is only kept away from the user's.
for program in plain reporter; do
    XDG_DATA_HOME="$work" "${!program}" --benchmark_format=csv --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1, $3 }' >"$work/$program"
done
join "$work/plain" "$work/reporter" | awk '{
    printf "%-28s without %8.1f ns   with reporter %8.1f ns   ratio %.2fx (target <= 1.5x)\n",
        $1, $2, $3, $3 / $2 }'
