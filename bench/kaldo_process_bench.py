#!/usr/bin/env python3
"""kaldo as a whole process, side by side with `cat` copying the same source
and with /bin/true, in one hyperfine run (no shell, warm cache).

The commands run in one folder holding the generated benchmark set (the
largest legal program, a tenth and a hundredth of it, the empty program,
and the largest program's keyword file): cat PROG.TME, kaldo PROG, kaldo
PROG /l, /bin/true, kaldo EMPTY, kaldo P100, kaldo P10. Each kaldo run
replaces its own outputs, as a rerun does. The ratios asked of kaldo are
printed from the medians; --callgrind adds instruction counts per program.

  bench/kaldo_process_bench.py [--kaldo PATH] [--runs N] [--callgrind]

hyperfine (and valgrind for --callgrind) must be installed; the benchmarks
are not part of the test suite.
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

BUILD_BIN = pathlib.Path(__file__).resolve().parent.parent / "build" / "bin"
GOALS = [("kaldo PROG", "cat PROG.TME", 1.5), ("kaldo PROG /l", "cat PROG.TME", 1.8),
         ("kaldo EMPTY", "/bin/true", 1.3)]
GROWTH = ["kaldo EMPTY", "kaldo P100", "kaldo P10", "kaldo PROG"]


def commands(kaldo):
    cat = shutil.which("cat")
    return {
        "cat PROG.TME": [cat, "PROG.TME"],
        "kaldo PROG": [kaldo, "PROG"],
        "kaldo PROG /l": [kaldo, "PROG", "/l"],
        "/bin/true": ["/bin/true"],
        "kaldo EMPTY": [kaldo, "EMPTY"],
        "kaldo P100": [kaldo, "P100"],
        "kaldo P10": [kaldo, "P10"],
    }


def hyperfine(folder, cmds, runs, warmup):
    report = folder / "hyperfine.json"
    argv = ["hyperfine", "-N", "--warmup", str(warmup), "--runs", str(runs),
            "--export-json", str(report)]
    for name, cmd in cmds.items():
        argv += ["-n", name, " ".join(cmd)]
    done = subprocess.run(argv, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"hyperfine failed:\n{done.stderr}")
    results = json.loads(report.read_text())["results"]
    return {r["command"]: r for r in results}


def instructions(folder, cmd):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                          cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    return int(found.group(1)) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kaldo", default=str(BUILD_BIN / "kaldo"))
    parser.add_argument("--generator", default=str(BUILD_BIN / "write_bench_program"))
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()
    kaldo = os.path.abspath(args.kaldo)

    folder = pathlib.Path(tempfile.mkdtemp(prefix="kaldo_process_bench_"))
    try:
        subprocess.run([args.generator, str(folder)], check=True)
        cmds = commands(kaldo)
        for name in ("kaldo PROG", "kaldo EMPTY"):  # the outputs exist, as on a rerun
            subprocess.run(cmds[name], cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=True)
        results = hyperfine(folder, cmds, args.runs, args.warmup)

        print(f"{'command':<16} {'median ms':>9} {'mean ms':>8} {'min ms':>7}")
        for name, r in results.items():
            print(f"{name:<16} {r['median'] * 1e3:9.3f} {r['mean'] * 1e3:8.3f} {r['min'] * 1e3:7.3f}")
        print()
        for subject, base, goal in GOALS:
            ratio = results[subject]["median"] / results[base]["median"]
            verdict = "met" if ratio <= goal else "missed"
            print(f"{subject} / {base}: {ratio:.2f}x (goal {goal}x, {verdict})")
        print()
        sizes = {name: (folder / (cmds[name][1] + ".TME")).stat().st_size for name in GROWTH}
        empty = results["kaldo EMPTY"]["median"]
        print("growth over the empty program:")
        for name in GROWTH:
            extra = (results[name]["median"] - empty) * 1e3
            line = f"  {name:<12} {sizes[name]:>7} bytes  +{extra:6.3f} ms"
            if args.callgrind:
                line += f"  {instructions(folder, cmds[name]):>11,} instructions"
            print(line)
        if args.callgrind:
            print(f"  {'kaldo PROG /l':<12} {'':>7}                  "
                  f"{instructions(folder, cmds['kaldo PROG /l']):>11,} instructions")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
