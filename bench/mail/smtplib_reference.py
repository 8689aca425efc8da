"""The reference: Python's smtplib sends the same message COUNT times, one session each (connect,
EHLO, AUTH, envelope, data, QUIT), and prints messages per second.
Usage: smtplib_reference.py HOST PORT USER PASSWORD COUNT MESSAGE_FILE"""
import smtplib
import sys
import time


def main():
    host, port, user, password, count, path = sys.argv[1:7]
    with open(path, "rb") as f:
        message = f.read()
    start = time.perf_counter()
    for _ in range(int(count)):
        with smtplib.SMTP(host, int(port), timeout=30) as client:
            client.login(user, password)
            client.sendmail("bench@orvix.example.com", ["odbiorca@bench.example.com"], message)
    print("%.1f" % (int(count) / (time.perf_counter() - start)))


if __name__ == "__main__":
    main()
