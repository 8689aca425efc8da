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
# Debian's server writes its log here whatever its root, so the private one's lines are found
# by where the log ended when it started.
server_log=/var/log/firebird/firebird3.0.log
case "${1:-}" in
start)
    "$here/firebird-private.sh" start "$server"
    stat -c %s "$server_log" >"$server/log-offset" 2>/dev/null || echo 0 >"$server/log-offset"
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
    # A server that ended before its stop took the run's tests with it: say so, with its log.
    if [ -f "$server/firebird.pid" ] && ! "$here/firebird-private.sh" running "$server"; then
        echo "The test run's Firebird server (pid $(cat "$server/firebird.pid")) ended during the run; its log since it started:" >&2
        tail -c +"$(($(cat "$server/log-offset" 2>/dev/null || echo 0) + 1))" "$server_log" 2>/dev/null | tail -n 80 >&2 || true
        tail -n 20 "$server/server.out" >&2 2>/dev/null || true
        # The kernel tells a crash from the out-of-memory killer, where its log can be read.
        dmesg 2>/dev/null | grep -iE 'firebird|out of memory|oom-kill|killed process' | tail -n 10 >&2 || true
    fi
    for root in "$server" "$ORVIX_PEERS_DIR"/firebird-instances/*/root; do
        if [ -f "$root/firebird.pid" ]; then "$here/firebird-private.sh" stop "$root"; fi
    done
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
