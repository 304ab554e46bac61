// The web engine in headless Chromium, driven through the DevTools protocol
// (node's own WebSocket): sites made by kelvane-pack web, served on
// 127.0.0.1 by this script.
//
//   node --experimental-websocket browser_test.mjs SITES_DIR [CASE...]
//
// SITES_DIR holds one site per folder: demo/ (data/), browser/ and
// script_error/ (tests/web/games/). CHROMIUM names the browser (default
// chromium). Prints one line per case; exit status 0 when all passed.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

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

const cases = {
  // The demo runs 600 frames with nothing reported as an error.
  async demo(b, base) {
    await b.open(`${base}/demo/`);
    await b.frames(600);
    expect(errors(b).length === 0, "the demo reported errors", b);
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
