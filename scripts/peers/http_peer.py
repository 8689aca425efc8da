"""The test run's HTTP(S) echo server for the network tools.

One plain listener, one TLS listener whose certificate the run's CA signed, and one TLS listener
whose certificate comes from a CA no client is told of; one more TLS listener requires a client
certificate the run's CA signed (the echo then names it in "client"). Over TLS the echo names the
protocol version in "tls". Paths:
  /echo...              any method: 200, JSON of the method, path, headers, body (Latin-1) and
                        the request target as sent
  /redirect/CODE?to=P   CODE with Location P
  /chain/N              N redirects in a row (302), then /echo
  /status/CODE          CODE with an error page as the body
  /bytes/N              N bytes of "x", text/plain, sent in pieces; with ?chunked=1 in chunked
                        transfer coding, so that no length is announced
  /utf8                 the letter "ł" in UTF-8, text/plain; charset=utf-8
  /latin2               "zażółć" in ISO-8859-2, text/plain; charset=iso-8859-2
  /auth                 200 with the echo for Basic user:password of the config, else 401
  /digest               the same for Digest (MD5, qop auth) of user:password, else 401 with the challenge
  /cookie/set?N=V       200, sets the cookie N=V (path /); the echo shows the Cookie header sent back
  /form                 a form post (application/x-www-form-urlencoded) echoed as JSON: content
                        type and the fields, each [name, value] in order
  /stall                accepts the request and answers nothing for 60 s
  /announce/N           200 announcing a body of N bytes, then nothing until the client goes away
                        (60 s at most)
  /trickle/N            200 with a body of 2 N bytes, sent 2 bytes a second
  /log/KEY/P            the request line is recorded under KEY (before any answer), then P is served
  /logged/KEY           JSON list of the request lines recorded under KEY, in order of arrival
A request line that names a whole address (a proxy's request, "GET http://host/P") is served by P,
so the plain listener also stands for a proxy.
"""
import base64
import hashlib
import os
import json
import ssl
import sys
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    config = {}
    logged = {}
    logged_lock = threading.Lock()

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    def answer(self, code, body=b"", content_type="text/plain", headers=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def echo(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        doc = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            # the request target as sent (the server folds a leading "//" in "path")
            "target": self.requestline.split(" ")[1] if " " in self.requestline else "",
        }
        client = self.client_name()
        if client:
            doc["client"] = client
        version = getattr(self.connection, "version", None)
        if version:
            doc["tls"] = version()
        self.answer(200, json.dumps(doc).encode(), "application/json; charset=utf-8")

    def client_name(self):
        getpeercert = getattr(self.connection, "getpeercert", None)
        cert = getpeercert() if getpeercert else None
        for rdn in (cert or {}).get("subject", ()):
            for key, value in rdn:
                if key == "commonName":
                    return value
        return ""

    def handle_any(self):
        # A request meant for a proxy names the whole address: served here by its path (the log
        # keeps the request line as sent), so a test sees whether a client went through a proxy.
        if self.path.startswith(("http://", "https://")):
            absolute = urllib.parse.urlsplit(self.path)
            self.path = absolute.path + ("?" + absolute.query if absolute.query else "")
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        if parts[0] == "log" and len(parts) > 1:
            with self.logged_lock:
                self.logged.setdefault(parts[1], []).append(self.requestline)
            self.path = "/" + "/".join(parts[2:]) + ("?" + url.query if url.query else "")
            url = urllib.parse.urlsplit(self.path)
            parts = url.path.strip("/").split("/")
        query = urllib.parse.parse_qs(url.query)
        if parts[0] == "logged" and len(parts) > 1:
            with self.logged_lock:
                lines = list(self.logged.get(parts[1], []))
            return self.answer(200, json.dumps(lines).encode(), "application/json")
        if parts[0] == "echo":
            return self.echo()
        if parts[0] == "redirect":
            length = int(self.headers.get("Content-Length", "0") or "0")
            if length:
                self.rfile.read(length)
            return self.answer(int(parts[1]), b"moved", headers=[("Location", query["to"][0])])
        if parts[0] == "chain":
            length = int(self.headers.get("Content-Length", "0") or "0")
            if length:
                self.rfile.read(length)
            n = int(parts[1])
            target = "/chain/%d" % (n - 1) if n > 1 else "/echo"
            return self.answer(302, b"", headers=[("Location", target)])
        if parts[0] == "status":
            return self.answer(int(parts[1]), b"<html>error page</html>", "text/html")
        if parts[0] == "bytes":
            return self.send_bytes(int(parts[1]), "chunked" in query)
        if parts[0] == "utf8":
            return self.answer(200, "ł".encode("utf-8"), "text/plain; charset=utf-8")
        if parts[0] == "latin2":
            return self.answer(200, "zażółć".encode("iso-8859-2"), "text/plain; charset=iso-8859-2")
        if parts[0] == "auth":
            expected = "Basic " + base64.b64encode(
                ("%s:%s" % (self.config["user"], self.config["password"])).encode()).decode()
            if self.headers.get("Authorization") != expected:
                return self.answer(401, b"who?", headers=[("WWW-Authenticate", 'Basic realm="orvix"')])
            return self.echo()
        if parts[0] == "digest":
            return self.digest()
        if parts[0] == "cookie" and len(parts) > 1 and parts[1] == "set":
            cookies = [("Set-Cookie", "%s=%s; Path=/" % (k, v[0])) for k, v in query.items()]
            return self.answer(200, b"cookie set", headers=cookies)
        if parts[0] == "form":
            length = int(self.headers.get("Content-Length", "0") or "0")
            body = self.rfile.read(length).decode("latin-1") if length else ""
            doc = {"contentType": self.headers.get("Content-Type", ""),
                   "fields": urllib.parse.parse_qsl(body, keep_blank_values=True, encoding="latin-1")}
            return self.answer(200, json.dumps(doc).encode(), "application/json")
        if parts[0] == "stall":
            time.sleep(60)
            return None
        if parts[0] == "announce":
            return announce(self, 200, {"Content-Type": "text/plain"}, int(parts[1]))
        if parts[0] == "trickle":
            seconds = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(2 * seconds))
            self.end_headers()
            try:
                for _ in range(seconds):
                    self.wfile.write(b"ab")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return None
        return self.answer(404, b"no such path")

    def send_bytes(self, count, chunked):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(count))
        self.end_headers()
        if self.command == "HEAD":
            return
        piece = b"x" * 65536
        try:
            while count > 0:
                data = piece[:count]
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
                else:
                    self.wfile.write(data)
                count -= len(data)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass  # the client gave up (a limit it keeps)

    def digest(self):
        realm = "orvix"
        given = self.headers.get("Authorization", "")
        if given.startswith("Digest "):
            fields = dict(urllib.request.parse_keqv_list(urllib.request.parse_http_list(given[7:])))
            user, password = self.config["user"], self.config["password"]
            ha1 = hashlib.md5(("%s:%s:%s" % (user, realm, password)).encode()).hexdigest()
            ha2 = hashlib.md5(("%s:%s" % (self.command, fields.get("uri", ""))).encode()).hexdigest()
            expected = hashlib.md5(("%s:%s:%s:%s:%s:%s" % (
                ha1, fields.get("nonce", ""), fields.get("nc", ""), fields.get("cnonce", ""),
                fields.get("qop", ""), ha2)).encode()).hexdigest()
            if fields.get("username") == user and fields.get("uri") == self.path and \
                    fields.get("response") == expected:
                return self.echo()
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length:
            self.rfile.read(length)
        challenge = 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (realm, os.urandom(8).hex())
        return self.answer(401, b"who?", headers=[("WWW-Authenticate", challenge)])

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


def announce(handler, status, headers, length):
    """Answers with headers that announce a body of `length` bytes, then sends nothing until the
    client goes away (60 s at most). The fake model service uses it too."""
    handler.send_response(status)
    for name, value in headers.items():
        handler.send_header(name, value)
    handler.send_header("Content-Length", str(length))
    handler.end_headers()
    handler.wfile.flush()
    handler.connection.settimeout(60)
    try:
        while handler.connection.recv(65536):
            pass
    except OSError:
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True


def serve(port, context):
    server = Server(("127.0.0.1", port), Handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def tls(cert, key, client_ca=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if client_ca:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(client_ca)
    return context


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    Handler.config = config
    serve(config["port"], None)
    serve(config["tls_port"], tls(config["cert"], config["key"]))
    serve(config["rogue_port"], tls(config["rogue_cert"], config["rogue_key"]))
    if "client_port" in config:
        serve(config["client_port"], tls(config["cert"], config["key"], config["client_ca"]))
    with open(config["ready"], "w") as f:
        f.write("ready\n")
    threading.Event().wait()


if __name__ == "__main__":
    main()
