#!/usr/bin/env bash
# From the throw of an uncaught exception 30 frames deep to the end of the process, the report
# traced, resolved, written to standard error and saved in the log (headless, no dialog, the
# program ends after the report), against a fair baseline that names the same frames:
# `addr2line -f -i` on the program's 30 addresses plus `addr2line -f -i` on libc's frames, in libc's
# separate debug file when there is one (libc6-dbg), else in libc itself (process starts
# included). Run with the separate debug file and, where a private mount namespace can hide
# /usr/lib/debug, without it. Several runs of each, median; prints both times and the ratio;
# target: at most 1x.
#   bench/throw_to_exit.sh [BUILD_FOLDER]   (default: build; needs -DEMITDAV_BENCHMARKS=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
program=$(find "$build" -name bench_throw_to_exit -type f -perm -u+x | head -n 1)
if [[ -z "$program" ]]; then
    echo "bench_throw_to_exit is not built in $build" >&2
    exit 1
fi

# Without the separate debug files: the same script again, in a mount namespace of its own
# where /usr/lib/debug is an empty folder.
if [[ -z "${2:-}" ]]; then
    echo "load before: $(uptime | sed 's/.*load average: //')"
    bash "$0" "$build" --with-debug-files
    if unshare -m true 2>/dev/null; then
        unshare -m bash -c 'mount -t tmpfs none /usr/lib/debug && exec bash "$0" "$1" --without-debug-files' \
            "$0" "$build"
    else
        echo "(no private mount namespace here: the run without debug files is left out)"
    fi
    echo "load after: $(uptime | sed 's/.*load average: //')"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t frames < <("$program" --frames)
rounds=15

microseconds() { echo $((${EPOCHREALTIME/./})); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# libc's frames as the report names them, offsets in libc, and the file addr2line reads them in.
libc=$(ldd "$program" | awk '$1 ~ /^libc\.so/ { print $3 }')
build_id=$(readelf -n "$libc" | awk '/Build ID/ { print $3 }')
libc_debug="/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
[[ -f "$libc_debug" ]] || libc_debug="$libc"
rm -rf "$work/data"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" "$program" >/dev/null \
    2>"$work/report" || true
# The modules' rows give the load base and a date; the call stack's rows, a frame each.
libc_base=$(awk -F'|' '$3 ~ /^libc\.so/ && $7 ~ /^[0-9]+-/ { print $2; exit }' "$work/report")
libc_frames=()
for address in $(awk -F'|' '$3 ~ /^libc\.so/ && $7 !~ /^[0-9]+-/ { print $2 }' "$work/report"); do
    # The call before the return address is the frame's line, as for the program's frames.
    libc_frames+=("$(printf '0x%x' $((16#$address - 16#${libc_base:-0} - 1)))")
done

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
    addr2line -f -i -e "$libc_debug" "${libc_frames[@]}" </dev/null >/dev/null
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
# that DWARF is then a large part of the time, so the figures say which case they are.
case="without libc's separate debug file (its frames from its symbols)"
if grep -q "libc-start.c" "$work/report"; then
    case="with libc's separate debug file (its frames from its DWARF)"
fi

awk -v reporter="$(cat "$work/reporter")" -v a2l="$(cat "$work/addr2line")" -v n="$rounds" \
    -v case="$case" -v libc="${#libc_frames[@]}" '
BEGIN {
    printf "30 frames, median of %d runs, %s\n", n, case
    printf "throw to exit, report logged             %8.1f ms\n", reporter / 1000
    printf "addr2line -f -i, 30 + %d libc addresses   %8.1f ms\n", libc, a2l / 1000
    printf "ratio: %.2fx (target <= 1x)\n", reporter / a2l
}'
