#!/usr/bin/env python3
"""tremic-lsp over its pipes, side by side with kaldo as a whole process on
the same generated program, in one run.

For each of the generated programs (a hundredth, a tenth and the whole of
the largest legal program, bench's write_bench_program) a fresh server is
started in their folder and the program opened in it. Then, EDITS times
over: kaldo PROG translates the program as a process (posix_spawn to
exit), and a one-character incremental change (a blank put after the
first word of a statement in the middle of the program, taken away the
next time) is timed from writing the didChange to reading the
publishDiagnostics of that version. Hover and definition on a variable's
use in the same line are timed EDITS times each; the server's resident
memory (VmRSS) is read after 100 edits in all. A burst of BURST changes
written at once is timed to the diagnostics of the last, counting the
earlier versions analysed on the way. Medians are printed with the ratios
asked of the server:

  edit to diagnostics <= 1.0x kaldo's whole process
  hover, definition   <  0.1x kaldo's whole process
  resident memory     <= 30 MB after 100 edits

  bench/lsp_bench.py [--server PATH] [--kaldo PATH] [--edits N]

The exit code is 1 when the server reports an error in a program (they
translate cleanly) or fails to answer. The test lsp_bench_runs runs it
with a few edits, for the script's sake, not for the figures.
"""
import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "testing"))
from lsp_pipe import Reader, framed  # noqa: E402

BUILD_BIN = pathlib.Path(__file__).resolve().parent.parent / "build" / "bin"
PROGRAMS = ["P100", "P10", "PROG"]  # a hundredth, a tenth, the whole
EDITS_FOR_MEMORY = 100
BURST = 10  # changes written at once
RSS_GOAL_KB = 30 * 1024


class Server:
    """tremic-lsp started in a folder, spoken to over its pipes."""

    def __init__(self, path, folder):
        self.proc = subprocess.Popen([path], cwd=folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, bufsize=0)
        self.reader, self.next_id = Reader(self.proc.stdout.fileno()), 1

    def send(self, message):
        self.proc.stdin.write(framed(message))

    def receive(self, deadline_s=20):
        message = self.reader.next(deadline_s)
        if message is None:
            sys.exit("the server ended" if self.reader.ended
                     else "the server gave no answer within %d s" % deadline_s)
        return message

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        """The result of one request."""
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            m = self.receive()
            if m.get("id") == self.next_id:
                return m.get("result")

    def diagnostics_of(self, uri, version):
        """Reads messages up to the diagnostics of that version of uri."""
        while True:
            m = self.receive()
            if m.get("method") == "textDocument/publishDiagnostics":
                p = m["params"]
                if p["uri"] == uri and p.get("version") == version:
                    return p["diagnostics"]

    def resident_kb(self):
        status = pathlib.Path(f"/proc/{self.proc.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s+(\d+) kB", status).group(1))

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.proc.wait(10)


def kaldo_ms(kaldo, folder, name):
    """kaldo NAME in folder as a whole process, from spawn to exit, in ms."""
    devnull = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
               (os.POSIX_SPAWN_DUP2, devnull, 2)]
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(kaldo, [kaldo, name], os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = (time.perf_counter_ns() - start) / 1e6
    finally:
        os.chdir(cwd)
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"kaldo {name} failed")
    return elapsed


def middle_statement(lines):
    """The 0-based number of a statement line with a variable near the
    middle, the end of its first word and where its first variable starts."""
    middle = len(lines) // 2
    for n in sorted(range(len(lines)), key=lambda i: abs(i - middle)):
        found = re.match(r"(KW\d+) .*?\b(Var\d+)\b", lines[n])
        if found:
            return n, found.end(1), found.start(2)
    sys.exit("no statement with a variable in the program")


