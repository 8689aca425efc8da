#!/usr/bin/env bash
# The test run's HTTP(S) echo server for the network tools: scripts/peers/http_peer.py (Debian's
# /usr/bin/python3, standard library only) in $ORVIX_PEERS_DIR/http, with three listeners on free
# ports of 127.0.0.1: plain HTTP, HTTPS with a certificate of the run's CA, and HTTPS with a
# certificate of a CA of its own that no client is told of. Adds the ORVIX_TEST_HTTP_* settings to
# $ORVIX_PEERS_DIR/peers.env. A server that does not come up fails the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$ORVIX_PEERS_DIR/http

# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

case "${1:-}" in
start)
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    make_ca "$ORVIX_PEERS_DIR/ca"
    issue_cert "$ORVIX_PEERS_DIR/ca" "$dir/server"
    make_ca "$dir/rogue-ca"
    issue_cert "$dir/rogue-ca" "$dir/rogue"
    password=$(openssl rand -hex 12)
    port=$(free_port)
    tls_port=$(free_port)
    rogue_port=$(free_port)
    cat > "$dir/config.json" <<JSON
{"port": $port, "tls_port": $tls_port, "rogue_port": $rogue_port,
 "cert": "$dir/server.pem", "key": "$dir/server.key",
 "rogue_cert": "$dir/rogue.pem", "rogue_key": "$dir/rogue.key",
 "user": "orvix", "password": "$password", "ready": "$dir/ready"}
JSON
    /usr/bin/python3 "$here/http_peer.py" "$dir/config.json" > "$dir/server.log" 2>&1 &
    echo $! > "$dir/http.pid"
    for _ in $(seq 1 200); do
        [ -f "$dir/ready" ] && break
        if ! kill -0 "$(cat "$dir/http.pid")" 2>/dev/null; then break; fi
        sleep 0.05
    done
    if [ ! -f "$dir/ready" ]; then
        echo "The HTTP peer did not start; its log:" >&2
        cat "$dir/server.log" >&2
        exit 1
    fi
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_HTTP_PORT=$port
ORVIX_TEST_HTTPS_PORT=$tls_port
ORVIX_TEST_HTTPS_ROGUE_PORT=$rogue_port
ORVIX_TEST_HTTP_USER=orvix
ORVIX_TEST_HTTP_PASSWORD=$password
ORVIX_TEST_HTTP_CA=$ORVIX_PEERS_DIR/ca/ca.pem
ENV
    ;;
stop)
    if [ -f "$dir/http.pid" ]; then
        pid=$(cat "$dir/http.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/http.pid"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
