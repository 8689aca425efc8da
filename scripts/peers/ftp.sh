#!/usr/bin/env bash
# The test run's FTP server: scripts/peers/ftp_peer.py (Debian's python3-pyftpdlib, run with
# /usr/bin/python3) in $ORVIX_PEERS_DIR/ftp, on a free port of 127.0.0.1, one read-only user with
# a random password, serving $ORVIX_PEERS_DIR/ftp/root (tests put their files there). Adds the
# ORVIX_TEST_FTP_* settings to $ORVIX_PEERS_DIR/peers.env. A server that does not come up fails
# the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$ORVIX_PEERS_DIR/ftp

# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

case "${1:-}" in
start)
    rm -rf "$dir"
    mkdir -p "$dir/root"
    chmod 700 "$dir"
    password=$(openssl rand -hex 12)
    port=$(free_port)
    cat > "$dir/config.json" <<JSON
{"port": $port, "user": "orvix", "password": "$password", "root": "$dir/root", "ready": "$dir/ready"}
JSON
    /usr/bin/python3 "$here/ftp_peer.py" "$dir/config.json" > "$dir/server.log" 2>&1 &
    echo $! > "$dir/ftp.pid"
    for _ in $(seq 1 200); do
        [ -f "$dir/ready" ] && break
        if ! kill -0 "$(cat "$dir/ftp.pid")" 2>/dev/null; then break; fi
        sleep 0.05
    done
    if [ ! -f "$dir/ready" ]; then
        echo "The FTP peer did not start; its log:" >&2
        cat "$dir/server.log" >&2
        exit 1
    fi
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_FTP_HOST=127.0.0.1
ORVIX_TEST_FTP_PORT=$port
ORVIX_TEST_FTP_USER=orvix
ORVIX_TEST_FTP_PASSWORD=$password
ORVIX_TEST_FTP_ROOT=$dir/root
ENV
    ;;
stop)
    if [ -f "$dir/ftp.pid" ]; then
        pid=$(cat "$dir/ftp.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/ftp.pid"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
