#!/usr/bin/env bash
# The whole print run of a 40-line order in two copies, layout model, embedded databases, folder
# printer: emitdav's wall time less its one-second pause, against writing a ready one-page PDF
# into the same folder printer. Prints both and the ratio (target: at most 3).
#   bench/print_run.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=5

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp -r "$root/demo/." "$folder/"
cp "$build/src/driver/emitdav" "$folder/"
bash "$root/tools/criar_bancos.sh" "$folder" --demo >/dev/null
mkdir -p "$folder/impressoras/Demo_PDF"
{
    head -n 3 "$root/demo/Interfac01/Pedido3.txt"
    for i in $(seq 1 37); do printf '02  Item %02d do pedido ............ %6d mg\r\n' "$i" "$((i * 5))"; done
} >"$folder/Interfac01/Pedido3.txt"
sed -i 's/^\(QDE DE COPIAS[.]*: \).*/\12\r/' "$folder/TORVANEX.INI"

now() { date +%s%N; }
cd "$folder"
export EMITDAV_PRINTERS="$folder/impressoras" QT_QPA_PLATFORM=offscreen
./emitdav 3 "" demo  # warm the page cache and the databases
start=$(now)
for _ in $(seq "$runs"); do ./emitdav 3 "" demo; done
run_ns=$(( ($(now) - start) / runs - 1000000000 ))

page=$(ls impressoras/Demo_PDF/*.pdf | head -n 1)
start=$(now)
for i in $(seq "$runs"); do cp "$page" "impressoras/Demo_PDF/ready-$i.pdf"; done
copy_ns=$(( ($(now) - start) / runs ))

awk -v run="$run_ns" -v copy="$copy_ns" 'BEGIN {
    printf "emitdav run, less its 1 s pause: %8.2f ms\n", run / 1e6
    printf "writing a ready page:            %8.2f ms\n", copy / 1e6
    printf "ratio: %.1f (target <= 3)\n", run / copy
}'
