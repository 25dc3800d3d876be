#!/usr/bin/env python3
"""Differential run of two kaldo builds: every case is translated by both in
fresh folders, and the screens, exit codes and every file left behind must be
byte-identical, time texts aside (the trailers' and STAMP constants' dates and
the edition line of the banner).

Cases: the bundled example, the test fixtures, the generated benchmark
programs (empty, 1/100, 1/10, whole) and the kaldo fuzz corpus, each with
every switch (none, /l, /s, /l /s). A corpus input is laid out as the fuzz
target does: the first byte's bit 0 says whether the rest holds a keyword
file and a source separated by the first NUL (otherwise the shipped keyword
file is used); the source's second half is also written as INC.TME.

  bench/kaldo_differential.py BEFORE_KALDO AFTER_KALDO [--generator PATH] [--env NAME=VALUE]...
                              [--ignore-stderr REGEX]...

(--env KALDO_DIAGNOSTICS=gnu, for instance, compares the diagnostics that
mode adds on standard error as well; --ignore-stderr ': note: ' leaves the
lines of standard error that match out of the comparison.)

Exit code 0 when every case agrees, 1 otherwise (the first differences are
printed).
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "translator" / "examples"
FIXTURES = ROOT / "translator" / "tests" / "fixtures"
CORPUS = ROOT / "fuzz" / "corpus" / "kaldo"
SWITCHES = [[], ["/l"], ["/s"], ["/l", "/s"]]

TIME_TEXT = re.compile(
    rb"(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    rb"\d\d \d\d:\d\d:\d\d \d{4}")
EDITION = re.compile(rb"Edizione \d\d:\d\d:\d\d \w{3} \d\d \d{4}")


def masked(data):
    return EDITION.sub(b"Edizione <build>", TIME_TEXT.sub(b"<time>", data))


def folder_cases(folder, keywords):
    """Every .TME of a folder, with the folder's files beside it."""
    files = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
    files.setdefault("KALDO.OVL", keywords)
    for name in sorted(files):
        if name.upper().endswith(".TME"):
            yield f"{folder.name}/{name}", files, name[:-4]


def corpus_case(path, keywords):
    data = path.read_bytes()
    if not data:
        return None
    rest = data[1:]
    source = rest
    if data[0] & 1:
        cut = rest.find(b"\0")
        keywords = rest if cut < 0 else rest[:cut]
        source = b"" if cut < 0 else rest[cut + 1:]
    files = {"KALDO.OVL": keywords, "PROG.TME": source, "INC.TME": source[len(source) // 2:]}
    return f"corpus/{path.name}", files, "PROG"


def generated_cases(generator, scratch):
    for divisor in (0, 100, 10, 1):
        folder = scratch / f"generated{divisor}"
        subprocess.run([generator, str(folder), str(divisor)], check=True)
        files = {p.name: p.read_bytes() for p in folder.iterdir()}
        yield f"generated/1:{divisor}", files, "PROG"


ENV = dict(os.environ)
IGNORED_STDERR = []  # compiled patterns of standard error lines left out


def kept_stderr(data):
    if not IGNORED_STDERR:
        return data
    lines = data.split(b"\n")
    return b"\n".join(l for l in lines if not any(p.search(l) for p in IGNORED_STDERR))


def run(kaldo, files, argv):
    with tempfile.TemporaryDirectory(prefix="kaldo_diff_") as work:
        work = pathlib.Path(work)
        for name, data in files.items():
            (work / name).write_bytes(data)
        before = set(files)
        done = subprocess.run([kaldo] + argv, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        outputs = {}
        for p in sorted(work.iterdir()):
            data = p.read_bytes()
            if p.name not in before or data != files[p.name]:
                outputs[p.name] = masked(data)
        return done.returncode, masked(done.stdout), kept_stderr(done.stderr), outputs


def compare(before_kaldo, after_kaldo, case, argv):
    name, files, base = case
    a = run(before_kaldo, files, [base] + argv)
    b = run(after_kaldo, files, [base] + argv)
    if a == b:
        return None
    label = f"{name} {' '.join(argv) or '(no switch)'}"
    what = []
    if a[0] != b[0]:
        what.append(f"exit code {a[0]} / {b[0]}")
    if a[1] != b[1]:
        what.append("screen")
    if a[2] != b[2]:
        what.append("stderr")
    for f in sorted(set(a[3]) | set(b[3])):
        if a[3].get(f) != b[3].get(f):
            what.append(f"file {f}")
    return f"{label}: {', '.join(what)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--generator", help="write_bench_program (default: beside AFTER)")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="set in the environment of both builds")
    parser.add_argument("--ignore-stderr", action="append", default=[], metavar="REGEX",
                        help="leave standard error lines that match out of the comparison")
    args = parser.parse_args()
    IGNORED_STDERR.extend(re.compile(r.encode()) for r in args.ignore_stderr)
    for setting in args.env:
        name, _, value = setting.partition("=")
        ENV[name] = value
    args.before = os.path.abspath(args.before)
    args.after = os.path.abspath(args.after)
    generator = args.generator or str(pathlib.Path(args.after).parent / "write_bench_program")
    shipped = (EXAMPLES / "KALDO.OVL").read_bytes()

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kaldo_diff_gen_"))
    try:
        cases = list(folder_cases(EXAMPLES, shipped))
        for folder in sorted(p for p in FIXTURES.iterdir() if p.is_dir()):
            cases += folder_cases(folder, shipped)
        cases += generated_cases(generator, scratch)
        cases += filter(None, (corpus_case(p, shipped) for p in sorted(CORPUS.iterdir())))
        jobs = [(case, argv) for case in cases for argv in SWITCHES]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda j: compare(args.before, args.after, *j), jobs))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    differences = [r for r in results if r]
    for line in differences[:40]:
        print(line)
    print(f"{len(jobs)} runs ({len(cases)} cases x {len(SWITCHES)} switches): "
          f"{len(differences)} differ")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
