#!/usr/bin/env python3
"""A large input through the real binary, where helper threads read it ahead
and make the writes: every outcome is the one the single thread gives.

The single thread's outcome comes from the same run with the input behind a
FIFO of the same name, which topicvet reads on its main thread. Failures
(a full device, a file size limit, a full standard output) must leave the
same bytes, status and files. Signals must end the run at once with the
statuses and files of a stopped run, even while the writer is blocked on a
pipe nobody reads; and memory must stay flat in the input's size.

Usage: pipeline_test.py TOPICVET [REFUSE_MALLOC_LIBRARY]
With TOPICVET_SANITIZED=1 in the environment, for a sanitizer's build, the
memory bound is not checked.
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

TOPICVET = os.path.abspath(sys.argv[1])
REFUSE_MALLOC = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
NAME = "../in.hlp"
# Most of a stop's time is the process's own start and end; the helpers'
# share of it is bounded at well under this.
STOP_BUDGET_S = 0.1


def noisy_source(entries):
    """A source with links, bad commands and long lines all through it, so
    that both the listing and standard output take many buffers."""
    out = []
    for i in range(entries):
        out.append(b".ENTRY T%d\r\n" % i)
        out.append(b"See ~next~T%d~ and ~gone~Missing%d~.\r\n" % (i + 1, i % 97))
        out.append(b"plain text " * 30 + b"\r\n")
        if i % 3 == 0:
            out.append(b".bad%d\r\n" % i)
        out.append(b"~x~T%d~ " % (i // 2) * 12 + b"\r\n")
        out.append(b".END\r\n")
    return b"".join(out)


SOURCE = noisy_source(12000)
assert len(SOURCE) > 4 * 1024 * 1024


def run(case_dir, fifo, *, stdout_file=False, fsize=None, old_listing=None,
        listing_link=None, stdout_path=None, wrap=(), address_space=None,
        env=None):
    """Runs topicvet in case_dir/work on case_dir/in.hlp, a regular file or
    a FIFO fed from a thread; its status, outputs and what is left."""
    work = os.path.join(case_dir, "work")
    os.makedirs(work)
    path = os.path.join(case_dir, "in.hlp")
    if old_listing is not None:
        with open(os.path.join(work, "topicvet.out"), "wb") as f:
            f.write(old_listing)
    if listing_link is not None:
        os.symlink(listing_link, os.path.join(work, "topicvet.out"))
    feeder = None
    if fifo:
        os.mkfifo(path)

        def feed():
            try:
                with open(path, "wb") as f:
                    f.write(SOURCE)
            except BrokenPipeError:
                pass
        feeder = threading.Thread(target=feed)
        feeder.start()
    else:
        with open(path, "wb") as f:
            f.write(SOURCE)

    def limit():
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS,
                               (address_space, address_space))
    out_target = subprocess.PIPE
    out_file = None
    if stdout_path is not None:
        out_target = open(stdout_path, "wb")
    elif stdout_file:
        out_file = open(os.path.join(case_dir, "stdout"), "wb")
        out_target = out_file
    r = subprocess.run([*wrap, TOPICVET, NAME], cwd=work, stdout=out_target,
                       stderr=subprocess.PIPE, preexec_fn=limit, timeout=120,
                       env=None if env is None else {**os.environ, **env})
    if feeder is not None:
        feeder.join()
    stdout = r.stdout
    if out_file is not None:
        out_file.close()
        with open(os.path.join(case_dir, "stdout"), "rb") as f:
            stdout = f.read()
    listing = None
    listing_path = os.path.join(work, "topicvet.out")
    if os.path.isfile(listing_path) and not os.path.islink(listing_path):
        with open(listing_path, "rb") as f:
            listing = f.read()
    return {"status": r.returncode, "stdout": stdout, "stderr": r.stderr,
            "listing": listing, "left": sorted(os.listdir(work))}


def same_as_one_thread(**setup):
    def case():
        with tempfile.TemporaryDirectory() as a, \
                tempfile.TemporaryDirectory() as b:
            threaded = run(a, False, **setup)
            single = run(b, True, **setup)
            for key in single:
                if threaded[key] != single[key]:
                    shown = threaded[key]
                    if isinstance(shown, bytes):
                        shown = shown[-300:]
                    return "%s differs: %r" % (key, shown)
            return None
    return case


def clean():
    return same_as_one_thread()()


def fails_with(want_status, **setup):
    """same_as_one_thread, for a setup that must fail with `want_status`."""
    def case():
        with tempfile.TemporaryDirectory() as a:
            got = run(a, False, **setup)["status"]
        if got != want_status:
            return "status %d, not %d" % (got, want_status)
        return same_as_one_thread(**setup)()
    return case


# A source of 60,000 bad commands, small enough to be checked on one thread:
# its messages fill a pipe many times over.
SMALL_SOURCE = b".ENTRY A\r\n" + b".x\r\n" * 60000 + b".END\r\n"


def stopped_while_writer_blocked(sig, want_status, source=SOURCE):
    """Standard output is a pipe nobody reads, so the writer (a helper, or
    the run itself for a small source) blocks in its write; the signal must
    still end the run at once, with the temporary listing gone and the old
    one left."""
    def case():
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "in.hlp"), "wb") as f:
                f.write(source)
            with open(os.path.join(d, "topicvet.out"), "wb") as f:
                f.write(b"old\r\n")
            read_end, write_end = os.pipe()
            p = subprocess.Popen([TOPICVET, "in.hlp"], cwd=d, stdout=write_end,
                                 stderr=subprocess.DEVNULL)
            os.close(write_end)
            time.sleep(0.5)
            if p.poll() is not None:
                return "ended before the signal, status %d" % p.returncode
            sent = time.monotonic()
            p.send_signal(sig)
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                os.close(read_end)
                return "still running 10 s after the signal"
            took = time.monotonic() - sent
            os.close(read_end)
            with open(os.path.join(d, "topicvet.out"), "rb") as f:
                old = f.read()
            left = sorted(os.listdir(d))
            if p.returncode != want_status:
                return "status %d, not %d" % (p.returncode, want_status)
            if old != b"old\r\n" or left != ["in.hlp", "topicvet.out"]:
                return "left %r, listing %r" % (left, old[:20])
            if took > STOP_BUDGET_S:
                return "took %.3f s to stop" % took
            return None
    return case


def stopped_midway_keeps_whole_lines():
    """Ctrl-C while standard output is a file: what it holds is whole lines,
    the start of what a whole run writes."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.hlp"), "wb") as f:
            f.write(SOURCE * 20)
        whole = subprocess.run([TOPICVET, "in.hlp"], cwd=d,
                               capture_output=True).stdout
        os.unlink(os.path.join(d, "topicvet.out"))
        with open(os.path.join(d, "stdout"), "wb") as out:
            p = subprocess.Popen([TOPICVET, "in.hlp"], cwd=d, stdout=out)
            time.sleep(0.05)
            p.send_signal(signal.SIGINT)
            p.wait(timeout=10)
        with open(os.path.join(d, "stdout"), "rb") as f:
            got = f.read()
        if p.returncode not in (0, 255):
            return "status %d" % p.returncode
        if not whole.startswith(got) or (got and not got.endswith(b"\r\n")):
            return "kept %d bytes that are not whole lines of the run's" % len(
                got)
        if p.returncode == 255 and os.path.exists(
                os.path.join(d, "topicvet.out")):
            return "a stopped run left a listing"
        return None


