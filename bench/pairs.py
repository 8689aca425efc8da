#!/usr/bin/python3
"""The performance table: each row runs our path and its reference side by side in one run, both
pinned to the same processor, in interleaved pairs (the order alternating from pair to pair, so a
change in the machine's load falls on both), and prints the median of the pairs' ratios (ours /
reference, lower is better) with their spread (lowest and highest pair). Wall time is the
measure; the processor time of the same runs is printed beside it, as it suffers less when other
work shares the processor. --callgrind adds the instruction counts of one run of each side under
valgrind, which do not depend on the machine's load at all.

    bench/pairs.py BUILD_DIR [--rows fib,loops,...] [--pairs 7] [--cpu N] [--callgrind]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------- sides

class Sample:
    def __init__(self, wall, cpu, faults=None):
        self.wall, self.cpu, self.faults = wall, cpu, faults


class Process:
    """A whole process: its wall time (and minor page faults) as the harness sees it."""

    def __init__(self, cmd, output_check=True):
        self.cmd = cmd
        self.output_check = output_check

    def run(self):
        start = time.perf_counter_ns()
        pid = os.posix_spawn(self.cmd[0], self.cmd, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter_ns() - start
        if status != 0:
            sys.exit(f"{' '.join(self.cmd)} failed ({status})")
        return Sample(elapsed, int((usage.ru_utime + usage.ru_stime) * 1e9), usage.ru_minflt)

    def output(self):
        return subprocess.run(self.cmd, check=True, capture_output=True).stdout

    def instructions(self):
        return Callgrind(self.cmd)


class GBench:
    """One Google Benchmark of a bench executable: its time per iteration."""

    def __init__(self, exe, name, min_time=0.3):
        self.exe = exe
        self.name = name
        self.min_time = min_time

    def _run(self, extra, prefix=()):
        cmd = [*prefix, self.exe, f"--benchmark_filter=^{self.name}$", "--benchmark_format=json", *extra]
        done = subprocess.run(cmd, check=True, capture_output=True, text=True)
        found = json.loads(done.stdout)["benchmarks"]
        if not found:
            sys.exit(f"{self.exe}: no benchmark {self.name}")
        return found[0], done.stderr

    def run(self):
        b, _ = self._run([f"--benchmark_min_time={self.min_time}"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        return Sample(int(b["real_time"] * scale), int(b["cpu_time"] * scale))

    def instructions(self):
        # Counted inside the benchmark's function only, one iteration per repetition: eleven
        # repetitions less one, so that the first call's set-up is not counted.
        function = self.name.split("/")[0]
        counts = [Callgrind([self.exe, f"--benchmark_filter=^{self.name}$", "--benchmark_min_time=0",
                             f"--benchmark_repetitions={r}"], toggle=f"*{function}*") for r in (1, 11)]
        return (counts[1] - counts[0]) // 10 if None not in counts else None


class FirstCall:
    """A fresh process that times one call itself and prints "first_call_ns N",
    "first_call_cpu_ns N" (its processor time) and "first_call_faults N" (its page faults)."""

    def __init__(self, cmd, function):
        self.cmd = cmd
        self.function = function

    def run(self):
        out = subprocess.run(self.cmd, check=True, capture_output=True, text=True).stdout
        wall = re.search(r"first_call_ns (\d+)", out)
        cpu = re.search(r"first_call_cpu_ns (\d+)", out)
        faults = re.search(r"first_call_faults (\d+)", out)
        if not wall or not cpu or not faults:
            sys.exit(f"{' '.join(self.cmd)}: no first_call_ns, first_call_cpu_ns, first_call_faults in its output")
        return Sample(int(wall.group(1)), int(cpu.group(1)), int(faults.group(1)))

    def instructions(self):
        return Callgrind(self.cmd, toggle=f"*{self.function}*")


def Callgrind(cmd, toggle=None):
    args = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
    if toggle:
        args.append(f"--toggle-collect={toggle}")
    done = subprocess.run([*args, *cmd], capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    return int(found.group(1)) if done.returncode == 0 and found else None


# ---------------------------------------------------------------- rows

class Row:
    def __init__(self, name, reference, goal, ours, ref, kind="ratio"):
        self.name, self.reference, self.goal = name, reference, goal
        self.ours, self.ref, self.kind = ours, ref, kind


def FreeLists(order):
    return ("var lists: array of TStringList; i: Integer;\nbegin\n  SetLength(lists, 1000000);\n"
            "  for i := 0 to 999999 do lists[i] := TStringList.Create;\n"
            f"  for i := {order} do lists[i].Free;\n  WriteLn('freed');\nend.\n")


def Rows(build, work):
    tool = os.path.join(build, "tools/orvix-script/orvix-script")
    lua = "/usr/bin/lua5.4"
    script = os.path.join(HERE, "script")
    terms = "+".join(["y"] * 100000)
    # A chain of text constants the compiler folds into one; Lua cannot nest 100 000 concatenations
    # (its parser's C stack), so its side joins the same texts with table.concat.
    texts = ["'a'", "'bc'", "'def'", "'g'"] * 25000
    files = {
        "longexpr.pas": f"var x, y: Integer;\nbegin\n  y := 1;\n  x := {terms};\n  WriteLn(x);\nend.\n",
        "longexpr.lua": f"local y = 1\nlocal x = {terms}\nprint(x)\n",
        "textchain.pas": f"var x: String;\nbegin\n  x := {' + '.join(texts)};\n  WriteLn(Length(x));\nend.\n",
        "textchain.lua": f"local x = table.concat({{{', '.join(texts)}}})\nprint(#x)\n",
        # A million objects freed in the order the script made them, against the same freed last first.
        "freeorder.pas": FreeLists("0 to 999999"),
        "freereverse.pas": FreeLists("999999 downto 0"),
        "empty.pas": "begin end.\n",
        "empty.lua": "",
    }
    for name, text in files.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)

    def script_row(name, label, goal, folder=script):
        return Row(label, "Lua 5.4", goal, Process([tool, os.path.join(folder, f"{name}.pas")]),
                   Process([lua, os.path.join(folder, f"{name}.lua")]))

    text = os.path.join(build, "bench/text/text_bench")
    data = os.path.join(build, "bench/ai_data/ai_data_bench")
    report = os.path.join(build, "bench/report/bench_report")
    nested = os.path.join(build, "bench/report/bench_report_nested")
    json_bench = os.path.join(build, "bench/json/json_bench")
    html = os.path.join(build, "bench/html/html_bench")
    scripting = os.path.join(build, "bench/scripting/bench_scripting")
    offline = os.path.join(build, "bench/dashboards/bench_offline")
    chart = os.path.join(build, "bench/dashboards/bench_chart_png")
    mail = os.path.join(build, "bench/dashboards/bench_mail_html")
    return {
        "fib": script_row("fib", "script fib", "<= 1.2"),
        "loops": script_row("loops", "script loops", "<= 1.2"),
        "sort": script_row("sort", "script sort", "<= 1.2"),
        "strings": script_row("strings", "script strings", "<= 1"),
        "tak": script_row("tak", "script Takeuchi, three Integer arguments", "<= 1.2"),
        "sieve": script_row("sieve", "script Boolean-array sieve to 2 000 000", "<= 1.2"),
        "takexit": script_row("takexit", "script Takeuchi with not and exit, twice", "<= 1.2"),
        "sievestatic": script_row("sievestatic", "script static Boolean-array sieve to 3 000 000", "<= 1.2"),
        "varparams": script_row("varparams", "script calls with var parameters", "<= 1.2"),
        "method": script_row("method", "script method calls on an object", "<= 1.2"),
        "mandelbrot": script_row("mandelbrot", "script Mandelbrot grid, Double multiply-adds", "<= 1.2"),
        "spectralnorm": script_row("spectralnorm", "script spectral norm, Double division in a function", "<= 1.2"),
        "nbody": script_row("nbody", "script n-body, Double products of static arrays", "<= 1.2"),
        "invoice": script_row("invoice", "script invoice lines in Currency", "<= 1.2"),
        "invoiceprices": script_row("invoiceprices", "script invoice lines priced from a Currency array", "<= 1.2"),
        "stringlist": script_row("stringlist", "script TStringList Strings[] reads and writes with Count", "<= 1.2"),
        "vatround": script_row("vatround", "script Currency VAT with SimpleRoundTo and Round per line", "<= 1.2"),
        "moneysplit": script_row("moneysplit", "script Currency shares with RoundTo, Trunc, Abs, Max, Min", "<= 1.2"),
        "vatroutine": script_row("vatroutine", "script Currency VAT in a function, Trunc and Ceil per line",
                                 "<= 1.2"),
        "longexpr": script_row("longexpr", "100 000-term expression compile", "<= 2", work),
        "textchain": script_row("textchain", "100 000-term chain of text constants compile", "<= 2", work),
        "startup": script_row("empty", "empty program start-up", "<= 1.5", work),
        "freeorder": Row("a million objects freed in the order made", "the same freed last first", "<= 1.3",
                         Process([tool, os.path.join(work, "freeorder.pas")]),
                         Process([tool, os.path.join(work, "freereverse.pas")])),
        "utf8": Row("UTF-8 -> Windows-1250, 256 KiB", "iconv", "<= 1", GBench(text, "BM_Utf8ToWin1250_256K"),
                    GBench(text, "BM_IconvUtf8ToCp1250_256K")),
        "utf8ai": Row("UTF-8 -> Windows-1250 (AI helper), 256 KiB", "iconv", "<= 1",
                      GBench(text, "BM_Utf8ToAnsiStr_256K"), GBench(text, "BM_IconvUtf8ToCp1250_256K")),
        "dataview": Row("data-view compile, first worked example", "Firebird prepare", "<= 0.05, >= 100 k/s",
                        GBench(data, "BM_Compile/0"), GBench(data, "BM_FirebirdPrepare/0"), kind="dataview"),
        "report": Row("first report, 1 000 rows, prepare + PDF", "minimal libharu program", "<= 1.3",
                      FirstCall([report, "--first=ours"], "FirstReport"),
                      FirstCall([report, "--first=reference"], "FirstLibharu")),
        "nested": Row("a tool's nested PrintExecute, 1 000 rows to PDF", "the engine's own PrintExecute", "<= 1.1",
                      GBench(nested, "BM_ToolNestedPrintExecutePdf"), GBench(nested, "BM_EnginePrintExecutePdf")),
        "stretch": Row("stretching memos, 1 000 rows, two aggregates", "libharu wrapping the same texts", "<= 3",
                       GBench(report, "BM_ReportStretchingMemo"), GBench(report, "BM_LibharuStretchingTexts")),
        "html": Row("HTML builder, 100 000 Polish paragraphs to a UTF-8 page", "iconv + hand-written escape loop",
                    "<= 1.5", GBench(html, "BM_BuilderUtf8Page_100k"), GBench(html, "BM_IconvLoopUtf8Page_100k")),
        "jsonget": Row("100 000 GetInt by name, 10 000-pair object, from a script", "plain engine function",
                       "<= 2", GBench(scripting, "BM_JsonGetIntByName"), GBench(scripting, "BM_JsonPlainEngineFunction")),
        "offline": Row("offline page, 200 filter combinations, 10 000 rows", "the 200 RunSourceSql runs alone",
                       "<= 1.3, whole page <= 2 s", GBench(offline, "BM_OfflineHtml200", 1),
                       GBench(offline, "BM_RunSourceSql200", 1)),
        "mail": Row("e-mail page of a 20-tile dashboard", "its 20 SQL runs alone", "<= 1.5",
                    GBench(mail, "BM_MailHtml20Tiles"), GBench(mail, "BM_MailSqlAlone")),
        "json": Row("first 5 MB JSON write", "RapidJSON", "<= 1",
                    FirstCall([json_bench, "--first=ours"], "FirstWriteOrvix"),
                    FirstCall([json_bench, "--first=reference"], "FirstWriteRapidJSON")),
        "chartpng": Row("chart PNG, 12 categories x 3 series of columns", "minimal cairo program", "<= 1.5",
                        GBench(chart, "BM_RenderChartPng_Columns12x3"), GBench(chart, "BM_CairoChartPng_Columns12x3")),
    }


# ---------------------------------------------------------------- measuring

def Human(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.0f} ns"


def Measure(row, pairs, callgrind):
    if isinstance(row.ours, Process) and row.ours.output_check:
        if row.ours.output() != row.ref.output():
            sys.exit(f"{row.name}: our output differs from the reference's")
    row.ours.run()  # warm the page cache and the file system
    row.ref.run()
    samples = ([], [])
    for i in range(pairs):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for side in order:
            samples[side].append((row.ours, row.ref)[side].run())
    ours, refs = samples

    def summary(field):
        ratios = [getattr(o, field) / getattr(r, field) for o, r in zip(ours, refs)]
        return (statistics.median(getattr(o, field) for o in ours), statistics.median(getattr(r, field) for r in refs),
                statistics.median(ratios), min(ratios), max(ratios))

    result = {"row": row.name, "reference": row.reference, "goal": row.goal, "pairs": pairs,
              "wall": summary("wall"), "cpu": summary("cpu")}
    if ours[0].faults is not None:
        result["faults"] = (statistics.median(o.faults for o in ours), statistics.median(r.faults for r in refs))
    if row.kind == "dataview":
        result["per_second"] = 1e9 / result["wall"][0]
    if callgrind:
        result["instructions"] = (row.ours.instructions(), row.ref.instructions())
    return result


def Print(result):
    o, r, ratio, low, high = result["wall"]
    line = f"{result['row']:<44} {Human(o):>10} {Human(r):>10}  {ratio:6.3f} [{low:.3f}-{high:.3f}]  goal {result['goal']}"
    o, r, ratio, low, high = result["cpu"]
    extras = [f"processor time {Human(o)} vs {Human(r)}: {ratio:.3f} [{low:.3f}-{high:.3f}]"]
    if "faults" in result:
        extras.append(f"page faults {result['faults'][0]:.0f} vs {result['faults'][1]:.0f}")
    if "per_second" in result:
        extras.append(f"{result['per_second'] / 1000:.1f} k compiles/s")
    if "instructions" in result:
        o, r = result["instructions"]
        if o and r:
            extras.append(f"instructions {o:,} vs {r:,} = {o / r:.3f}")
        else:
            extras.append(f"instructions {o or 'n/a'} vs {r or 'n/a'}")
    print(line + "\n" + " " * 46 + "; ".join(extras), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rows", default="")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--json", help="also write the results to this file")
    args = parser.parse_args()
    if args.pairs < 5:
        sys.exit("at least 5 pairs")
    os.sched_setaffinity(0, {args.cpu})
    with tempfile.TemporaryDirectory() as work:
        rows = Rows(os.path.abspath(args.build), work)
        chosen = args.rows.split(",") if args.rows else list(rows)
        unknown = [r for r in chosen if r not in rows]
        if unknown:
            sys.exit(f"unknown rows: {', '.join(unknown)}; known: {', '.join(rows)}")
        print(f"{args.pairs} interleaved pairs on CPU {args.cpu}; load average {os.getloadavg()[0]:.2f}")
        print(f"{'path':<44} {'ours':>10} {'reference':>10}  {'ratio':>6} [spread]  (wall time, medians)")
        results = []
        for name in chosen:
            results.append(Measure(rows[name], args.pairs, args.callgrind))
            Print(results[-1])
        print(f"load average at the end {os.getloadavg()[0]:.2f}")
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
