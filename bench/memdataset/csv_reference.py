#!/usr/bin/python3
"""The reference side of memdataset_bench: python's csv module writing and reading the same
100 000 rows of 5 columns (quoted, ";" separated, CR LF lines). With --sql FILE it writes the
isql-fb script that makes the table BENCH_ROWS with those rows instead."""
import csv
import io
import sys
import time

ROWS = 100000


def rows():
    return [[str(i), "Firma handlowa nr %d" % i, "Miasto %d" % (i % 97), str(10000 + i % 89999),
             'opis; z "cudzyslowem" %d' % (i * 7)] for i in range(ROWS)]


def main():
    data = rows()
    if len(sys.argv) > 2 and sys.argv[1] == "--sql":
        with open(sys.argv[2], "w") as out:
            out.write("create table BENCH_ROWS (ID integer, NAZWA varchar(60), MIASTO varchar(40),"
                      " KOD varchar(10), OPIS varchar(100));\ncommit;\n")
            for r in data:
                out.write("insert into BENCH_ROWS values (%s, '%s', '%s', '%s', '%s');\n" % tuple(r))
            out.write("commit;\n")
        return
    best_write = best_read = None
    for _ in range(5):
        start = time.perf_counter()
        buf = io.StringIO()
        w = csv.writer(buf, delimiter=";", quoting=csv.QUOTE_ALL, lineterminator="\r\n")
        w.writerow(["ID", "NAZWA", "MIASTO", "KOD", "OPIS"])
        w.writerows(data)
        text = buf.getvalue()
        mid = time.perf_counter()
        read = list(csv.reader(io.StringIO(text), delimiter=";"))
        end = time.perf_counter()
        assert len(read) == ROWS + 1
        best_write = min(best_write or 1e9, mid - start)
        best_read = min(best_read or 1e9, end - mid)
    print("python csv write %.1f ms, read %.1f ms" % (best_write * 1000, best_read * 1000))


main()
