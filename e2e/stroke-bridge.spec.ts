import { expect, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

// One pen stroke through the real WebAssembly bridge: begin on the active layer, a move's
// samples as one array, the frame's flush, the release recording one step named after the brush;
// a refusal as a value; a cancelled stroke leaving no trace; a brush preview as PNG bytes.
test("a stroke paints the active layer through the bridge and records one step", async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");

  const got = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const made = engine.newDoc({ w: 200, h: 120, bg: "#ffffff", name: "Stroke study" });
    if (!made.ok) return { error: made.error };
    const id = made.value.id;
    const layer = made.value.active;
    const renders: string[] = [];
    main.Bus.on("render", (doc: { id: string }) => renders.push(doc.id));
    const opts = {
      tool: "kbrush", mode: "paint", color: "#ff0000", zoom: 1, seed: 0.5, stab: "off", stabAmt: 0,
      sym: "off", symN: 6, symMirror: false, symX: 0.5, symY: 0.5,
    };
    const sample = (x: number, t: number) => ({ x, y: 60, sx: x, sy: 60, pressure: 1, tilt: 0, t });
    const stepsBefore = engine.doc(id).history.length;
    const begun = engine.strokeBegin(id, sample(20, 0), opts);
    const stroking = engine.stroking();
    const moves = [];
    for (let x = 30; x <= 180; x += 10) moves.push(sample(x, x));
    const dirty = engine.strokeInput(moves);
    const rendersBeforeFrame = renders.length;
    engine.strokeBeforeDraw();
    const quiet = renders.length === rendersBeforeFrame;
    const ended = engine.strokeEnd("HB Pencil", 5000);
    const doc = engine.doc(id);
    const painted = engine.layerPixel(id, layer, 100, 60);

    // A cancelled stroke leaves the pixels as they were and records nothing.
    const cancelBegun = engine.strokeBegin(id, sample(20, 0), { ...opts, color: "#0000ff" });
    engine.strokeInput([sample(60, 10), sample(120, 20), sample(160, 30)]);
    engine.strokeBeforeDraw();
    engine.strokeCancel();
    const afterCancel = engine.layerPixel(id, layer, 100, 60);

    const group = engine.addLayer(id, "group");
    const refused = engine.strokeBegin(id, sample(20, 0), opts);
    const input = engine.strokeInput([sample(40, 10)]);
    const endRefused = engine.strokeEnd("HB Pencil", 6000);

    const preview = engine.brushPreview("pencil-hb", 150, 38, "#e7e5e4");
    const again = engine.brushPreview("pencil-hb", 150, 38, "#e7e5e4");
    engine.strokeWarmUp("kbrush", id);
    engine.strokeWarmUp("kbrush", null);
    return {
      begun,
      stroking,
      dirty,
      quiet,
      ended,
      steps: doc.history.length - stepsBefore,
      label: doc.history.at(-1).label,
      icon: doc.history.at(-1).icon,
      painted: painted.ok ? painted.value : painted,
      cancelBegun: cancelBegun.ok,
      afterCancel: afterCancel.ok ? afterCancel.value : afterCancel,
      groupAdded: group.ok,
      refused,
      input,
      endRefused,
      stillStroking: engine.stroking(),
      previewSignature: preview ? Array.from(preview.slice(0, 4)) : null,
      previewSame: preview !== null && again !== null && preview.join() === again.join(),
      unknownPreview: engine.brushPreview("no-such-brush", 150, 38, "#e7e5e4"),
    };
  });

  expect(got).toEqual({
    begun: { ok: true, value: {} },
    stroking: true,
    dirty: true,
    quiet: true,
    ended: { ok: true, value: { pushed: true } },
    steps: 1,
    label: "HB Pencil",
    icon: "brush",
    painted: got.painted,
    cancelBegun: true,
    afterCancel: expect.anything(),
    groupAdded: true,
    refused: { ok: false, error: "You can't paint on a coven (group) — pick a veil inside it." },
    input: false,
    endRefused: { ok: true, value: { pushed: false } },
    stillStroking: false,
    previewSignature: [137, 80, 78, 71],
    previewSame: true,
    unknownPreview: null,
  });
  expect(got.afterCancel).toEqual(got.painted);
  // Red paint on white: red stays full, green drops.
  expect((got.painted as number[])[0]).toBe(255);
  expect((got.painted as number[])[1]).toBeLessThan(200);
});
