#!/usr/bin/env bash
# Runs the service in the foreground on an embedded demo database in demo/.
#   ./run.sh            until Ctrl-C
#   ./run.sh --for 10   stops by itself after 10 seconds
# The demo database is made once (again when a first run was interrupted while making it); delete
# demo/ to start afresh. The programs are built in build/, in the configuration ./test.sh uses, so
# that either command reuses the other's work.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

step() { echo "== $*"; }

scripts/install-deps.sh
# shellcheck source=scripts/lib/configure.sh
. scripts/lib/configure.sh
step "Configuring the build in build/"
orvix_configure build
# The four programs the README shows, each left in build/tools/<name>/<name>.
step "Building orvix-worker, orvix-mkdb, orvix-script and orvix-print (the first build takes a few minutes)"
cmake --build build -j "$(nproc)" --target orvix-worker orvix-mkdb orvix-script orvix-print

demo="$root/demo"
computer=$(hostname -s | tr '[:lower:]' '[:upper:]')
if [ ! -f "$demo/demo.fdb.complete" ]; then step "Making the demo database in demo/"; fi
# Made once; made again when an earlier run was interrupted before it was complete.
scripts/demo/make-demo.sh build/tools/orvix-mkdb/orvix-mkdb "$demo" "$computer"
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

step "Running the service OrvixDemo on demo/demo.fdb ($([ $# -gt 0 ] && echo "$*" || echo 'Ctrl-C stops it'))"
status=0
build/tools/orvix-worker/orvix-worker --config "$demo/Worker.ini" --foreground "$@" || status=$?

# What the tasks wrote: the newest rows of the task log.
echo "--- ZWLOG (newest first) ---"
if ! scripts/demo/zwlog-newest.sh "$demo/demo.fdb" && [ $status -eq 0 ]; then status=1; fi
exit $status
