"""Checks an e-mail page the way a strict reader would: every element closed in order, no script,
no event attribute, and links only to the schemes an e-mail may carry. Prints "ok" or the faults."""
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "img", "hr", "input", "link"}
SCHEMES = ("http://", "https://", "mailto:", "tel:", "cid:", "orvix://")


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.faults.append("script element at %s" % (self.getpos(),))
        for name, value in attrs:
            if name.startswith("on"):
                self.faults.append("event attribute %s at %s" % (name, self.getpos()))
            if name == "href" and not (value or "").lower().startswith(SCHEMES):
                self.faults.append("link %r at %s" % (value, self.getpos()))
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            self.faults.append("</%s> at %s closes %s" % (tag, self.getpos(), self.stack[-1] if self.stack else "nothing"))
            return
        self.stack.pop()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    checker = Checker()
    checker.feed(text)
    checker.close()
    if checker.stack:
        checker.faults.append("left open: %s" % (checker.stack,))
    print("\n".join(checker.faults) if checker.faults else "ok")


main()
