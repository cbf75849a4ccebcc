#!/usr/bin/env bash
# Resolving the same 1000 addresses spread over emitdav's code: rdsym with the program's own
# debug data, rdsym with DWARF, and one addr2line process, timed here one after the other
# (process start included, as a user pays it). Then, when bench_stack_trace is built, one trace
# of a 100 KB stack against a memcpy of it. Prints the ratios; targets: own data at most 0.2x
# addr2line, DWARF at most 1x, a trace at most 2 ms.
#   bench/rdsym_ratio.sh [BUILD_FOLDER]   (default: build; needs rdsym, rddebugdata, emitdav)
set -euo pipefail
build=${1:-build}
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
rdsym=$(find_program rdsym)
rddebugdata=$(find_program rddebugdata)
emitdav=$(find_program emitdav)
for program in rdsym rddebugdata emitdav; do
    if [[ -z "${!program}" ]]; then
        echo "$program is not built in $build" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$rddebugdata" "$emitdav" "$work/emitdav.rdd"
read -r start size < <(readelf -SW "$emitdav" | awk '$2 == ".text" { print $4, $6 }')
addresses=$(awk -v start=$((16#$start)) -v size=$((16#$size)) \
    'BEGIN { for (i = 0; i < 1000; i++) printf "%x ", start + int(size * i / 1000) }')

rounds=5
seconds() {
    local begin end
    begin=$(date +%s.%N)
    for ((i = 0; i < rounds; i++)); do
        "$@" >/dev/null
    done
    end=$(date +%s.%N)
    awk -v b="$begin" -v e="$end" -v n="$rounds" 'BEGIN { printf "%.4f", (e - b) / n }'
}
# shellcheck disable=SC2086
own=$(seconds "$rdsym" --source=own --debug-data="$work/emitdav.rdd" "$emitdav" $addresses)
# shellcheck disable=SC2086
dwarf=$(seconds "$rdsym" --source=dwarf "$emitdav" $addresses)
# shellcheck disable=SC2086
addr2line=$(seconds addr2line -f -C -i -e "$emitdav" $(printf '0x%s ' $addresses))

awk -v own="$own" -v dwarf="$dwarf" -v a2l="$addr2line" -v size="$((16#$size))" 'BEGIN {
    printf "emitdav .text: %d bytes, 1000 addresses, mean of 5 runs\n", size
    printf "rdsym own data  %8.1f ms\n", own * 1000
    printf "rdsym DWARF     %8.1f ms\n", dwarf * 1000
    printf "addr2line       %8.1f ms\n", a2l * 1000
    printf "ratio own/addr2line:   %.2f (target <= 0.2)\n", own / a2l
    printf "ratio DWARF/addr2line: %.2f (target <= 1)\n", dwarf / a2l
}'

trace=$(find_program bench_stack_trace)
if [[ -z "$trace" ]]; then
    echo "bench_stack_trace is not built in $build: stack trace figures left out"
    exit 0
fi
json=$("$trace" --benchmark_format=json --benchmark_min_time=1)
real_time() { echo "$json" | awk -v name="$1" '
    $0 ~ "\"name\": \"" name "\"" { found = 1 }
    found && /"real_time"/ { gsub(/[^0-9.e+]/, "", $2); print $2; exit }'; }
awk -v trace="$(real_time TraceStack100K)" -v copy="$(real_time Memcpy100K)" 'BEGIN {
    printf "trace of a 100 KB stack  %8.3f ms (target <= 2)\n", trace / 1000
    printf "memcpy of the same bytes %8.3f ms\n", copy / 1000
    printf "ratio trace/memcpy:      %.0f\n", trace / copy
}'
