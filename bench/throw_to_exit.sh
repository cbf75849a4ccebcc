#!/usr/bin/env bash
# From the throw of an uncaught exception 30 frames deep to the end of the process, the report
# traced, resolved, written to standard error and saved in the log (headless, no dialog, the
# program ends after the report), against one `addr2line -f -i` process resolving the same 30
# frames (process start included). Several runs of each, median; prints both times and the
# ratio; target: at most 0.5x.
#   bench/throw_to_exit.sh [BUILD_FOLDER]   (default: build; needs -DEMITDAV_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
program=$(find "$build" -name bench_throw_to_exit -type f -perm -u+x | head -n 1)
if [[ -z "$program" ]]; then
    echo "bench_throw_to_exit is not built in $build" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t frames < <("$program" --frames)
rounds=15

microseconds() { echo $((${EPOCHREALTIME/./})); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The program writes the time of its throw; the end is taken as soon as the process is gone.
# Its log lives in a folder of its own, kept away from the user's and emptied each run, so that
# every run reports a new exception. The two take turns, so that both meet the same load of a
# shared machine.
for ((i = 0; i < rounds; i++)); do
    rm -rf "$work/data"
    thrown=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" \
        "$program" 2>"$work/report" || true)
    ended=$(microseconds)
    echo $((ended - thrown)) >>"$work/reporter.runs"

    begin=$(microseconds)
    addr2line -f -i -e "$program" "${frames[@]}" >/dev/null
    ended=$(microseconds)
    echo $((ended - begin)) >>"$work/addr2line.runs"
done
if ! grep -q "Descend<29>" "$work/report" ||
    [[ ! -s "$work/data/RudevuDid/bench_throw_to_exit.rdl" ]]; then
    echo "the program did not report and log its exception:" >&2
    head -n 20 "$work/report" >&2
    exit 1
fi
median <"$work/reporter.runs" >"$work/reporter"
median <"$work/addr2line.runs" >"$work/addr2line"

# libc's frames come from its separate debug file when one is installed (libc6-dbg): opening
# that DWARF is then most of the time, so the figures say which case they are.
libc="its exports"
if grep -q "libc-start.c" "$work/report"; then
    libc="the DWARF of its separate debug file"
fi

awk -v reporter="$(cat "$work/reporter")" -v a2l="$(cat "$work/addr2line")" -v n="$rounds" \
    -v libc="$libc" '
BEGIN {
    printf "30 frames, median of %d runs; libc frames resolved from %s\n", n, libc
    printf "throw to exit, report logged  %8.1f ms\n", reporter / 1000
    printf "addr2line -f -i, 30 addresses %8.1f ms\n", a2l / 1000
    printf "ratio: %.2fx (target <= 0.5x)\n", reporter / a2l
}'
