#!/usr/bin/env python3
"""Runs the checker on random help sources and compares its standard output
and its listing, byte for byte, with a plain model of the same rules.

The model below is written for clarity, not speed: whole-file reads, Python
strings of bytes, a dict for the topics. The checker's fast paths (block
masks, plain runs copied as they stand, the hash index) must give exactly
what it gives.

Usage: model_test.py TOPICVET [SOURCES]
A failing source is kept as model_failure_SEED.hlp in the current directory.
"""

import os
import random
import subprocess
import sys
import tempfile

LINE_MAX = 255
TOPIC_NAME_MAX = 15


def source_lines(data):
    """The DOS line model: CR ends a line, a LF right after it goes with it,
    0x1A ends the input, and a line keeps its first 255 bytes."""
    cut = data.find(b"\x1a")
    if cut >= 0:
        data = data[:cut]
    lines, pos = [], 0
    while pos < len(data):
        end = data.find(b"\r", pos)
        if end < 0:
            lines.append(data[pos:][:LINE_MAX])
            break
        lines.append(data[pos:end][:LINE_MAX])
        pos = end + 1
        if data[pos:pos + 1] == b"\n":
            pos += 1
    return lines


def render(line, add_topic):
    """The rendered text of a text line, or None for a bad link."""
    rendered, rest = b"", line
    while True:
        p = rest.find(b"~")
        if p > 0 and rest[p - 1:p] == b"\\":
            rendered += rest[:p - 1] + b"~"
            rest = rest[p + 1:]
            continue
        if p < 0:
            return rendered + rest
        q = rest.find(b"~", p + 1)
        r = rest.find(b"~", q + 1) if q >= 0 else -1
        if r < 0:
            return None
        rendered += rest[:p] + rest[p + 1:q]
        target, rest = rest[q + 1:r], rest[r + 1:]
        add_topic(target, False)


def show(line):
    """A message as standard output shows it: control bytes but TAB in caret
    notation, so that no quoted byte can end the line or steer a terminal."""
    return b"".join(b"^?" if c == 0x7F else
                    b"^" + bytes([c + 0x40]) if c < 0x20 and c != 0x09 else
                    bytes([c]) for c in line)


def model(file_name, data):
    """Returns (standard output, listing) of a run on data."""
    out, listing = [], []
    topics = {}  # name -> [defined, used, first line]; dicts keep order
    s = {"line": 0, "text": 0, "pages": 0, "width": 0, "entries": 0,
         "in_entry": False, "empty": False, "entry_name": b"", "tabs": False}
    current = b""

    def located(text, line=None):
        number = s["line"] if line is None else line
        out.append(b"%s(%d): %s" % (file_name, number, text))

    def add_topic(name, defining):
        short = name[:TOPIC_NAME_MAX]
        row = topics.get(short)
        if row is None:
            topics[short] = [defining, not defining, s["line"]]
            if len(name) > TOPIC_NAME_MAX:
                out.append(b"Error: topic has too long a name (%s)" % short)
            return
        if defining and row[0]:
            located(b'Entry "%s" doubly defined' % current)
        row[0] = row[0] or defining
        row[1] = row[1] or not defining

    for current in source_lines(data):
        s["line"] += 1
        if current.startswith(b"."):
            if current == b".END":
                s["pages"] += 1
                if not s["in_entry"]:
                    located(b"Unexpected .END")
                elif s["empty"]:
                    located(b"Warning: emtpy ENTRY (%s)" % s["entry_name"])
                s["in_entry"] = False
            elif current.startswith(b".ENTRY"):
                name = current[7:]
                add_topic(name, True)
                s["entries"] += 1
                s["in_entry"], s["empty"], s["entry_name"] = True, True, name
                listing.append(b"-" * 21 + name + b"-" * 13 +
                               b"%s(%d)" % (file_name, s["line"]))
            else:
                located(b"Bad command: " + current)
            continue
        s["text"] += 1
        if not s["tabs"] and b"\t" in current:
            located(b"Warning - Tabs are not supported")
            s["tabs"] = True
        rendered = render(current, add_topic)
        if rendered is None:
            located(b"Bad link")
            continue
        s["width"] = max(s["width"], len(rendered))
        if not s["in_entry"]:
            located(b"text out side an ENTRY")
            s["in_entry"] = True
        listing.append(rendered)
        s["empty"] = False

    if s["in_entry"]:
        out.append(b"Unexpected End Of File (Missing .END)")
    out += [b"",
            b"Total number of lines........%d" % s["line"],
            b"Maximun line width...........%d" % s["width"],
            b"Total number of text lines...%d" % s["text"],
            b"Total number of help entries.%d" % len(topics),
            b"Total number of help pages...%d" % s["pages"],
            b""]
    if s["entries"] < len(topics):
        out.append(b"** Error: File contains undefined entries")
    for name, (defined, used, first) in topics.items():
        if not defined:
            located(b'ERROR: Undefined entry "%s"' % name, first)
        if not used:
            located(b'WARNING: entry "%s" defined, but never used' % name,
                    first)
    return (b"".join(show(l) + b"\r\n" for l in out),
            b"".join(l + b"\r\n" for l in listing))


