#!/usr/bin/env python3
"""The Windows build writes what the Linux build writes: on generated help
sources, topicvet's standard output, standard error, exit status and
listing, and topicvet-ci's report in every format but SVG (whose drawing
needs Graphviz, which the Windows build lacks), its hints, its diff, and
the files its --fix writes, byte for byte. SARIF's one absolute name, the folder the run started in,
is the only field that differs by design (file:///Z:/... under Wine).

Usage: same_as_linux_test.py LINUX_BUILD WINDOWS_RUNNERS GOLDEN_DIR COUNT
WINDOWS_RUNNERS holds scripts named topicvet and topicvet-ci that start the
Windows programs."""

import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "model"))
from model_test import small_source  # noqa: E402


def run(argv, cwd):
    # Into files, not pipes: a helper process of Wine's that inherits them
    # would hold a pipe open, and its reader would wait.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=900).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def listing(folder):
    path = os.path.join(folder, "topicvet.out")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def run_in_folder(program, folder, name, data):
    os.makedirs(folder)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    return run([program, name], folder) + (listing(folder),)


def check_source(programs, work, index, data):
    """Both topicvets on one source, each in a folder of its own. A
    Windows run that differs is made again, twice: Wine, loaded by a CI
    run, now and then fails to start a program, and a run that then agrees
    is told as such (in `flaky`) rather than failed; a difference that
    comes again is the program's."""
    name = "s%04d.hlp" % index
    (_, linux), (_, windows) = programs
    a = run_in_folder(linux, os.path.join(work, "linux", str(index)), name,
                      data)
    b = run_in_folder(windows, os.path.join(work, "windows", str(index)),
                      name, data)
    flaky = None
    for attempt in range(2):
        if a == b:
            break
        flaky = flaky or b
        b = run_in_folder(windows, os.path.join(
            work, "windows-again-%d" % attempt, str(index)), name, data)
    return name, (a, b), flaky if a == b else None


def shown(value):
    """A status as it is, bytes cut to what a report can show."""
    return value[:200] if isinstance(value, bytes) else value


def sarif_without_root(text):
    report = json.loads(text)
    for r in report.get("runs", []):
        r.pop("originalUriBaseIds", None)
    return json.dumps(report, sort_keys=True).encode()


def main():
    linux_build, runners, golden = (os.path.abspath(a) for a in sys.argv[1:4])
    count = sys.argv[4]
    count = int(count)
    linux = {p: os.path.join(linux_build, p) for p in ("topicvet", "topicvet-ci")}
    windows = {p: os.path.join(runners, p) for p in ("topicvet", "topicvet-ci")}
    rnd = random.Random(20261226)
    sources = [small_source(rnd) for _ in range(count)]
    # The golden cases' inputs too, each as one more source.
    for case in sorted(os.listdir(golden)):
        folder = os.path.join(golden, case, "input")
        if os.path.isdir(folder):
            for entry in sorted(os.listdir(folder)):
                path = os.path.join(folder, entry)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        sources.append(f.read())
    # Every byte past ASCII, quoted by a message and in a text line: what
    # each named encoding makes of it, and which bytes it lacks.
    every = bytes(range(0x80, 0x100))
    sources.append(b".ENTRY A\r\n.bad " + every[:64] + b"\r\n.bad " +
                   every[64:] + b"\r\n" + every + b"\r\n.END\r\n")
    work = tempfile.mkdtemp()
    failures = []
    try:
        programs = [("linux", linux["topicvet"]),
                    ("windows", windows["topicvet"])]
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            jobs = [pool.submit(check_source, programs, work, i, data)
                    for i, data in enumerate(sources)]
            flakes = 0
            for job in jobs:
                name, (a, b), flaky = job.result()
                if flaky is not None:
                    flakes += 1
                    print("a Windows run of %s differed once, then agreed:"
                          " status %r, standard error %r" %
                          (name, flaky[0], shown(flaky[2])))
                for what, x, y in zip(("status", "stdout", "stderr",
                                       "listing"), a, b):
                    if x != y:
                        failures.append("topicvet %s: %s differs: %r / %r"
                                        " (Windows' standard error: %r)" %
                                        (name, what, shown(x), shown(y),
                                         shown(b[2])))
            # More than a rare one is no longer Wine's start.
            if flakes > 3:
                failures.append("%d Windows runs differed once" % flakes)
        # topicvet-ci on all of them at once, named in a list.
        both = os.path.join(work, "ci")
        os.makedirs(both)
        names = []
        for i, data in enumerate(sources):
            names.append("s%04d.hlp" % i)
            with open(os.path.join(both, names[-1]), "wb") as f:
                f.write(data)
        with open(os.path.join(both, "list"), "wb") as f:
            f.write(b"".join(n.encode() + b"\0" for n in names))
        runs = [["--format=%s" % f] for f in ("text", "json", "sarif",
                                               "github")]
        runs += [["--hints"], ["--reachability"], ["--diff"]]
        # The encodings that topicvet-ci(1) names decode alike everywhere.
        runs += [["--hints", "--format=json", "--encoding=" + e]
                 for e in ("utf-8", "cp437", "cp850", "latin1",
                           "windows-1252")]
        # A graph is drawn for one file at a time.
        runs += [["--format=dot", n] for n in names[:200:7]]
        for extra in runs:
            files = [] if extra[-1].endswith(".hlp") else ["--files0-from=list"]
            a = run([linux["topicvet-ci"]] + files + extra, both)
            b = run([windows["topicvet-ci"]] + files + extra, both)
            if "--format=sarif" in extra:
                a = (a[0], sarif_without_root(a[1]), a[2])
                b = (b[0], sarif_without_root(b[1]), b[2])
            for what, x, y in zip(("status", "stdout", "stderr"), a, b):
                if x != y:
                    at = next((k for k in range(min(len(x), len(y)))
                               if x[k] != y[k]), min(len(x), len(y))) \
                        if isinstance(x, bytes) else 0
                    failures.append("topicvet-ci %s: %s differs at %d: %r / %r"
                                    % (" ".join(extra), what, at,
                                       x[at:at + 120] if isinstance(x, bytes) else x,
                                       y[at:at + 120] if isinstance(y, bytes) else y))
        # --fix rewrites the files themselves: each side its own copies.
        fixed = []
        for side, ci in (("linux", linux["topicvet-ci"]),
                         ("windows", windows["topicvet-ci"])):
            folder = os.path.join(work, "fix-" + side)
            shutil.copytree(both, folder)
            result = run([ci, "--fix", "--files0-from=list"], folder)
            files = []
            for n in names:
                with open(os.path.join(folder, n), "rb") as f:
                    files.append(f.read())
            fixed.append(result + (files,))
        for what, x, y in zip(("status", "stdout", "stderr", "files"),
                              fixed[0], fixed[1]):
            if x != y:
                failures.append("topicvet-ci --fix: %s differs" % what)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures[:30]:
        print("FAIL", f)
    print("same as linux: %d sources, %d differences" % (len(sources),
                                                         len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
