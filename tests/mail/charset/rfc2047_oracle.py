"""Python's email package as the independent reader and writer of RFC 2047 encoded words.
Reads lines "mode hex..." from the file named on the command line; writes one hex line each."""
import sys
from email import charset as email_charset
from email import message_from_string, policy
from email.header import Header, decode_header, make_header


def run(line):
    mode, *args = line.split()
    if mode == "decode":
        value = bytes.fromhex(args[0]).decode("ascii")
        return str(make_header(decode_header(value))).encode("utf-8")
    if mode == "addr":
        value = bytes.fromhex(args[0]).decode("ascii")
        msg = message_from_string("To: " + value + "\n\n", policy=policy.default)
        address = msg["To"].addresses[0]
        return (address.display_name + "|" + address.addr_spec).encode("utf-8")
    if mode == "encode":
        name, encoding, maxlen, text = args[0], args[1], int(args[2]), bytes.fromhex(args[3]).decode("utf-8")
        cs = email_charset.Charset(name)
        cs.header_encoding = email_charset.BASE64 if encoding == "B" else email_charset.QP
        folded = Header(text, cs).encode(maxlinelen=maxlen)
        return folded.replace("\n", "").encode("ascii")  # unfolded, as a mail reader sees it
    raise ValueError(mode)


with open(sys.argv[1]) as f:
    for line in f:
        if line.strip():
            print(run(line).hex())
