// The viewport in the real studio (the shell serving the page, Debian's Chromium): the time from
// a pen press to the end of the frame that shows what a tool painted there, and the frame time
// while panning a 4000 × 3000 document; on the display the studio chooses by itself, then on the
// WebGL2 and on the Canvas 2D display.
//
//   node app/bench/view_bench.mjs        (`make bench` builds the shell first)
import { MODES, openLargeDocument, startStudio, stats } from "./studio.mjs";

const { url, stop } = await startStudio();

async function run(mode) {
  const { browser, page, label } = await openLargeDocument(url, mode);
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
  return { label, latency, draw: stats(pan.draws), gap: stats(pan.gaps) };
}

try {
  const rows = [];
  for (const mode of MODES) rows.push(await run(mode));
  const f = (v) => v.toFixed(2).padStart(8);
  console.log("\nViewport (ms)                                median       p95");
  for (const r of rows) {
    const l = r.label.padEnd(14);
    console.log(`${l} pen press → frame drawn      ${f(r.latency.median)}  ${f(r.latency.p95)}`);
    console.log(`${l} pan 4000×3000: draw          ${f(r.draw.median)}  ${f(r.draw.p95)}`);
    console.log(`${l} pan 4000×3000: frame interval${f(r.gap.median)}  ${f(r.gap.p95)}`);
  }
} finally {
  stop();
}
