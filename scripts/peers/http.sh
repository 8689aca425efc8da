#!/usr/bin/env bash
# The test run's HTTP(S) echo server for the network tools: scripts/peers/http_peer.py (Debian's
# /usr/bin/python3, standard library only) in $ORVIX_PEERS_DIR/http, with three listeners on free
# ports of 127.0.0.1: plain HTTP, HTTPS with a certificate of the run's CA, and HTTPS with a
# certificate of a CA of its own that no client is told of, and HTTPS that requires a client
# certificate of the run's CA (the client's key is kept encrypted with a password, also as a
# PKCS#12 file; a second client certificate comes from the rogue CA). Adds the ORVIX_TEST_HTTP_* settings to
# $ORVIX_PEERS_DIR/peers.env. A server that does not come up fails the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$ORVIX_PEERS_DIR/http

# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

# client_cert CA_DIR OUT_PREFIX PASSWORD: a client certificate (CN orvix-client) signed by the CA,
# its key encrypted with PASSWORD (OUT_PREFIX.key) and both as PKCS#12 (OUT_PREFIX.p12).
client_cert() {
    local ca=$1 out=$2 pass=$3
    openssl req -newkey rsa:2048 -nodes -subj "/CN=orvix-client" -keyout "$out.plain.key" -out "$out.csr" \
        2>>"$ca/openssl.log"
    printf 'extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n' > "$out.ext"
    openssl x509 -req -in "$out.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial -days 2 \
        -extfile "$out.ext" -out "$out.pem" 2>>"$ca/openssl.log"
    openssl pkey -in "$out.plain.key" -aes256 -passout "pass:$pass" -out "$out.key" 2>>"$ca/openssl.log"
    openssl pkcs12 -export -in "$out.pem" -inkey "$out.plain.key" -passout "pass:$pass" -out "$out.p12" \
        2>>"$ca/openssl.log"
    rm -f "$out.plain.key" "$out.csr" "$out.ext"
}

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
    client_password=$(openssl rand -hex 12)
    client_cert "$ORVIX_PEERS_DIR/ca" "$dir/client" "$client_password"
    client_cert "$dir/rogue-ca" "$dir/rogue-client" "$client_password"
    port=$(free_port)
    tls_port=$(free_port)
    rogue_port=$(free_port)
    client_port=$(free_port)
    cat > "$dir/config.json" <<JSON
{"port": $port, "tls_port": $tls_port, "rogue_port": $rogue_port,
 "cert": "$dir/server.pem", "key": "$dir/server.key",
 "rogue_cert": "$dir/rogue.pem", "rogue_key": "$dir/rogue.key",
 "client_port": $client_port, "client_ca": "$ORVIX_PEERS_DIR/ca/ca.pem",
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
ORVIX_TEST_HTTPS_CLIENT_PORT=$client_port
ORVIX_TEST_HTTPS_CLIENT_CERT=$dir/client.pem
ORVIX_TEST_HTTPS_CLIENT_KEY=$dir/client.key
ORVIX_TEST_HTTPS_CLIENT_P12=$dir/client.p12
ORVIX_TEST_HTTPS_CLIENT_KEY_PASSWORD=$client_password
ORVIX_TEST_HTTPS_ROGUE_CLIENT_CERT=$dir/rogue-client.pem
ORVIX_TEST_HTTPS_ROGUE_CLIENT_KEY=$dir/rogue-client.key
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
