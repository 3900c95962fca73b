#!/usr/bin/env python3
"""Writes the editor server's fuzz seeds into DIR: sessions that open
documents and call every handler, in UTF-8 and UTF-16 positions, with DOS
line ends, with JSON null, true and false where values go, one nested
past the server's bound, and frames whose bodies hold a NUL.

  make_ls_seeds.py DIR
"""
import json
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

TEXT = (".ENTRY Main\r\nSee ~the index~Index~ and ~bad\r\n\tTab ~x~Gone~\r\n"
        ".END\r\n.ENTRY Index\r\n~back~Main~ ~m~main~\r\n.END\r\n.end \r\n"
        ".ENTRY Lonely\r\n\x1a")
URI = "file:///docs/a.hlp"


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def doc(line=1, character=16):
    return {"textDocument": {"uri": URI},
            "position": {"line": line, "character": character}}


def session(init, calls):
    messages = [{"jsonrpc": "2.0", "id": 1, "method": "initialize",
                 "params": init},
                {"jsonrpc": "2.0", "method": "initialized", "params": {}},
                {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                 "params": {"textDocument": {"uri": URI, "version": 1,
                                             "languageId": "topicvet",
                                             "text": TEXT}}}]
    for n, (method, params) in enumerate(calls):
        m = {"jsonrpc": "2.0", "method": method, "params": params}
        if not method.startswith("textDocument/did"):
            m["id"] = n + 2
        messages.append(m)
    messages += [{"jsonrpc": "2.0", "id": 999, "method": "shutdown"},
                 {"jsonrpc": "2.0", "method": "exit"}]
    return b"".join(frame(m) for m in messages)


EVERY = [
    ("textDocument/hover", doc(1, 16)),
    ("textDocument/definition", doc(1, 16)),
    ("textDocument/references", dict(doc(0, 8), context={"includeDeclaration": True})),
    ("textDocument/completion", doc(1, 25)),
    ("textDocument/prepareRename", doc(0, 8)),
    ("textDocument/rename", dict(doc(0, 8), newName="Start")),
    ("textDocument/documentSymbol", {"textDocument": {"uri": URI}}),
    ("textDocument/documentLink", {"textDocument": {"uri": URI}}),
    ("textDocument/foldingRange", {"textDocument": {"uri": URI}}),
    ("textDocument/codeLens", {"textDocument": {"uri": URI}}),
    ("textDocument/codeAction", {"textDocument": {"uri": URI},
                                 "range": {"start": {"line": 0, "character": 0},
                                           "end": {"line": 9, "character": 0}},
                                 "context": {"diagnostics": [],
                                             "only": ["source.fixAll"]}}),
    ("textDocument/codeAction", {"textDocument": {"uri": URI},
                                 "range": {"start": {"line": 2, "character": 0},
                                           "end": {"line": 2, "character": 1}},
                                 "context": {"diagnostics": []}}),
    ("workspace/symbol", {"query": "Ma"}),
    ("workspace/executeCommand", {"command": "topicvet.previewTopic",
                                  "arguments": ["untitled:x", {"line": 0, "character": 0}]}),
    ("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                "contentChanges": [{"range": {"start": {"line": 1, "character": 0},
                                                              "end": {"line": 1, "character": 3}},
                                                    "text": ".ENTRY X\r\n~"}]}),
    ("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3},
                                "contentChanges": [{"text": TEXT + "more\r\n"}]}),
    ("textDocument/didSave", {"textDocument": {"uri": URI}}),
    ("textDocument/hover", doc(5, 3)),
    ("textDocument/didClose", {"textDocument": {"uri": URI}}),
    ("textDocument/hover", doc(1, 16)),
]

seeds = {
    "every_handler": session({"capabilities": {}}, EVERY),
    "utf16_dos": session({"capabilities": {"general": {"positionEncodings": ["utf-16"]}},
                          "initializationOptions": {"encoding": "cp437",
                                                    "lineEnds": "dos"}}, EVERY),
    "utf8_show_document": session(
        {"capabilities": {"general": {"positionEncodings": ["utf-8"]},
                          "window": {"showDocument": {"support": True}}},
         "initializationOptions": {"lineEnds": "asis"}}, EVERY),
    "literals": session({"capabilities": None, "processId": None,
                         "rootUri": None, "initializationOptions": False},
                        [("textDocument/hover", {"textDocument": {"uri": URI},
                                                 "position": None}),
                         ("textDocument/rename", dict(doc(0, 8), newName=True)),
                         ("textDocument/completion", {"textDocument": None,
                                                      "position": False}),
                         ("workspace/symbol", {"query": None}),
                         ("textDocument/codeAction", {"textDocument": {"uri": URI},
                                                      "range": True,
                                                      "context": None})]),
}
deep = b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":' + \
    b"[" * 300 + b"]" * 300 + b"}"
seeds["nested_past_bound"] = b"Content-Length: %d\r\n\r\n" % len(deep) + deep
# Frames whose body is a message and more: a NUL and junk after it, a NUL
# before it, and a NUL inside a string; each must be refused whole.
init = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                   "params": {"capabilities": {}}}).encode()


def raw_frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


seeds["nul_in_frames"] = b"".join([
    raw_frame(init + b"\x00junk"),
    raw_frame(b"\x00" + init),
    raw_frame(init.replace(b"initialize", b"init\x00ialize")),
    raw_frame(init + b"\x00"),
    raw_frame(init + b" {}"),
    frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}),
])
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
