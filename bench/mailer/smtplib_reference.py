"""The reference: Python's smtplib sends COUNT messages like the mailer's (the same subject and
body, one addressee each), composed with the email package, one session per message (connect,
EHLO, AUTH, envelope, data, QUIT), and prints messages per second.
Usage: smtplib_reference.py HOST PORT USER PASSWORD COUNT"""
import smtplib
import sys
import time
from email.message import EmailMessage


def main():
    host, port, user, password, count = sys.argv[1:6]
    body = "".join("Zażółć gęślą jaźń, linia treści wiadomości numer %d\n" % (i % 10) for i in range(60))
    start = time.perf_counter()
    for i in range(1, int(count) + 1):
        message = EmailMessage()
        message["From"] = "Bench <bench@orvix.example.com>"
        message["To"] = "odbiorca%d@bench.example.com" % i
        message["Subject"] = "Wiadomość testowa"
        message.set_content(body)
        with smtplib.SMTP(host, int(port), timeout=30) as client:
            client.login(user, password)
            client.send_message(message)
    print("%.1f" % (int(count) / (time.perf_counter() - start)))


if __name__ == "__main__":
    main()
