// The web engine in headless Chromium, driven through the DevTools protocol
// (node's own WebSocket): sites made by kelvane-pack web, served on
// 127.0.0.1 by this script.
//
//   node --experimental-websocket browser_test.mjs SITES_DIR [CASE...]
//
// SITES_DIR holds one site per folder: demo/ (data/), browser/ and
// script_error/ (tests/web/games/), and the pixel scenes (tests/web/scenes/)
// as scene_NAME/, with their games in games/NAME/ (tools/web_test.sh makes
// them). KELVANE_HEADLESS names kelvane-headless, which draws the frames the
// pixel case compares with; CHROMIUM names the browser (default chromium);
// PIXEL_OUT the folder where a pixel case that fails leaves the two frames
// and their difference (default: a temporary folder).
// Prints one line per case; exit status 0 when all passed.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { deflateSync, inflateSync } from "node:zlib";

const sites = process.argv[2];
const only = process.argv.slice(3);
if (!sites) {
  console.error("usage: browser_test.mjs SITES_DIR [CASE...]");
  process.exit(2);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

function serve(root) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    let file = join(root, path);
    if (!file.startsWith(root)) { response.writeHead(404).end(); return; }
    try {
      if (statSync(file).isDirectory()) file = join(file, "index.html");
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream",
                                "Cache-Control": "no-cache" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// One browser with its own profile, the DevTools connection to its page.
class Browser {
  static async start(profile) {
    const b = new Browser();
    b.process = spawn(process.env.CHROMIUM || "chromium", [
      "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      "--autoplay-policy=no-user-gesture-required", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--disable-default-apps", "--mute-audio", "--window-size=1200,800",
      `--user-data-dir=${profile}`, "--remote-debugging-port=0", "about:blank"],
      { stdio: ["ignore", "ignore", "pipe"] });
    const endpoint = await new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error("chromium did not start: " + text)), 60000);
      b.process.stderr.on("data", (chunk) => {
        text += chunk;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) { clearTimeout(timer); resolve(m[1]); }
      });
      b.process.on("exit", (code) => reject(new Error(`chromium ended (${code}): ${text}`)));
    });
    const port = new URL(endpoint).port;
    const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    const page = pages.find((p) => p.type === "page");
    b.ws = new WebSocket(page.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => { b.ws.onopen = resolve; b.ws.onerror = reject; });
    b.next = 1;
    b.waiting = new Map();
    b.console = [];   // {level, text}
    b.ws.onmessage = (event) => b.receive(JSON.parse(event.data));
    await b.send("Runtime.enable");
    await b.send("Log.enable");
    await b.send("Page.enable");
    // Counts the animation frames the page asks for: the engine's frames.
    await b.send("Page.addScriptToEvaluateOnNewDocument", { source: `
      window.__frames = 0;
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => raf((t) => { window.__frames++; f(t); });` });
    return b;
  }

  receive(message) {
    if (message.id && this.waiting.has(message.id)) {
      const { resolve, reject } = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
    } else if (message.method === "Runtime.consoleAPICalled") {
      const text = message.params.args.map((a) => a.value !== undefined ? String(a.value) : a.description || "").join(" ");
      this.console.push({ level: message.params.type, text });
    } else if (message.method === "Runtime.exceptionThrown") {
      const d = message.params.exceptionDetails;
      this.console.push({ level: "exception", text: (d.exception && d.exception.description) || d.text });
    } else if (message.method === "Log.entryAdded") {
      this.console.push({ level: message.params.entry.level === "error" ? "error" : "log", text: message.params.entry.text });
    }
  }

  send(method, params = {}) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }

  async evaluate(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
  }

  async open(url) {
    this.console = [];
    await this.send("Page.navigate", { url });
  }

  // Waits until `test()` (async) is true; fails after `seconds`.
  async until(what, test, seconds = 120) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      if (await test()) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}; console:\n  ` +
                                            this.console.map((c) => `${c.level}: ${c.text}`).join("\n  "));
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Waits for `count` more frames of the engine once it runs.
  async frames(count) {
    await this.until("the engine to start", () => this.evaluate("typeof Module !== 'undefined' && !!Module.calledRun"));
    const start = await this.evaluate("window.__frames");
    await this.until(`${count} frames`, async () => (await this.evaluate("window.__frames")) >= start + count, 600);
  }

  logged(pattern) { return this.console.some((c) => pattern.test(c.text)); }

  async stop() {
    this.ws.close();
    this.process.kill();
    await new Promise((r) => this.process.once("exit", r));
  }
}

function errors(browser) {
  return browser.console.filter((c) => c.level === "error" || c.level === "exception" || c.level === "assert");
}

function expect(condition, message, browser) {
  if (!condition) {
    throw new Error(message + (browser ? "; console:\n  " + browser.console.map((c) => `${c.level}: ${c.text}`).join("\n  ") : ""));
  }
}

// The canvas's middle pixel, read back from a screenshot of the page.
async function canvasCentre(b) {
  const rect = await b.evaluate("JSON.stringify(canvas.getBoundingClientRect())");
  return JSON.parse(rect);
}

// --- PNG files: the 8-bit RGB, non-interlaced ones the engine's captures are.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// {width, height, rgb}; throws for any other kind of PNG.
function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
  let at = 8, width = 0, height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error("not an 8-bit RGB PNG without interlace");
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data)), stride = width * 3, rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0, b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, rgb };
}

function writePng(path, { width, height, rgb }) {
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, "latin1");
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

// Two renderers (Mesa on the desktop, SwiftShader in the browser) snap
// vertices to different sub-pixel grids and round texture filtering weights
// differently, so a frame cannot be the same to ±2 everywhere. What may
// differ more, and how it is counted:
//   "edge"    within ±2 of one of the pixel's 8 neighbours in the other frame
//             (either way round): an edge of turned geometry a pixel over;
//   "filter"  off by at most kFilterTolerance: a magnified or turned
//             texture's bilinear weights rounded otherwise.
// Both together may be at most kOddShare of the frame; any other pixel off
// by more than kPixelTolerance fails. A missing glyph, a wrong blend mode or
// fog, a texture drawn wrong stays beyond all of that.
const kPixelTolerance = 2;
const kFilterTolerance = 10;
const kOddShare = 0.005;
const pixelOut = process.env.PIXEL_OUT || mkdtempSync(join(tmpdir(), "kelvane-pixels-"));

function comparePictures(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return { size: `${a.width} x ${a.height} against ${b.width} x ${b.height}` };
  }
  const { width, height } = a;
  const off = (p, q, i, j) => Math.max(Math.abs(p[i] - q[j]), Math.abs(p[i + 1] - q[j + 1]), Math.abs(p[i + 2] - q[j + 2]));
  const nearNeighbour = (p, q, x, y) => {
    for (let dy = -1; dy <= 1; dy++) {
      for (let dx = -1; dx <= 1; dx++) {
        const nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
            off(p, q, (y * width + x) * 3, (ny * width + nx) * 3) <= kPixelTolerance) return true;
      }
    }
    return false;
  };
  const diff = Buffer.alloc(a.rgb.length);
  const result = { edge: 0, filter: 0, bad: 0, worst: 0, first: null };
  for (let i = 0; i < a.rgb.length; i += 3) {
    const most = off(a.rgb, b.rgb, i, i), x = (i / 3) % width, y = Math.floor(i / 3 / width);
    result.worst = Math.max(result.worst, most);
    // The difference times 8 where it is over the tolerance, a dim copy of
    // the browser's frame elsewhere.
    for (let c = 0; c < 3; c++) {
      diff[i + c] = most > kPixelTolerance ? Math.min(255, 8 * Math.abs(a.rgb[i + c] - b.rgb[i + c])) : a.rgb[i + c] >> 2;
    }
    if (most <= kPixelTolerance) continue;
    if (nearNeighbour(a.rgb, b.rgb, x, y) || nearNeighbour(b.rgb, a.rgb, x, y)) {
      result.edge++;
    } else if (most <= kFilterTolerance) {
      result.filter++;
    } else {
      result.bad++;
      if (!result.first) result.first = { x, y, browser: [...a.rgb.subarray(i, i + 3)], desktop: [...b.rgb.subarray(i, i + 3)] };
    }
  }
  result.ok = result.bad === 0 && result.edge + result.filter <= kOddShare * width * height;
  result.diff = { width, height, rgb: diff };
  return result;
}

// Reads a file of the engine's file system in the page, as bytes.
async function pageFile(b, path) {
  const text = await b.evaluate(`(() => {
    const bytes = FS.readFile(${JSON.stringify(path)});
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  })()`);
  return Buffer.from(text, "base64");
}

async function pageHasFile(b, path) {
  return b.evaluate(`typeof FS !== 'undefined' && FS.analyzePath(${JSON.stringify(path)}).exists`);
}

// kelvane-headless's frame `frame` of a scene's game, as a PNG file's bytes.
function desktopFrame(game, { frame, input, dt }) {
  const out = join(game, `desktop-${frame}.png`);
  const args = ["--frames", String(frame), "--capture", `${frame}:${out}`];
  if (input) args.push("--input", join(game, input));
  if (dt) args.push("--dt", dt);
  const run = spawnSync(process.env.KELVANE_HEADLESS, [...args, game], { encoding: "utf8", timeout: 120000,
    env: { ...process.env, ALSOFT_DRIVERS: "null" } });
  if (run.status !== 0) throw new Error(`kelvane-headless ${args.join(" ")}: status ${run.status}\n${run.stderr}`);
  return readFileSync(out);
}

// Runs a scene in the browser until frame `frame` is captured and compares
// it with kelvane-headless's frame of the same game and input.
async function comparePixels(b, base, run) {
  const { scene, frame, input, dt } = run;
  const desktopBytes = desktopFrame(join(sites, "games", scene), run);
  await b.open(`${base}/scene_${scene}/?frames=${frame}&capture=${frame}` + (input ? `&input=${input}` : "") +
               (dt ? `&dt=${dt}` : ""));
  const capture = `/captures/${frame}.png`;
  await b.until(`frame ${frame} of ${scene}`, () => pageHasFile(b, capture), 300);
  expect(errors(b).length === 0, `${scene} reported errors`, b);
  const browserBytes = await pageFile(b, capture);
  const result = comparePictures(readPng(browserBytes), readPng(desktopBytes));
  const counts = result.size ? "" : `${result.edge} edge and ${result.filter} filter pixels, largest difference ${result.worst}`;
  if (result.ok) return `${scene} ${counts}`;
  mkdirSync(pixelOut, { recursive: true });
  const stem = join(pixelOut, scene);
  writeFileSync(`${stem}-browser.png`, browserBytes);
  writeFileSync(`${stem}-desktop.png`, desktopBytes);
  if (result.diff) writePng(`${stem}-diff.png`, result.diff);
  const first = result.first ? `; the first at ${result.first.x}, ${result.first.y}: ` +
    `${result.first.browser} in the browser, ${result.first.desktop} on the desktop` : "";
  throw new Error(result.size ? `${scene}: the browser's frame is ${result.size}` :
    `${scene}: ${result.bad} pixels differ by more than ${kPixelTolerance}, ${counts}${first}; ` +
    `see ${stem}-{browser,desktop,diff}.png`);
}

