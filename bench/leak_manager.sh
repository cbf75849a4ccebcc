#!/usr/bin/env bash
# The leak-tracking manager against glibc: a malloc and free pair at 1 and 2 threads (target:
# at most 4x), and a program's start-up with tracking against without. Prints times and ratios.
#   bench/leak_manager.sh [BUILD_FOLDER]   (default: build; needs -DEMITDAV_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
pairs=$(find_program bench_leak_manager)
tracked=$(find_program bench_leak_startup_tracked)
untracked=$(find_program bench_leak_startup_untracked)
if [[ -z "$pairs" || -z "$tracked" || -z "$untracked" ]]; then
    echo "the leak_manager benchmarks are not built in $build" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work"
"$pairs" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1, $3 }' >"$work/pairs"
for threads in 1 2; do
    glibc=$(awk -v t="threads:$threads" '$1 ~ /^BM_GlibcPair/ && index($1, t) { print $2 }' "$work/pairs")
    manager=$(awk -v t="threads:$threads" '$1 ~ /^BM_ManagerPair/ && index($1, t) { print $2 }' "$work/pairs")
    awk -v t="$threads" -v g="$glibc" -v m="$manager" 'BEGIN {
        printf "malloc+free, %d thread(s): glibc %7.1f ns   leak manager %7.1f ns   ratio %.2fx (target <= 4x)\n",
            t, g, m, m / g }'
done

# Start-up: 50 runs of each, alternating, the total wall time of each kind.
runs=50
start_ns() { date +%s%N; }
total_tracked=0
total_untracked=0
for ((i = 0; i < runs; i++)); do
    t0=$(start_ns); "$tracked"; t1=$(start_ns); "$untracked"; t2=$(start_ns)
    total_tracked=$((total_tracked + t1 - t0))
    total_untracked=$((total_untracked + t2 - t1))
done
awk -v a="$total_untracked" -v b="$total_tracked" -v n="$runs" 'BEGIN {
    printf "start-up and exit: without tracking %6.2f ms   with tracking %6.2f ms   ratio %.2fx\n",
        a / n / 1e6, b / n / 1e6, b / a }'
