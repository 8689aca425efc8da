"""The map pages' server for the browser tests: one origin for the page, Leaflet and the live feed.

  python3 map_server.py ROOT READY_FILE
Serves the files of ROOT; tile requests (/tiles/...) are answered 404 (no internet). Each request
is logged as "GET /path" on standard output, so the test counts the live feed's fetches. A feed that
changes: where ROOT holds NAME.1, NAME.2, ..., the n-th request of NAME gets NAME.n, the last one
again after it. The port
chosen is written to READY_FILE once the server listens.
"""
import os
import sys
import urllib.parse
import threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

COUNTS = {}
COUNT_LOCK = threading.Lock()


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        sys.stdout.write("GET %s\n" % path)
        sys.stdout.flush()
        if path.startswith("/tiles/"):
            self.send_error(404)
            return
        name = path.lstrip("/")
        if os.path.exists(name + ".1"):
            with COUNT_LOCK:
                COUNTS[name] = COUNTS.get(name, 0) + 1
                n = COUNTS[name]
            while n > 1 and not os.path.exists("%s.%d" % (name, n)):
                n -= 1
            with open("%s.%d" % (name, n), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def main():
    root, ready = sys.argv[1], sys.argv[2]
    os.chdir(root)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(ready + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(ready + ".tmp", ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
