#!/usr/bin/env bash
# Runs the service in the foreground on an embedded demo database in demo/.
#   ./run.sh            until Ctrl-C
#   ./run.sh --for 10   stops by itself after 10 seconds
# The demo database is made once; delete demo/ to start afresh.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvix-worker orvix-mkdb >/dev/null

demo="$root/demo"
mkdir -p "$demo"
computer=$(hostname -s | tr '[:lower:]' '[:upper:]')
if [ ! -f "$demo/demo.fdb" ]; then
    # The database holds Windows-1250 text; the seed file is written in UTF-8.
    sed "s/@SERWER@/$computer/g" scripts/demo/demo.sql | iconv -f UTF-8 -t CP1250 > "$demo/seed.sql"
    build/tools/orvix-mkdb/orvix-mkdb "$demo/demo.fdb" --extra "$demo/seed.sql"
fi
cat > "$demo/Worker.ini" <<INI
[DB]
DBHOST=
DBPATH=$demo/
DBFILE=demo.fdb
DIR=$demo/

[WORKER]
NAME=OrvixDemo
COMPUTERNAME=$computer
INI

status=0
build/tools/orvix-worker/orvix-worker --config "$demo/Worker.ini" --foreground "$@" || status=$?

# What the tasks wrote: the newest rows of the task log.
echo "--- ZWLOG (newest first) ---"
if ! scripts/demo/zwlog-newest.sh "$demo/demo.fdb" && [ $status -eq 0 ]; then status=1; fi
exit $status