// The pixel scenes (tests/web/scenes/), the frame each is compared at, its
// input file (a file of the game) and the time a frame takes, if not 1/60 s.
const scenes = [
  { scene: "sprites", frame: 20 },
  { scene: "text", frame: 5, input: "input.txt" },
  { scene: "blend", frame: 2 },
  { scene: "target", frame: 3 },
  { scene: "model", frame: 12, dt: "0.05" },
  { scene: "particles", frame: 30, input: "input.txt" },
];

const cases = {
  // The demo runs 600 frames with nothing reported as an error.
  async demo(b, base) {
    await b.open(`${base}/demo/`);
    await b.frames(600);
    expect(errors(b).length === 0, "the demo reported errors", b);
    // The engine's own messages go to the console as warnings.
    expect(!b.logged(/The game stopped on this error/), "the demo stopped on a script error", b);
  },

  // The engine's message names the script's file and line.
  async script_error(b, base) {
    await b.open(`${base}/script_error/`);
    await b.until("the script error", async () => b.logged(/main\.lua:2: the web test's own error/));
    await b.frames(5);  // the page stays up and shows the error screen
    expect(b.logged(/The game stopped on this error/), "no word that the game stopped", b);
  },

  // Keys and the mouse through DevTools input events; a sample plays; the
  // saved state survives a reload.
  async browser(b, base) {
    await b.open(`${base}/browser/`);
    await b.frames(10);
    expect(b.logged(/: runs 1$/), "the first run's state", b);
    expect(b.logged(/sample started/), "the sample did not start", b);
    const rect = await canvasCentre(b);
    // A quarter of the way across and down: (-0.75, 0.5) in the game, whose
    // height runs from -1 to 1.
    const x = rect.left + rect.width / 4, y = rect.top + rect.height / 4;
    await b.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    await b.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", clickCount: 1 });
    await b.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", clickCount: 1 });
    await b.send("Input.dispatchKeyEvent", { type: "keyDown", key: "a", code: "KeyA", text: "a",
                                              windowsVirtualKeyCode: 65 });
    await b.send("Input.dispatchKeyEvent", { type: "keyUp", key: "a", code: "KeyA", windowsVirtualKeyCode: 65 });
    await b.send("Input.dispatchKeyEvent", { type: "keyDown", key: " ", code: "Space", text: " ",
                                              windowsVirtualKeyCode: 32 });
    await b.send("Input.dispatchKeyEvent", { type: "keyUp", key: " ", code: "Space", windowsVirtualKeyCode: 32 });
    // Typed text: the character the key gave, and one that no key of this
    // layout has (as a compose sequence or an input method hands it over).
    await b.send("Input.dispatchKeyEvent", { type: "keyDown", key: "é", text: "é", unmodifiedText: "é" });
    await b.send("Input.dispatchKeyEvent", { type: "keyUp", key: "é" });
    await b.until("the input events", async () =>
      b.logged(/: mouse down 1 -0\.7[45] 0\.50$/) && b.logged(/: key down A$/) && b.logged(/: key up A$/) &&
      b.logged(/: key down space$/) && b.logged(/: text a$/) && b.logged(/: text é$/), 30);
    // The sample's AudioContext runs (its clock advances) and OpenAL said nothing.
    const clock = "AL.currentCtx ? AL.currentCtx.audioCtx.currentTime : -1";
    const before = await b.evaluate(clock);
    await b.frames(30);
    const after = await b.evaluate(clock);
    expect(before >= 0 && after > before, `the AudioContext's clock did not advance (${before} -> ${after})`, b);
    expect(!b.logged(/OpenAL error/), "OpenAL reported an error", b);
    expect(errors(b).length === 0, "errors in the console", b);
    // The same profile, the page again: the state saved by the first run.
    await b.open(`${base}/browser/`);
    await b.frames(5);
    expect(b.logged(/: runs 2$/), "the saved state did not survive the reload", b);
  },

  // Every scene's frame in the browser equals the desktop's, within
  // kPixelTolerance a channel.
  async pixels(b, base) {
    const failures = [];
    for (const scene of scenes) {
      try {
        console.log(`  pixels: ${await comparePixels(b, base, scene)}`);
      } catch (error) {
        failures.push(error.message);
      }
    }
    expect(failures.length === 0, failures.join("\n  "));
  },

  // An input file through the page's address: typed text and a click reach
  // the game (the pixel scenes read input files of their games, this one a
  // file of the site), and so does a recording; a bad line stops the run
  // with its number; a name that leaves the site or the game is refused.
  async input_file(b, base) {
    const site = join(sites, "browser");
    writeFileSync(join(site, "typing.txt"), "2 text site\\x20file\n3 mouse_down 1 240 160\n3 mouse_up 1 240 160\n");
    await b.open(`${base}/browser/?input=typing.txt`);
    await b.until("the site's input file", async () => b.logged(/: text site file$/) && b.logged(/: mouse down 1 /), 60);
    expect(errors(b).length === 0, "errors in the console", b);

    // A recording: its steps and the window's order of input.
    writeFileSync(join(site, "recording.txt"), "2 step 0.02\n2 text replayed\n3 step 0.02\n3 key_down A\n");
    await b.open(`${base}/browser/?replay=recording.txt`);
    await b.until("the recording", async () => b.logged(/: text replayed$/) && b.logged(/: key down A$/), 60);
    expect(errors(b).length === 0, "errors in the console", b);

    writeFileSync(join(site, "bad.txt"), "2 text fine\n3 text more\n4 key_down no_such_key\n");
    await b.open(`${base}/browser/?input=bad.txt`);
    await b.until("the bad line's report", async () => b.logged(/^bad\.txt:3: unknown key name 'no_such_key'$/), 60);
    // The reader reaches a line a record ahead of the run: frame 2's text
    // came, frame 3's did not.
    expect(b.logged(/: text fine$/) && !b.logged(/: text more$/), "not the input before the bad line", b);

    for (const name of ["../browser/bad.txt", "/game/main.lua", "%2E%2E/x"]) {
      await b.open(`${base}/browser/?input=${encodeURIComponent(name)}`);
      await b.until(`the refusal of ${name}`, async () => b.logged(/is not a file of the site or the game|cannot read input file/), 60);
      expect(!b.logged(/: runs \d+$/), `the game ran with the input ${name}`, b);
    }
  },
};

// Figures for the record, run only when named: the time from navigation to
// the demo's first frame, and the RESULT lines of the benchmark scenes when
// their sites (flock/, sprites/: bench/*/game) are there.
const measures = {
  async measure(b, base) {
    const started = Date.now();
    await b.open(`${base}/demo/`);
    await b.until("the first frame", async () =>
      (await b.evaluate("typeof Module !== 'undefined' && !!Module.calledRun && window.__frames")) > 0, 300);
    console.log(`MEASURE first frame of the demo after ${Date.now() - started} ms`);
    for (const scene of ["flock", "sprites"]) {
      try { statSync(join(sites, scene)); } catch { continue; }
      await b.open(`${base}/${scene}/`);
      await b.until(`the ${scene} result`, async () => b.logged(/RESULT/), 900);
      console.log("MEASURE " + b.console.find((c) => /RESULT/.test(c.text)).text);
    }
  },
};

const profile = mkdtempSync(join(tmpdir(), "kelvane-browser-"));
const server = await serve(normalize(sites));
const base = `http://127.0.0.1:${server.address().port}`;
let failed = 0;
let browser;
try {
  browser = await Browser.start(profile);
  const chosen = Object.entries(cases).concat(Object.entries(measures).filter(([name]) => only.includes(name)));
  for (const [name, run] of chosen) {
    if (only.length && !only.includes(name)) continue;
    const started = Date.now();
    try {
      await run(browser, base);
      console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}: ${error.message}`);
    }
  }
} catch (error) {
  failed++;
  console.log(`FAIL: ${error.message}`);
} finally {
  if (browser) await browser.stop();
  server.close();
  // Chromium's helper processes may still be writing to the profile for a
  // moment after the browser ended; a profile left in the temporary folder
  // fails nothing.
  for (let tries = 0; tries < 20; tries++) {
    try { rmSync(profile, { recursive: true, force: true }); break; } catch { await new Promise((r) => setTimeout(r, 250)); }
  }
}
process.exit(failed ? 1 : 0);
