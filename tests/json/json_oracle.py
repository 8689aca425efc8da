#!/usr/bin/python3
"""Independent oracle for the JSON tests.

roundtrip DIR: DIR holds NAME.orig and NAME.out pairs; each .out must read as a value equal to
the .orig one. Numbers are equal when they agree to 14 significant digits, since the writer
prints 15; integers and floats compare as numbers.
schema FILE: FILE holds one {"schema":..., "doc":...} per line; prints 1 or 0 per line,
whether Draft 7 jsonschema finds the document valid.
"""
import json
import math
import os
import sys

import jsonschema


def same(a, b):
    num = (int, float)
    if isinstance(a, num) and not isinstance(a, bool) and isinstance(b, num) and not isinstance(b, bool):
        a, b = float(a), float(b)
        return a == b or math.isclose(a, b, rel_tol=1e-14, abs_tol=0.0)
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def roundtrip(folder):
    bad = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".orig"):
            continue
        base = name[:-5]
        orig = open(os.path.join(folder, name), encoding="utf-8").read()
        out = open(os.path.join(folder, base + ".out"), encoding="utf-8", errors="surrogatepass").read()
        try:
            ok = same(json.loads(orig), json.loads(out))
        except ValueError as e:
            ok = False
            out = f"{out[:200]} ({e})"
        if not ok:
            bad += 1
            print(f"{base}: differs: {out[:200]}")
    print(f"checked, {bad} differ")
    return 1 if bad else 0


def schema(path):
    for line in open(path, encoding="utf-8"):
        case = json.loads(line)
        validator = jsonschema.Draft7Validator(case["schema"])
        print(1 if validator.is_valid(case["doc"]) else 0)
    return 0


if __name__ == "__main__":
    sys.exit({"roundtrip": roundtrip, "schema": schema}[sys.argv[1]](sys.argv[2]))
