#!/usr/bin/env python3
"""The second round of hostile setups, one case a row: deep and huge JSON for
topicvet-ls, outputs that are inputs, limits, signals and forged names for
topicvet-ci, and a stop during the listing's rename and listings that are not
the caller's for topicvet. Each case runs in a scratch directory of its own
and checks the status, the output, and that no input changed.

Usage: hostile_test.py TOPICVET TOPICVET_CI TOPICVET_LS
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TOPICVET, CI, LS = (os.path.abspath(a) for a in sys.argv[1:4])
HELP = b".ENTRY A\r\nSee ~b~B~.\r\n.bad\r\n.END\r\n"


def frame(body):
    if not isinstance(body, bytes):
        body = json.dumps(body).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def frames(data):
    """The bodies of the frames in `data`, as JSON."""
    out = []
    while data:
        head, _, rest = data.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        out.append(json.loads(rest[:length]))
        data = rest[length:]
    return out


INIT = {"jsonrpc": "2.0", "id": 0, "method": "initialize",
        "params": {"capabilities": {}}}
BYE = [{"jsonrpc": "2.0", "id": 99, "method": "shutdown"},
       {"jsonrpc": "2.0", "method": "exit"}]


def serve(*bodies):
    """Runs topicvet-ls on the frames of `bodies` between initialize and
    shutdown; its status and answers."""
    data = frame(INIT) + b"".join(frame(b) for b in bodies) + \
        b"".join(frame(b) for b in BYE)
    r = subprocess.run([LS], input=data, capture_output=True, timeout=60)
    return r.returncode, frames(r.stdout)


def answer(replies, rid):
    return next((m for m in replies if m.get("id", "none") == rid), None)


def ls_deep_id():
    deep = b'{"jsonrpc":"2.0","id":' + b"[" * 100000 + b"]" * 100000 + \
        b',"method":"shutdown"}'
    status, replies = serve(deep)
    errors = [m["error"]["code"] for m in replies if "error" in m]
    return status == 0 and -32600 in errors, (status, errors)


def ls_deep_beside_big_string():
    body = (b'{"jsonrpc":"2.0","method":"x","params":{"s":"' + b"a" * 70000 +
            b'","d":' + b"[" * 50000 + b"]" * 50000 + b"}}")
    status, replies = serve(body)
    return status == 0 and answer(replies, 99) is not None, status


def ls_deep_capabilities():
    body = (b'{"jsonrpc":"2.0","id":5,"method":"initialize","params":'
            b'{"capabilities":' + b"[" * 200000 + b"]" * 200000 + b"}}")
    status, replies = serve(body)
    return status == 0 and answer(replies, None)["error"]["code"] == -32600, \
        status


def ls_a_megabyte_of_faults():
    text = ".\r\n" * 350000
    open_doc = {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                "params": {"textDocument": {"uri": "file:///x/f.hlp",
                                            "version": 1, "text": text}}}
    data = frame(INIT) + frame(open_doc) + b"".join(frame(b) for b in BYE)
    began = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", LS], input=data,
                       capture_output=True, timeout=60)
    elapsed = time.monotonic() - began
    peak_mb = int(r.stderr.split()[-1]) / 1024
    published = [m for m in frames(r.stdout)
                 if m.get("method") == "textDocument/publishDiagnostics"]
    count = len(published[0]["params"]["diagnostics"])
    ok = r.returncode == 0 and count <= 1002 and peak_mb < 150 and elapsed < 5
    return ok, (count, "%.0f MB" % peak_mb, "%.1f s" % elapsed)


def ls_headers():
    lower = b"content-length: 2\r\n\r\n{}"
    twice = b"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"
    a = subprocess.run([LS], input=frame(INIT) + lower + b"".join(
        frame(b) for b in BYE), capture_output=True, timeout=20)
    b = subprocess.run([LS], input=frame(INIT) + twice, capture_output=True,
                       timeout=20)
    return (a.returncode == 0 and b.returncode == 1 and
            b"malformed" in b.stderr), (a.returncode, b.returncode)


def ci(args, env=None, **kw):
    return subprocess.run([CI] + args, capture_output=True, timeout=60,
                          env=dict(os.environ, **(env or {})), **kw)


def ci_step_summary_is_an_input():
    r = ci(["--format=github", "f.hlp"], {"GITHUB_STEP_SUMMARY": "f.hlp"})
    return (r.returncode == 2 and b"it is the file being checked" in r.stderr
            and r.stdout == b""), r.returncode


def ci_step_summary_fifo():
    os.mkfifo("fifo")
    began = time.monotonic()
    r = ci(["--format=github", "f.hlp"], {"GITHUB_STEP_SUMMARY": "fifo"})
    return r.returncode == 2 and time.monotonic() - began < 10, r.returncode


def big_source():
    with open("big.hlp", "wb") as f:
        f.write(b".ENTRY A\r\n" + b".bad\r\n" * 200000 + b".END\r\n")


def ci_reader_goes_away():
    big_source()
    r = subprocess.run("'%s' big.hlp | head -c1 >/dev/null; "
                       "echo ${PIPESTATUS[0]}" % CI, shell=True,
                       executable="/bin/bash", capture_output=True, timeout=60)
    return r.stdout.strip() == b"2" and b"topicvet-ci: " in r.stderr, r.stdout


def ci_file_size_limit():
    big_source()
    r = subprocess.run("ulimit -f 10; '%s' big.hlp >out.txt" % CI, shell=True,
                       capture_output=True, timeout=60)
    return r.returncode == 2 and b"topicvet-ci: " in r.stderr, r.returncode


def ci_memory_limit():
    big_source()
    r = subprocess.run("ulimit -v 150000; '%s' --format=sarif big.hlp big.hlp "
                       "big.hlp big.hlp >/dev/null" % CI, shell=True,
                       capture_output=True, timeout=60)
    return (r.returncode in (0, 1) or (r.returncode == 2 and
            b"Runtime error 012" in r.stderr)), (r.returncode, r.stderr[-200:])


def ci_forged_names():
    name = "a\n| forged.hlp | 1 | error | fake |\n<!--\n\x1b[31m.hlp"
    with open(name, "wb") as f:
        f.write(b".ENTRY A\r\n<img src=x> ![x](y) `z`\r\n")
    r = ci(["--format=github", name], {"GITHUB_STEP_SUMMARY": "sum.md"})
    summary = open("sum.md", "rb").read()
    rows = [line for line in summary.split(b"\n") if line.startswith(b"| ")]
    raw = any(c < 0x20 and c != 9 for c in summary.replace(b"\n", b""))
    ok = (not raw and b"<!--" not in summary and b"<img" not in summary and
          not any(line.startswith(b"| forged") for line in rows) and
          b"\x1b" not in r.stdout)
    return ok, summary[:400]


def no_raw_control_bytes(text):
    return not any(c < 0x20 and c not in (9, 10) for c in text)


def ls_forged_argument():
    r = subprocess.run([LS, "--x\x1b[31m\rforged"], capture_output=True,
                       timeout=20)
    return (r.returncode == 2 and no_raw_control_bytes(r.stderr) and
            b"^[[31m^Mforged" in r.stderr), r.stderr


def ls_memory_limit():
    # Enough to start, too little for a document of 64 MB.
    body = (b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":'
            b'{"textDocument":{"uri":"file:///a.hlp","languageId":"help",'
            b'"version":1,"text":"' + b"x" * (64 << 20) + b'"}}}')
    r = subprocess.run("ulimit -v 200000; exec '%s'" % LS, shell=True,
                       input=frame(INIT) + frame(body), capture_output=True,
                       timeout=60)
    return (r.returncode == 2 and b"Runtime error 012" in r.stderr,
            (r.returncode, r.stderr[-200:]))


def ci_forged_complaint():
    r = ci(["--write-baseline=no/such\x1b[31m\nforged.txt", "f.hlp"])
    return (r.returncode == 2 and no_raw_control_bytes(r.stderr) and
            b"^[[31m^Jforged" in r.stderr), r.stderr


def topicvet_stop_during_rename():
    shim = os.path.join(WORK, "slow_rename.so")
    if not os.path.exists(shim):
        src = os.path.join(WORK, "slow_rename.c")
        with open(src, "w") as f:
            f.write('#define _GNU_SOURCE\n#include <dlfcn.h>\n#include <time.h>\n'
                    'int rename(const char* a, const char* b) {\n'
                    '  int (*real)(const char*, const char*) =\n'
                    '      (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");\n'
                    '  struct timespec t = {1, 0};\n'
                    '  while (nanosleep(&t, &t) != 0) {}\n'
                    '  return real(a, b);\n}\n')
        subprocess.run(["cc", "-shared", "-fPIC", "-o", shim, src, "-ldl"],
                       check=True)
    with open("topicvet.out", "wb") as f:
        f.write(b"old listing\r\n")
    p = subprocess.Popen([TOPICVET, "f.hlp"], stdout=subprocess.PIPE,
                         env=dict(os.environ, LD_PRELOAD=shim))
    time.sleep(0.4)
    p.send_signal(signal.SIGTERM)
    out, _ = p.communicate(timeout=20)
    listing = open("topicvet.out", "rb").read()
    # The stop came during the rename: it waited for it, after the summary.
    ok = (b"Total number of help pages" in out and
          listing.startswith(b"---------------------A") and p.returncode == 0)
    return ok, (p.returncode, out[-120:], listing[:40])


def as_nobody(args):
    return subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup",
                           "--clear-groups"] + args, capture_output=True,
                          timeout=20)


def topicvet_read_only_listing():
    os.chmod(".", 0o777)
    with open("topicvet.out", "wb") as f:
        f.write(b"kept\r\n")
    os.chmod("topicvet.out", 0o444)
    if os.geteuid() == 0:
        os.chown("topicvet.out", 65534, 65534)
        r = as_nobody([TOPICVET, "f.hlp"])
    else:
        r = subprocess.run([TOPICVET, "f.hlp"], capture_output=True)
    ok = (r.returncode == 13 and r.stdout ==
          b"Runtime error 013 at create topicvet.out (Permission denied).\r\n"
          and open("topicvet.out", "rb").read() == b"kept\r\n")
    return ok, (r.returncode, r.stdout)


def topicvet_another_users_listing():
    if os.geteuid() != 0:
        return True, "needs root to make another user's file: left out"
    os.chmod(".", 0o777)
    with open("topicvet.out", "wb") as f:
        f.write(b"theirs\r\n")
    os.chmod("topicvet.out", 0o666)
    os.chown("topicvet.out", 65534, 65534)
    r = subprocess.run([TOPICVET, "f.hlp"], capture_output=True)
    st = os.stat("topicvet.out")
    listing = open("topicvet.out", "rb").read()
    return (r.returncode == 0 and st.st_uid == 65534 and
            listing.startswith(b"-----")), (r.returncode, st.st_uid)


def topicvet_listing_keeps_its_group():
    if os.geteuid() != 0:
        return True, "needs root to give a file another group: left out"
    with open("topicvet.out", "wb") as f:
        f.write(b"old\r\n")
    os.chown("topicvet.out", 0, 100)
    r = subprocess.run([TOPICVET, "f.hlp"], capture_output=True)
    st = os.stat("topicvet.out")
    listing = open("topicvet.out", "rb").read()
    return (r.returncode == 0 and st.st_gid == 100 and
            listing.startswith(b"-----")), (r.returncode, st.st_gid)


M64 = (1 << 64) - 1
MUL = 0xc6a4a7935bd1e995
MUL_INV = pow(MUL, -1, 1 << 64)
# Bytes of a name that no rule of the checker reads: no blank, TAB, line end,
# tilde or backslash.
NAME_BYTES = set(range(0x21, 0x7f)) - set(b"~\\") | set(range(0x80, 0x100))


def flooding_names(count):
    """`count` 15-byte names that the C++ library's fixed-seed string hash
    (64-bit MurmurHash as libstdc++ makes it) sends to one value: each tail
    is random, and the first 8 bytes are solved for, since every step of
    that hash can be undone."""
    import random
    rng = random.Random(15)
    h0 = 0xc70f6907 ^ (15 * MUL & M64)
    target = 0x0123456789abcdef
    names = set()
    while len(names) < count:
        tail = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(7))
        after_block = target ^ int.from_bytes(tail, "little")
        data = (after_block * MUL_INV & M64) ^ h0
        k = data * MUL_INV & M64
        k ^= k >> 47
        k = k * MUL_INV & M64
        head = k.to_bytes(8, "little")
        if set(head) <= NAME_BYTES:
            names.add(head + tail)
    return sorted(names)


def fixed_hash_flooding_names(count):
    """`count` 8-byte names that the topic index's fast hash sends to one
    slot: the hash multiplies the name's words by odd constants, so the
    name of each hash is solved for, as make_corpus flood does."""
    c1, c2 = 0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F
    c1_inv = pow(c1, -1, 1 << 64)
    length_word = 8 << 56
    names, low = [], 1
    while len(names) < count:
        h = 0x5EED << 32 | low
        low += 1
        name = ((h ^ length_word * c2 & M64) * c1_inv & M64).to_bytes(8,
                                                                      "little")
        if set(name) <= NAME_BYTES:
            names.append(name)
    return names


def companions_hold_against_name_floods():
    """Entries whose names collide in the standard library's hash, or in the
    topic index's fast one, cost the companions what as many random names
    cost: --hints, --fix --diff, and opening the file in the editor
    server."""
    import random
    rng = random.Random(7)
    count = 40000
    flood = flooding_names(count)
    fixed_flood = fixed_hash_flooding_names(count)
    plain = sorted({bytes(rng.choice(b"abcdefghijklmnop") for _ in range(15))
                    for _ in range(count)})

    def source(names):
        return b"".join(b".ENTRY %s\r\n~x~%s~\r\n.END\r\n" % (n, n)
                        for n in names)

    def timed(names):
        with open("flood.hlp", "wb") as f:
            f.write(source(names))
        took = []
        # Read as Latin-1, so that each name reaches the tables as its bytes.
        for args in (["--hints"], ["--fix", "--diff"]):
            start = time.monotonic()
            subprocess.run([CI, "--encoding=latin1", *args, "flood.hlp"],
                           capture_output=True, timeout=120)
            took.append(time.monotonic() - start)
        init = dict(INIT, params={"capabilities": {},
                                  "initializationOptions": {
                                      "encoding": "latin1"}})
        text = source(names).decode("latin-1")
        opened = {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                  "params": {"textDocument": {"uri": "file:///w/flood.hlp",
                                              "languageId": "topicvet",
                                              "version": 1, "text": text}}}
        data = frame(init) + frame(opened) + b"".join(frame(b) for b in BYE)
        start = time.monotonic()
        subprocess.run([LS], input=data, capture_output=True, timeout=120)
        took.append(time.monotonic() - start)
        os.unlink("flood.hlp")
        return took

    flooded, fixed_flooded = timed(flood), timed(fixed_flood)
    random_names = timed(plain)
    slow = [(f, r) for took in (flooded, fixed_flooded)
            for f, r in zip(took, random_names) if f > 3 * r + 1]
    return not slow, (flooded, fixed_flooded, random_names)


CASES = [
    ls_deep_id, ls_deep_beside_big_string, ls_deep_capabilities,
    ls_a_megabyte_of_faults, ls_headers, ls_forged_argument, ls_memory_limit,
    ci_step_summary_is_an_input, ci_step_summary_fifo, ci_reader_goes_away,
    ci_file_size_limit, ci_memory_limit, ci_forged_names, ci_forged_complaint,
    topicvet_stop_during_rename, topicvet_read_only_listing,
    topicvet_another_users_listing, topicvet_listing_keeps_its_group,
    companions_hold_against_name_floods,
]

WORK = tempfile.mkdtemp()
failed = 0
for case in CASES:
    here = os.path.join(WORK, case.__name__)
    os.mkdir(here)
    os.chdir(here)
    with open("f.hlp", "wb") as f:
        f.write(HELP)
    try:
        ok, detail = case()
    except Exception as e:  # a crash of the case is a failure of it
        ok, detail = False, repr(e)
    if open("f.hlp", "rb").read() != HELP:
        ok, detail = False, "the input changed"
    if not ok:
        failed += 1
        print("FAIL %s: %s" % (case.__name__, detail))
os.chdir("/")
shutil.rmtree(WORK)
print("hostile: %d passed, %d failed" % (len(CASES) - failed, failed))
sys.exit(1 if failed else 0)
