#!/usr/bin/python3
# Writes tests/golden/html/charset_samples.txt: the Polish sample of HTMLBuilderTest in every charset
# of the builder's table, as Python's codecs encode it ("?" for what a page lacks; "-" where Python
# does not know the page or knows it under a different meaning).
import codecs, re, sys
SAMPLE = "Zażółć gęślą jaźń ZAŻÓŁĆ <&> 1250"
# Windows' numbers whose names Python reads differently (byte order marks, other tables).
PYTHON_NAME = {1200: "utf-16-le", 1201: "utf-16-be", 12000: "utf-32-le", 12001: "utf-32-be", 936: "gbk"}
# Pages where both answers are right or Python's name stands for another table: x-mac-korean is
# EUC-KR to Python; ISO-2022-KR announces itself at another place; UTF-7 may leave <&> direct; HZ is
# a page glibc does not have, so the builder writes only its ASCII.
NOT_COMPARED = {10003, 50225, 52936, 65000}
rows = re.findall(r'\{(\d+), "([^"]+)"\}', open(sys.argv[1]).read())
out = []
for number, name in rows:
    try:
        if int(number) in NOT_COMPARED:
            raise LookupError(name)
        codec = codecs.lookup(PYTHON_NAME.get(int(number), name))
        data = SAMPLE.encode(codec.name, errors="replace")
        out.append(f"{number} {name} {data.hex()}")
    except LookupError:
        out.append(f"{number} {name} -")
open(sys.argv[2], "w").write("\n".join(out) + "\n")
