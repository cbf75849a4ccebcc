#!/usr/bin/env bash
# Installs the Debian packages that the lists of the named groups of scripts/packages list
# (program: what building and running emitdav needs; tests: what the tests add; bench: what
# the benchmarks add), asking apt only when one is missing, so that a machine that already has
# everything starts building at once.
#
# Usage: scripts/install-deps.sh GROUP...
set -euo pipefail
cd "$(dirname "$0")/packages"
[ $# -gt 0 ] || { echo "usage: $0 GROUP... (groups: program tests bench)" >&2; exit 2; }
lists=()
for group in "$@"; do
    [ -d "$group" ] || { echo "$0: no package group $group" >&2; exit 2; }
    lists+=("$group"/*.txt)
done

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${lists[@]}" | sort -u)
missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing; run this script as root to install them: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Servers that the tests use (lighttpd, tinyproxy, the Firebird server) are started by each test
# on 127.0.0.1 and a free port; their packages must not start a system service listening on
# every address. policy-rc.d refuses that for the length of the install.
policy=/usr/sbin/policy-rc.d
own_policy=false
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    own_policy=true
fi
trap '$own_policy && rm -f "$policy"' EXIT
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
