#!/usr/bin/env bash
# Starts (or stops) every local peer the tests talk to. Each peer has its own script in
# scripts/peers/, so components add peers without editing this file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=${1:?usage: $0 start|stop}
"$here/firebird-server.sh" "$action"
for peer in "$here"/peers/*.sh; do
    [ -e "$peer" ] || continue
    "$peer" "$action"
done
