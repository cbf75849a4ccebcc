#!/usr/bin/env bash
# The leak-tracking manager against glibc, LeakSanitizer's allocator and heaptrack (where it is
# installed): a malloc and free pair at 1 and 2 threads, each allocation's stack recorded (targets:
# at most 3x glibc and at most 0.5x LeakSanitizer), and a program's start-up with tracking against
# without. Prints times and ratios.
#   bench/leak_manager.sh [BUILD_FOLDER]   (default: build; needs -DEMITDAV_BENCHMARKS=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
pairs=$(find_program bench_leak_manager)
lsan=$(find_program bench_leak_manager_lsan)
plain=$(find_program bench_leak_manager_plain)
tracked=$(find_program bench_leak_startup_tracked)
untracked=$(find_program bench_leak_startup_untracked)
if [[ -z "$pairs" || -z "$lsan" || -z "$plain" || -z "$tracked" || -z "$untracked" ]]; then
    echo "the leak_manager benchmarks are not built in $build" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work"
echo "load before: $(uptime | sed 's/.*load average: //')"

# Median of 5 repetitions of each pair, "name time" lines.
pair_times() {
    "$@" --benchmark_format=csv --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        2>/dev/null | awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1, $3 }'
}
pair_times "$pairs" >"$work/pairs"
# LeakSanitizer checks for leaks at the end; the benchmark library's are none of ours.
LSAN_OPTIONS=exitcode=0 pair_times "$lsan" >"$work/lsan"
# heaptrack writes every allocation to its recorder: fewer iterations keep its file small.
heaptrack=""
if command -v heaptrack >/dev/null; then
    (cd "$work" && heaptrack -o "$work/heaptrack-data" "$plain" --benchmark_filter=ProgramPair \
        --benchmark_min_time=0.05 --benchmark_format=csv --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_out="$work/heaptrack.csv" \
        --benchmark_out_format=csv >/dev/null 2>&1) || true
    if [[ -s "$work/heaptrack.csv" ]]; then
        heaptrack="$work/heaptrack.csv"
        awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1, $3 }' "$heaptrack" \
            >"$work/heaptrack"
    fi
fi

time_of() {  # FILE BENCHMARK THREADS
    awk -v b="$2" -v t="threads:$3" 'index($1, b) == 1 && index($1, t) { print $2 }' "$1"
}
for threads in 1 2; do
    glibc=$(time_of "$work/pairs" BM_GlibcPair "$threads")
    manager=$(time_of "$work/pairs" BM_ProgramPair "$threads")
    sanitizer=$(time_of "$work/lsan" BM_ProgramPair "$threads")
    profiler=""
    [[ -n "$heaptrack" ]] && profiler=$(time_of "$work/heaptrack" BM_ProgramPair "$threads")
    awk -v t="$threads" -v g="$glibc" -v m="$manager" -v l="$sanitizer" -v h="$profiler" 'BEGIN {
        printf "malloc+free, %d thread(s): glibc %6.1f ns   leak manager %6.1f ns   LeakSanitizer %6.1f ns", t, g, m, l
        if (h != "") printf "   heaptrack %8.1f ns", h
        printf "\n    ratios: leak manager / glibc %.2fx (target <= 3x)   / LeakSanitizer %.2fx (target <= 0.5x)", m / g, m / l
        if (h != "") printf "   / heaptrack %.3fx", m / h
        printf "\n" }'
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
echo "load after: $(uptime | sed 's/.*load average: //')"
