"""Reads an export file of data_export_view with Python's own parsers and prints what they read as
ASCII JSON: CSV with the csv module (";", cp1250, quoted fields across CR LF), JSON with the json
module (numbers kept as their text), XML with xml.etree. The test compares it with the row texts."""
import csv
import json
import sys
import xml.etree.ElementTree as ET


def main(kind, path):
    if kind == "csv":
        with open(path, encoding="cp1250", newline="") as f:
            read = [row for row in csv.reader(f, delimiter=";", quotechar='"', strict=True)]
    elif kind == "json":
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"\xef\xbb\xbf"):
            raise SystemExit("byte-order mark")
        rows = json.loads(data.decode("utf-8"), parse_float=lambda t: {"number": t},
                          parse_int=lambda t: {"number": t})
        read = [[[name, value] for name, value in row.items()] for row in rows]
    else:
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"\xef\xbb\xbf"):
            raise SystemExit("byte-order mark")
        root = ET.fromstring(data)
        read = {"root": root.tag, "attributes": root.attrib,
                "rows": [[[child.tag, child.text or ""] for child in row] for row in root]}
    json.dump(read, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
