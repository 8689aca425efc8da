#!/usr/bin/env bash
# Starts (or stops) every local peer the tests talk to. Each peer has its own script in
# scripts/peers/, so components add peers without editing this file. Every peer is a private
# instance with its folders under $ORVIX_PEERS_DIR and ports of its own; nothing of the machine
# (configuration, system services, passwords) is changed. What the tests need to find the peers
# (ports, passwords, client settings) the peers add to $ORVIX_PEERS_DIR/peers.env, which the test
# processes take into their environment (test.sh: set -a; . "$ORVIX_PEERS_DIR/peers.env"; set +a).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=${1:?usage: $0 start|stop}
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name a folder for the peers (test.sh makes one with mktemp)}"
mkdir -p "$ORVIX_PEERS_DIR"
if [ "$action" = start ]; then : > "$ORVIX_PEERS_DIR/peers.env"; fi
status=0
for peer in "$here"/peers/*.sh; do
    [ -e "$peer" ] || continue
    # On stop every peer gets its turn even when one fails.
    "$peer" "$action" || { status=$?; [ "$action" = stop ] || exit $status; }
done
exit $status
