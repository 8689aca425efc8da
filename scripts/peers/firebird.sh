#!/usr/bin/env bash
# The test run's Firebird: a private server in $ORVIX_PEERS_DIR/firebird on a free port
# (scripts/firebird-private.sh), and a client configuration for the test processes in
# $ORVIX_PEERS_DIR/firebird-client. The tests' embedded engine keeps its lock files there, and its
# default port is the private server's: a name without a port, and the client library's fallback
# from a local file it cannot open to "the local server", reach the private server, never one of
# the machine. Adds FIREBIRD, FIREBIRD_LOCK, ORVIX_TEST_FB_PORT and ORVIX_TEST_SYSDBA_PASSWORD to
# $ORVIX_PEERS_DIR/peers.env.
# "stop" also stops the servers tests started for themselves under $ORVIX_PEERS_DIR and left
# behind (a test killed on a timeout), each by its own pid.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
server=$ORVIX_PEERS_DIR/firebird
client=$ORVIX_PEERS_DIR/firebird-client
case "${1:-}" in
start)
    "$here/firebird-private.sh" start "$server"
    # shellcheck source=scripts/lib/firebird-root.sh
    . "$here/lib/firebird-root.sh"
    port=$(sed -n 's/^ORVIX_TEST_FB_PORT=//p' "$server/instance.env")
    make_engine_root "$client" "$client/no-security.fdb"
    printf 'RemoteServicePort = %s\nSecurityDatabase = %s\n' "$port" "$client/no-security.fdb" > "$client/firebird.conf"
    {
        printf 'FIREBIRD=%s\nFIREBIRD_LOCK=%s\n' "$client" "$client/lock"
        cat "$server/instance.env"
    } >> "$ORVIX_PEERS_DIR/peers.env"
    ;;
stop)
    for root in "$server" "$ORVIX_PEERS_DIR"/firebird-instances/*/root; do
        if [ -f "$root/firebird.pid" ]; then "$here/firebird-private.sh" stop "$root"; fi
    done
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
