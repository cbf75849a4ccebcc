#!/usr/bin/env bash
# Decoding and formatting throughput of libc's .text: TDisAsm against objdump (process start and
# formatting included, as a user pays them), against Capstone's decode-and-print and against
# Zydis's decode-and-format to Intel text. Prints the ratios; targets: at least 10 against
# objdump, at least 1 against Capstone and against Zydis.
#   bench/disasm_ratio.sh [BUILD_FOLDER]   (default: build; needs bench_disasm built there)
set -euo pipefail
build=${1:-build}
program=$(find "$build" -name bench_disasm -type f -perm -u+x | head -n 1)
if [[ -z "$program" ]]; then
    echo "bench_disasm is not built in $build" >&2
    exit 1
fi
libc=/lib/x86_64-linux-gnu/libc.so.6
size=$((16#$(objdump -h "$libc" | awk '$2 == ".text" { print $3 }')))

json=$("$program" --benchmark_format=json --benchmark_min_time=1)
rate() { echo "$json" | awk -v name="$1" '
    $0 ~ "\"name\": \"" name "\"" { found = 1 }
    found && /bytes_per_second/ { gsub(/[^0-9.e+]/, "", $2); print $2; exit }'; }
ours=$(rate TDisAsmDecodeAndFormat)
capstone=$(rate CapstoneDecodeAndPrint)
zydis=$(rate ZydisDecodeAndFormat)

# CPU time (user and system) on both sides, so that other load on the machine does not tilt
# the ratio; Google Benchmark's rates are per CPU second too.
TIMEFORMAT='%U %S'
cpu=$( { time for _ in 1 2 3; do
    objdump -d --no-show-raw-insn -j .text "$libc" >/dev/null
done; } 2>&1 )
awk -v size="$size" -v cpu="$cpu" -v ours="$ours" -v capstone="$capstone" -v zydis="$zydis" '
BEGIN {
    split(cpu, seconds, " ")
    objdump = size * 3 / (seconds[1] + seconds[2])
    printf "libc .text: %d bytes\n", size
    printf "TDisAsm   %8.1f MB/s\n", ours / 1e6
    printf "Capstone  %8.1f MB/s\n", capstone / 1e6
    printf "Zydis     %8.1f MB/s\n", zydis / 1e6
    printf "objdump   %8.1f MB/s\n", objdump / 1e6
    printf "ratio against objdump:  %.1f (target >= 10)\n", ours / objdump
    printf "ratio against Capstone: %.2f (target >= 1)\n", ours / capstone
    printf "ratio against Zydis:    %.2f (target >= 1)\n", ours / zydis
}'

