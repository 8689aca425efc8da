"""Parses a message file with Python's email package (policy.default) and prints, one fact a
line, what the tests compare: the decoded headers, any defect the parser found, and the part tree
with content types, charsets, transfer encodings, dispositions, file names, content ids and the
decoded bodies (text as a JSON string, files as SHA-256)."""
import email
import hashlib
import json
import sys
from email import policy

HEADERS = ["from", "to", "cc", "subject", "organization", "reply-to", "disposition-notification-to", "mime-version",
           "x-mailer", "x-priority"]


def parts(part, path, out):
    facts = [path, part.get_content_type()]
    for name, value in (("charset", part.get_content_charset()), ("cte", part.get("Content-Transfer-Encoding")),
                        ("disposition", part.get_content_disposition()), ("filename", part.get_filename()),
                        ("cid", part.get("Content-ID"))):
        if value is not None:
            facts.append("%s=%s" % (name, value))
    if part.is_multipart():
        out.append("P " + " ".join(facts))
        for i, child in enumerate(part.iter_parts()):
            parts(child, "%s.%d" % (path, i), out)
        return
    if part.get_content_maintype() == "text":
        facts.append("text=" + json.dumps(part.get_content(), ensure_ascii=False))
    else:
        facts.append("sha256=" + hashlib.sha256(part.get_content()).hexdigest())
    out.append("P " + " ".join(facts))


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=policy.default)
    out = []
    for name in HEADERS:
        if message[name] is not None:
            out.append("H %s: %s" % (name, message[name]))
    if message["message-id"] is None or message["date"] is None or message["date"].datetime is None:
        out.append("MISSING message-id or date")
    for defect in message.defects:
        out.append("DEFECT %s" % type(defect).__name__)
    parts(message, "0", out)
    for part in message.walk():
        for defect in part.defects:
            out.append("DEFECT %s" % type(defect).__name__)
    print("\n".join(out))


if __name__ == "__main__":
    main()
