#!/usr/bin/env python3
"""topicvet-html built for Windows, run under Wine, held to the Linux
build: the export of each golden case's input and of a fixture is the
Linux build's without its graph page (the Windows build has no Graphviz),
byte for byte, and so are a second export into the same folder, the one
after an entry is cut, and the refusal of a folder it did not make. Then
--serve answers on loopback, rebuilds on a save, tells the open pages, and
ends on Ctrl-C with its folder gone.

usage: html_windows_test.py WINDOWS_HTML LINUX_HTML GOLDEN_DIR"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

failures = []

# Said by the Windows build alone, which has no Graphviz.
NO_PICTURE = (b"topicvet-html: no picture on the graph page: "
              b"the build for Windows draws no pictures "
              b"(--no-graph leaves the page out)\n")


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL " + what)


def tree(folder):
    """Every file under `folder`, by its name there, with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def export(program, work, *args, linux=False):
    extra = ["--no-graph"] if linux else []
    r = subprocess.run([program, *extra, *args], cwd=work,
                       capture_output=True, timeout=120)
    stderr = r.stderr if linux else r.stderr.replace(NO_PICTURE, b"")
    return r.returncode, r.stdout, stderr


def same_exports(windows, linux, work, source, what, name="help.hlp"):
    """Exports `source`, as `name`, into site/ by both builds, each in a
    folder of its own under `work`, and holds the Windows build's to the
    Linux build's."""
    results = []
    for build, program in (("windows", windows), ("linux", linux)):
        here = os.path.join(work, build)
        os.makedirs(here, exist_ok=True)
        shutil.copyfile(source, os.path.join(here, name))
        results.append((export(program, here, name, "-o", "site",
                               linux=program is linux),
                        tree(os.path.join(here, "site"))
                        if os.path.isdir(os.path.join(here, "site")) else {}))
    (w_run, w_tree), (l_run, l_tree) = results
    check(w_run == l_run, f"{what}: Windows {w_run!r}, Linux {l_run!r}")
    differ = sorted(n for n in set(w_tree) | set(l_tree)
                    if w_tree.get(n) != l_tree.get(n))
    check(not differ, f"{what}: the sites differ in {differ[:5]}")


def preview(windows, work):
    source = os.path.join(work, "help.hlp")
    with open(source, "wb") as f:
        f.write(b".ENTRY Contents\r\nSee ~Next~Next~.\r\n.END\r\n"
                b".ENTRY Next\r\nBack to ~Contents~Contents~.\r\n.END\r\n")
    temporary = glob.glob(os.path.join(os.environ["TOPICVET_WINE_PREFIX"],
                                       "drive_c", "users", "*", "Temp"))

    def folders():
        return sorted(n for t in temporary for n in os.listdir(t)
                      if n.startswith("topicvet-html-"))
    before = folders()
    server = subprocess.Popen([windows, "--serve", "help.hlp"], cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        address = server.stdout.readline().decode()
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\n", address)
        check(match is not None, f"the preview printed {address!r}")
        if match is None:
            return
        host = f"127.0.0.1:{match.group(1)}"

        def get(path, headers=None):
            request = urllib.request.Request(f"http://{host}{path}",
                                             headers=headers or {})
            try:
                with urllib.request.urlopen(request, timeout=10) as r:
                    return r.status, r.read()
            except urllib.error.HTTPError as e:
                return e.code, e.read()

        status, body = get("/")
        check(status == 200 and b"<h2>Entries</h2>" in body,
              f"GET /: {status}")
        check(b"EventSource" in body, "the page has no live reload")
        check(get("/style.css")[0] == 200, "GET /style.css")
        check(get("/missing.html")[0] == 404, "a missing page is no 404")
        check(get("/", {"Host": "example.com"})[0] == 403,
              "another site's Host is answered")
        check(len(folders()) == len(before) + 1,
              f"the preview's folder: {folders()} beside {before}")
        stream = urllib.request.urlopen(f"http://{host}/events", timeout=10)
        check(stream.readline() == b"retry: 500\n", "the event stream")
        stream.readline()
        with open(source, "ab") as f:
            f.write(b".ENTRY Third\r\nHello from Windows\r\n.END\r\n")
        began = time.monotonic()
        line = stream.readline()
        while line in (b": alive\n", b"\n"):
            line = stream.readline()
        check(line == b"data: reload\n", f"the event was {line!r}")
        check(time.monotonic() - began < 3, "the reload came late")
        stream.close()
        status, body = get("/index.html")
        check(b"Third" in body, "the save was not rebuilt")
        server.send_signal(signal.SIGINT)
        began = time.monotonic()
        server.wait(timeout=10)
        check(server.returncode == 0 and time.monotonic() - began < 2,
              f"Ctrl-C ended the preview with {server.returncode}")
        check(folders() == before, f"the preview left {folders()}")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def main():
    windows, linux, golden = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="html_windows.")
    try:
        sources = sorted(glob.glob(os.path.join(golden, "*", "input", "*")))
        sources = [s for s in sources if os.path.isfile(s)]
        check(len(sources) >= 10, f"only {len(sources)} golden inputs")
        for source in sources:
            case = os.path.relpath(source, golden)
            same_exports(windows, linux, os.path.join(work, case), source,
                         f"golden input {case}")
        # One folder, three exports: anew, again, and with an entry cut.
        fixture = os.path.join(work, "fixture.hlp")
        text = (b".ENTRY Contents\r\nSee ~Next~Next~, ~gone~Missing~ and "
                b"caf\xc3\xa9 ~x\xc3~\xa9~Next~.\r\n\tTabbed\r\n.END\r\n"
                b".ENTRY Next\r\n~back~Contents~ ~s~<script>~\r\n.END\r\n"
                b".ENTRY <script>\r\nmarkup\r\n.END\r\n"
                b".ENTRY Orphan\r\nnobody links here\r\n.END\r\n")
        with open(fixture, "wb") as f:
            f.write(text)
        steps = os.path.join(work, "steps")
        same_exports(windows, linux, steps, fixture, "the fixture")
        same_exports(windows, linux, steps, fixture, "the fixture again")
        with open(fixture, "wb") as f:
            f.write(text[:text.index(b".ENTRY Orphan")])
        same_exports(windows, linux, steps, fixture, "the fixture, cut")
        foreign = os.path.join(work, "foreign")
        for name in ("windows", "linux"):
            os.makedirs(os.path.join(foreign, name, "site"))
            with open(os.path.join(foreign, name, "site", "mine.txt"),
                      "w") as f:
                f.write("mine")
        same_exports(windows, linux, foreign, fixture, "a folder of another's")
        # A name outside ASCII, and outside the ANSI code page in part, is
        # the same UTF-8 in every page and on standard error.
        named = "Übersicht café Ωμέγα.hlp"
        same_exports(windows, linux, os.path.join(work, "named"), fixture,
                     "a name outside ASCII", named)
        for program in (windows, linux):
            here = os.path.join(work, "named")
            r = export(program, here, "missing " + named, "-o", "none",
                       linux=program is linux)
            check(r[2] == ("topicvet-html: missing " + named +
                           ": Cannot open the file 'missing " + named +
                           "' for reading: No such file or directory\n"
                           ).encode(),
                  f"a missing source named outside ASCII: {r!r}")
        preview(windows, os.path.join(work, "steps"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"html-windows: {len(failures)} failed")
        sys.exit(1)
    print("html-windows: passed")


if __name__ == "__main__":
    main()
