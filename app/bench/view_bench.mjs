// The viewport in the real studio (the shell serving the page, Debian's Chromium): the time from
// a pen press to the end of the frame that shows what a tool painted there, and the frame time
// while panning a 4000 × 3000 document, for the WebGL2 and the Canvas 2D display.
//
//   node app/bench/view_bench.mjs        (`make bench` builds the shell first)
import { chromium } from "@playwright/test";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const dataDir = mkdtempSync(join(tmpdir(), "kindra-bench-"));
const env = { ...process.env, LOCALAPPDATA: dataDir };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const shell = spawn(join(root, "build/shell/kindra"), [], { env, stdio: ["ignore", "pipe", "pipe"] });
const url = await new Promise((ok, fail) => {
  let seen = "";
  const onData = (chunk) => {
    seen += chunk.toString();
    const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(seen);
    if (m) ok(m[0]);
  };
  shell.stdout.on("data", onData);
  shell.stderr.on("data", onData);
  shell.on("exit", (code) => fail(new Error(`shell exited with ${code}:\n${seen}`)));
});

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95) };
};

async function run(mode) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           ...(mode === "webgl2" ? ["--enable-unsafe-swiftshader", "--use-angle=swiftshader"] : ["--disable-3d-apis"])],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.locator("#engine-status[data-state=ready]").waitFor();
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await page.locator(".tab-new").click();
  const form = page.getByRole("dialog");
  await form.getByLabel("Width (px)").fill("4000");
  await form.getByLabel("Height (px)").fill("3000");
  await form.getByRole("button", { name: "Summon" }).click();
  const display = await page.locator(".view-stage").getAttribute("data-display");
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    for (let i = 0; i < 40; i++)
      engine.debugFillRect(doc.id, doc.active, { x: i * 97, y: (i * 61) % 2800, w: 300, h: 200 }, i % 2 ? "#336699" : "#aa5522");
    engine.pushHistory(doc.id, "Brush", "brush");
    const times = [];
    window.benchTimes = times;
    // A tool that paints a small square where the pen lands, then notes when the frame that shows
    // it has been drawn (a display-frame callback registered after the view's own runs after it).
    main.TOOLS.square = {
      down(s) {
        engine.debugFillRect(doc.id, doc.active, { x: Math.floor(s.x) - 4, y: Math.floor(s.y) - 4, w: 8, h: 8 }, "#11aa44");
        requestAnimationFrame(() => times.push(performance.now() - s.e.timeStamp));
      },
    };
    main.App.toolId = "square";
    await new Promise((r) => setTimeout(r, 500));
  });
  const box = await page.getByTestId("view").boundingBox();
  const cdp = await page.context().newCDPSession(page);
  for (let i = 0; i < 60; i++) {
    const x = box.x + 100 + ((i * 37) % 600);
    const y = box.y + 80 + ((i * 53) % 400);
    const ev = { x, y, button: "left", clickCount: 1, pointerType: "pen", force: 0.5 };
    await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", buttons: 1, ...ev });
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", buttons: 0, ...ev });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  const latency = stats((await page.evaluate(() => window.benchTimes)).slice(10));

  // Panning: space held, the pointer moved every display frame; each frame's drawing time and the
  // interval between frames.
  const pan = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const p = main.paperOf(main.App.doc);
    Object.assign(p.view, { z: 0.5, ox: 0, oy: 0, r: 0.3 });
    const draws = [];
    const gaps = [];
    let last = 0;
    for (let i = 0; i < 240; i++) {
      const t = await new Promise((r) => requestAnimationFrame(r));
      if (last) gaps.push(t - last);
      last = t;
      draws.push(main.VIEW.drawMs);
      p.view.ox += 3;
      p.view.oy += 2;
      main.requestDraw();
    }
    return { draws: draws.slice(20), gaps: gaps.slice(20) };
  });
  await browser.close();
  return { display, latency, draw: stats(pan.draws), gap: stats(pan.gaps) };
}

try {
  const rows = [];
  for (const mode of ["webgl2", "2d"]) rows.push(await run(mode));
  const f = (v) => v.toFixed(2).padStart(8);
  console.log("\nViewport (ms)                         median       p95");
  for (const r of rows) {
    console.log(`${r.display.padEnd(7)} pen press → frame drawn      ${f(r.latency.median)}  ${f(r.latency.p95)}`);
    console.log(`${r.display.padEnd(7)} pan 4000×3000: draw          ${f(r.draw.median)}  ${f(r.draw.p95)}`);
    console.log(`${r.display.padEnd(7)} pan 4000×3000: frame interval${f(r.gap.median)}  ${f(r.gap.p95)}`);
  }
} finally {
  shell.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
