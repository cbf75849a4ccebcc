#!/usr/bin/env bash
# Speed of packing a report set: a 20 MB set (report text, XML copy of the log, screenshot)
# written into the archive by the reporter, against Debian's `zip -9` of the same files.
# Prints the ratio; the target is at most 1.5.
#
# Usage: bench/report_archive.sh [BUILD_DIR]   (default: build; report_archive_pack built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pack="${1:-$root/build}/bench/report_archive/report_archive_pack"
[[ -x $pack ]] || { echo "build it first: cmake --build build --target report_archive_pack" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A report-like text of 16 MB, its XML copy of 3 MB and 1 MB of incompressible picture data.
/usr/bin/python3 - "$work" <<'PY'
import random, sys
random.seed(1)
out = sys.argv[1]
def text(size, line):
    parts, total = [], 0
    while total < size:
        s = line(random.randrange(1 << 32), random.randrange(5000))
        parts.append(s)
        total += len(s)
    return ''.join(parts)[:size]
open(out + '/emitdav.rdl', 'w', newline='').write(text(16 << 20,
    lambda a, n: '%016X  emitdav  main_window.cpp  TForm1.Imprimir  %d[%d]\r\n' % (a, n, n % 97)))
open(out + '/emitdav.xml', 'w', newline='').write(text(3 << 20,
    lambda a, n: '<Line Address="%016X" Unit="relatorio.cpp" Number="%d"/>\r\n' % (a, n)))
open(out + '/Screenshot.png', 'wb').write(random.randbytes(1 << 20))
PY
files=("$work/emitdav.rdl" "$work/emitdav.xml" "$work/Screenshot.png")
echo "report set: $(du -ch "${files[@]}" | tail -1 | cut -f1)"

now() { date +%s%N; }
best_pack=""
best_zip=""
for run in 1 2 3; do
    start=$(now)
    "$pack" "$work/BugReport.zip" -- "${files[@]}"
    pack_time=$(( $(now) - start ))

    rm -f "$work/zip.zip"
    start=$(now)
    zip -9 -q -j "$work/zip.zip" "${files[@]}"
    zip_time=$(( $(now) - start ))

    [[ -z $best_pack || $pack_time -lt $best_pack ]] && best_pack=$pack_time
    [[ -z $best_zip || $zip_time -lt $best_zip ]] && best_zip=$zip_time
done

unzip -tq "$work/BugReport.zip" >/dev/null || { echo "the archive does not test" >&2; exit 1; }
echo "reporter: $((best_pack / 1000000)) ms, $(stat -c %s "$work/BugReport.zip") bytes;" \
     "zip -9: $((best_zip / 1000000)) ms, $(stat -c %s "$work/zip.zip") bytes"
awk -v a="$best_pack" -v b="$best_zip" 'BEGIN { printf "ratio: %.2f (target: at most 1.5)\n", a / b }'
