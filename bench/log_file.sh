#!/usr/bin/env bash
# Speed of the log file: loading a log of 1000 entries, finding the newest entry by its bug
# identifier, raising its count and writing the log back (rdlog find, then rdlog set), against
# copying the same file with cp. Prints the ratio; the target is at most 20.
#
# Usage: bench/log_file.sh [BUILD_DIR]   (default: build; rdlog must be built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rdlog="${1:-$root/build}/tools/reporter/rdlog"
[[ -x $rdlog ]] || { echo "build rdlog first: cmake --build build --target rdlog" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1000 entries made from one report of the fixtures, each with its own bug identifier.
fixture="$root/tests/reporter/capture/fixtures/two_entries.rdl"
entry=$("$rdlog" show "$fixture" 0)
for i in $(seq 1 1000); do
    printf '%s\r\n' "${entry//1A2B3C4D/ID$i}"
done > "$work/log.rdl"
echo "log: $(du -h "$work/log.rdl" | cut -f1), $("$rdlog" count "$work/log.rdl") entries"

now() { date +%s%N; }

# The best of several runs of each, so that a busy machine disturbs the ratio less.
best_log=""
best_copy=""
for run in 1 2 3 4 5; do
    start=$(now)
    index=$("$rdlog" find "$work/log.rdl" 2.7 ID1000)
    "$rdlog" set "$work/log.rdl" "$index" 2.8 $((run + 1)) Count
    log_time=$(( $(now) - start ))

    start=$(now)
    cp "$work/log.rdl" "$work/copy.rdl"
    copy_time=$(( $(now) - start ))

    [[ -z $best_log || $log_time -lt $best_log ]] && best_log=$log_time
    [[ -z $best_copy || $copy_time -lt $best_copy ]] && best_copy=$copy_time
done

[[ $("$rdlog" item "$work/log.rdl" 999 2.8) == 6 ]] || { echo "the count was not written" >&2; exit 1; }
echo "load + find + set + flush: $((best_log / 1000)) us; cp: $((best_copy / 1000)) us"
awk -v a="$best_log" -v b="$best_copy" 'BEGIN { printf "ratio: %.1f (target: at most 20)\n", a / b }'
