#!/usr/bin/env bash
# Creates the two databases of a program folder for Firebird's embedded engine:
#   FOLDER/dados/torvanex.bd     main database (ESTACOES, ECFS, USUARIOS), SQL dialect 3
#   FOLDER/Interfac/torvanex.bd  interface database (RELATORIO), SQL dialect 1, asynchronous writes
# With --demo, the main database also gets the demo user, station and fiscal printer.
# Existing databases are never replaced: Firebird refuses to create over them.
#
# Usage: tools/criar_bancos.sh FOLDER [--demo]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != "--demo" ]; }; then
    echo "Usage: $0 FOLDER [--demo]" >&2
    exit 2
fi
sql="$(cd "$(dirname "$0")/../sql" && pwd)"
folder="$(cd "$1" && pwd)"
demo="${2:-}"

# isql quotes the path in single quotes: double any quote in it.
quoted() { printf "%s" "${1//\'/\'\'}"; }

# create DATABASE_FILE DIALECT SCRIPTS...: creates the file and runs the scripts on it, stopping
# at the first error.
create() {
    local file="$1" dialect="$2"
    shift 2
    mkdir -p "$(dirname "$file")"
    {
        echo "set sql dialect $dialect;"
        echo "create database '$(quoted "$file")' user 'SYSDBA' password 'palomerix'"
        echo "    page_size 8192 default character set NONE;"
        cat "$@"
    } | isql-fb -q -bail -user SYSDBA -password palomerix
}

create "$folder/dados/torvanex.bd" 3 "$sql/dados.sql" ${demo:+"$sql/demo_dados.sql"}
create "$folder/Interfac/torvanex.bd" 1 "$sql/interfac.sql"

# The interface database only holds the layout rows of the documents being printed, which every
# run writes anew one committed row at a time: without a forced write per commit that costs half
# as much, and a power cut can only cost rows that the next run rewrites.
gfix -user SYSDBA -password palomerix -write async "$folder/Interfac/torvanex.bd"
