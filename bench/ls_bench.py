#!/usr/bin/env python3
"""Times topicvet-ls on the edits an editor sends, at 1 MB and 10 MB, and
its peak memory over an idle server's.

Each edit is a didChange followed by a request that the server answers at
once (an unknown method): since the server handles messages in order, the
answer comes after the edit's diagnostics, when the edit changed them, and
the time from sending the edit to that answer is the edit's. The client's
JSON encoding of the edit is done before the clock starts.

The edits, each in the middle of the document:
- keystroke: one character typed at the start of a line, with incremental
  sync, as the user types;
- entry: ".ENTRY X" and a line end typed as one change (a paste), which
  opens an entry and moves every later line;
- full: the whole text sent again with one character changed, as a client
  without incremental sync sends it.

Usage: ls_bench.py TOPICVET_LS MAKE_CORPUS [SIZES...]"""

import json
import statistics
import subprocess
import sys
import time

ROUNDS = 7


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_body(p):
    headers = b""
    while not headers.endswith(b"\r\n\r\n"):
        headers += p.stdout.read(1)
    length = int(headers.split(b"Content-Length: ")[1].split(b"\r\n")[0])
    return p.stdout.read(length)


def peak_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


class Server:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.next_id = 1
        self.request("initialize", {"capabilities": {}})
        self.idle = peak_kib(self.p.pid)

    def send(self, message):
        self.p.stdin.write(message)
        self.p.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send(frame({"jsonrpc": "2.0", "id": self.next_id,
                         "method": method, "params": params}))
        return self.until_answer()

    def until_answer(self):
        # Only the answer is decoded: the diagnostics before it are the
        # client's to decode, after the server's work is done.
        mark = b'"id":%d' % self.next_id
        while True:
            body = read_body(self.p)
            if mark in body.replace(b" ", b""):
                message = json.loads(body)
                if message.get("id") == self.next_id:
                    return message

    def timed(self, encoded_change):
        """Sends an encoded didChange and the sync request after it; returns
        the seconds until the answer."""
        self.next_id += 1
        sync = frame({"jsonrpc": "2.0", "id": self.next_id,
                      "method": "$/bench/sync"})
        start = time.perf_counter()
        self.send(encoded_change + sync)
        self.until_answer()
        return time.perf_counter() - start

    def close(self):
        peak = peak_kib(self.p.pid)
        self.p.stdin.close()
        self.p.wait(timeout=60)
        return peak - self.idle


def change(uri, version, changes):
    return frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                  "params": {"textDocument": {"uri": uri, "version": version},
                             "contentChanges": changes}})


def session(path, text):
    s = Server(path)
    uri = "file:///bench.hlp"
    s.send(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                  "params": {"textDocument": {
                      "uri": uri, "version": 1, "text": text}}}))
    s.request("$/bench/sync", {})
    middle = text.count("\r\n") // 2
    at = {"line": middle, "character": 0}
    version = 1
    times = {"keystroke": [], "entry": [], "full": []}
    for _ in range(ROUNDS):
        version += 1
        times["keystroke"].append(s.timed(change(uri, version, [
            {"range": {"start": at, "end": at}, "text": "x"}])))
    for _ in range(ROUNDS):
        # The entry is typed and taken away again, so that each round
        # types it into the same text.
        version += 1
        times["entry"].append(s.timed(change(uri, version, [
            {"range": {"start": at, "end": at}, "text": ".ENTRY X\r\n"}])))
        version += 1
        below = {"line": middle + 1, "character": 0}
        s.timed(change(uri, version, [
            {"range": {"start": at, "end": below}, "text": ""}]))
    # The text now holds the keystrokes' characters; each full change
    # replaces one more of them by 'y'.
    lines = text.split("\r\n")
    lines[middle] = "x" * ROUNDS + lines[middle]
    for k in range(ROUNDS):
        lines[middle] = "y" * (k + 1) + lines[middle][k + 1:]
        version += 1
        encoded = change(uri, version, [{"text": "\r\n".join(lines)}])
        times["full"].append(s.timed(encoded))
    grown = s.close()
    return {k: statistics.median(v) for k, v in times.items()}, grown


def main():
    server, corpus = sys.argv[1:3]
    sizes = [int(s) for s in sys.argv[3:]] or [1000000, 10000000]
    for size in sizes:
        text = subprocess.run([corpus, "realistic", str(size)],
                              capture_output=True).stdout.decode("latin-1")
        medians, grown = session(server, text)
        print("topicvet-ls %d bytes (medians of %d): keystroke %.2f ms, "
              ".ENTRY X typed %.2f ms, full-text change %.2f ms; memory %.1f "
              "times the document over idle"
              % (len(text), ROUNDS, medians["keystroke"] * 1000,
                 medians["entry"] * 1000, medians["full"] * 1000,
                 grown * 1024 / len(text)))


if __name__ == "__main__":
    main()
