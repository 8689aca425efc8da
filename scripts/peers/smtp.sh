#!/usr/bin/env bash
# The test run's SMTP server: scripts/peers/smtp_peer.py (aiosmtpd, with Debian's /usr/bin/python3)
# in $ORVIX_PEERS_DIR/smtp, on free ports of 127.0.0.1, with a certificate of the run's throwaway
# CA (scripts/lib/test-ca.sh), one of a second CA the clients are never told of, and a random
# password. Adds the ORVIX_TEST_SMTP_* settings (and the certificate as ORVIX_TEST_TLS_CERT and
# ORVIX_TEST_TLS_KEY, for the tests' own TLS servers) to $ORVIX_PEERS_DIR/peers.env. A server that does
# not come up fails the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$ORVIX_PEERS_DIR/smtp

# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

case "${1:-}" in
start)
    rm -rf "$dir"
    mkdir -p "$dir/spool"
    chmod 700 "$dir"
    make_ca "$ORVIX_PEERS_DIR/ca"
    issue_cert "$ORVIX_PEERS_DIR/ca" "$dir/server"
    make_ca "$dir/unknown-ca"  # a CA no client is told of
    issue_cert "$dir/unknown-ca" "$dir/unknown"
    password=$(openssl rand -hex 12)
    plain=$(free_port); starttls=$(free_port); tls=$(free_port); badca=$(free_port)
    cat > "$dir/config.json" <<JSON
{"plain_port": $plain, "starttls_port": $starttls, "tls_port": $tls, "badca_port": $badca,
 "cert": "$dir/server.pem", "key": "$dir/server.key", "bad_cert": "$dir/unknown.pem", "bad_key": "$dir/unknown.key",
 "user": "orvix", "password": "$password", "spool": "$dir/spool", "ready": "$dir/ready"}
JSON
    /usr/bin/python3 "$here/smtp_peer.py" "$dir/config.json" > "$dir/server.log" 2>&1 &
    echo $! > "$dir/smtp.pid"
    for _ in $(seq 1 200); do
        [ -f "$dir/ready" ] && break
        if ! kill -0 "$(cat "$dir/smtp.pid")" 2>/dev/null; then break; fi
        sleep 0.05
    done
    if [ ! -f "$dir/ready" ]; then
        echo "The SMTP peer did not start; its log:" >&2
        cat "$dir/server.log" >&2
        exit 1
    fi
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_SMTP_HOST=127.0.0.1
ORVIX_TEST_SMTP_PORT=$plain
ORVIX_TEST_SMTP_STARTTLS_PORT=$starttls
ORVIX_TEST_SMTP_TLS_PORT=$tls
ORVIX_TEST_SMTP_BADCA_PORT=$badca
ORVIX_TEST_SMTP_USER=orvix
ORVIX_TEST_SMTP_PASSWORD=$password
ORVIX_TEST_SMTP_CA=$ORVIX_PEERS_DIR/ca/ca.pem
ORVIX_TEST_TLS_CERT=$dir/server.pem
ORVIX_TEST_TLS_KEY=$dir/server.key
ORVIX_TEST_SMTP_SPOOL=$dir/spool
ENV
    ;;
stop)
    if [ -f "$dir/smtp.pid" ]; then
        pid=$(cat "$dir/smtp.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/smtp.pid"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
