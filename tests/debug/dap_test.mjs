// The engine's debugger driven by a real Debug Adapter Protocol client (the
// DebugClient editors' adapters are tested with), then by hand for what a
// well-behaved client never sends.
//
//   node tests/debug/dap_test.mjs ENGINE NODE_MODULES [CASE...]
//
// ENGINE is kelvane-headless; NODE_MODULES holds @vscode/debugadapter-testsupport.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [engine, modules, ...only] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'x.js'));
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const here = path.dirname(fileURLToPath(import.meta.url));
const games = path.join(here, 'games');
const mainGame = path.join(games, 'main');
const mainLua = path.join(mainGame, 'main.lua');
const mathxLua = path.join(mainGame, 'lib', 'mathx.lua');
// In sanitizer builds the GL driver leaks a little from a module it has
// unloaded by the time leaks are reported, which no suppression can name;
// the engine's own leaks are caught by the unit tests, which draw nothing.
const asan = process.env.ASAN_OPTIONS ? process.env.ASAN_OPTIONS + ':' : '';
const env = { ...process.env, ALSOFT_DRIVERS: 'null', ASAN_OPTIONS: asan + 'detect_leaks=0' };
const forever = ['--frames', '100000000'];

const clients = [];
function client() {
  const dc = new DebugClient(engine, '--dap', 'kelvane', { env });
  dc.defaultTimeout = 20000;
  clients.push(dc);
  return dc;
}

// Launches `game` with breakpoints set during configuration; resolves with
// the first stop.
async function launchWith(dc, game, breakpoints, { exceptions = ['error'], args = forever } = {}) {
  await dc.start();
  const stopped = dc.waitForEvent('stopped');
  await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      for (const [file, list] of Object.entries(breakpoints))
        await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: list });
      await dc.setExceptionBreakpointsRequest({ filters: exceptions });
      await dc.configurationDoneRequest();
    }),
    dc.launch({ program: game, args }),
  ]);
  return stopped;
}

async function topFrame(dc) {
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames[0];
}

async function scope(dc, frameId, name) {
  const scopes = await dc.scopesRequest({ frameId });
  const s = scopes.body.scopes.find((x) => x.name === name);
  const vars = await dc.variablesRequest({ variablesReference: s.variablesReference });
  return Object.fromEntries(vars.body.variables.map((v) => [v.name, v]));
}

async function stopAt(dc, request, reason, file, line) {
  const stopped = dc.waitForEvent('stopped');
  await request;
  const event = await stopped;
  assert.equal(event.body.reason, reason);
  const frame = await topFrame(dc);
  assert.equal(frame.source.path, file);
  assert.equal(frame.line, line);
  return frame;
}

// Terminate: the game goes on to the end of its frame and ends.
async function finish(dc) {
  const ended = dc.waitForEvent('terminated');
  await dc.terminateRequest();
  await ended;
  dc.stopAdapter();
}

