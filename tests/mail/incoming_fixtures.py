#!/usr/bin/env python3
"""Writes the received-mail fixtures into a folder: messages composed with Python's email package
(multipart trees, RFC 2047 and RFC 2231 names, charsets, inline images, calendar parts, hostile
file names) and broken messages written by hand. With --oracle FILE it prints instead what
Python's own parser reads from a message: subject and sender name (UTF-8), one per line."""
import sys
from email import policy
from email.message import EmailMessage, MIMEPart
from email.parser import BytesParser

PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")
PDF1 = b"%PDF-1.4 first invoice\n"
PDF2 = b"%PDF-1.4 second invoice\n"


def write(folder, name, data):
    with open(f"{folder}/{name}", "wb") as f:
        f.write(data)


def plain_iso(folder):
    # Written by hand: Python would choose its own encodings, this is the form a Polish client sends.
    body = "Zażółć gęślą jaźń\r\n".encode("iso-8859-2")
    qp = "".join(f"={b:02X}" if b > 127 else chr(b) for b in body)
    head = (
        "From: =?iso-8859-2?Q?Jan_Ko=B3odziej?= <jan@nadawca.example.com>\r\n"
        "To: a@odbiorca.example.com, =?utf-8?Q?Bo=C5=BCena?= <b@odbiorca.example.com>,\r\n c@odbiorca.example.com\r\n"
        "Cc: =?utf-8?B?xYF1a2Fzeg==?= <lukasz@kopia.example.com>\r\n"
        "Reply-To: jan@nadawca.example.com\r\n"
        "Subject: =?utf-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?=\r\n"
        "Date: Mon, 14 Dec 2026 10:30:00 +0100\r\n"
        "Message-ID: <abc.123@nadawca.example.com>\r\n"
        "Organization: =?iso-8859-2?Q?Sp=F3=B3ka?=\r\n"
        "X-Priority: 5 (Lowest)\r\n"
        "Disposition-Notification-To: jan@nadawca.example.com\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=iso-8859-2\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    )
    write(folder, "plain_iso.eml", head.encode("utf-8") + qp.encode("ascii"))


def mixed(folder):
    msg = EmailMessage(policy=policy.SMTP)
    msg["From"] = "Anna Nowak <anna@nadawca.example.com>"
    msg["To"] = "biuro@odbiorca.example.com"
    msg["Subject"] = "Faktury za grudzień"
    msg["Date"] = "Tue, 15 Dec 2026 08:00:00 +0000"
    msg["Message-ID"] = "<mixed@nadawca.example.com>"
    msg["Importance"] = "high"
    msg.set_content("Treść w UTF-8: żółw\n", charset="utf-8")
    msg.add_alternative(
        '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-2"></head>'
        '<body><p>Treść</p><img src="cid:img1@x"></body></html>\n',
        subtype="html",
        charset="utf-8",
    )
    # 3: an inline image without a name, only a content id
    msg.add_attachment(PNG, maintype="image", subtype="png", disposition="inline", cid="<img1@x>")
    # 4, 5: the same name twice
    msg.add_attachment(PDF1, maintype="application", subtype="pdf", filename="faktura.pdf")
    msg.add_attachment(PDF2, maintype="application", subtype="pdf", filename="faktura.pdf")
    # 6: RFC 2231 name (Python writes filename*=utf-8''...)
    msg.add_attachment(b"zolw", maintype="application", subtype="octet-stream", filename="żółw zielony.bin")
    # 7: a calendar invitation
    msg.add_attachment(
        "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", subtype="calendar", charset="utf-8", disposition="inline"
    )
    # 8: a forwarded message
    inner = EmailMessage()
    inner["Subject"] = "inner"
    inner.set_content("inner body\n")
    msg.add_attachment(inner)
    # 9: a read notification, ignored
    notice = MIMEPart()
    notice["Content-Type"] = "message/disposition-Notification"
    notice.set_payload("Reporting-UA: x\n")
    msg.attach(notice)
    # 10, 11: octet streams without names, one with an image-like content id
    msg.add_attachment(b"GIF89a", maintype="application", subtype="octet-stream", cid="<logo.gif>")
    msg.add_attachment(b"raw", maintype="application", subtype="octet-stream")
    # 12..15: hostile names
    for name in ("../../escape.txt", "..", "sub/dir\\x:y.pdf", "x" * 300 + ".pdf"):
        msg.add_attachment(b"hostile", maintype="application", subtype="octet-stream", filename=name)
    # 16: an RFC 2047 name inside the parameters, as many clients write it (Python's own writer
    # would turn it into RFC 2231, so the part goes in as text)
    data = msg.as_bytes()
    close = ("--" + msg.get_boundary() + "--").encode()
    part = (
        b'Content-Type: application/pdf; name="=?utf-8?B?xbzDs8WCdy5wZGY=?="\n'
        b'Content-Disposition: attachment; filename="=?utf-8?B?xbzDs8WCdy5wZGY=?="\n'
        b"Content-Transfer-Encoding: base64\n\nJVBERg==\n\n"
    )
    data = data.replace(close, ("--" + msg.get_boundary()).encode() + b"\n" + part + close)
    write(folder, "mixed.eml", data)


def html_parts(folder):
    # Written by hand (Python would fold the long content id into encoded words): two HTML parts
    # (the second merged into the first), a head without its end, a 300-character content id
    # referenced from the HTML, a text part in an unknown charset.
    long_cid = "c" * 296 + "@x.y"
    text = (
        "From: nadawca@example.com\r\n"
        "To: odbiorca@example.com\r\n"
        "Subject: html\r\n"
        "X-Priority: abc\r\n"
        'Content-Type: multipart/mixed; boundary="b1"\r\n\r\n'
        "--b1\r\n"
        "Content-Type: text/html; charset=windows-1250\r\n\r\n"
        f'<HTML><HEAD><title>t</title><BODY><p>pierwsza</p><img src="cid:{long_cid}"></BODY></HTML>\r\n'
        "--b1\r\n"
        'Content-Type: text/html; charset="utf-8"\r\n\r\n'
        "<html><body><p>druga</p></body></html>\r\n"
        "--b1\r\n"
        "Content-Type: text/plain; charset=x-unknown\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=B1=B6\r\n"
        "--b1\r\n"
        "Content-Type: image/png\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        f"Content-ID: <{long_cid}>\r\n\r\n"
        "iVBORw0KGgo=\r\n"
        "--b1--\r\n"
    )
    write(folder, "html_parts.eml", text.encode("ascii"))


def broken(folder):
    write(folder, "broken_empty.eml", b"")
    write(folder, "broken_no_header.eml", b"\r\n\r\njust a body\r\n")
    write(
        folder,
        "broken_no_boundary.eml",
        b"From: a@b.example.com\r\nContent-Type: multipart/mixed\r\n\r\n--x\r\n\r\nbody\r\n",
    )
    write(
        folder,
        "broken_boundary_missing.eml",
        b'From: a@b.example.com\r\nContent-Type: multipart/mixed; boundary="zzz"\r\n\r\nno parts here\r\n',
    )
    nested = b"From: a@b.example.com\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n"
    for level in range(1, 60):
        nested += f"--b{level - 1}\r\nContent-Type: multipart/mixed; boundary=b{level}\r\n\r\n".encode()
    write(folder, "broken_nested.eml", nested)
    # Survivable damage: a missing closing boundary and bad Base64 characters read as far as they go.
    write(
        folder,
        "damaged_truncated.eml",
        b"From: a@b.example.com\r\nDate: not a date\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n"
        b"--q\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ntekst\r\n"
        b"--q\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        b"JVBE!!Rg==\r\n",
    )
    write(
        folder,
        "delivery_date.eml",
        b"From: a@b.example.com\r\nDelivery-date: Wed, 16 Dec 2026 12:00:00\r\nSubject: x\r\n\r\nbody\r\n",
    )


def oracle(path):
    with open(path, "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    print(str(msg["Subject"]))
    print(msg["From"].addresses[0].display_name)


if __name__ == "__main__":
    if sys.argv[1] == "--oracle":
        oracle(sys.argv[2])
    else:
        for make in (plain_iso, mixed, html_parts, broken):
            make(sys.argv[1])
