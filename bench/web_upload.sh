#!/usr/bin/env bash
# Speed of the plain web upload: a 50 MB archive sent over HTTP to a local receiver by the
# reporter's upload (the body built in memory, written in 1024-byte blocks with a progress
# notification after each), against `curl -F` sending the same file to the same receiver.
# Prints the ratio of the best of five runs each; the target is at most 1.2.
#
# Usage: bench/web_upload.sh [BUILD_DIR]   (default: build; web_upload_benchmark must be built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program="${1:-$root/build}/bench/web_upload/web_upload_benchmark"
[[ -x $program ]] || {
    echo "build it first: cmake --build build --target web_upload_benchmark" >&2
    exit 1
}

work=$(mktemp -d)
server_pid=""
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

head -c $((50 * 1024 * 1024)) /dev/urandom > "$work/BugReport.zip"
mkdir "$work/store"
coproc RECEIVER { exec /usr/bin/python3 "$root/tests/reporter/delivery/web/servers/receiver.py" \
    --store "$work/store" 2>>"$work/receiver.log"; }
server_pid=$RECEIVER_PID
read -r -t 60 port <&"${RECEIVER[0]}" || { echo "the receiver did not start" >&2; exit 1; }

now() { date +%s%N; }
best_upload=""
best_curl=""
for run in 1 2 3 4 5; do
    start=$(now)
    "$program" "$work/BugReport.zip" "$port" upload 2>/dev/null
    upload_time=$(( $(now) - start ))

    start=$(now)
    curl -sS -o /dev/null -F "rd_upload_file_0=@$work/BugReport.zip" "http://127.0.0.1:$port/upload"
    curl_time=$(( $(now) - start ))

    [[ -z $best_upload || $upload_time -lt $best_upload ]] && best_upload=$upload_time
    [[ -z $best_curl || $curl_time -lt $best_curl ]] && best_curl=$curl_time
    rm -f "$work"/store/*
done

echo "reporter upload: $((best_upload / 1000000)) ms; curl -F: $((best_curl / 1000000)) ms"
awk -v a="$best_upload" -v b="$best_curl" 'BEGIN { printf "ratio: %.2f (target: at most 1.2)\n", a / b }'
