"""A one-connection TLS server of the tests. Usage: tls_server.py CERT KEY PORT_FILE MODE.
MODE "close": closes right after the handshake and a first read, so the client's writes fail;
"silent": answers nothing and waits until the client goes. Writes "handshake" beside PORT_FILE
once the handshake is done."""
import os
import socket
import ssl
import sys


def main():
    cert, key, port_file, mode = sys.argv[1:5]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(port_file + ".part", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".part", port_file)
    server.settimeout(60)
    conn, _ = server.accept()
    try:
        tls = ctx.wrap_socket(conn, server_side=True)
    except (ssl.SSLError, OSError):
        return
    open(os.path.join(os.path.dirname(port_file), "handshake"), "w").close()
    tls.settimeout(60)
    try:
        if mode == "close":
            tls.recv(10)
        else:
            while tls.recv(65536):
                pass
    except (ssl.SSLError, OSError):
        pass
    tls.close()


if __name__ == "__main__":
    main()
