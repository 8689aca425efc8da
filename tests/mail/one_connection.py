"""What the tests' one-connection servers share (scripted_smtp.py, flooding_pop3.py): the script
they act from, a listener on a free port of 127.0.0.1 whose number is written to the script's
"port_file" (whole, by a rename), the one connection taken and the log of what it said, and
the loop that hands the client's lines to the server's answer."""
import json
import os
import socket
import sys


def accept_one():
    """The script (from the JSON file named on the command line), the connection and the log."""
    with open(sys.argv[1]) as f:
        script = json.load(f)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(script["port_file"] + ".part", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(script["port_file"] + ".part", script["port_file"])
    server.settimeout(60)
    conn, _ = server.accept()
    conn.settimeout(60)
    return script, conn, open(script["log"], "a", buffering=1)


class LineReader:
    """The connection's input line by line (without its line end); `buffered` holds what came
    beyond the last line."""

    def __init__(self, conn):
        self.conn = conn
        self.buffered = b""

    def line(self):
        while b"\n" not in self.buffered:
            chunk = self.conn.recv(65536)
            if not chunk:
                return None
            self.buffered += chunk
        line, _, self.buffered = self.buffered.partition(b"\n")
        return line.rstrip(b"\r").decode("latin-1")


def serve(conn, log, reader, answer):
    """Each line the client sends, logged, to answer(line), until answer returns True (the session
    is over) or the client leaves; then CLOSED is logged and the connection closed."""
    try:
        while True:
            line = reader.line()
            if line is None:
                break
            log.write(line + "\n")
            if answer(line):
                break
    except (ConnectionError, OSError):
        pass
    log.write("CLOSED\n")
    conn.close()
