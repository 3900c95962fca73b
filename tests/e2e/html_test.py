#!/usr/bin/env python3
"""topicvet-html as a user runs it: the export's folder and exit statuses,
and the preview's server over real HTTP, with a save by rename.

  html_test.py TOPICVET_HTML FIXTURE
"""
import http.client
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

HTML, FIXTURE = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, **kw):
    return subprocess.run([HTML, *args], capture_output=True, timeout=60, **kw)


def files(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stop(process, sig, timeout):
    """Sends `sig` to `process`; its status, or "hung" (then it is killed)
    when it has not ended within `timeout` seconds."""
    process.send_signal(sig)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "hung"


work = tempfile.mkdtemp(prefix="html_test.")
try:
    source = os.path.join(work, "help.hlp")
    shutil.copyfile(FIXTURE, source)
    site = os.path.join(work, "site")

    # -- the command line
    for args, status in [(["--help"], 0), (["--version"], 0), ([], 2),
                         ([source], 2), ([source, source, "-o", site], 2),
                         (["--bogus", source, "-o", site], 2),
                         (["--serve", source, "-o", site], 2),
                         (["--port=0", "--serve", source], 2),
                         (["--encoding=utf-16", source, "-o", site], 2)]:
        r = run(*args)
        check(r.returncode == status, f"{args}: status {r.returncode}, "
              f"not {status}: {r.stderr!r}")
    check(not os.path.exists(site), "a refused command line made the folder")

    # In topicvet's own words, with the reason.
    missing = os.path.join(work, "missing.hlp").encode()
    r = run(os.path.join(work, "missing.hlp"), "-o", site)
    check(r.returncode == 2 and r.stderr == b"topicvet-html: " + missing +
          b": Cannot open the file '" + missing +
          b"' for reading: No such file or directory\n",
          f"a missing source: {r.returncode} {r.stderr!r}")
    r = run("--bogus", source)
    check(r.returncode == 2 and r.stderr ==
          b"topicvet-html: unrecognized option '--bogus'\n"
          b"Try 'topicvet-html --help' for more information.\n",
          f"an unknown option: {r.returncode} {r.stderr!r}")
    check(not os.path.exists(site), "a missing source made the folder")

    # -- the export
    r = run(source, "-o", site)
    check(r.returncode == 0, f"export: {r.returncode} {r.stderr!r}")
    names = files(site)
    for name in ["index.html", "style.css", "graph.html", ".topicvet-html",
                 "contents.436f6e74656e7473.html", "index_.696e646578.html",
                 "index_.496e646578.html", "___x.2e2e2f78.html",
                 "con_.434f4e.html", "_script_.3c7363726970743e.html"]:
        check(name in names, f"export lacks {name}: {names}")
    check(all(re.fullmatch(r"[a-z0-9_.-]+", n) for n in names),
          f"a page name outside [a-z0-9_.-]: {names}")
    check(not os.path.exists(os.path.join(work, "x.html")) and
          files(work) == ["help.hlp", "site"], f"wrote outside: {files(work)}")
    first = {n: read(os.path.join(site, n)) for n in names}
    contents = first["contents.436f6e74656e7473.html"].decode()
    check('<a href="_script_.3c7363726970743e.html">markup</a>' in contents,
          "the link to <script> is not a link to its page")
    check("<script>" not in contents.split("<body>")[1],
          "a <script> of the source came through unescaped")
    check('<span class="dead" title="ERROR: Undefined entry &quot;Missing'
          '&quot;">missing page</span>' in contents, "no dead link")

    # Each node of the graph links to its entry's page, and undefined topics
    # to none.
    graph = first["graph.html"].decode()
    targets = re.findall(r'xlink:href="([^"]*)"', graph)
    check(len(targets) == 9 and
          all(t in names and t.endswith(".html") for t in targets),
          f"the graph's links: {targets}")
    check("Missing" in graph and graph.count("<a xlink:href") == 9,
          "the undefined topic is drawn without a link")

    # A system that makes no more threads gets the same site, from fewer
    # page writers or from none. Without the graph, whose layout library
    # starts threads of its own and aborts when it cannot.
    plain = os.path.join(work, "no-graph")
    run("--no-graph", source, "-o", plain)
    first_plain = {n: read(os.path.join(plain, n)) for n in files(plain)}
    shutil.rmtree(plain)
    for refused in (1, 2, 3):
        other = os.path.join(work, "fewer-threads")
        r = subprocess.run(
            ["strace", "-f", "-o", "/dev/null", "-e",
             "inject=clone,clone3:error=EAGAIN:when=%d+" % refused, HTML,
             "--no-graph", source, "-o", other], capture_output=True,
            timeout=60)
        check(r.returncode == 0 and
              {n: read(os.path.join(other, n)) for n in files(other)} ==
              first_plain, f"no thread from the {refused}th on: "
              f"{r.returncode} {r.stderr[-300:]!r}")
        shutil.rmtree(other, ignore_errors=True)

    # The same source gives the same site; a second run replaces its own.
    r = run(source, "-o", site)
    check(r.returncode == 0, f"second export: {r.stderr!r}")
    check({n: read(os.path.join(site, n)) for n in files(site)} == first,
          "a second export of the same source differs")

    # Entries that are gone lose their pages; the user's files stay.
    with open(os.path.join(site, "notes.txt"), "w") as f:
        f.write("mine")
    with open(source, "rb") as f:
        text = f.read()
    cut = text.index(b".ENTRY Orphan")
    with open(source, "wb") as f:
        f.write(text[:cut])
    r = run(source, "-o", site)
    check(r.returncode == 0, f"export after a cut: {r.stderr!r}")
    after = files(site)
    check("orphan.4f727068616e.html" not in after and "notes.txt" in after,
          f"after the cut: {after}")
    with open(source, "wb") as f:
        f.write(text)

    # A folder topicvet-html did not make is refused and left alone.
    foreign = os.path.join(work, "foreign")
    os.mkdir(foreign)
    with open(os.path.join(foreign, "index.html"), "w") as f:
        f.write("theirs")
    r = run(source, "-o", foreign)
    check(r.returncode == 2 and b"did not make" in r.stderr,
          f"a foreign folder: {r.returncode} {r.stderr!r}")
    check(files(foreign) == ["index.html"] and
          read(os.path.join(foreign, "index.html")) == b"theirs",
          "the foreign folder was touched")

    # A site that cannot be written: status 2, with the reason.
    if os.geteuid() != 0:
        locked = os.path.join(work, "locked")
        os.mkdir(locked, 0o555)
        r = run(source, "-o", os.path.join(locked, "site"))
        check(r.returncode == 2 and b"cannot make" in r.stderr,
              f"an unwritable parent: {r.returncode} {r.stderr!r}")

    # Memory follows the topics and links, not the source's size: 32 MB of
    # text in one entry, exported as a page and as one page.
    big = os.path.join(work, "big.hlp")
    with open(big, "wb") as f:
        f.write(b".ENTRY Big\r\n")
        line = b"plain text of one long entry, and a \\~tilde in it\r\n"
        for _ in range(32_000_000 // len(line) // 1000):
            f.write(line * 1000)
        f.write(b".END\r\n")
    for flags in [[], ["--single"]]:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", HTML, *flags, big,
                            "-o", os.path.join(work, "bigsite")],
                           capture_output=True, timeout=60)
        check(r.returncode == 0, f"the big export {flags}: {r.stderr!r}")
        peak_kib = int(r.stderr.split()[-1])
        check(peak_kib < 28 * 1024, f"32 MB of text {flags}: {peak_kib} KiB")
        shutil.rmtree(os.path.join(work, "bigsite"))
    os.remove(big)

    # -- the preview
    tmp = os.path.join(work, "tmp")
    os.mkdir(tmp)
    env = dict(os.environ, TMPDIR=tmp)
    server = subprocess.Popen([HTML, "--serve", source], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    address = server.stdout.readline().decode()
    match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\n", address)
    check(match is not None, f"the preview printed {address!r}")
    port = int(match.group(1)) if match else 0

    def get(path, host=None):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.putrequest("GET", path, skip_host=True)
        c.putheader("Host", host or f"127.0.0.1:{port}")
        c.endheaders()
        resp = c.getresponse()
        body = resp.read()
        c.close()
        return resp.status, body

    if match:
        status, body = get("/")
        check(status == 200 and b"<h2>Entries</h2>" in body,
              f"GET /: {status}")
        status, body = get("/contents.436f6e74656e7473.html")
        check(status == 200 and b"<script>" in body and b"EventSource" in body,
              "a preview page has no reload script")
        # The pages' shared script is served as a script, and the pages'
        # policy lets them run it.
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("GET", "/site.js")
        resp = c.getresponse()
        resp.read()
        c.close()
        check(resp.status == 200 and resp.getheader("Content-Type", "")
              .startswith("text/javascript") and "script-src 'self'" in
              resp.getheader("Content-Security-Policy", ""),
              f"site.js: {resp.status} {resp.getheaders()}")
        for host in ["localhost:%d" % port, "evil.example", "127.0.0.1",
                     "127.0.0.1:%d.evil" % port]:
            status, _ = get("/", host)
            check(status == 403, f"Host {host!r} answered {status}")
        for path in ["/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                     "/.topicvet-html", "/%2Fetc%2Fpasswd", "/a/b.html",
                     "/nosuch.html", "/style.css/"]:
            status, _ = get(path)
            check(status == 404, f"GET {path}: {status}")

        # A save by rename reaches an open event stream within a second.
        events = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        events.request("GET", "/events")
        stream = events.getresponse()
        check(stream.status == 200 and
              stream.getheader("Content-Type", "").startswith(
                  "text/event-stream"), "no event stream")
        stream.fp.readline()  # retry
        stream.fp.readline()
        saved = text.replace(b"Welcome to", b"Hello from")
        temp = source + ".swp"
        with open(temp, "wb") as f:
            f.write(saved)
        began = time.monotonic()
        os.replace(temp, source)
        line = b""
        while not line.startswith(b"data:"):
            line = stream.fp.readline()
            if not line:
                break
        took = time.monotonic() - began
        check(line == b"data: reload\n", f"the event was {line!r}")
        check(took < 1.0, f"the reload event took {took:.2f} s")
        events.close()
        status, body = get("/contents.436f6e74656e7473.html")
        check(b"Hello from" in body, "the page was not rebuilt")
        check(len(os.listdir(tmp)) == 1, f"preview folders: {os.listdir(tmp)}")

    status = stop(server, signal.SIGINT, 10)
    check(status == 0, f"the preview ended with {status} on Ctrl-C")
    check(os.listdir(tmp) == [], f"the preview left {os.listdir(tmp)}")

    # A stop at any moment ends the preview within a second, with status 0
    # and its folder removed: before its server listens, while it starts,
    # once it serves, and during a rebuild of a large source.
    large = os.path.join(work, "large.hlp")
    with open(large, "wb") as f:
        body = b"a line of the text of a long entry\r\n" * 300
        f.write(b"".join(b".ENTRY T%d\r\n~n~T%d~\r\n%s.END\r\n" %
                         (i, i + 1, body) for i in range(2000)))

    def stopped_within(source_path, delay, what, sig=signal.SIGTERM,
                       save=False):
        p = subprocess.Popen([HTML, "--serve", source_path], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if delay is None:
            p.stdout.readline()
        else:
            time.sleep(delay)
        if save:
            with open(source_path, "ab") as f:
                f.write(b".ENTRY More\r\nx\r\n.END\r\n")
            time.sleep(0.1)
        began = time.monotonic()
        status = stop(p, sig, 5)
        took = time.monotonic() - began
        # Before the program has set its signals up, the signal ends it as
        # it ends any process, with nothing made yet.
        check(status in (0, -sig) and took < 1.0,
              f"a stop {what}: status {status} after {took:.2f} s")
        check(os.listdir(tmp) == [], f"a stop {what} left {os.listdir(tmp)}")

    for delay in [0, 0.005, 0.02, 0.05]:
        stopped_within(source, delay, f"{delay * 1000:.0f} ms after start")
    stopped_within(large, 0.01, "during a large start-up")
    stopped_within(source, None, "by SIGHUP once serving", signal.SIGHUP)
    stopped_within(large, None, "during a rebuild", save=True)

    # Dropped event streams and half-sent requests hold up no page; a FIFO
    # put in the source's place is refused, not waited on.
    import socket
    server = subprocess.Popen([HTML, "--serve", source], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\n",
                         server.stdout.readline().decode())
    port = int(match.group(1)) if match else 0
    host = f"127.0.0.1:{port}"
    if match:
        dropped = []
        for _ in range(40):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"GET /events HTTP/1.1\r\nHost: {host}\r\n\r\n".encode())
            dropped.append(s)
        for s in dropped:
            s.close()
        half = []
        for _ in range(100):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\nX-Slow".encode())
            half.append(s)
        began = time.monotonic()
        status, body = get("/")
        took = time.monotonic() - began
        check(status == 200 and took < 1.0,
              f"a page beside 40 dropped streams and 100 half-sent "
              f"requests: {status} after {took:.2f} s")
        held = []
        for _ in range(70):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"GET /events HTTP/1.1\r\nHost: {host}\r\n\r\n".encode())
            held.append(s)
        answers = []
        for s in held:
            s.settimeout(5)
            answers.append(s.recv(64).split(b"\r\n")[0])
        check(answers.count(b"HTTP/1.1 200 OK") == 64 and
              answers.count(b"HTTP/1.1 503 Service Unavailable") == 6,
              f"event streams past 64: {sorted(set(answers))}")
        status, _ = get("/")
        check(status == 200, f"a page beside 64 streams: {status}")
        for s in held + half:
            s.close()
        os.rename(source, source + ".kept")
        os.mkfifo(source)
        deadline = time.monotonic() + 5
        said = b""
        os.set_blocking(server.stderr.fileno(), False)
        while b"no regular file" not in said and time.monotonic() < deadline:
            time.sleep(0.05)
            said += server.stderr.read() or b""
        check(b"no regular file" in said, f"a FIFO as the source: {said!r}")
        os.remove(source)
        os.rename(source + ".kept", source)
    began = time.monotonic()
    status = stop(server, signal.SIGTERM, 5)
    check(status == 0 and time.monotonic() - began < 1.0,
          f"the preview after a FIFO ended with {status}")

    # A pipe, as /dev/stdin, and a named FIFO are each read once; a FIFO
    # where a listed page stands is replaced, not waited on.
    piped = os.path.join(work, "piped")
    r = subprocess.run([HTML, "/dev/stdin", "-o", piped], input=text,
                       capture_output=True, timeout=30)
    check(r.returncode == 0 and "contents.436f6e74656e7473.html" in
          files(piped), f"a pipe as /dev/stdin: {r.returncode} {r.stderr!r}")
    fifo = os.path.join(work, "named.fifo")
    os.mkfifo(fifo)
    writer = subprocess.Popen(["sh", "-c", 'cat "$1" >"$2"', "sh", source,
                               fifo])
    r = run(fifo, "-o", os.path.join(work, "fifo_site"))
    writer.wait(timeout=10)
    check(r.returncode == 0 and "contents.436f6e74656e7473.html" in
          files(os.path.join(work, "fifo_site")),
          f"a named FIFO: {r.returncode} {r.stderr!r}")
    page = os.path.join(piped, "contents.436f6e74656e7473.html")
    os.remove(page)
    os.mkfifo(page)
    r = run("/dev/stdin", "-o", piped, input=text)
    check(r.returncode == 0 and not stat.S_ISFIFO(os.lstat(page).st_mode),
          f"a FIFO at a page's name: {r.returncode} {r.stderr!r}")

    # A help too large to lay out still has its graph page, which says why,
    # and the export takes no longer than its pages.
    shaped = os.path.join(work, "shape.hlp")
    with open(shaped, "wb") as f:
        pages = [b"P%d" % i for i in range(10000)]
        f.write(b".ENTRY Contents\r\n" + b"".join(b"~%s~%s~\r\n" % (p, p)
                                                 for p in pages) +
                b".END\r\n")
        for i, p in enumerate(pages):
            f.write(b".ENTRY %s\r\n~c~Contents~ ~n~%s~\r\n.END\r\n" %
                    (p, pages[(i + 1) % len(pages)]))
    began = time.monotonic()
    r = run(shaped, "-o", os.path.join(work, "shaped"))
    took = time.monotonic() - began
    graph_page = read(os.path.join(work, "shaped", "graph.html"))
    check(r.returncode == 0 and b"The picture is left out" in graph_page and
          b"no picture on the graph page" in r.stderr and took < 10,
          f"a graph too large: {r.returncode} {r.stderr!r} {took:.1f} s")

    # A port that is taken: status 2, with the reason.
    busy = subprocess.Popen([HTML, "--serve", source], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    taken = re.search(rb":(\d+)/", busy.stdout.readline())
    if taken:
        r = run("--serve", "--port=" + taken.group(1).decode(), source,
                env=env)
        check(r.returncode == 2 and r.stderr ==
              b"topicvet-html: cannot listen on 127.0.0.1:" + taken.group(1) +
              b": Address already in use\n",
              f"a taken port: {r.returncode} {r.stderr!r}")
    busy.terminate()
    busy.wait(timeout=10)
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit(1)
print("html: all cases passed")
