// Drawing in the real studio (the shell serving the page, Debian's Chromium): HB Pencil fed pen
// samples at 120 a second on a 4000 × 3000 document with 10 layers. Reports the frame interval
// and the view's drawing time while the stroke runs (60 fps is 16.7 ms), the time the page spends
// handing each move's samples to the stroke, and the time from a pen press to the end of the
// frame that shows its first dab; on the display the studio chooses by itself, then on the WebGL2
// and on the Canvas 2D display. The chosen display must paint at least as many frames a second as
// Canvas 2D does.
//
//   node app/bench/stroke_bench.mjs        (`make bench` builds the shell first)
import { MODES, openLargeDocument, startStudio, stats } from "./studio.mjs";

const { url, stop } = await startStudio();

async function run(mode) {
  const { browser, page, display, label } = await openLargeDocument(url, mode);

  const result = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const id = main.App.doc.id;
    // Ten layers, each with some content, painting on the top one.
    for (let l = 0; l < 9; l++) {
      const made = engine.addLayer(id, "raster", `Layer ${l + 2}`);
      if (!made.ok) throw new Error(made.error);
      for (let i = 0; i < 6; i++)
        engine.debugFillRect(id, made.value, { x: (l * 397 + i * 613) % 3600, y: (l * 211 + i * 389) % 2700, w: 400, h: 300 }, l % 2 ? "#33669980" : "#aa552280");
    }
    engine.pushHistory(id, "Layers", "layers");
    main.Hooks.tools.select("kbrush");
    Object.assign(main.paperOf(main.App.doc).view, { z: 0.25, ox: 40, oy: 20, r: 0, fitted: false });
    main.requestDraw();
    // Let the idle warm-up run.
    await new Promise((r) => setTimeout(r, 2500));

    const over = document.querySelector(".view-over");
    const box = over.getBoundingClientRect();
    const tool = main.TOOLS.kbrush;
    const firstDab = [];
    const inputMs = [];
    const move = tool.move;
    tool.move = (s, c, p) => {
      const t = performance.now();
      move(s, c, p);
      inputMs.push(performance.now() - t);
    };
    // The first frame of a stroke that puts paint on the layer: once that frame's callback has
    // finished (a microtask runs right after it), the first dab is on screen.
    let pressedAt = null;
    const flush = main.ViewHooks.flushStroke;
    main.ViewHooks.flushStroke = (doc) => {
      const painted = flush(doc);
      if (painted && pressedAt !== null) {
        const t = pressedAt;
        pressedAt = null;
        queueMicrotask(() => firstDab.push(performance.now() - t));
      }
      return painted;
    };
    const ev = (type, x, y, pressure) =>
      new PointerEvent(type, { pointerId: 9, pointerType: "pen", clientX: box.left + x, clientY: box.top + y, pressure, buttons: type === "pointerup" ? 0 : 1, bubbles: true });
    const sleepUntil = (t) => new Promise((r) => setTimeout(r, Math.max(0, t - performance.now())));

    // Short strokes for the press-to-first-dab time: the pen goes down and moves on at 120
    // samples a second (the curve draws a segment once the sample after it has arrived).
    for (let i = 0; i < 25; i++) {
      const x = 100 + ((i * 37) % 600);
      const y = 80 + ((i * 53) % 500);
      const t0 = performance.now();
      pressedAt = t0;
      over.dispatchEvent(ev("pointerdown", x, y, 0.6));
      // The pen keeps moving until the first dab has been shown (at most half a second).
      let k = 1;
      for (; k <= 60 && pressedAt !== null; k++) {
        await sleepUntil(t0 + (k * 1000) / 120);
        over.dispatchEvent(ev("pointermove", x + 3 * k, y + k, 0.6));
      }
      over.dispatchEvent(ev("pointerup", x + 3 * k, y + k, 0.6));
      pressedAt = null;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }

    // One long stroke, 120 samples a second for 4 s: a wide loop across the document.
    inputMs.length = 0;
    const gaps = [];
    const draws = [];
    let running = true;
    let last = 0;
    const watch = (t) => {
      if (!running) return;
      if (last) {
        gaps.push(t - last);
        draws.push(main.VIEW.drawMs);
      }
      last = t;
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
    const n = 480;
    const t0 = performance.now();
    const at = (i) => [500 + 380 * Math.cos((i / n) * 4 * Math.PI), 330 + 260 * Math.sin((i / n) * 6 * Math.PI), 0.3 + 0.6 * Math.abs(Math.sin(i / 40))];
    over.dispatchEvent(ev("pointerdown", ...at(0)));
    for (let i = 1; i < n; i++) {
      await sleepUntil(t0 + (i * 1000) / 120);
      over.dispatchEvent(ev("pointermove", ...at(i)));
    }
    over.dispatchEvent(ev("pointerup", ...at(n - 1)));
    const took = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    running = false;
    return { firstDab: firstDab.slice(5), gaps: gaps.slice(5), draws: draws.slice(5), inputMs, fedFor: took, samples: n };
  });
  await browser.close();
  return {
    mode,
    display,
    label,
    firstDab: stats(result.firstDab),
    gap: stats(result.gaps),
    draw: stats(result.draws),
    input: stats(result.inputMs),
    fps: (result.gaps.length / result.gaps.reduce((s, g) => s + g, 0)) * 1000,
    rate: (result.samples / result.fedFor) * 1000,
  };
}

try {
  const rows = [];
  for (const mode of MODES) rows.push(await run(mode));
  const f = (v) => v.toFixed(2).padStart(8);
  console.log("\nStroke, HB Pencil on 4000×3000 × 10 layers (ms)            median       p95");
  for (const r of rows) {
    const l = r.label.padEnd(14);
    console.log(`${l} pen press → first dab drawn            ${f(r.firstDab.median)}  ${f(r.firstDab.p95)}`);
    console.log(`${l} stroke: frame interval                 ${f(r.gap.median)}  ${f(r.gap.p95)}   (${r.fps.toFixed(1)} fps)`);
    console.log(`${l} stroke: view draw per frame            ${f(r.draw.median)}  ${f(r.draw.p95)}`);
    console.log(`${l} stroke: samples handed over per move   ${f(r.input.median)}  ${f(r.input.p95)}   (fed at ${r.rate.toFixed(0)}/s)`);
  }
  const chosen = rows.find((r) => r.mode === "chosen");
  const canvas = rows.find((r) => r.mode === "2d");
  // Frame rates of two runs of the same display differ by a few percent from run to run.
  const keeps = chosen.fps >= canvas.fps * 0.95;
  console.log(`The studio chose ${chosen.display} here: ${chosen.fps.toFixed(1)} fps while painting, Canvas 2D ${canvas.fps.toFixed(1)} fps` +
    (keeps ? "" : "  ← slower than Canvas 2D"));
} finally {
  stop();
}
