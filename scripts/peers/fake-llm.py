#!/usr/bin/python3
"""A local stand-in for the language-model services in tests: answers scripted turns and records
every request. Started by the test fixture, one instance per suite:

    fake-llm.py --port-file FILE [--cert CERT --key KEY]

It writes its port to FILE once it listens. Control (not recorded):
  POST /_script   body: JSON list of turns, appended to the queue. A turn is an object with
                  "status" (200), "body" (text or JSON value), "headers" ({name: value}),
                  "delay_ms" (a stall before answering), "redirect" (a Location, status 307 unless given),
                  "endless" (true: a chunked body that never ends, until the client goes away),
                  "repeat" ({"head", "piece", "count", "tail"}: the body head + piece * count + tail,
                  streamed with its length announced), "announce" (a Content-Length announced, then
                  nothing sent until the client goes away)
  POST /_reset    empties the queue and the record
  GET  /_requests the recorded requests: [{method, path, headers, body}]
Any other request takes the next turn; with the queue empty it gets 500 "no scripted turn".
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
turns = []
requests = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _send(self, status, body, headers=None):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _handle(self):
        body = self._body()
        if self.path == "/_script" and self.command == "POST":
            with lock:
                turns.extend(json.loads(body))
            return self._send(200, "ok")
        if self.path == "/_reset" and self.command == "POST":
            with lock:
                turns.clear()
                requests.clear()
            return self._send(200, "ok")
        if self.path == "/_requests" and self.command == "GET":
            with lock:
                data = json.dumps(requests)
            return self._send(200, data, {"Content-Type": "application/json"})
        with lock:
            requests.append({"method": self.command, "path": self.path,
                             "headers": {k.lower(): v for k, v in self.headers.items()},
                             "body": body.decode("utf-8", "replace")})
            turn = turns.pop(0) if turns else {"status": 500, "body": "no scripted turn"}
        delay = turn.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        headers = dict(turn.get("headers", {}))
        status = turn.get("status", 200)
        if "redirect" in turn:
            headers["Location"] = turn["redirect"]
            status = turn.get("status", 307)
        if turn.get("endless"):
            return self._endless(status, headers)
        if "repeat" in turn:
            return self._repeat(status, headers, turn["repeat"])
        if "announce" in turn:
            # Imported here: the provider starts as quickly as before for the tests that need none.
            from http_peer import announce
            return announce(self, status, dict(headers, **{"Content-Type": "application/json"}), turn["announce"])
        payload = turn.get("body", "")
        if not isinstance(payload, str):
            payload = json.dumps(payload)
            headers.setdefault("Content-Type", "application/json")
        try:
            self._send(status, payload, headers)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _endless(self, status, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        def chunk(data):
            return b"%x\r\n" % len(data) + data + b"\r\n"
        piece = chunk(b"x" * 65536)
        try:
            self.wfile.write(chunk(b'{"choices":[{"message":{"content":"'))
            while True:
                self.wfile.write(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _repeat(self, status, headers, repeat):
        head, piece, tail = (repeat.get(k, "").encode("utf-8") for k in ("head", "piece", "tail"))
        count = int(repeat["count"])
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(head) + len(piece) * count + len(tail)))
        self.end_headers()
        block = piece * max(1, 65536 // max(1, len(piece)))
        per_block = len(block) // len(piece) if piece else 0
        try:
            self.wfile.write(head)
            left = count
            while left > 0:
                n = min(left, per_block)
                self.wfile.write(block if n == per_block else piece * n)
                left -= n
            self.wfile.write(tail)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = _handle
    do_POST = _handle


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    # Ends with the test process that started it.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
