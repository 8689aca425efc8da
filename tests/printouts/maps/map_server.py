"""The map pages' server for the browser tests: one origin for the page, Leaflet and the live feed.

  python3 map_server.py ROOT READY_FILE
Serves the files of ROOT; tile requests (/tiles/...) are answered 404 (no internet). Each request
is logged as "GET /path" on standard output, so the test counts the live feed's fetches. The port
chosen is written to READY_FILE once the server listens.
"""
import os
import sys
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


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
