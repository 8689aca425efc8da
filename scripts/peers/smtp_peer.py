"""The tests' SMTP server: aiosmtpd on 127.0.0.1 with four listeners (plain, STARTTLS, implicit
TLS, implicit TLS with a certificate of a CA the clients do not know), AUTH with CRAM-MD5, PLAIN
and LOGIN for one user, and one file per accepted message.

Each message goes to SPOOL/<first recipient>/<n>.eml (the data as received) with <n>.json beside
it (envelope, TLS, login); both appear by rename, so a reader never sees half a message.
Usage: smtp_peer.py CONFIG.json  (ports, certificates, user, password, spool, ready file)."""
import asyncio
import base64
import hashlib
import hmac
import itertools
import json
import os
import secrets
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    def __init__(self, config, listener):
        self.config = config
        self.listener = listener
        self.counter = itertools.count(1)
        self.lock = threading.Lock()

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<%s@orvix-test>" % secrets.token_hex(8)
        response = await server.challenge_auth(challenge)
        if response is None or not isinstance(response, bytes):
            return AuthResult(success=False, handled=False)
        user, _, digest = response.decode("ascii", "replace").partition(" ")
        expected = hmac.new(self.config["password"].encode(), challenge.encode(), hashlib.md5).hexdigest()
        ok = user == self.config["user"] and hmac.compare_digest(digest, expected)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b""))

    async def handle_DATA(self, server, session, envelope):
        folder = os.path.join(self.config["spool"], safe_name(envelope.rcpt_tos[0] if envelope.rcpt_tos else "none"))
        os.makedirs(folder, exist_ok=True)
        with self.lock:
            n = next(self.counter)
        stem = os.path.join(folder, "%s-%d" % (self.listener, n))
        login = session.login_data
        meta = {
            "listener": self.listener,
            "mail_from": envelope.mail_from,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            # session.ssl is set by STARTTLS only; implicit TLS shows on the transport.
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            "login": login.decode() if isinstance(login, bytes) else login,
        }
        for suffix, data in ((".eml", envelope.original_content), (".json", json.dumps(meta).encode())):
            with open(stem + suffix + ".part", "wb") as f:
                f.write(data)
            os.rename(stem + suffix + ".part", stem + suffix)
        return "250 OK stored"


def safe_name(address):
    return "".join(c if c.isalnum() or c in "@.-_" else "_" for c in address) or "none"


class Authenticator:
    def __init__(self, config):
        self.config = config

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and mechanism in ("LOGIN", "PLAIN"):
            ok = auth_data.login.decode() == self.config["user"] and auth_data.password.decode() == self.config["password"]
            return AuthResult(success=ok, handled=False)
        return AuthResult(success=False, handled=False)


def context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    auth = Authenticator(config)
    common = dict(hostname="127.0.0.1", authenticator=auth, data_size_limit=64 * 1024 * 1024, ready_timeout=10)
    good = context(config["cert"], config["key"])
    bad = context(config["bad_cert"], config["bad_key"])
    controllers = [
        Controller(Handler(config, "plain"), port=config["plain_port"], auth_require_tls=False, **common),
        Controller(Handler(config, "starttls"), port=config["starttls_port"], tls_context=good, **common),
        # Implicit TLS is TLS from the first byte, which aiosmtpd's AUTH-needs-TLS test does not see.
        Controller(Handler(config, "tls"), port=config["tls_port"], ssl_context=good, auth_require_tls=False, **common),
        Controller(Handler(config, "badca"), port=config["badca_port"], ssl_context=bad, auth_require_tls=False,
                   **common),
    ]
    for c in controllers:
        c.start()
    with open(config["ready"] + ".part", "w") as f:
        f.write(str(os.getpid()))
    os.rename(config["ready"] + ".part", config["ready"])
    try:
        threading.Event().wait()
    finally:
        for c in controllers:
            c.stop()


if __name__ == "__main__":
    main()
