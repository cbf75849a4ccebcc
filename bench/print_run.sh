#!/usr/bin/env bash
# The whole print run of a 40-line order in two copies, layout model, embedded databases, on a
# queue of a private cupsd (a PDF file device), timed from the start of emitdav to the finished
# job less its one-second pause; against `lp` of the same ready one-page PDF to the same queue,
# also timed to the finished job. Prints the median of each and the ratio (target: at most 3).
#   bench/print_run.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=9

folder=$(mktemp -d)
cups="$folder/cups"
cupsd_pid=
stop() {
    [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null
    rm -rf "$folder"
}
trap stop EXIT

# The program folder: the demo's, with a longer order printed in two copies.
cp -r "$root/demo/." "$folder/"
cp "$build/src/driver/emitdav" "$folder/"
bash "$root/tools/criar_bancos.sh" "$folder" --demo >/dev/null
{
    head -n 3 "$root/demo/Interfac01/Pedido3.txt"
    for i in $(seq 1 37); do printf '02  Item %02d do pedido ............ %6d mg\r\n' "$i" "$((i * 5))"; done
} >"$folder/Interfac01/Pedido3.txt"
sed -i 's/^\(QDE DE COPIAS[.]*: \).*/\12\r/' "$folder/TORVANEX.INI"

# A private cupsd: its only listener a socket in the folder, the queue Demo_PDF printing into a
# file through the pdftopdf and gziptoany filters (a raw queue never writes to a file device).
mkdir -p "$cups"/{etc,spool/tmp,cache,state,log,home,client,out}
chmod 755 "$folder" "$cups"
user_lines=
[ "$(id -u)" = 0 ] && user_lines=$'User lp\nGroup lp\nSystemGroup root\n'
cat >"$cups/etc/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$cups/etc/cups-files.conf" <<CONF
${user_lines}ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
FileDevice Yes
CONF
cat >"$cups/demo.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "EMITBNCH.PPD"
*Manufacturer: "Bench"
*Product: "(Bench PDF)"
*ModelName: "Bench PDF"
*ShortNickName: "Bench PDF"
*NickName: "Bench PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 600dpi
*Resolution 600dpi/600dpi: ""
*CloseUI: *Resolution
PPD
export CUPS_SERVER="$cups/cups.sock" CUPS_SERVERROOT="$cups/client" HOME="$cups/home"
unset LPDEST PRINTER EMITDAV_PRINTERS
/usr/sbin/cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" \
    >"$cups/log/cupsd.out" 2>&1 &
cupsd_pid=$!
for _ in $(seq 200); do
    [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] && break
    sleep 0.05
done
/usr/sbin/lpadmin -p Demo_PDF -E -v "file://$cups/out/Demo_PDF.pdf" -P "$cups/demo.ppd" 2>/dev/null
/usr/sbin/lpadmin -d Demo_PDF

now() { date +%s%N; }
finished() { while [ -n "$(lpstat -o Demo_PDF)" ]; do sleep 0.002; done; }

cd "$folder"
export QT_QPA_PLATFORM=offscreen
./emitdav 3 "" demo && finished  # warm the page cache, the databases and the queue
page="$folder/ready.pdf"
cp "$cups/out/Demo_PDF.pdf" "$page"

# Each run timed alone; the median of the runs, as another build on the machine may slow any one
# of them.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run_ns=$(for _ in $(seq "$runs"); do
    start=$(now); ./emitdav 3 "" demo && finished; echo $(( $(now) - start - 1000000000 ))
done | median)
lp_ns=$(for _ in $(seq "$runs"); do
    start=$(now); lp -d Demo_PDF "$page" >/dev/null && finished; echo $(( $(now) - start ))
done | median)

awk -v run="$run_ns" -v lp="$lp_ns" -v runs="$runs" 'BEGIN {
    printf "emitdav run to the finished job, less its 1 s pause: %8.2f ms (median of %d)\n", run / 1e6, runs
    printf "lp of the ready page to the finished job:            %8.2f ms (median of %d)\n", lp / 1e6, runs
    printf "ratio: %.1f (target <= 3)\n", run / lp
}'
