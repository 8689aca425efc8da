#!/usr/bin/env bash
# Makes the demo database of ./run.sh in DEMO_DIR unless a complete one is there: demo.fdb with the
# mark demo.fdb.complete beside it. One without the mark (a first ./run.sh interrupted while it made
# the database, before orvix-mkdb built under a temporary name) is made again.
#   make-demo.sh ORVIX_MKDB DEMO_DIR COMPUTER_NAME [ORVIX_MKDB_OPTION...]
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 ORVIX_MKDB DEMO_DIR COMPUTER_NAME [ORVIX_MKDB_OPTION...]" >&2; exit 2; }
mkdb=$1
demo=$2
computer=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$demo"
if [ -f "$demo/demo.fdb" ] && [ -f "$demo/demo.fdb.complete" ]; then
    exit 0
fi
rm -f "$demo/demo.fdb.complete"
# The database holds Windows-1250 text; the seed file is written in UTF-8.
sed "s/@SERWER@/$computer/g" "$here/demo.sql" | iconv -f UTF-8 -t CP1250 > "$demo/seed.sql"
# orvix-mkdb renames the file into place only when it is complete; --replace: an incomplete one goes.
"$mkdb" "$demo/demo.fdb" --replace --extra "$demo/seed.sql" "$@"
touch "$demo/demo.fdb.complete"
