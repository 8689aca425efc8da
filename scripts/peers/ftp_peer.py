"""The tests' FTP server: pyftpdlib on 127.0.0.1, passive mode, one read-only user whose home is
the served folder. Usage: ftp_peer.py CONFIG.json (port, user, password, root, ready file); the
password stays out of the command line."""
import json
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    logging.basicConfig(level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(config["user"], config["password"], config["root"], perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "orvix test ftp"
    server = FTPServer(("127.0.0.1", config["port"]), handler)
    with open(config["ready"], "w") as f:
        f.write("ready\n")
    server.serve_forever()


if __name__ == "__main__":
    main()
