// The marching ants in the real studio (the shell serving the page, Debian's Chromium): how long
// one frame's ants take on a 4000 × 3000 document whose selection outline has about 50 000
// segments (a many-pointed star: slanted edges, so few segments merge into longer lines), with
// the overlay flushed to pixels inside the timing; on the display the studio chooses, at the
// zoom that fits the page, at 100 % and at 400 %. The target is 8 ms a frame.
//
//   node app/bench/ants_bench.mjs        (`make bench` builds the shell first)
import { openLargeDocument, startStudio, stats } from "./studio.mjs";

const TARGET_MS = 8;
const { url, stop } = await startStudio();

try {
  const { browser, page, label } = await openLargeDocument(url, "chosen");
  const made = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const id = main.App.doc.id;
    // A star of 700 points round the page's middle, alternately 1300 and 1240 px out, a little
    // uneven so neighbouring points do not line up.
    const points = [];
    const n = 1400;
    for (let i = 0; i < n; i++) {
      const a = (i / n) * 2 * Math.PI;
      const r = (i % 2 ? 1240 : 1300) + 25 * Math.sin(i * 12.9898);
      points.push(2000 + r * Math.cos(a), 1500 + r * Math.sin(a) * 0.95);
    }
    // The page reads the new outline and joins its runs while the call's events are delivered.
    const t = performance.now();
    const done = engine.selPoly(id, points, "new", 0);
    const changeMs = performance.now() - t;
    if (!done.ok) throw new Error(done.error);
    const outline = engine.selOutline(id);
    if (!outline.ok || !outline.value) throw new Error("no outline");
    // The page's share: the selection event alone, which reads the outline again and joins it.
    const reads = [];
    for (let i = 0; i < 5; i++) {
      const r = performance.now();
      main.Bus.emit("selection", main.App.doc);
      reads.push(performance.now() - r);
    }
    return { segments: outline.value.length / 4, changeMs, readMs: reads.sort((a, b) => a - b)[2] };
  });

  const run = (z) =>
    page.evaluate(async (z) => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      const p = main.paperOf(main.App.doc);
      // The outline read afresh, so the first timed frame makes this zoom's chunks.
      main.Bus.emit("selection", main.App.doc);
      if (z === "fit") main.Hooks.fitView(main.App.doc);
      // Zoomed in, the view looks at the star's top points.
      else Object.assign(p.view, { z, ox: 640 - 2000 * z, oy: 400 - 260 * z, r: 0, fitted: false });
      // Times the document overlays (here the ants alone) with the overlay surface flushed to
      // pixels, so the stroking itself is counted, not only the recording of it.
      const inner = main.ViewHooks.overlays.slice();
      const times = [];
      const timed = (ctx, doc, px) => {
        const t = performance.now();
        for (const overlay of inner) overlay(ctx, doc, px);
        ctx.getImageData(0, 0, 1, 1);
        times.push(performance.now() - t);
      };
      main.ViewHooks.overlays.splice(0, inner.length, timed);
      const frames = [];
      for (let i = 0; i < 80; i++) {
        main.VIEW.ants = (main.VIEW.ants + 1) % 8;
        main.requestDraw();
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        frames.push(main.VIEW.drawMs);
      }
      main.ViewHooks.overlays.splice(0, 1, ...inner);
      return { first: times[0], ants: times.slice(10), frames: frames.slice(10) };
    }, z);

  const rows = [];
  for (const z of ["fit", 1, 4]) {
    const r = await run(z);
    rows.push({ zoom: z === "fit" ? "fit" : `${z * 100} %`, first: r.first, ants: stats(r.ants), frame: stats(r.frames) });
  }
  await browser.close();

  const f = (v) => v.toFixed(2).padStart(8);
  console.log(`\nMarching ants, ${made.segments} outline segments, ${label} (ms)      median       p95`);
  for (const r of rows) {
    console.log(`zoom ${r.zoom.padEnd(6)} ants, flushed to pixels          ${f(r.ants.median)}  ${f(r.ants.p95)}`);
    console.log(`zoom ${r.zoom.padEnd(6)} whole frame (drawing calls)      ${f(r.frame.median)}  ${f(r.frame.p95)}`);
    console.log(`zoom ${r.zoom.padEnd(6)} first ants frame (chunks made)   ${f(r.first)}`);
  }
  console.log(`selection made (engine, then the page reads the outline) ${f(made.changeMs)}`);
  console.log(`the page's share: outline read and joined into runs    ${f(made.readMs)}`);
  const worst = Math.max(...rows.map((r) => r.ants.median));
  console.log(`target: an ants frame under ${TARGET_MS} ms — ${worst < TARGET_MS ? "met" : "MISSED"} (worst median ${worst.toFixed(2)} ms)`);
} finally {
  stop();
}
