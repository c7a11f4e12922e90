// The adjustment dialogs in the real studio (the shell serving the page, Debian's Chromium): the
// time from a key moving a slider to the end of the frame that shows the previewed layer, on a
// 4000 × 3000 document, for Hue / saturation's Saturation and for Mist's Radius (both previewed at
// full size); with the engine's share (the preview call alone) beside each.
//
//   node app/bench/adjust_bench.mjs        (`make bench` builds the shell first)
import { openLargeDocument, startStudio, stats } from "./studio.mjs";

/** Slider presses timed per dialog, after a few left out while the page warms up. */
const PRESSES = 40;
const WARM = 5;

const { url, stop } = await startStudio();

/**
 * Opens a dialog with its shortcut or menu, focuses the slider named `slider`, and times each
 * arrow press from the key event to the frame drawn after the preview it caused. The listener is
 * added after the dialog's own, so its display-frame callback is queued after the view's.
 */
async function timeSlider(page, open, slider, key) {
  await open();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("slider", { name: slider }).focus();
  await page.evaluate((name) => {
    window.benchTimes = [];
    const input = document.querySelector(`.dialog input[type=range][aria-label="${name}"]`);
    input.addEventListener("input", (e) => {
      requestAnimationFrame(() => window.benchTimes.push(performance.now() - e.timeStamp));
    });
  }, slider);
  for (let i = 0; i < PRESSES + WARM; i++) {
    await page.keyboard.press(key(i));
    // Two quiet frames: each press meets a frame of its own, as a slider moved by hand does.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  const times = await page.evaluate(() => window.benchTimes);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  return stats(times.slice(WARM));
}

/** The engine's preview call alone, with the dialog's session open. */
async function timePreview(page, open, call) {
  await open();
  const times = await page.evaluate(async (call) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const id = main.App.doc.id;
    const out = [];
    for (let i = 0; i < 25; i++) {
      const t = performance.now();
      const r = call === "sat" ? engine.adjPreview(id, { sat: -i * 4 }) : engine.hexPreview(id, "blur", { r: 6 + (i % 2) * 0.5 }, 1);
      out.push(performance.now() - t);
      if (!r.ok) throw new Error(r.error);
    }
    return out;
  }, call);
  await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
  return stats(times.slice(WARM));
}

try {
  const { browser, page, label } = await openLargeDocument(url, "chosen");
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    for (let i = 0; i < 40; i++)
      engine.debugFillRect(doc.id, doc.active, { x: i * 97, y: (i * 61) % 2800, w: 300, h: 200 }, i % 2 ? "#336699" : "#aa5522");
    engine.pushHistory(doc.id, "Brush", "brush");
  });
  const hue = () => page.keyboard.press("Control+u");
  const mist = async () => {
    await page.getByRole("button", { name: "Hexes Filter" }).click();
    await page.locator(".menu-root").getByRole("menuitem", { name: /Mist…/ }).click();
  };
  // Saturation walks down and back; the radius steps between 6 and 6.5.
  const rows = [
    ["Hue / saturation: Saturation → frame", await timeSlider(page, hue, "Saturation", (i) => (i % 40 < 20 ? "ArrowLeft" : "ArrowRight"))],
    ["  the engine's preview (full size)", await timePreview(page, hue, "sat")],
    ["Mist: Radius → frame", await timeSlider(page, mist, "Radius", (i) => (i % 2 ? "ArrowLeft" : "ArrowRight"))],
    ["  the engine's preview (full size)", await timePreview(page, mist, "blur")],
  ];
  await browser.close();

  const f = (v) => v.toFixed(2).padStart(8);
  console.log(`\nSlider to screen, 4000 × 3000, ${label} (ms)          median       p95`);
  for (const [name, s] of rows) console.log(`${name.padEnd(44)}${f(s.median)}  ${f(s.p95)}`);
} finally {
  stop();
}
