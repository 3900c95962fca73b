#!/usr/bin/env python3
"""topicvet-ci --diff is exact: on random help sources (with CR LF, with LF
only, with and without a final line end), patch(1) makes of each diff what
--fix makes of the file, and fixing again changes nothing.
Usage: diff_patch_test.py TOPICVET_CI [SOURCES]"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

PIECES = [b".ENTRY A", b".ENTRY B", b".entry c", b".End ", b".end", b".END",
          b"text", b"", b"a\tb", b"~x~a~", b"~y~B~", b"~bad", b"\t~t~A\tb~",
          b"x\\~y", b".ENTRY", b"~~~", b"\xc3\xa9 ~e~A~"]


def source(rng):
    end = rng.choice([b"\r\n", b"\n"])
    lines = [rng.choice(PIECES) for _ in range(rng.randrange(0, 9))]
    text = end.join(lines)
    if lines and rng.random() < 0.5:
        text += end
    if rng.random() < 0.1:
        text += b"\x1a"
    return text


def main():
    ci = os.path.realpath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(35)
    work = tempfile.mkdtemp()
    failed = 0
    try:
        batch = 500
        for start in range(0, count, batch):
            names = ["s%05d.hlp" % i for i in range(start, min(count, start + batch))]
            texts = {n: source(rng) for n in names}
            for d in ("orig", "patched", "fixed"):
                os.makedirs(os.path.join(work, d), exist_ok=True)
                for n, t in texts.items():
                    with open(os.path.join(work, d, n), "wb") as f:
                        f.write(t)
            diff = subprocess.run([ci, "--diff", "--"] + names,
                                  cwd=os.path.join(work, "orig"),
                                  capture_output=True).stdout
            if diff:
                p = subprocess.run(["patch", "-s", "-p1", "--binary"],
                                   input=diff, cwd=os.path.join(work, "patched"),
                                   capture_output=True)
                if p.returncode != 0:
                    print("FAIL: patch refused the diff:", p.stdout[:300])
                    failed += 1
            subprocess.run([ci, "--fix", "--"] + names,
                           cwd=os.path.join(work, "fixed"), capture_output=True)
            again = subprocess.run([ci, "--diff", "--"] + names,
                                   cwd=os.path.join(work, "fixed"),
                                   capture_output=True).stdout
            if again:
                print("FAIL: fixing twice changes more:", again[:300])
                failed += 1
            for n in names:
                with open(os.path.join(work, "patched", n), "rb") as f:
                    patched = f.read()
                with open(os.path.join(work, "fixed", n), "rb") as f:
                    fixed = f.read()
                if patched != fixed:
                    failed += 1
                    if failed < 5:
                        print("FAIL: %r: patched %r, fixed %r"
                              % (texts[n], patched, fixed))
            for d in ("orig", "patched", "fixed"):
                shutil.rmtree(os.path.join(work, d))
    finally:
        shutil.rmtree(work)
    print("diff and patch: %d sources, %d failed" % (count, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
