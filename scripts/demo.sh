#!/usr/bin/env bash
# Installs what is missing, builds, lays out a program folder from demo/ in build/demo, and
# prints formula 3 of the demo order there, headless, on the embedded defaults: the two embedded
# databases are created there with the demo user "demo" at station 01, whose printer "Demo_PDF"
# is a folder printer that writes each printed page as a PDF file.
set -euo pipefail
cd "$(dirname "$0")/.."
# What building and running the program needs; the tests and benchmarks add their own.
bash scripts/install-deps.sh program
# Only the program the demo runs: the tests and tools are for scripts/test.sh.
bash scripts/build.sh emitdav

folder=build/demo
rm -rf "$folder"
mkdir -p "$folder"
cp -r demo/. "$folder/"
cp build/src/driver/emitdav "$folder/"
# The embedded databases of the folder, with the demo user bound to station 01.
bash tools/criar_bancos.sh "$folder" --demo

mkdir -p "$folder/impressoras/Demo_PDF"

cd "$folder"
status=0
EMITDAV_PRINTERS="$PWD/impressoras" QT_QPA_PLATFORM=offscreen ./emitdav 3 "" demo || status=$?
echo "emitdav ended with exit status $status."
for pdf in impressoras/Demo_PDF/*.pdf; do
    [ -e "$pdf" ] && echo "The printed page: $PWD/$pdf"
done
exit "$status"
