# The test run's throwaway certificate authority, shared by the TLS peers: made once per run in
# $ORVIX_PEERS_DIR/ca (ca.pem is what the tests trust), and server certificates for localhost and
# 127.0.0.1 signed by it. Source this file; openssl's messages go to the CA folder's log.

# make_ca DIR: a CA in DIR (ca.key, ca.pem) unless one is there.
make_ca() {
    local dir=$1
    mkdir -p "$dir"
    [ -f "$dir/ca.pem" ] && return 0
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvix test CA $(basename "$dir")" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem.part" 2>>"$dir/openssl.log"
    mv "$dir/ca.pem.part" "$dir/ca.pem"
}

# issue_cert CA_DIR OUT_PREFIX: OUT_PREFIX.key and OUT_PREFIX.pem, signed by the CA in CA_DIR.
issue_cert() {
    local ca=$1 out=$2
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$out.key" -out "$out.csr" \
        2>>"$ca/openssl.log"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$out.ext"
    openssl x509 -req -in "$out.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial -days 2 \
        -extfile "$out.ext" -out "$out.pem" 2>>"$ca/openssl.log"
    rm -f "$out.csr" "$out.ext"
}

# A free TCP port of 127.0.0.1.
free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
