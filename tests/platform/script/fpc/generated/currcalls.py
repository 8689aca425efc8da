#!/usr/bin/python3
"""Writes a corpus program of random statements (the same ones every time) that meet a Currency
where Free Pascal's x87 code keeps it unrounded or converts it: Currency, Integer, Int64 and Double
operands joined by + - * / handed to the real functions (Trunc, Round, Ceil, Floor, Int, Frac,
Sqrt, Ln, Exp, Power, IntPower, SimpleRoundTo, RoundTo, Sign) and formatted with FormatFloat in
masks of each kind (every part has them); real constant expressions compared
with and joined to a Currency; Variants of each kind beside a Currency in every operator. Each
statement writes its result, or the exception it raises.

    currcalls.py OUT.pas PART    (PART 0..5)
"""
import random
import sys
from fractions import Fraction

PARTS = 6
SAMPLE = 1  # parts compared every run; the others are the oracle stage's (ctest label "oracle")
STATEMENTS = 400  # per part
PER_ROUTINE = 100  # Free Pascal refuses a routine of too many

CURRENCIES = {"c1": "729.99", "c2": "365", "c3": "0.07", "c4": "1234.5678", "c5": "19.99", "c6": "0.0001",
              "c7": "-3.3333", "c8": "1000000", "c9": "0.05", "c10": "3700"}
INTEGERS = {"i1": "3", "i2": "-7", "i3": "365", "i4": "12"}
INT64S = {"n1": "100000", "n2": "360"}
DOUBLES = {"x1": "0.1", "x2": "2.5", "x3": "0.23", "x4": "-1.75"}
COUNTS = ["2", "3", "7", "12", "100", "365"]
# Constants of real constant expressions: a double holds some of them only approximately.
REALS = ["0.07", "0.1", "0.2", "0.3", "0.7", "1.15", "19.99", "0.05", "0.01", "2.5", "0.3333", "4.35", "100", "3",
         "7", "10", "365", "12"]
# Variants of each kind: Integer, Int64, Byte, Double, Currency, an integer's text, Boolean.
VARIANTS = {"v1": "1234", "v2": "Int64(123456789012)", "v3": "Byte(7)", "v4": "1234.5678", "v5": "0.1",
            "v6": "'12'", "v7": "True", "vc": None}
INTEGER_FUNCTIONS = ["Trunc", "Round", "Ceil", "Floor"]
REAL_FUNCTIONS = ["Int", "Frac", "Sqrt", "Ln", "Exp", "Sin", "Cos", "ArcTan"]
COMPARISONS = ["=", "<>", "<", "<=", ">", ">="]
MASKS = ["0.00", "0.0", "#,##0.00", "#.##", "0.0000", "0.00;(0.00);''zero''"]


def Leaf(rng, positive=False):
    """An operand: its text, its value and whether it is a Currency."""
    draw = rng.random()
    if draw < 0.5:
        names = {n: v for n, v in CURRENCIES.items() if not positive or not v.startswith("-")}
        name = rng.choice(list(names))
        return name, Fraction(names[name]), True
    if draw < 0.65:
        names = {n: v for n, v in INTEGERS.items() if not positive or not v.startswith("-")}
    elif draw < 0.75:
        names = INT64S
    elif draw < 0.9:
        names = {n: v for n, v in DOUBLES.items() if not positive or not v.startswith("-")}
    else:
        text = rng.choice(COUNTS)
        return text, Fraction(text), False
    name = rng.choice(list(names))
    return name, Fraction(names[name]), False


def CurrencyExpression(rng, positive=False, operators=None):
    """A Currency operator of one to three operators over the leaves, with its value; None when
    it strays out of the range the statements keep to."""
    text, value, currency = Leaf(rng, positive)
    for _ in range(operators or rng.randint(1, 3)):
        op = rng.choice("*/+-" if not positive else "*/+")
        right, rvalue, rcurrency = Leaf(rng, positive)
        if op == "/" and rvalue == 0:
            op = "*"
        if rng.random() < 0.3:
            text, value, right, rvalue = right, rvalue, text, value
        value = {"+": value + rvalue, "-": value - rvalue, "*": value * rvalue,
                 "/": value / rvalue if rvalue else value}[op]
        text = f"({text} {op} {right})"
        currency = currency or rcurrency
    if not currency or abs(value) > 10 ** 12 or (positive and value <= 0):
        return None
    return text, value


def FunctionStatement(rng):
    draw = rng.random()
    if draw < 0.35:
        made = CurrencyExpression(rng)
        if not made:
            return None
        fn = rng.choice(INTEGER_FUNCTIONS)
        return f"WriteLn({fn}({made[0]}))"
    if draw < 0.65:
        fn = rng.choice(REAL_FUNCTIONS)
        made = CurrencyExpression(rng, positive=fn in ("Sqrt", "Ln"))
        if not made or (fn == "Exp" and made[1] > 300) or (fn in ("Sin", "Cos") and abs(made[1]) > 1000):
            return None
        return f"x := {fn}({made[0]}); WriteLn(x)"
    if draw < 0.8:
        made = CurrencyExpression(rng, operators=1)
        if not made or abs(made[1]) > 2:
            return None
        base = f"1 + {made[0]}" if rng.random() < 0.5 else made[0]
        exponent = rng.choice(["360", "12", "-24", "3", "0.5", "2.5"])
        if exponent in ("0.5", "2.5") and (base == made[0] and made[1] <= 0 or base != made[0] and made[1] <= -1):
            exponent = "4"
        fn = "IntPower" if exponent.lstrip("-").isdigit() and rng.random() < 0.3 else "Power"
        return f"x := {fn}({base}, {exponent}); WriteLn(x)"
    made = CurrencyExpression(rng)
    if not made:
        return None
    if rng.random() < 0.5:
        return f"x := SimpleRoundTo({made[0]}, {rng.choice(['-2', '-3', '-4', '0'])}); WriteLn(x)"
    if rng.random() < 0.5:
        return f"WriteLn(Sign({made[0]} - {rng.choice(list(CURRENCIES))}))"
    return f"x := RoundTo({made[0]}, {rng.choice(['-5', '-6'])}); WriteLn(x)"