def measure(args, folder, name):
    source = folder / f"{name}.TME"
    text = source.read_bytes().decode("latin-1")
    line, word_end, variable = middle_statement(text.split("\n"))
    uri = source.as_uri()
    server = Server(args.server, folder)
    server.request("initialize", {"processId": os.getpid(), "rootUri": None, "capabilities": {}})
    server.notify("initialized", {})
    start = time.perf_counter_ns()
    server.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "tremic", "version": 1, "text": text}})
    opened = server.diagnostics_of(uri, 1)
    open_ms = (time.perf_counter_ns() - start) / 1e6

    version, edits, kaldo, errors = 1, [], [], len(opened)

    def edit():
        nonlocal version, errors
        version += 1
        at = {"line": line, "character": word_end}
        if version % 2 == 0:  # the blank put in
            change = {"range": {"start": at, "end": at}, "text": " "}
        else:  # and taken away
            change = {"range": {"start": at, "end": dict(at, character=word_end + 1)}, "text": ""}
        start = time.perf_counter_ns()
        server.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]})
        errors = max(errors, len(server.diagnostics_of(uri, version)))
        return (time.perf_counter_ns() - start) / 1e6

    for _ in range(args.edits):
        kaldo.append(kaldo_ms(args.kaldo, folder, name))
        edits.append(edit())
    # A burst: BURST changes written at once, timed to the diagnostics of the
    # last; the versions before it published on the way are counted.
    burst, first = [], version + 1
    for _ in range(BURST):
        version += 1
        at = {"line": line, "character": word_end}
        change = ({"range": {"start": at, "end": at}, "text": " "} if version % 2 == 0 else
                  {"range": {"start": at, "end": dict(at, character=word_end + 1)}, "text": ""})
        burst.append(framed({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}}))
    start = time.perf_counter_ns()
    server.proc.stdin.write(b"".join(burst))
    stale = 0
    while True:
        m = server.receive()
        if m.get("method") != "textDocument/publishDiagnostics" or m["params"]["uri"] != uri:
            continue
        if m["params"].get("version") == version:
            break
        stale += first <= m["params"].get("version", 0) < version
    burst_ms = (time.perf_counter_ns() - start) / 1e6
    where = {"textDocument": {"uri": uri}, "position": {"line": line, "character": variable + 1}}
    timings = {}
    for method in ("textDocument/hover", "textDocument/definition"):
        times = []
        for _ in range(args.edits):
            start = time.perf_counter_ns()
            result = server.request(method, where)
            times.append((time.perf_counter_ns() - start) / 1e6)
            if not result:
                sys.exit(f"{method} gave no answer on {name}.TME:{line + 1}")
        timings[method] = statistics.median(times)
    while version - 1 < EDITS_FOR_MEMORY:
        edit()
    rss = server.resident_kb()
    server.close()
    return {"bytes": len(text), "lines": text.count("\n"), "open": open_ms,
            "edit": statistics.median(edits), "edit_max": max(edits),
            "kaldo": statistics.median(kaldo), "hover": timings["textDocument/hover"],
            "definition": timings["textDocument/definition"], "rss": rss, "errors": errors,
            "burst": burst_ms, "stale": stale}


def report(results):
    print(f"{'program':<8} {'bytes':>7} {'lines':>6} {'open ms':>8} {'edit ms':>8} {'(max)':>7} "
          f"{'kaldo ms':>8} {'hover ms':>8} {'def ms':>7} {'RSS kB':>7}")
    for name, r in results.items():
        print(f"{name:<8} {r['bytes']:>7} {r['lines']:>6} {r['open']:8.3f} {r['edit']:8.3f} "
              f"{r['edit_max']:7.2f} {r['kaldo']:8.3f} {r['hover']:8.3f} {r['definition']:7.3f} "
              f"{r['rss']:>7}")
    whole = results["PROG"]
    print()
    for name, r in results.items():
        print(f"{name}: a burst of {BURST} changes: {r['burst']:.3f} ms to the last one's diagnostics, "
              f"{r['stale']} earlier versions analysed on the way")
    goals = [("edit to diagnostics / kaldo", whole["edit"] / whole["kaldo"], 1.0, "<="),
             ("hover / kaldo", whole["hover"] / whole["kaldo"], 0.1, "<"),
             ("definition / kaldo", whole["definition"] / whole["kaldo"], 0.1, "<")]
    for what, ratio, goal, relation in goals:
        met = ratio <= goal if relation == "<=" else ratio < goal
        print(f"{what}: {ratio:.2f}x (goal {relation} {goal}x, {'met' if met else 'missed'})")
    met = whole["rss"] <= RSS_GOAL_KB
    print(f"resident memory after {EDITS_FOR_MEMORY} edits: {whole['rss'] / 1024:.1f} MB "
          f"(goal <= {RSS_GOAL_KB // 1024} MB, {'met' if met else 'missed'})")
    faulty = [name for name, r in results.items() if r["errors"]]
    if faulty:
        print(f"errors reported on {', '.join(faulty)}: the programs translate cleanly with kaldo")
    return not faulty


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default=str(BUILD_BIN / "tremic-lsp"))
    parser.add_argument("--kaldo", default=str(BUILD_BIN / "kaldo"))
    parser.add_argument("--generator", default=str(BUILD_BIN / "write_bench_program"))
    parser.add_argument("--edits", type=int, default=60)
    args = parser.parse_args()
    args.server, args.kaldo = os.path.abspath(args.server), os.path.abspath(args.kaldo)

    folder = pathlib.Path(tempfile.mkdtemp(prefix="lsp_bench_"))
    try:
        subprocess.run([args.generator, str(folder)], check=True)
        clean = report({name: measure(args, folder, name) for name in PROGRAMS})
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if clean else 1


if __name__ == "__main__":
    sys.exit(main())
