#!/usr/bin/env bash
# Speed of the screenshot: a 1920x1080 screen of a private Xvfb server captured, reduced to 256
# colours and written as a palette PNG by the reporter, against ImageMagick converting the same
# picture to a 256-colour PNG (`convert -colors 256 PNG8:`). Prints the ratio; the target is at
# most 1.
#
# Usage: bench/screenshot.sh [BUILD_DIR]   (default: build; screenshot_png built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
shot="${1:-$root/build}/bench/screenshot/screenshot_png"
paint="${1:-$root/build}/bench/screenshot/screen_paint"
[[ -x $shot && -x $paint ]] ||
    { echo "build them first: cmake --build build --target screenshot_png screen_paint" >&2; exit 1; }
convert=/usr/bin/convert

work=$(mktemp -d)
server=""
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it to the pipe once it accepts clients.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
read -r -t 60 -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

# A desktop-like picture: a gradient background, windows of flat colour, text, a photo-like
# area of many colours.
"$convert" -size 1920x1080 gradient:'#2060a0-#a0c0e0' \
    -fill '#f0f0f0' -draw 'rectangle 200,150 1300,850' \
    -fill '#3050c0' -draw 'rectangle 200,150 1300,180' \
    -fill black -font "$(fc-match -f '%{file}' sans)" -pointsize 14 \
    -draw "text 220,220 'Imprimindo. Aguarde... Relatorio DAV3 - TORVANEX'" \
    -draw "text 220,260 'Access violation at address 00007F3A12C4D5E6. Read of address 0000000000000000.'" \
    \( -size 500x400 plasma:fractal \) -geometry +1350+500 -composite \
    -depth 8 "$work/screen.ppm"
"$paint" "$work/screen.ppm"

now() { date +%s%N; }
best_shot=""
best_convert=""
for run in 1 2 3; do
    start=$(now)
    "$shot" "$work/shot.png"
    shot_time=$(( $(now) - start ))

    start=$(now)
    "$convert" "$work/screen.ppm" -colors 256 PNG8:"$work/convert.png"
    convert_time=$(( $(now) - start ))

    [[ -z $best_shot || $shot_time -lt $best_shot ]] && best_shot=$shot_time
    [[ -z $best_convert || $convert_time -lt $best_convert ]] && best_convert=$convert_time
done

pngcheck -q "$work/shot.png" >/dev/null || { echo "the screenshot is no valid PNG" >&2; exit 1; }
echo "reporter: $((best_shot / 1000000)) ms, $(stat -c %s "$work/shot.png") bytes;" \
     "convert: $((best_convert / 1000000)) ms, $(stat -c %s "$work/convert.png") bytes"
awk -v a="$best_shot" -v b="$best_convert" 'BEGIN { printf "ratio: %.2f (target: at most 1)\n", a / b }'