const cases = {
  // A breakpoint, its frame's locals, upvalues and globals, evaluate, and
  // setting a local that the game then uses.
  async breakpoint() {
    const dc = client();
    const event = await launchWith(dc, mainGame, { [mainLua]: [{ line: 6 }] });
    assert.equal(event.body.reason, 'breakpoint');
    const frame = await topFrame(dc);
    assert.equal(frame.source.path, mainLua);
    assert.equal(frame.line, 6);
    assert.equal(frame.name, 'add');
    const locals = await scope(dc, frame.id, 'Locals');
    assert.equal(locals.a.value, '0');
    assert.equal(locals.b.value, '2');
    const upvalues = await scope(dc, (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[1].id, 'Upvalues');
    assert.ok('total' in upvalues && 'mathx' in upvalues, JSON.stringify(Object.keys(upvalues)));
    const globals = await scope(dc, frame.id, 'Globals');
    assert.ok('zo' in globals && globals.zo.variablesReference > 0);
    const sum = await dc.evaluateRequest({ expression: 'a + b * 10', frameId: frame.id, context: 'hover' });
    assert.equal(sum.body.result, '20');
    // A big table comes in pages.
    const big = await dc.evaluateRequest({ expression: 'big', frameId: frame.id, context: 'watch' });
    assert.equal(big.body.indexedVariables, 250);
    const page = await dc.variablesRequest({ variablesReference: big.body.variablesReference, filter: 'indexed', start: 200, count: 100 });
    assert.deepEqual(page.body.variables.slice(0, 2).map((v) => [v.name, v.value]), [['[201]', '40401'], ['[202]', '40804']]);
    assert.equal(page.body.variables.length, 50);
    const bad = await dc.evaluateRequest({ expression: 'nosuch.field', frameId: frame.id, context: 'repl' }).catch((e) => e);
    assert.ok(bad instanceof Error, 'an evaluation that raises is an error response');
    // b = 40: the function returns 40, and the game's total keeps it.
    const scopes = await dc.scopesRequest({ frameId: frame.id });
    await dc.setVariableRequest({ variablesReference: scopes.body.scopes[0].variablesReference, name: 'b', value: '40' });
    await dc.setBreakpointsRequest({ source: { path: mainLua }, breakpoints: [{ line: 12 }] });
    await stopAt(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint', mainLua, 12);
    const total = await dc.evaluateRequest({ expression: 'total', context: 'watch' });
    assert.equal(total.body.result, '40');
    await finish(dc);
  },

  // Stepping in (into another file), out (to the caller's next line) and
  // over (past a call).
  async stepping() {
    const dc = client();
    await launchWith(dc, mainGame, { [mainLua]: [{ line: 10 }] });
    await stopAt(dc, dc.stepInRequest({ threadId: 1 }), 'step', mathxLua, 3);
    await stopAt(dc, dc.stepOutRequest({ threadId: 1 }), 'step', mainLua, 11);
    await stopAt(dc, dc.nextRequest({ threadId: 1 }), 'step', mainLua, 12);
    const frame = await topFrame(dc);
    const locals = await scope(dc, frame.id, 'Locals');
    assert.equal(locals.doubled.value, '2');
    await finish(dc);
  },

  // Conditions, hit counts and log points; what the game prints reaches
  // the client too.
  async conditions() {
    const dc = client();
    const logged = new Promise((resolve) => {
      dc.on('output', (e) => { if (/sum is 6/.test(e.body.output)) resolve(); });
    });
    const printed = dc.assertOutput('stdout', 'frame 10\t5\n');
    await launchWith(dc, mainGame, {
      [mainLua]: [{ line: 6, condition: 'b == 8' }, { line: 7, logMessage: 'sum is {sum}' }],
    });
    let frame = await topFrame(dc);
    assert.equal((await scope(dc, frame.id, 'Locals')).b.value, '8');
    await logged;
    await dc.setBreakpointsRequest({ source: { path: mathxLua }, breakpoints: [{ line: 3, hitCondition: '==3' }] });
    await dc.setBreakpointsRequest({ source: { path: mainLua }, breakpoints: [] });
    await stopAt(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint', mathxLua, 3);
    frame = await topFrame(dc);
    // Hits from when it was set: frames 5, 6, 7.
    assert.equal((await scope(dc, frame.id, 'Locals')).n.value, '7');
    await dc.setBreakpointsRequest({ source: { path: mathxLua }, breakpoints: [] });
    await dc.continueRequest({ threadId: 1 });
    await printed;
    await finish(dc);
  },

  // A coroutine's frames, then the thread that resumed it; an engine object
  // shows its fields and the game's own.
  async coroutineAndObjects() {
    const dc = client();
    await launchWith(dc, mainGame, { [mainLua]: [{ line: 17 }] });
    const trace = await dc.stackTraceRequest({ threadId: 1 });
    const names = trace.body.stackFrames.map((f) => f.name);
    assert.ok(names.includes('(coroutine resumed)'), names.join(', '));
    const resumer = trace.body.stackFrames[names.indexOf('(coroutine resumed)') + 2];
    assert.equal(resumer.line, 26, JSON.stringify(trace.body.stackFrames));
    const node = (await scope(dc, resumer.id, 'Upvalues')).node;
    assert.equal(node.type, 'zo.Translate');
    const fields = await dc.variablesRequest({ variablesReference: node.variablesReference });
    const byName = Object.fromEntries(fields.body.variables.map((v) => [v.name, v.value]));
    assert.equal(byName.x, '5');
    assert.equal(byName.y, '7');
    assert.equal(byName.tag, '"mine"');
    await finish(dc);
  },

  // An archive's scripts are named by their entry, and the client reads
  // them from the engine.
  async archive() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvane-dap-'));
    const zip = path.join(dir, 'game.zip');
    execFileSync(path.join(path.dirname(engine), 'kelvane-pack'), ['archive', mainGame, '-o', zip], { stdio: 'ignore' });
    const dc = client();
    await launchWith(dc, zip, { 'lib/mathx.lua': [{ line: 3 }] });
    const frame = await topFrame(dc);
    assert.equal(frame.source.path, 'lib/mathx.lua');
    assert.equal(frame.line, 3);
    const text = await dc.sourceRequest({ source: frame.source, sourceReference: frame.source.sourceReference });
    assert.equal(text.body.content, fs.readFileSync(mathxLua, 'utf8'));
    await finish(dc);
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // A script error stops where it was raised, with its message.
  async exception() {
    const dc = client();
    const event = await launchWith(dc, path.join(games, 'error'), {});
    assert.equal(event.body.reason, 'exception');
    const frame = await topFrame(dc);
    assert.equal(frame.line, 3);
    assert.equal(frame.name, 'fail');
    const info = await dc.exceptionInfoRequest({ threadId: 1 });
    assert.match(info.body.description, /main\.lua:3: boom at frame 3/);
    assert.match(info.body.details.stackTrace, /stack traceback/);
    assert.equal((await scope(dc, frame.id, 'Locals')).n.value, '3');
    // Going on ends the game as an error does without a debugger.
    const exited = dc.waitForEvent('exited');
    await dc.continueRequest({ threadId: 1 });
    assert.equal((await exited).body.exitCode, 1);
    dc.stopAdapter();
  },

  // Pause reaches a game stuck in a loop; terminate then ends it.
  async pause() {
    const dc = client();
    const busyLua = path.join(games, 'busy', 'main.lua');
    // The first pass through the loop stops: the game is in it from then on.
    await launchWith(dc, path.join(games, 'busy'), { [busyLua]: [{ line: 4, hitCondition: '==1' }] });
    await dc.continueRequest({ threadId: 1 });
    await new Promise((r) => setTimeout(r, 300));
    const stopped = dc.waitForEvent('stopped');
    await dc.pauseRequest({ threadId: 1 });
    assert.equal((await stopped).body.reason, 'pause');
    const frame = await topFrame(dc);
    assert.ok(frame.line >= 3 && frame.line <= 5, `line ${frame.line}`);
    const spins = await dc.evaluateRequest({ expression: 'spins > 1', frameId: frame.id, context: 'watch' });
    assert.equal(spins.body.result, 'true');
    await finish(dc);
  },
};

// ----- by hand ---------------------------------------------------------------

function frame(body) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`;
}

// Reads framed messages from a stream.
function reader(stream) {
  let buffer = Buffer.alloc(0);
  const waiting = [];
  const messages = [];
  let closed = false;
  const pump = () => {
    while (true) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) break;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) break;
      messages.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString()));
      buffer = buffer.subarray(end + 4 + length);
    }
    while (waiting.length && (messages.length || closed)) waiting.shift()();
  };
  stream.on('data', (d) => { buffer = Buffer.concat([buffer, d]); pump(); });
  stream.on('close', () => { closed = true; pump(); });
  return {
    async next(timeout = 20000) {
      while (!messages.length) {
        if (closed) return null;
        await new Promise((resolve, reject) => {
          const t = setTimeout(() => reject(new Error('no message')), timeout);
          waiting.push(() => { clearTimeout(t); resolve(); });
        });
      }
      return messages.shift();
    },
    async response(command) {
      for (let m; (m = await this.next());) if (m.type === 'response' && m.command === command) return m;
      return null;
    },
    get closed() { return closed; },
  };
}

// Children that outlive a failed case are killed when the tests end.
const children = [];
function exitOf(child) {
  children.push(child);
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal || code)));
}

const rawCases = {
  // Bad messages get error responses and the session goes on; a header that
  // cannot be followed closes it, and the launched game ends cleanly.
  async malformed() {
    const child = spawn(engine, ['--dap'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const exit = exitOf(child);
    const r = reader(child.stdout);
    child.stdin.write(frame('{not json'));
    let m = await r.next();
    assert.equal(m.success, false);
    assert.match(m.message, /invalid JSON/);
    child.stdin.write(frame('[1,2]'));
    assert.equal((await r.next()).success, false);
    child.stdin.write(frame({ seq: 1, type: 'request', command: 'initialize', arguments: {} }));
    m = await r.response('initialize');
    assert.equal(m.success, true);
    assert.equal(m.body.supportsConditionalBreakpoints, true);
    child.stdin.write(frame({ seq: 2, type: 'request', command: 'frobnicate' }));
    m = await r.response('frobnicate');
    assert.equal(m.success, false);
    assert.match(m.message, /unknown request/);
    child.stdin.write(frame({ seq: 3, type: 'request', command: 'launch', arguments: { program: mainGame, args: forever } }));
    assert.equal((await r.response('launch')).success, true);
    child.stdin.write(frame({ seq: 4, type: 'request', command: 'configurationDone' }));
    assert.equal((await r.response('configurationDone')).success, true);
    // Deep nesting is refused, not followed down.
    child.stdin.write(frame('['.repeat(100000) + ']'.repeat(100000)));
    assert.equal((await r.next()).success, false);
    // A message of 5 GB is not waited for.
    child.stdin.write('Content-Length: 5000000000\r\n\r\n{');
    assert.equal(await exit, 0);
  },

  // A client that goes away mid-message ends the launched game cleanly.
  async vanishing() {
    const child = spawn(engine, ['--dap'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const exit = exitOf(child);
    const r = reader(child.stdout);
    child.stdin.write(frame({ seq: 1, type: 'request', command: 'initialize', arguments: {} }));
    await r.response('initialize');
    child.stdin.write(frame({ seq: 2, type: 'request', command: 'launch', arguments: { program: mainGame, args: forever } }));
    child.stdin.write(frame({ seq: 3, type: 'request', command: 'configurationDone' }));
    await r.response('configurationDone');
    child.stdin.write('Content-Length: 100\r\n\r\n{"seq": 4, "ty');
    child.stdin.end();
    assert.equal(await exit, 0);
  },

  // --dap-port: one client at a time on 127.0.0.1; a second is refused; the
  // game runs on after a client leaves, and the next one can attach.
  async port() {
    const port = 20000 + Math.floor(Math.random() * 20000);
    const child = spawn(engine, ['--dap-port', String(port), mainGame, ...forever], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    const exit = exitOf(child);
    try {
      await portSession(port, exit);
    } finally {
      child.kill('SIGKILL');
    }
  },
};

// Connects to the engine's port once it listens.
async function connectTo(port) {
  for (let i = 0; i < 300; ++i) {
    const socket = await new Promise((resolve) => {
      const s = net.createConnection(port, '127.0.0.1', () => resolve(s));
      s.on('error', () => resolve(null));
    });
    if (socket) return socket;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('cannot connect');
}

async function portSession(port, exit) {
    const connect = () => connectTo(port);
    const attach = async (socket) => {
      const r = reader(socket);
      socket.write(frame({ seq: 1, type: 'request', command: 'initialize', arguments: {} }));
      assert.equal((await r.response('initialize')).success, true);
      socket.write(frame({ seq: 2, type: 'request', command: 'attach', arguments: {} }));
      assert.equal((await r.response('attach')).success, true);
      return r;
    };
    const first = await connect();
    const r1 = await attach(first);
    const second = await connect();
    const r2 = reader(second);
    assert.equal(await r2.next(5000), null, 'the second client is closed at once');
    first.write(frame({ seq: 3, type: 'request', command: 'setBreakpoints',
      arguments: { source: { path: mainLua }, breakpoints: [{ line: 24 }] } }));
    first.write(frame({ seq: 4, type: 'request', command: 'configurationDone' }));
    let m;
    while ((m = await r1.next()) && !(m.type === 'event' && m.event === 'stopped'));
    assert.equal(m.body.reason, 'breakpoint');
    first.write(frame({ seq: 5, type: 'request', command: 'disconnect', arguments: {} }));
    assert.equal((await r1.response('disconnect')).success, true);
    first.destroy();
    const third = await connect();
    const r3 = await attach(third);
    third.write(frame({ seq: 3, type: 'request', command: 'evaluate', arguments: { expression: 'type(zo.Advance) == "function"' } }));
    m = await r3.response('evaluate');
    assert.equal(m.body.result, 'true', JSON.stringify(m));
    third.write(frame({ seq: 4, type: 'request', command: 'terminate' }));
    assert.equal((await r3.response('terminate')).success, true);
    assert.equal(await exit, 0);
    third.destroy();
    second.destroy();
}

// The desktop client: while stopped its window stays open and closing it
// ends the game (needs xdotool and the window-closing helper).
rawCases.window = async () => {
  const kelvane = path.join(path.dirname(engine), 'kelvane');
  const closer = path.join(path.dirname(engine), 'tests', 'kelvane_wm_close');
  if (!fs.existsSync(closer)) return console.log('     window: skipped, no ' + closer);
  const port = 20000 + Math.floor(Math.random() * 20000);
  const child = spawn(kelvane, ['--dap-port', String(port), mainGame], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exit = exitOf(child);
  try {
    const socket = await connectTo(port);
    const r = reader(socket);
    const request = (seq, command, args = {}) =>
      socket.write(frame({ seq, type: 'request', command, arguments: args }));
    request(1, 'initialize');
    request(2, 'attach');
    request(3, 'setBreakpoints', { source: { path: mainLua }, breakpoints: [{ line: 24 }] });
    request(4, 'configurationDone');
    let m;
    while ((m = await r.next()) && !(m.type === 'event' && m.event === 'stopped'));
    assert.ok(m, 'stopped');
    const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'Kelvane']).toString().split('\n')[0];
    // Stopped frames are not simulated: the game's frame count stays.
    request(5, 'evaluate', { expression: 'frames' });
    const before = (await r.response('evaluate')).body.result;
    await new Promise((resolve) => setTimeout(resolve, 500));
    request(6, 'evaluate', { expression: 'frames' });
    assert.equal((await r.response('evaluate')).body.result, before);
    execFileSync(closer, [id]);
    while ((m = await r.next()) && !(m.type === 'event' && m.event === 'terminated'));
    assert.ok(m, 'terminated');
    assert.equal(await exit, 0);
    socket.destroy();
  } finally {
    child.kill('SIGKILL');
  }
};

let failed = 0;
for (const [name, run] of Object.entries({ ...cases, ...rawCases })) {
  if (only.length && !only.includes(name)) continue;
  try {
    await run();
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}
for (const child of children) child.kill('SIGKILL');
for (const dc of clients) dc.stopAdapter();
process.exit(failed ? 1 : 0);
