// A picture of a profile (kelvane --profile) in Chromium's own trace viewer,
// the Performance panel of its developer tools, taken headless through the
// DevTools protocol (node's own WebSocket). Debian's Chromium is built
// without the older chrome://tracing pages; the panel reads the same files.
//
//   node --experimental-websocket tools/trace_screenshot.mjs TRACE.json OUT.png [FROM TO]
//
// The panel is driven as a person would: its "Load profile" button, the
// file chooser, the engine's tracks opened, then the stretch from FROM to TO
// thousandths of the run (default 500 to 520) chosen on the overview.
// CHROMIUM names the browser.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const [trace, out, fromArg, toArg] = process.argv.slice(2);
if (!trace || !out) {
  console.error("usage: trace_screenshot.mjs TRACE.json OUT.png [FROM TO]");
  process.exit(2);
}
const from = Number(fromArg ?? 500), to = Number(toArg ?? 520);
const width = 1600, height = 720;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const profile = mkdtempSync(join(tmpdir(), "trace-shot-"));
const browser = spawn(process.env.CHROMIUM || "chromium", [
  "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-default-apps",
  `--window-size=${width},${height}`, `--user-data-dir=${profile}`, "--remote-debugging-port=0", "about:blank"],
  { stdio: ["ignore", "ignore", "pipe"] });
const finish = (status) => {
  browser.kill();
  browser.on("exit", () => {
    try { rmSync(profile, { recursive: true, force: true }); } catch {}  // the browser's last writes may race
    process.exit(status);
  });
};
setTimeout(() => { console.error("trace_screenshot: timed out"); finish(1); }, 120000);

const endpoint = await new Promise((resolve, reject) => {
  let text = "";
  browser.stderr.on("data", (chunk) => {
    text += chunk;
    const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
    if (m) resolve(m[1]);
  });
  browser.on("exit", (code) => reject(new Error(`chromium ended (${code}): ${text}`)));
});
const port = new URL(endpoint).port;
const page = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).find((p) => p.type === "page");
const ws = new WebSocket(page.webSocketDebuggerUrl);
await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
let next = 1;
const waiting = new Map();
let onChooser = () => {};
ws.onmessage = (event) => {
  const m = JSON.parse(event.data);
  if (m.id && waiting.has(m.id)) { waiting.get(m.id)(m); waiting.delete(m.id); }
  if (m.method === "Page.fileChooserOpened") onChooser(m.params);
};
const send = (method, params = {}) => new Promise((resolve) => {
  const id = next++;
  waiting.set(id, resolve);
  ws.send(JSON.stringify({ id, method, params }));
});
const mouse = async (x, y) => {
  for (const type of ["mouseMoved", "mousePressed", "mouseReleased"]) {
    await send("Input.dispatchMouseEvent", { type, x, y, button: type === "mouseMoved" ? "none" : "left", clickCount: 1 });
    await sleep(200);
  }
};
const key = async (text, code, keyCode) => {
  for (const type of ["keyDown", "keyUp"])
    await send("Input.dispatchKeyEvent", { type, key: text, code, text: type === "keyDown" ? text : undefined,
                                             windowsVirtualKeyCode: keyCode });
  await sleep(150);
};

await send("Page.enable");
await send("DOM.enable");
await send("Runtime.enable");
// The panel as it is once a person has used it: the shortcuts card seen,
// the sidebar closed.
await send("Page.addScriptToEvaluateOnNewDocument", { source: `
  localStorage.setItem("timeline.user-had-shortcuts-dialog-opened-once", "true");
  localStorage.setItem("timeline-sidebar-opened-at-least-once", "true");
  localStorage.setItem("timeline-panel-sidebar-state", '{"vertical":{"size":0,"showMode":"OnlyMain"}}');` });
// The developer tools' own pages, served by the browser they inspect.
await send("Page.navigate", { url: `http://127.0.0.1:${port}/devtools/devtools_app.html?panel=timeline` });
await send("Page.setInterceptFileChooserDialog", { enabled: true });
const chooser = new Promise((resolve) => { onChooser = resolve; });
// "Load profile", pressed until the panel is up and asks for a file.
let opened = null;
for (let i = 0; i < 20 && !opened; ++i) {
  await sleep(2000);
  await mouse(109, 39);
  opened = await Promise.race([chooser, sleep(1000).then(() => null)]);
}
if (!opened) { console.error("trace_screenshot: the panel asked for no file"); finish(1); }
await send("DOM.setFileInputFiles", { files: [resolve(trace)], backendNodeId: opened.backendNodeId });
const picture = async () => (await send("Page.captureScreenshot", { format: "png" })).result.data;
// A click on a track's header, repeated until the picture changes (the
// panel ignores clicks while it is still laying out).
const open = async (x, y) => {
  const before = await picture();
  for (let i = 0; i < 10; ++i) {
    await mouse(x, y);
    await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: width / 2, y: height - 20 });
    await sleep(1000);
    if ((await picture()) !== before) return;
  }
  console.error(`trace_screenshot: the track at ${x},${y} did not open`);
};
await sleep(4000);
await open(9, 130);                  // the engine's process,
await open(19, 167);                 // its Lua samples
await open(19, 146);                 // and its engine track
// A stretch of the run, chosen on the overview: from FROM to TO, in
// thousandths of the whole width.
const drag = async (x1, x2, y) => {
  await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: x1, y });
  await send("Input.dispatchMouseEvent", { type: "mousePressed", x: x1, y, button: "left", clickCount: 1 });
  for (let x = x1; x <= x2; x += 4) await send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, button: "left", buttons: 1 });
  await send("Input.dispatchMouseEvent", { type: "mouseReleased", x: x2, y, button: "left", clickCount: 1 });
};
await drag(Math.round(width * from / 1000), Math.round(width * to / 1000), 80);
await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: width / 2, y: height - 20 });
await sleep(2000);
const shot = await send("Page.captureScreenshot", { format: "png" });
writeFileSync(out, Buffer.from(shot.result.data, "base64"));
console.log(`wrote ${out}`);
finish(0);
