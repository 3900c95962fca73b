#!/usr/bin/env python3
"""Times topicvet-ls from a didChange of a help source to its
publishDiagnostics, at 1 MB and 10 MB, and its peak memory over an idle
server's. The change is what an editor sends with incremental sync as the
user types: one character, in the middle of the document. Usage: ls_bench.py TOPICVET_LS MAKE_CORPUS [SIZES...]"""

import json
import statistics
import subprocess
import sys
import time


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read(p):
    headers = b""
    while not headers.endswith(b"\r\n\r\n"):
        headers += p.stdout.read(1)
    length = int(headers.split(b"Content-Length: ")[1].split(b"\r\n")[0])
    return json.loads(p.stdout.read(length))


def peak_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def session(server, text, rounds):
    p = subprocess.Popen([server], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE)
    p.stdin.write(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                         "params": {"capabilities": {}}}))
    p.stdin.flush()
    read(p)
    idle = peak_kib(p.pid)
    uri = "file:///bench.hlp"
    p.stdin.write(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                         "params": {"textDocument": {
                             "uri": uri, "version": 1, "text": text}}}))
    p.stdin.flush()
    read(p)
    times = []
    middle = text.count("\r\n") // 2
    for version in range(2, 2 + rounds):
        at = {"line": middle, "character": 0}
        message = frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                         "params": {"textDocument": {"uri": uri,
                                                     "version": version},
                                    "contentChanges": [{
                                        "range": {"start": at, "end": at},
                                        "text": "x"}]}})
        start = time.perf_counter()
        p.stdin.write(message)
        p.stdin.flush()
        read(p)
        times.append(time.perf_counter() - start)
    peak = peak_kib(p.pid)
    p.stdin.close()
    p.wait(timeout=60)
    return statistics.median(times), peak - idle


def main():
    server, corpus = sys.argv[1:3]
    sizes = [int(s) for s in sys.argv[3:]] or [1000000, 10000000]
    for size in sizes:
        text = subprocess.run([corpus, "realistic", str(size)],
                              capture_output=True).stdout.decode("latin-1")
        median, grown = session(server, text, 7)
        print("topicvet-ls %d bytes: didChange to publishDiagnostics %.1f ms "
              "(median of 7), memory %.1f times the document over idle"
              % (len(text), median * 1000, grown * 1024 / len(text)))


if __name__ == "__main__":
    main()
