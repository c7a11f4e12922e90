import { expect, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

// The brush library through the real WebAssembly bridge: records out, hostile input in, pixels
// in both directions, and refusals as values rather than a dead module.
test("brushes, tips and masks cross the bridge; bad input is refused and the engine keeps working", async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");

  const got = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const heard: string[] = [];
    main.Bus.on("kbrushes", () => heard.push("kbrushes"));

    const all = engine.allBrushes();
    const hb = engine.brushById("pencil-hb");
    const edit = engine.setBrushProp("pencil-hb", "size", 20);
    const refused = engine.setBrushProp("pencil-hb", "size", "enormous");
    const sizeAfter = engine.brushNow("kbrush").size;
    engine.resetBrush("pencil-hb");

    const hostile = engine.addMyBrush({ count: 1e7, spacing: 0, tipIds: Array.from({ length: 100000 }, (_, i) => `my:T${i}`) }, "L1e2e", 1000);
    const cyclic: Record<string, unknown> = { size: 5 };
    cyclic.self = cyclic;
    const cyclicAdd = engine.addMyBrush(cyclic, "L2e2e", 1000);

    const tipSides = ["pencil", "chisel", "bristle", "dot"].map((id) => engine.tipPixels(id)?.width);
    const grain = engine.grainPixels("watercolor");
    const round = engine.roundTip(83, 700);

    const wrongLength = engine.maskFromImage(new Uint8Array(10), 2, 2, "auto", 256);
    const notPixels = engine.maskFromImage([0, 0, 0, 0] as unknown as Uint8Array, 1, 1, "auto", 256);
    const badMode = engine.maskFromImage(new Uint8Array(4), 1, 1, "sepia", 256);
    // Dark strokes on white paper: a 1000 × 500 picture with a black bar.
    const px = new Uint8ClampedArray(1000 * 500 * 4).fill(255);
    for (let y = 200; y < 300; y++) for (let x = 0; x < 1000; x++) px.fill(0, (y * 1000 + x) * 4, (y * 1000 + x) * 4 + 3);
    const mask = engine.maskFromImage(px, 1000, 500, "auto", 256);
    const tip = mask.ok ? engine.newBrushImage("tip", "Le2e", mask.value.pixels, mask.value.width, mask.value.height) : mask;
    // The PNG handed back for the object store registers again as it would at the next start.
    const reloaded = tip.ok ? engine.addBrushImage("tip", "Lback", tip.value.png) : tip;
    const back = engine.tipPixels("my:Lback");
    const damaged = engine.addBrushImage("tip", "Lbad", new Uint8Array([137, 80, 78, 71, 1, 2, 3]));

    return {
      count: all.length,
      hb: [hb?.size, hb?.tip, hb?.builtin],
      edit: edit.ok ? edit.value : edit,
      refused,
      sizeAfter,
      sizeReset: engine.brushById("pencil-hb")?.size,
      hostile: hostile.ok ? [hostile.value.id, hostile.value.count, hostile.value.spacing, hostile.value.tipIds?.length] : hostile,
      cyclicAdd: cyclicAdd.ok ? cyclicAdd.value.size : cyclicAdd,
      tipSides,
      grain: grain ? [grain.width, grain.height, grain.pixels.length] : null,
      round: round.ok ? round.value.width : round,
      wrongLength,
      notPixels,
      badMode,
      mask: mask.ok ? [mask.value.width, mask.value.height, mask.value.pixels[(64 * 256 + 10) * 4 + 3], mask.value.pixels[3]] : mask,
      tip: tip.ok ? [tip.value.id, Array.from(tip.value.png.slice(1, 4))] : tip,
      reloaded,
      back: back && mask.ok ? [back.width, back.height, back.pixels.every((v: number, i: number) => v === mask.value.pixels[i])] : null,
      damaged: damaged.ok,
      heard,
      stillAnswers: engine.version().length > 0,
    };
  });

  expect(got.count).toBe(49);
  expect(got.hb).toEqual([7, "pencil", true]);
  expect(got.edit).toEqual({ builtin: true, record: { size: 20 } });
  expect(got.refused).toEqual({ ok: false, error: "Not a usable value for the brush's size" });
  expect(got.sizeAfter).toBe(20);
  expect(got.sizeReset).toBe(7);
  expect(got.hostile).toEqual(["my-L1e2e", 30, 1, 32]);
  expect(got.cyclicAdd).toBe(12); // a record JSON cannot hold reaches the engine as nothing
  expect(got.tipSides).toEqual([64, 96, 128, 32]);
  expect(got.grain).toEqual([256, 256, 256 * 256 * 4]);
  expect(got.round).toBe(512);
  expect(got.wrongLength).toEqual({ ok: false, error: "The picture's pixels do not match its size" });
  expect(got.notPixels).toEqual({ ok: false, error: "The picture's pixels are missing" });
  expect(got.badMode).toEqual({ ok: false, error: "Unknown mask mode: sepia" });
  expect(got.mask).toEqual([256, 128, 255, 0]);
  expect(got.tip).toEqual(["my:Le2e", [80, 78, 71]]);
  expect(got.reloaded).toEqual({ ok: true, value: undefined });
  expect(got.back).toEqual([256, 128, true]);
  expect(got.damaged).toBe(false);
  expect(got.heard).toEqual(["kbrushes", "kbrushes"]);
  expect(got.stillAnswers).toBe(true);
});
