#!/usr/bin/env bash
# The test run's Firebird server: a private instance in $ORVIX_PEERS_DIR/firebird on a free port
# (scripts/firebird-private.sh). Its port and password are in $ORVIX_PEERS_DIR/firebird/instance.env.
# "stop" also stops the instances tests started for themselves under $ORVIX_PEERS_DIR and left
# behind (a test killed on a timeout), each by its own pid.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
case "${1:-}" in
start) "$here/firebird-private.sh" start "$ORVIX_PEERS_DIR/firebird" ;;
stop)
    for root in "$ORVIX_PEERS_DIR/firebird" "$ORVIX_PEERS_DIR"/firebird-instances/*; do
        if [ -f "$root/firebird.pid" ]; then "$here/firebird-private.sh" stop "$root"; fi
    done
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