def FormatStatement(rng):
    """FormatFloat of a Currency operator's result, which it formats unrounded, with a mask of
    each kind; a mask's separators are the settings' (the program sets Free Pascal's)."""
    made = CurrencyExpression(rng)
    if not made:
        return None
    mask = rng.choice(MASKS)
    if mask == "#.##" and abs(made[1]) < Fraction(1, 100):
        mask = "0.00"  # Free Pascal writes ".00" where a value rounds to nothing there (Delphi: "")
    return f"WriteLn(FormatFloat('{mask}', {made[0]}))"


def ConstantExpression(rng):
    """A real constant expression of one or two operators."""
    text = rng.choice(REALS)
    for _ in range(rng.randint(1, 2)):
        op = rng.choice("+-*/")
        right = rng.choice(REALS)
        text = f"({text} {op} {right})" if rng.random() < 0.5 else f"{text} {op} {right}"
    return text


def ConstantStatement(rng):
    constant = ConstantExpression(rng)
    # The Currency a constant expression gives, near it and at it, so that = and < meet it.
    name = rng.choice(list(CURRENCIES))
    draw = rng.random()
    if draw < 0.6:
        op = rng.choice(COMPARISONS)
        amount = rng.choice(["r", "r + 0.0001", "r - 0.0001", name])
        left, right = (amount, f"({constant})") if rng.random() < 0.7 else (f"({constant})", amount)
        return f"r := {constant}; WriteLn({left} {op} {right})"
    if draw < 0.85:
        op = rng.choice("+-*/")
        return f"r := {name} {op} ({constant}); WriteLn(r:0:4)"
    return f"x := {constant}; WriteLn(x)"


def VariantStatement(rng):
    v = rng.choice(list(VARIANTS))
    other = rng.choice(list(CURRENCIES))
    if other == "c6" and rng.random() < 0.7:
        other = "c5"
    left, right = (v, other) if rng.random() < 0.5 else (other, v)
    if rng.random() < 0.3:
        left, right = (v, "vc") if left == v else ("vc", v)
    op = rng.choice(["+", "-", "*", "/", "/"] + COMPARISONS)
    if op in COMPARISONS:
        return f"WriteLn({left} {op} {right})"
    if rng.random() < 0.3:
        return f"x := {left} {op} {right}; WriteLn(x)"
    return f"Show({left} {op} {right})"


def main():
    out, part = sys.argv[1], int(sys.argv[2])
    rng = random.Random(9600 + part)
    lines = [f"program currcalls{part};", "uses SysUtils, Math, Variants;", "// Generated by currcalls.py.", "var"]
    lines.append("  " + ", ".join(CURRENCIES) + ", r: Currency;")
    lines.append("  " + ", ".join(INTEGERS) + ": Integer;")
    lines.append("  " + ", ".join(INT64S) + ": Int64;")
    lines.append("  " + ", ".join(DOUBLES) + ", x: Double;")
    lines.append("  " + ", ".join(VARIANTS) + ": Variant;")
    # A Variant written as its type and value: a Currency with its four decimals, any other as its
    # text with a decimal point (the engine's settings write a comma).
    lines += ["procedure Show(const v: Variant);", "var c: Currency;", "begin",
              "  if VarType(v) = varCurrency then", "  begin", "    c := v;", "    WriteLn(VarType(v), ' ', c:0:4);",
              "  end", "  else", "    WriteLn(VarType(v), ' ', StringReplace(VarToStr(v), ',', '.', []));", "end;"]
    routines = 0
    made = 0
    kinds = [FunctionStatement] * 5 + [ConstantStatement] * 3 + [VariantStatement] * 2
    # FormatFloat statements come from a generator of their own, between the others, which stay
    # the statements they were.
    formats = random.Random(9700 + part)
    while made < STATEMENTS:
        if formats.random() < 0.2:
            statement = FormatStatement(formats)
        else:
            statement = rng.choice(kinds)(rng)
        if not statement:
            continue
        if made % PER_ROUTINE == 0:
            if made:
                lines.append("end;")
            lines += [f"procedure Part{routines};", "begin"]
            routines += 1
        made += 1
        lines.append(f"  try Write({made}, ' '); {statement};")
        lines.append("  except on E: Exception do WriteLn(E.ClassName) end;")
    lines += ["end;", "begin", "  DecimalSeparator := '.';", "  ThousandSeparator := ',';"]
    for table in (CURRENCIES, INTEGERS, INT64S, DOUBLES):
        lines += [f"  {name} := {value};" for name, value in table.items()]
    lines += [f"  {name} := {value};" for name, value in VARIANTS.items() if value]
    lines.append("  vc := c5;")
    lines += [f"  Part{k};" for k in range(routines)]
    lines.append("end.")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