def no_thread_for_a_helper(which):
    """The system refuses the `which`th thread (strace fails that clone):
    the run goes on without helpers, from the input's first byte."""
    wrap = ("strace", "-f", "-o", "/dev/null", "-e",
            "inject=clone,clone3:error=EAGAIN:when=%d" % which)
    # LeakSanitizer cannot run under ptrace; the rest of a sanitizer's
    # build can.
    quiet_leaks = {"ASAN_OPTIONS":
                   os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    return same_as_one_thread(wrap=wrap, old_listing=b"old\r\n",
                              env=quiet_leaks)


def no_memory_after_a_helper(which):
    """The first allocation after the `which`th helper starts is refused:
    the run gives the whole report, or the out-of-memory line with the old
    listing kept."""
    def case():
        if os.environ.get("TOPICVET_SANITIZED") == "1" or REFUSE_MALLOC is None:
            return None
        if not os.path.isfile(REFUSE_MALLOC):
            return "no library %s to preload" % REFUSE_MALLOC
        with tempfile.TemporaryDirectory() as d:
            whole = run(os.path.join(d, "whole"), True)
            got = run(os.path.join(d, "refused"), False,
                      old_listing=b"old\r\n",
                      env={"LD_PRELOAD": REFUSE_MALLOC,
                           "TOPICVET_REFUSE_MALLOC_AFTER_THREADS": str(which)})
        if got["status"] == 0:
            if got["stdout"] != whole["stdout"] or \
                    got["listing"] != whole["listing"]:
                return "a short report"
            return None
        if got["status"] != 12 or b"Runtime error 012" not in \
                got["stdout"] + got["stderr"] or got["listing"] != b"old\r\n":
            return "status %d: %r" % (got["status"], got["stderr"][-200:])
        return None
    return case


def address_space_limits():
    """Under any limit on the address space, a run gives the whole report or
    fails with the out-of-memory line and the old listing kept: never a
    short report, and never an abort. The limits step through the helpers'
    start, where their threads and buffers are made."""
    if os.environ.get("TOPICVET_SANITIZED") == "1":
        return None
    with tempfile.TemporaryDirectory() as d:
        whole = run(os.path.join(d, "whole"), True)
        for step in range(160):
            limit = (12 * 1024 + step * 128) * 1024
            got = run(os.path.join(d, str(step)), False, address_space=limit,
                      old_listing=b"old\r\n")
            if got["status"] == 0:
                if got["stdout"] != whole["stdout"] or \
                        got["listing"] != whole["listing"]:
                    return "a short report under %d KiB" % (limit // 1024)
            elif got["status"] != 12 or b"Runtime error 012" not in \
                    got["stdout"] + got["stderr"] or \
                    got["listing"] != b"old\r\n":
                return "status %d under %d KiB: %r" % (
                    got["status"], limit // 1024, got["stderr"][-200:])
        return None


def memory_stays_flat():
    """Peak memory on a 100 MB input stays under 16 MiB. A sanitizer's
    shadow memory is no part of the program's, and is not bounded here."""
    if os.environ.get("TOPICVET_SANITIZED") == "1":
        return None
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.hlp"), "wb") as f:
            for _ in range(100 * 1024 * 1024 // len(SOURCE) + 1):
                f.write(SOURCE)
        r = subprocess.run(["/usr/bin/time", "-f", "%M", TOPICVET, "in.hlp"],
                           cwd=d, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        peak_kib = int(r.stderr.split()[-1])
        if peak_kib > 16 * 1024:
            return "peak %d KiB" % peak_kib
        return None


CASES = [
    ("a clean run", clean),
    ("standard output is a file", same_as_one_thread(stdout_file=True)),
    ("the listing is a full device",
     fails_with(28, listing_link="/dev/full")),
    ("standard output is a full device",
     fails_with(28, stdout_path="/dev/full")),
    # The limit falls inside the listing's writes, which the writer makes
    # while the checking goes on past them.
    ("a file size limit in the listing",
     fails_with(27, fsize=1536 * 1024, old_listing=b"old\r\n")),
    ("a file size limit in both",
     fails_with(27, fsize=700 * 1024, stdout_file=True)),
    ("Ctrl-C while the writer is blocked",
     stopped_while_writer_blocked(signal.SIGINT, 255)),
    ("SIGTERM while the writer is blocked",
     stopped_while_writer_blocked(signal.SIGTERM, -signal.SIGTERM)),
    ("Ctrl-C while a small source's output is blocked",
     stopped_while_writer_blocked(signal.SIGINT, 255, SMALL_SOURCE)),
    ("SIGTERM while a small source's output is blocked",
     stopped_while_writer_blocked(signal.SIGTERM, -signal.SIGTERM,
                                  SMALL_SOURCE)),
    ("Ctrl-C midway keeps whole lines", stopped_midway_keeps_whole_lines),
    ("memory stays flat", memory_stays_flat),
    ("no thread for the first helper", no_thread_for_a_helper(1)),
    ("no thread for the second helper", no_thread_for_a_helper(2)),
    ("no memory once the first helper runs", no_memory_after_a_helper(1)),
    ("no memory once both helpers run", no_memory_after_a_helper(2)),
    ("limits on the address space", address_space_limits),
]


def main():
    failed = 0
    for name, case in CASES:
        problem = case()
        print("%s %s%s" % ("FAIL" if problem else "ok  ", name,
                           ": " + problem if problem else ""))
        failed += problem is not None
    print("pipeline: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