# Pieces that meet the rules' corners: tildes and escapes, command look-alikes,
# line ends of every kind, tabs, NUL and high bytes, names past 15 bytes.
PIECES = [b"~", b"\\", b"\\~", b"~~~", b"~a~b~", b"~vis~~", b" ", b"a",
          b"Index", b"index", b"\t", b"\x00", b"\xff\x80", b"\n",
          b"ThisNameIsLongerThan15", b"ThisNameIsLongerXX"]
COMMANDS = [b".END", b".END ", b".ENDX", b".entry q", b".", b".ENTRY",
            b".ENTRYX", b".ENTRY ", b".ENTRY  A"]
ENDS = [b"\r\n"] * 6 + [b"\r", b"\n\r", b""]


def small_source(rnd):
    """A few hundred short lines mixing entries, commands and markup."""
    lines = []
    for _ in range(rnd.randint(0, 300)):
        kind = rnd.random()
        if kind < 0.15:
            line = b".ENTRY " + rnd.choice(
                [b"A", b"Index", b"", b" x", b"ThisNameIsLongerThan15",
                 b"T%d" % rnd.randint(0, 30)])
        elif kind < 0.3:
            line = rnd.choice(COMMANDS)
        else:
            line = b"".join(rnd.choice(PIECES)
                            for _ in range(rnd.randint(0, 12)))
        if rnd.random() < 0.03:
            line += b"y" * rnd.randint(200, 400)
        lines.append(line + rnd.choice(ENDS))
    if rnd.random() < 0.1:
        lines.insert(rnd.randint(0, len(lines)), b"\x1a")
    return b"".join(lines)


def large_source(rnd):
    """About 1.5 MB: several read blocks, thousands of topics, long lines,
    runs of plain text and stretches of random bytes."""
    parts, size = [], 0
    while size < 1_500_000:
        kind = rnd.random()
        if kind < 0.1:
            part = b".ENTRY T%d\r\n" % rnd.randint(0, 3000)
        elif kind < 0.15:
            part = b".END\r\n"
        elif kind < 0.18:
            part = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 300)))
            part = part.replace(b"\x1a", b"z")
        elif kind < 0.22:
            part = b"y" * rnd.randint(250, 600) + b"\r\n"
        elif kind < 0.5:
            part = b"see ~x~T%d~ and \\~ text\t\r\n" % rnd.randint(0, 3000)
        else:
            part = b"plain words of an ordinary line\r\n"
        parts.append(part)
        size += len(part)
    return b"".join(parts)


def check(binary, seed, data, file_name, work):
    path = os.path.join(work, os.fsdecode(file_name))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    listing_path = os.path.join(work, "topicvet.out")
    if os.path.exists(listing_path):
        os.remove(listing_path)
    run = subprocess.run([binary, os.fsdecode(file_name)], cwd=work,
                         capture_output=True, check=False)
    want_out, want_listing = model(file_name, data)
    problems = []
    listing = b""
    if os.path.exists(listing_path):
        with open(listing_path, "rb") as f:
            listing = f.read()
    else:
        problems.append("no topicvet.out")
    if run.returncode != 0:
        problems.append("exit status %d" % run.returncode)
    if run.stderr:
        problems.append("standard error: %r" % run.stderr[:200])
    if run.stdout != want_out:
        problems.append("standard output differs from the model")
    if listing != want_listing:
        problems.append("topicvet.out differs from the model")
    if problems:
        kept = "model_failure_%d.hlp" % seed
        with open(kept, "wb") as f:
            f.write(data)
        print("FAIL seed %d (%s, kept as %s): %s"
              % (seed, os.fsdecode(file_name), kept, "; ".join(problems)))
    return not problems


def main():
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    names = [b"in.hlp", b"HELP.SRC", b"sub dir/t.hlp"]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for seed in range(count):
            rnd = random.Random(seed)
            data = large_source(rnd) if seed % 100 == 99 else small_source(rnd)
            if not check(binary, seed, data, names[seed % len(names)], work):
                failed += 1
    print("model: %d sources, %d differ" % (count, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
