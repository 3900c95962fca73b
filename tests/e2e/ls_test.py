#!/usr/bin/env python3
"""Drives topicvet-ls over stdio as an LSP client does, with JSON-RPC
framing written here, and checks what it answers: diagnostics against
topicvet's own messages, navigation, completion, rename, positions in UTF-16
and UTF-8, and the protocol's rules.

Usage: ls_test.py TOPICVET_LS TOPICVET GOLDEN_DIR [TOPICVET_HTML]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

failures = []
passes = []


def check(what, got, want):
    if got == want:
        passes.append(what)
    else:
        failures.append(what)
        print("FAIL %s:\n  got:  %r\n  want: %r" % (what, got, want))


class Client:
    def __init__(self, server):
        self.p = subprocess.Popen([server], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        self.next_id = 1
        self.notifications = []

    def send_raw(self, body):
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def send(self, message):
        self.send_raw(json.dumps(message).encode())

    def read(self):
        headers = b""
        while not headers.endswith(b"\r\n\r\n"):
            c = self.p.stdout.read(1)
            if not c:
                raise EOFError("the server closed its output")
            headers += c
        length = int(re.search(rb"Content-Length: (\d+)", headers).group(1))
        return json.loads(self.p.stdout.read(length))

    def request(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method,
                   "params": params})
        while True:
            m = self.read()
            if m.get("id") == rid and "method" not in m:
                return m
            self.notifications.append(m)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self):
        """The next publishDiagnostics notification."""
        while True:
            m = (self.notifications.pop(0) if self.notifications
                 else self.read())
            if m.get("method") == "textDocument/publishDiagnostics":
                return m["params"]

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        return self.p.wait(timeout=10)


def start(server, utf8=False, options=None):
    c = Client(server)
    caps = {"general": {"positionEncodings": ["utf-8", "utf-16"]}} if utf8 else {}
    params = {"processId": None, "rootUri": None, "capabilities": caps}
    if options is not None:
        params["initializationOptions"] = options
    r = c.request("initialize", params)
    c.notify("initialized", {})
    return c, r["result"]


def open_doc(c, uri, text, version=1):
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "topicvet", "version": version,
        "text": text}})
    return c.diagnostics()


def pos(line, character):
    return {"line": line, "character": character}


def topicvet_messages(topicvet, path, name):
    """(line, text) of each located message, (None, text) of the others,
    from topicvet's own standard output, summary statistics left out. It
    runs on a copy, so that its listing lands in a scratch directory."""
    work = tempfile.mkdtemp()
    copy = os.path.join(work, name)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(path, "rb") as f, open(copy, "wb") as g:
        g.write(f.read())
    out = subprocess.run([topicvet, name], cwd=work,
                         capture_output=True).stdout.decode("utf-8", "replace")
    shutil.rmtree(work)
    messages = []
    prefix = re.escape(name)
    for line in out.split("\r\n"):
        m = re.match(prefix + r"\((\d+)\): (.*)$", line)
        if m:
            messages.append((int(m.group(1)), m.group(2)))
        elif line and not re.match(r"(Total number|Maximun line|\*\* Error)",
                                   line):
            messages.append((None, line))
    return messages


def line_ends(server):
    """A DOS file as clients that strip its CRs send it, and the option
    lineEnds."""
    crlf = os.path.join(tempfile.mkdtemp(), "dos file.hlp")
    disk = b".ENTRY Contents\r\nWelcome ~see~Open~ \\~ x\r\n.END\r\n"
    with open(crlf, "wb") as f:
        f.write(disk)
    uri = "file://" + crlf.replace(" ", "%20")
    buffer = disk.decode().replace("\r\n", "\n")
    for options, dos in [(None, True), ({"lineEnds": "dos"}, True),
                         ({"lineEnds": "asis"}, False)]:
        c, _ = start(server, options=options)
        d = open_doc(c, uri, buffer)
        found = sorted((x["range"]["start"]["line"], x.get("code", x["source"]))
                       for x in d["diagnostics"])
        if dos:
            check("a stripped DOS buffer, %s" % options, found,
                  [(1, "undefined-entry")])
            r = c.request("textDocument/definition", {
                "textDocument": {"uri": uri}, "position": pos(1, 15)})
            check("no definition of an undefined topic, %s" % options,
                  r["result"], None)
            r = c.request("textDocument/references", {
                "textDocument": {"uri": uri}, "position": pos(1, 15)})
            check("references on the buffer's lines, %s" % options,
                  [x["range"]["start"] for x in r["result"]], [pos(1, 13)])
            r = c.request("textDocument/completion", {
                "textDocument": {"uri": uri}, "position": pos(1, 15)})
            check("completion in a stripped buffer, %s" % options,
                  [x["label"] for x in r["result"]["items"]],
                  ["Contents", "Open"])
        else:
            check("a stripped buffer read as is", sorted(x[1] for x in found),
                  ["missing-end", "too-long-name", "topicvet-ls"])
        c.close()
    # The same buffer under a URI that names no file is read as DOS too; an
    # LF-only file on disk is read as is (see "a text without CR").
    c, _ = start(server)
    d = open_doc(c, "untitled:Untitled-1", buffer)
    check("a buffer of no file", sorted(x["range"]["start"]["line"]
                                       for x in d["diagnostics"]), [1])
    c.close()

    # A message stands where the checker's line begins, except for a link's
    # own: after a lone LF inside a checker line, the link's protocol line.
    c, _ = start(server)
    d = open_doc(c, "file:///docs/lone.hlp",
                 ".ENTRY A\r\nab\ncd ~v~Q~ ~\r\n.END\r\n")
    check("a bad link at its own line after a lone LF",
          sorted((x["range"]["start"]["line"], x["code"])
                 for x in d["diagnostics"] if x["source"] == "topicvet"),
          [(2, "bad-link"), (2, "undefined-entry"), (3, "empty-entry")])
    d = open_doc(c, "file:///docs/lone.hlp",
                 ".ENTRY A\r\nab\ncd ~v~Q~\r\n.END\r\n", version=2)
    check("an undefined entry at its link's line after a lone LF",
          sorted((x["range"]["start"]["line"], x["code"])
                 for x in d["diagnostics"] if x["source"] == "topicvet"),
          [(2, "undefined-entry")])
    c.close()


def graph(server):
    """The help as a graph in the editor: unreachable entries, the chain to
    a topic, links here, folding, document links and workspace symbols."""
    text = (".ENTRY Contents\r\nSee ~o~Open~.\r\n.END\r\n"
            ".ENTRY Open\r\nBack ~c~Contents~.\r\n.END\r\n"
            ".ENTRY Island\r\n~i~Isle~\r\n.END\r\n"
            ".ENTRY Isle\r\n~i~Island~\r\n.END\r\n")
    uri = "file:///docs/graph.hlp"
    c, caps = start(server)
    for cap in ["codeLensProvider", "foldingRangeProvider",
                "documentLinkProvider", "workspaceSymbolProvider"]:
        check("offers %s" % cap, cap in caps["capabilities"], True)
    d = open_doc(c, uri, text)
    check("unreachable entries", sorted(
        (x["range"]["start"]["line"], x["code"]) for x in d["diagnostics"]),
        [(6, "unreachable"), (9, "unreachable")])
    check("no never-used for the start topic", any(
        x["code"] == "never-used" for x in d["diagnostics"]), False)
    hover = lambda line, ch: c.request("textDocument/hover", {
        "textDocument": {"uri": uri}, "position": pos(line, ch)})["result"][
            "contents"]["value"].split("\n\n")[-1]
    check("hover: the chain from the start", hover(3, 8),
          "From the start: `Contents` \u2192 `Open`")
    check("hover: no chain", hover(6, 8),
          "No chain of links from the start reaches it.")
    r = c.request("textDocument/codeLens", {"textDocument": {"uri": uri}})
    check("code lenses", [(x["range"]["start"]["line"], x["command"]["title"])
                          for x in r["result"]],
          [(0, "1 link here"), (3, "1 link here"), (6, "1 link here"),
           (9, "1 link here")])
    lens = r["result"][1]["command"]
    r = c.request("workspace/executeCommand", {
        "command": lens["command"], "arguments": lens["arguments"]})
    check("a code lens runs references", [x["range"]["start"]["line"]
                                          for x in r["result"]], [3, 1])
    r = c.request("textDocument/foldingRange", {"textDocument": {"uri": uri}})
    check("folding ranges", [(x["startLine"], x["endLine"]) for x in r["result"]],
          [(0, 2), (3, 5), (6, 8), (9, 11)])
    r = c.request("textDocument/documentLink", {"textDocument": {"uri": uri}})
    check("document links", [(x["range"]["start"]["line"], x["target"])
                             for x in r["result"]],
          [(1, uri + "#L4"), (4, uri + "#L1"), (7, uri + "#L10"),
           (10, uri + "#L7")])
    open_doc(c, "file:///docs/other.hlp", ".ENTRY Elsewhere\r\nx\r\n.END\r\n")
    r = c.request("workspace/symbol", {"query": ""})
    check("workspace symbols", sorted(x["name"] for x in r["result"]),
          ["Contents", "Elsewhere", "Island", "Isle", "Open"])
    c.close()
    # A root option: Island starts too, so nothing is unreachable.
    c, _ = start(server, options={"root": ["Contents", "Island"]})
    d = open_doc(c, uri, text)
    check("two start topics", [x.get("code") for x in d["diagnostics"]], [])
    c.close()


def hostile(server):
    """Large and hostile documents and options: bounded answers, and time
    that grows linearly."""
    import time
    # A document of nothing but faults: the first 1,000 messages, and a
    # last one that counts the rest.
    c, _ = start(server)
    d = open_doc(c, "file:///docs/faults.hlp", ".x\r\n" * 3000)
    checker = [x for x in d["diagnostics"] if x["source"] == "topicvet"]
    check("diagnostics capped", (len(checker), checker[-1]["message"].split(":")[0]),
          (1001, "2000 more messages are not shown"))
    # 2,000 changes in one notification on a document of 1 MB.
    text = "".join(".ENTRY T%d\r\nx\r\n.END\r\n" % i for i in range(50000))
    open_doc(c, "file:///docs/big.hlp", text)
    changes = [{"range": {"start": pos(3 * i + 1, 0), "end": pos(3 * i + 1, 1)},
                "text": "y"} for i in range(2000)]
    began = time.monotonic()
    c.notify("textDocument/didChange", {
        "textDocument": {"uri": "file:///docs/big.hlp", "version": 2},
        "contentChanges": changes})
    c.diagnostics()
    check("2,000 changes at once take under 3 s",
          time.monotonic() - began < 3, True)
    # Completion among 40,000 topics, and code actions for 40,000 undefined
    # ones.
    many = ".ENTRY A\r\n" + "".join("~x~U%d~\r\n" % i for i in range(40000)) + \
        "see ~x~\r\n.END\r\n"
    open_doc(c, "file:///docs/many.hlp", many)
    began = time.monotonic()
    r = c.request("textDocument/completion", {
        "textDocument": {"uri": "file:///docs/many.hlp"},
        "position": pos(40001, 7)})
    check("completion among 40,000 topics", len(r["result"]["items"]), 40001)
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": "file:///docs/many.hlp"},
        "range": {"start": pos(0, 0), "end": pos(50000, 0)},
        "context": {"diagnostics": []}})
    check("code actions for 40,000 undefined topics",
          sum(a["title"].startswith("Add an entry") for a in r["result"]),
          40000)
    check("and both in under 5 s", time.monotonic() - began < 5, True)
    # Code lenses on 20,000 entries and as many links.
    lensed = "".join(".ENTRY L%d\r\n~x~L%d~\r\n.END\r\n" % (i, i + 1)
                     for i in range(20000))
    open_doc(c, "file:///docs/lensed.hlp", lensed)
    began = time.monotonic()
    r = c.request("textDocument/codeLens",
                  {"textDocument": {"uri": "file:///docs/lensed.hlp"}})
    check("code lenses on 20,000 entries", len(r["result"]), 20000)
    check("in under 3 s", time.monotonic() - began < 3, True)
    # A long chain shows its ends.
    r = c.request("textDocument/hover", {
        "textDocument": {"uri": "file:///docs/lensed.hlp"},
        "position": pos(3 * 30, 8)})
    check("a long chain shows its ends", r["result"]["contents"]["value"].split(
        "From the start: ")[-1].split(" \u2192 ")[6], "\u2026 19 more")
    c.close()
    # Encodings that do not write ASCII as ASCII are refused: the server
    # reads UTF-8, and says why on standard error.
    for encoding in ["UTF-16", "UTF-32", "UTF-7", ""]:
        c = Client(server)
        r = c.request("initialize", {"capabilities": {},
                                     "initializationOptions": {"encoding": encoding}})
        d = open_doc(c, "file:///docs/e.hlp", ".ENTRY A\r\nx\r\n.END\r\n.bad\r\n")
        check("refused encoding %r" % encoding,
              [x["range"]["start"]["line"] for x in d["diagnostics"]], [3])
        c.close()


def preview(server, html, stubborn=None):
    """"Preview this topic": the server starts topicvet-html --serve for the
    file once, asks the client to open the entry's page, and ends it on
    exit. `stubborn` is a program that prints an address and never stops
    when asked (else a shell script is made for it)."""
    import glob
    import http.client
    work = tempfile.mkdtemp(prefix="ls_preview.")
    # The preview's own folder, which it removes when asked to stop: in a
    # temporary folder of this test's (on Windows, the Wine prefix's).
    saved_tmpdir = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = work
    if os.environ.get("TOPICVET_TARGET") == "windows":
        temporary = glob.glob(os.path.join(
            os.environ["TOPICVET_WINE_PREFIX"], "drive_c", "users", "*",
            "Temp"))
    else:
        temporary = [work]

    def preview_folders():
        return [n for t in temporary for n in os.listdir(t)
                if n.startswith("topicvet-html-")]
    before = preview_folders()
    try:
        path = os.path.join(work, "help.hlp")
        text = ".ENTRY Intro\r\n~next~Next~\r\n.END\r\n.ENTRY Next\r\n" \
               "~back~Intro~\r\n.END\r\n"
        with open(path, "w", newline="") as f:
            f.write(text)
        uri = "file://" + path
        c = Client(server)
        c.request("initialize", {
            "capabilities": {"window": {"showDocument": {"support": True}}},
            "initializationOptions": {"htmlCommand": html}})
        open_doc(c, uri, text)
        shown = []
        for line, page in [(4, "next.4e657874.html"),
                           (1, "intro.496e74726f.html"),
                           (0, "intro.496e74726f.html")]:
            r = c.request("workspace/executeCommand", {
                "command": "topicvet.previewTopic",
                "arguments": [uri, pos(line, 1)]})
            want = r.get("result", {}).get("uri", "")
            check("the preview's page at line %d" % line,
                  re.fullmatch(r"http://127\.0\.0\.1:\d+/" + re.escape(page),
                               want) is not None, True)
            while True:
                m = c.notifications.pop(0) if c.notifications else c.read()
                if m.get("method") == "window/showDocument":
                    break
            shown.append(m["params"])
            c.send({"jsonrpc": "2.0", "id": m["id"], "result":
                    {"success": True}})
        check("the client is asked to open the page externally",
              [p["external"] for p in shown], [True, True, True])
        ports = {re.search(r":(\d+)/", p["uri"]).group(1) for p in shown}
        check("one preview for the file", len(ports), 1)
        port = int(ports.pop())
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        conn.request("GET", "/next.4e657874.html")
        body = conn.getresponse().read()
        conn.close()
        check("the preview serves the page", b"<title>Next</title>" in body,
              True)
        r = c.request("workspace/executeCommand", {
            "command": "topicvet.previewTopic",
            "arguments": ["untitled:x", pos(0, 0)]})
        check("a document that is no file", r["error"]["code"], -32803)
        check("the server ends", c.close(), 0)
        # The preview ended with the server.
        import socket
        with socket.socket() as probe:
            probe.settimeout(2)
            check("the preview ended with the server",
                  probe.connect_ex(("127.0.0.1", port)) != 0, True)
        check("the preview removed its folder", preview_folders(), before)
        # A preview that does not end when asked is ended after a second:
        # the server's exit never waits on it.
        if stubborn is None:
            stubborn = os.path.join(work, "stubborn")
            with open(stubborn, "w") as f:
                f.write("#!/bin/sh\ntrap '' TERM\necho http://127.0.0.1:1/\n"
                        "exec sleep 60\n")
            os.chmod(stubborn, 0o755)
        c = Client(server)
        c.request("initialize", {"capabilities": {},
                                 "initializationOptions": {"htmlCommand": stubborn}})
        open_doc(c, uri, text)
        r = c.request("workspace/executeCommand", {
            "command": "topicvet.previewTopic", "arguments": [uri, pos(0, 1)]})
        check("the stand-in preview started", "result" in r, True)
        began = time.monotonic()
        status = c.close()
        took = time.monotonic() - began
        check("the server ends beside a stubborn preview", status, 0)
        check("within 2 s, not %.1f" % took, took < 2.0, True)
    finally:
        if saved_tmpdir is None:
            del os.environ["TMPDIR"]
        else:
            os.environ["TMPDIR"] = saved_tmpdir
        shutil.rmtree(work, ignore_errors=True)


def main():
    server, topicvet, golden = (os.path.abspath(a) for a in sys.argv[1:4])

    # The protocol's rules.
    c = Client(server)
    r = c.request("textDocument/hover", {})
    check("a request before initialize", r["error"]["code"], -32002)
    c.request("initialize", {"capabilities": {}})
    c.send_raw(b"{not json")
    check("invalid JSON", c.read()["error"]["code"], -32700)
    r = c.request("workspace/noSuchThing", {})
    check("an unknown request", r["error"]["code"], -32601)
    c.notify("$/noSuchNotification", {})
    r = c.request("textDocument/definition", {
        "textDocument": {"uri": "file:///never/opened.hlp"},
        "position": pos(0, 0)})
    check("a document never opened", r.get("result", "missing"), None)
    # Members missing or of the wrong type get an answer, not a crash.
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": "file:///odd.hlp", "version": 1, "text": "~x~A~\r\n"}})
    c.diagnostics()
    r = c.request("textDocument/codeAction",
                  {"textDocument": {"uri": "file:///odd.hlp"}})
    check("a code action without a range", "result" in r or "error" in r, True)
    c.notify("textDocument/didChange", {
        "textDocument": {"uri": "file:///odd.hlp", "version": 2},
        "contentChanges": [{"range": {"end": 7}, "text": "x"}]})
    check("a change with a broken range is left out",
          c.diagnostics()["version"], 1)
    for change in [{"text": 5}, {"range": {"start": pos(-5, 0),
                                           "end": pos(0, 0)}, "text": ""}]:
        c.notify("textDocument/didChange", {
            "textDocument": {"uri": "file:///odd.hlp", "version": 3},
            "contentChanges": [change]})
        d = c.diagnostics()
        check("a malformed change leaves the text, %s" % change,
              (d["version"], [x["code"] for x in d["diagnostics"]]),
              (1, ["text-outside", "missing-end", "undefined-entry"]))
    check("shutdown and exit", c.close(), 0)

    # One file, two clients' ways of naming it: VS Code writes the drive in
    # lower case with its colon escaped, Neovim as it is. Windows' names
    # ignore case, so there they are one document, and the change through
    # the second takes the first's undefined link away; elsewhere the
    # change is to a document never opened, and nothing is published.
    windows = os.environ.get("TOPICVET_TARGET") == "windows"
    c, _ = start(server)
    vscode = "file:///c%3A/Docs/Help.hlp"
    open_doc(c, vscode, ".ENTRY A\r\nsee ~x~B~\r\n.END\r\n")
    c.notify("textDocument/didChange", {
        "textDocument": {"uri": "file:///C:/docs/help.hlp", "version": 2},
        "contentChanges": [{"text": ".ENTRY A\r\nx\r\n.END\r\n"}]})
    r = c.request("textDocument/hover", {
        "textDocument": {"uri": vscode}, "position": pos(1, 0)})
    published = [n["params"] for n in c.notifications
                 if n.get("method") == "textDocument/publishDiagnostics"]
    check("a drive's URIs in two forms name one document on Windows alone",
          [(p["uri"], p.get("version"), len(p["diagnostics"]))
           for p in published],
          [(vscode, 2, 0)] if windows else [])
    c.notifications.clear()
    check("shutdown and exit, after the drive's URIs", c.close(), 0)

    c = Client(server)
    c.p.stdin.write(b"Content-Length: x\r\n\r\n{}")
    c.p.stdin.close()
    check("a malformed header", c.p.wait(timeout=10), 1)
    check("what a malformed header says", b"malformed" in c.p.stderr.read(),
          True)

    # Diagnostics equal topicvet's messages on the golden inputs that have a
    # file and no lone LF.
    compared = 0
    for case in sorted(os.listdir(golden)):
        args_file = os.path.join(golden, case, "args")
        if not os.path.isfile(args_file):
            continue
        args = open(args_file).read().splitlines()
        path = os.path.join(golden, case, "input", args[0]) if args else ""
        if len(args) != 1 or not os.path.isfile(path):
            continue
        if os.path.exists(os.path.join(golden, case, "status")):
            continue
        data = open(path, "rb").read()
        if re.search(rb"(?<!\r)\n", data.split(b"\x1a")[0]):
            continue
        c, _ = start(server)
        uri = "file://" + path
        d = open_doc(c, uri, data.decode("latin-1"))
        # Every message of topicvet's, but that the start topic, the first
        # entry, is not reported as never used; and the unreachable entries
        # besides.
        got = sorted((x["range"]["start"]["line"] + 1, x["message"])
                     for x in d["diagnostics"] if x["source"] == "topicvet"
                     and x["code"] != "unreachable")
        lines = re.split(rb"\r\n?", data.split(b"\x1a")[0])
        first = next((l[7:15 + 7].decode("latin-1") for l in lines
                      if l.startswith(b".ENTRY")), None)
        start_unused = 'WARNING: entry "%s" defined, but never used' % first
        want = [w for w in topicvet_messages(topicvet, path, args[0])
                if w[1] != start_unused]
        texts = sorted(t for _, t in want)
        located = sorted(w for w in want if w[0] is not None)
        check("diagnostic texts of %s" % case, sorted(t for _, t in got), texts)
        check("diagnostic lines of %s" % case,
              [g for g in got if g in located], located)
        c.close()
        compared += 1
    check("golden cases compared", compared > 5, True)

    # One document, every feature.
    c, caps = start(server)
    check("positions in UTF-16 by default", caps["capabilities"]["positionEncoding"],
          "utf-16")
    uri = "file:///docs/help.hlp"
    text = ("\U0001F600x\r\n"
            ".ENTRY Main\r\n"
            "See ~the index~Index Page~ and ~again~Index Page~.\r\n"
            "~bad\r\n"
            ".END\r\n"
            ".ENTRY Index Page\r\n"
            "Back to ~main~Main~ or ~nowhere~Missing~.\r\n"
            ".END\r\n")
    d = open_doc(c, uri, text, version=3)
    check("the version published", d["version"], 3)
    by_code = {x["code"]: x for x in d["diagnostics"]
               if x["source"] == "topicvet"}
    check("text outside, after a character past the BMP",
          by_code["text-outside"]["range"], {"start": pos(0, 0), "end": pos(0, 3)})
    check("a bad link from its tilde", by_code["bad-link"]["range"]["start"],
          pos(3, 0))
    check("an undefined entry at its target",
          by_code["undefined-entry"]["range"],
          {"start": pos(6, 32), "end": pos(6, 39)})
    check("severities", (by_code["bad-link"]["severity"],
                         by_code["text-outside"]["severity"]), (1, 2))

    r = c.request("textDocument/definition", {
        "textDocument": {"uri": uri}, "position": pos(2, 8)})
    check("definition from the visible text",
          r["result"]["range"]["start"], pos(5, 7))
    r = c.request("textDocument/definition", {
        "textDocument": {"uri": uri}, "position": pos(2, 20)})
    check("definition from the target", r["result"]["range"]["start"],
          pos(5, 7))
    r = c.request("textDocument/references", {
        "textDocument": {"uri": uri}, "position": pos(5, 9),
        "context": {"includeDeclaration": True}})
    check("references of an entry", sorted(x["range"]["start"]["line"]
                                           for x in r["result"]), [2, 2, 5])
    r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    check("symbols", [x["name"] for x in r["result"]], ["Main", "Index Page"])
    open_doc(c, "file:///docs/empty.hlp", ".ENTRY\r\nx\r\n.END\r\n")
    r = c.request("textDocument/documentSymbol",
                  {"textDocument": {"uri": "file:///docs/empty.hlp"}})
    check("an empty name's symbol", [x["name"] for x in r["result"]],
          ["(empty name)"])
    r = c.request("textDocument/hover", {
        "textDocument": {"uri": uri}, "position": pos(6, 34)})
    check("hover on an undefined topic",
          r["result"]["contents"]["value"].split("\n\n")[0],
          "Topic `Missing`: undefined, 1 link")

    c.notify("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": 4},
        "contentChanges": [{"range": {"start": pos(3, 0), "end": pos(3, 4)},
                            "text": "~x~"}]})
    d = c.diagnostics()
    check("the version after a change", d["version"], 4)
    check("the bad link is still bad while written",
          "bad-link" in [x.get("code") for x in d["diagnostics"]], True)
    r = c.request("textDocument/completion", {
        "textDocument": {"uri": uri}, "position": pos(3, 3)})
    labels = [x["label"] for x in
              sorted(r["result"]["items"], key=lambda x: x["sortText"])]
    check("completion in a link's target, defined first", labels,
          ["Index Page", "Main", "Missing"])

    r = c.request("textDocument/prepareRename", {
        "textDocument": {"uri": uri}, "position": pos(6, 16)})
    check("prepareRename", r["result"]["placeholder"], "Main")
    r = c.request("textDocument/rename", {
        "textDocument": {"uri": uri}, "position": pos(1, 8), "newName": "Start"})
    edits = r["result"]["changes"][uri]
    check("rename edits", sorted((e["range"]["start"]["line"], e["newText"])
                                 for e in edits), [(1, "Start"), (6, "Start")])
    for bad, what in [("Index Page", "a topic already"), ("", "empty"),
                      ("a~b", "a tilde"), ("a\rb", "a CR"), ("a\nb", "a LF"),
                      ("x" * 16, "too long")]:
        r = c.request("textDocument/rename", {
            "textDocument": {"uri": uri}, "position": pos(1, 8),
            "newName": bad})
        check("rename refuses a name that is " + what, "error" in r, True)
    # Hints, with a source of their own, and code actions.
    hinted = (".ENTRY A\r\n.ENTRY B\r\nsee ~x~a~ " + "y" * 300 +
              " ~z~B~\r\n.end \r\n.END\r\n")
    hint_uri = "file:///docs/hints.hlp"
    d = open_doc(c, hint_uri, hinted)
    hints = sorted((x["range"]["start"]["line"], x["message"].split(":")[0])
                   for x in d["diagnostics"] if x["source"] == "topicvet-ls")
    check("hints", [h[0] for h in hints], [1, 2, 2, 3])
    check("hints say", sorted(set(h[1] for h in hints)), sorted(set([
        "An entry is open here",
        "The line is cut at 255 bytes",
        'No topic is named so, but "A" differs only in letter case',
        "This closes no entry"])))
    d = open_doc(c, "file:///docs/blank.hlp",
                 ".ENTRY Reminders \r\nsee ~r~Reminders~\r\n.END\r\n")
    check("a target that lacks the blanks that end a name",
          [(x["range"]["start"]["line"], x["message"])
           for x in d["diagnostics"] if x["source"] == "topicvet-ls"],
          [(1, 'No topic is named so, but "Reminders " differs only by the '
               'blanks that end its name')])
    d = open_doc(c, "file:///docs/bom.hlp", "\ufeff.ENTRY A\r\nx\r\n.END\r\n")
    check("a byte-order mark", [x["message"].split(":")[0] for x in d["diagnostics"]
                                if x["source"] == "topicvet-ls"],
          ["A byte-order mark begins the text"])
    # A CR-less document whose file on disk has no CR either is the file
    # topicvet reads: one line, and the hint says so.
    unix = os.path.join(tempfile.mkdtemp(), "unix.hlp")
    with open(unix, "wb") as f:
        f.write(b".ENTRY A\nx\n.END\n")
    d = open_doc(c, "file://" + unix, ".ENTRY A\nx\n.END\n")
    check("a text without CR", [x["message"].split(":")[0] for x in d["diagnostics"]
                                if x["source"] == "topicvet-ls"],
          ["The text holds no CR"])
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": hint_uri},
        "range": {"start": pos(0, 0), "end": pos(4, 0)},
        "context": {"diagnostics": []}})
    titles = sorted(a["title"] for a in r["result"])
    # An .END before B would leave A empty, and B closed by .END makes the
    # last .END unexpected: neither fix is offered, since each would bring
    # out a message that is not there.
    check("code actions", titles,
          ["Add an entry for a", "Fix all that has one right fix",
           "Write the topic's name as its .ENTRY does"])
    add = [a for a in r["result"] if a["title"].startswith("Add")][0]
    edit = add["edit"]["changes"][hint_uri][0]
    check("a new entry goes at the end", (edit["range"]["start"],
                                          edit["newText"]),
          (pos(5, 0), ".ENTRY a\r\n\r\n.END\r\n"))
    d = open_doc(c, "file:///docs/tail.hlp", "~x~T~\x1arest")
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": "file:///docs/tail.hlp"},
        "range": {"start": pos(0, 0), "end": pos(0, 0)},
        "context": {"diagnostics": []}})
    edit = r["result"][0]["edit"]["changes"]["file:///docs/tail.hlp"][0]
    # A CR-less document that names no file on disk is a DOS buffer: its
    # edits write LF, which the editor saves as CR LF.
    check("a new entry goes before 0x1A, after a line end",
          (edit["range"]["start"], edit["newText"]),
          (pos(0, 5), "\n.ENTRY T\n\n.END\n"))

    c.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    check("didClose clears", c.diagnostics()["diagnostics"], [])
    check("exit after shutdown", c.close(), 0)

    # UTF-8 positions, when the client offers them.
    c, caps = start(server, utf8=True)
    check("positions in UTF-8 when offered",
          caps["capabilities"]["positionEncoding"], "utf-8")
    d = open_doc(c, uri, "\U0001F600x\r\n")
    check("a range in bytes", d["diagnostics"][0]["range"]["end"], pos(0, 5))
    c.close()

    # A document larger than the JSON library is left to read: its text is
    # decoded apart, escapes, quotes and characters outside the BMP too.
    c, _ = start(server)
    filler = "".join('plain "quoted" text \u00fc\U0001F600 %d\r\n' % i
                     for i in range(4000))
    big = ".ENTRY Big\r\n" + filler + "see ~x~Big~ and ~bad\r\n.END\r\n"
    d = open_doc(c, "file:///docs/big.hlp", big)
    check("a big document's bad link", [(x["range"]["start"]["line"], x["code"])
                                        for x in d["diagnostics"]
                                        if x["source"] == "topicvet"],
          [(4001, "bad-link")])
    r = c.request("textDocument/definition", {
        "textDocument": {"uri": "file:///docs/big.hlp"},
        "position": pos(4001, 8)})
    check("a jump in a big document", r["result"]["range"]["start"], pos(0, 7))
    # A client that sends what looks like a placeholder gets it as it is.
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": "file:///docs/mark.hlp", "version": 1,
        "text": "\u0000topicvet-ls big string 0"}})
    check("a placeholder look-alike", c.diagnostics()["version"], 1)
    c.close()

    # A DOS code page: the checker reads the file's bytes, so a name of 15
    # characters is 15 bytes, not the 16 of UTF-8; a character the code page
    # lacks is hinted at; what comes back is UTF-8.
    name = "\u00dcberschriftenxy"
    text = (".ENTRY %s\r\nsee ~x~%s~ \u20ac\r\n.END\r\n.ENTRY Other\r\nx\r\n.END\r\n"
            % (name, name))
    for encoding, too_long in [("cp437", False), ("utf-8", True)]:
        c, _ = start(server, options={"encoding": encoding})
        d = open_doc(c, "file:///docs/dos.hlp", text)
        codes = [x.get("code") for x in d["diagnostics"] if x["source"] == "topicvet"]
        check("a 15-character name in %s" % encoding, "too-long-name" in codes,
              too_long)
        hints = [x["message"] for x in d["diagnostics"]
                 if x["source"] == "topicvet-ls"]
        check("a character %s lacks" % encoding,
              any("has no such character" in h for h in hints),
              encoding == "cp437")
        never = [x["message"] for x in d["diagnostics"]
                 if x.get("code") == "never-used"]
        check("messages in UTF-8 from %s" % encoding, never,
              ['WARNING: entry "Other" defined, but never used'])
        r = c.request("textDocument/rename", {
            "textDocument": {"uri": "file:///docs/dos.hlp"},
            "position": pos(0, 8), "newName": "\u00c4" * 15})
        check("a 15-character new name in %s" % encoding, "error" in r,
              encoding == "utf-8")
        c.close()

    line_ends(server)
    hostile(server)
    graph(server)
    if len(sys.argv) > 4:
        preview(server, os.path.abspath(sys.argv[4]),
                os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None)

    # Asked for help or its version, it says so and ends, without waiting on
    # standard input.
    for arg, first in [("--help", "Usage: topicvet-ls"),
                       ("--version", "topicvet-ls (topicvet) ")]:
        r = subprocess.run([server, arg], capture_output=True, timeout=10,
                           stdin=subprocess.DEVNULL)
        check(arg, (r.returncode, r.stdout.decode().startswith(first)), (0, True))
    r = subprocess.run([server, "--bogus"], capture_output=True, timeout=10,
                       stdin=subprocess.DEVNULL)
    check("an unknown argument", r.returncode, 2)

    print("ls: %d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
