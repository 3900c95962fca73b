// topicvet-ls with a second client implementation: Microsoft's
// vscode-languageserver-protocol over stdio, offering UTF-8 positions.
// Usage: node ls_node_test.js TOPICVET_LS NODE_MODULES
'use strict';
const path = require('path');
const { spawn } = require('child_process');
const [server, modules] = process.argv.slice(2);
const rpc = require(path.resolve(modules, 'vscode-languageserver-protocol', 'node'));

let passed = 0, failed = 0;
// JSON with the keys of every object in order, so that key order counts
// for nothing.
function canonical(value) {
  return JSON.stringify(value, (key, v) => (v && typeof v === 'object' && !Array.isArray(v))
    ? Object.fromEntries(Object.entries(v).sort()) : v);
}

function check(what, got, want) {
  const g = canonical(got), w = canonical(want);
  if (g === w) { passed++; return; }
  failed++;
  console.log(`FAIL ${what}:\n  got:  ${g}\n  want: ${w}`);
}

async function main() {
  const proc = spawn(server, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createProtocolConnection(
    new rpc.StreamMessageReader(proc.stdout),
    new rpc.StreamMessageWriter(proc.stdin));
  const published = [];
  let wake = null;
  connection.onNotification(rpc.PublishDiagnosticsNotification.type, (p) => {
    published.push(p);
    if (wake) wake();
  });
  const next = () => new Promise((resolve) => {
    if (published.length) return resolve(published.shift());
    wake = () => { wake = null; resolve(published.shift()); };
  });
  connection.listen();

  const init = await connection.sendRequest(rpc.InitializeRequest.type, {
    processId: process.pid, rootUri: null,
    capabilities: { general: { positionEncodings: ['utf-8', 'utf-16'] } },
  });
  check('the position encoding', init.capabilities.positionEncoding, 'utf-8');
  await connection.sendNotification(rpc.InitializedNotification.type, {});

  const uri = 'file:///docs/node.hlp';
  // A character outside the Basic Multilingual Plane before a bad link:
  // four bytes in UTF-8, two units in UTF-16.
  const text = '.ENTRY Main\r\n\u{1F600} see ~x~Main~ and ~bad\r\n.END\r\n';
  await connection.sendNotification(rpc.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'topicvet', version: 7, text },
  });
  let d = await next();
  check('the version published', d.version, 7);
  const bad = d.diagnostics.find((x) => x.code === 'bad-link');
  check('a bad link, in bytes after a four-byte character',
        bad && bad.range.start, { line: 1, character: 22 });

  const def = await connection.sendRequest(rpc.DefinitionRequest.type, {
    textDocument: { uri }, position: { line: 1, character: 15 },
  });
  check('definition', def && def.range.start, { line: 0, character: 7 });

  await connection.sendNotification(rpc.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 8 },
    contentChanges: [{ range: { start: { line: 1, character: 22 },
                                end: { line: 1, character: 26 } },
                       text: '~y~Main~' }],
  });
  d = await next();
  check('after an edit in bytes', [d.version, d.diagnostics.length], [8, 0]);

  await connection.sendRequest(rpc.ShutdownRequest.type);
  await connection.sendNotification(rpc.ExitNotification.type);
  const code = await new Promise((resolve) => proc.on('exit', resolve));
  check('exit after shutdown', code, 0);
  console.log(`ls-node: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log('FAIL', e); process.exit(1); });
