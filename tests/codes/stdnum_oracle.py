"""Independent verdicts on tax and registry numbers, one per input line ("KIND NUMBER"): 1 valid, 0 not."""
import sys

from stdnum.de import vat
from stdnum.pl import nip, pesel, regon

CHECKS = {"NIP": nip.is_valid, "REGON": regon.is_valid, "DE": vat.is_valid, "PESEL": pesel.is_valid}

with open(sys.argv[1], encoding="ascii") as numbers:
    for line in numbers:
        kind, number = line.split()
        print(1 if CHECKS[kind](number) else 0)
