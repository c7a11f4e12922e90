import { expect, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

test("stored preferences are checked by the engine's table and the first-run record is written", async ({
  page,
}) => {
  await page.addInitScript(() => {
    localStorage.setItem(
      "kin1.prefs",
      JSON.stringify({ historyStates: "abc", memoryMB: 50, gridColor: "red", checker: "dark", v2: true, v3: true, mine: 7 }),
    );
  });
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");

  const result = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    return { prefs: engine.prefs(), stored: JSON.parse(localStorage.getItem("kin1.prefs") ?? "null") };
  });
  expect(result.prefs).toMatchObject({
    historyStates: 40,
    memoryMB: 200,
    gridColor: "#e2c58a",
    checker: "dark",
    safetyNet: true,
    penBarrel: "wheel",
    mine: 7,
  });
  // safetyNet was absent, so the record was written at once; the side button waits for a save.
  expect(result.stored).toMatchObject({ safetyNet: true, memoryMB: 200, mine: 7 });
  expect(result.stored.penBarrel).toBeUndefined();
});

test("the page makes a document, adds and paints a layer, and undoes it through the engine", async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");

  const r = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const heard: string[] = [];
    main.Bus.on("history", (doc: { name?: string; hIndex?: number }) => heard.push(`history:${doc.name}:${doc.hIndex}`));
    main.Bus.on("docs", () => heard.push("docs"));

    const made = engine.newDoc({ w: 100, h: 80, bg: "#ffffff", name: "Moth study" });
    if (!made.ok) throw new Error(made.error);
    const id = made.value.id;
    engine.pushHistory(id, "Opened", "open");
    const veil = engine.addLayer(id, "raster");
    if (!veil.ok) throw new Error(veil.error);
    engine.pushHistory(id, "New veil", "layer");
    engine.debugFillRect(id, veil.value, { x: 10, y: 20, w: 5, h: 5 }, "#336699");
    engine.pushHistory(id, "Brush", "brush");

    const painted = engine.layerPixel(id, veil.value, 12, 22);
    const layersBefore = engine.layers(id).map((l: { name: string; bounds: unknown }) => [l.name, l.bounds]);
    engine.undo(id);
    const afterOneUndo = engine.layerPixel(id, veil.value, 12, 22);
    engine.undo(id);
    const afterTwo = engine.layers(id).map((l: { name: string }) => l.name);
    const doc = engine.doc(id);
    engine.redo(id);
    engine.redo(id);
    const redone = engine.layerPixel(id, veil.value, 12, 22);
    return {
      painted,
      layersBefore,
      afterOneUndo,
      afterTwo,
      redone,
      labels: doc.history.map((s: { label: string }) => s.label),
      hIndex: doc.hIndex,
      dirty: doc.dirty,
      bad: engine.newDoc({ w: 0, h: 10 }),
      heard,
    };
  });

  expect(r.painted).toEqual({ ok: true, value: [0x33, 0x66, 0x99, 255] });
  expect(r.layersBefore).toEqual([
    ["Hearthstone", { x: 0, y: 0, w: 100, h: 80 }],
    ["Veil 2", { x: 10, y: 20, w: 5, h: 5 }],
  ]);
  expect(r.afterOneUndo).toEqual({ ok: true, value: [0, 0, 0, 0] });
  expect(r.afterTwo).toEqual(["Hearthstone"]);
  expect(r.redone).toEqual({ ok: true, value: [0x33, 0x66, 0x99, 255] });
  expect(r.labels).toEqual(["Opened", "New veil", "Brush"]);
  expect(r.hIndex).toBe(0);
  expect(r.dirty).toBe(true);
  expect(r.bad).toEqual({ ok: false, error: "A document must be 1 to 30000 pixels each way." });
  // Listeners receive the document's record, as it is once the call has returned.
  expect(r.heard).toEqual([
    "docs",
    "history:Moth study:0",
    "history:Moth study:1",
    "history:Moth study:2",
    "history:Moth study:1",
    "history:Moth study:0",
    "history:Moth study:1",
    "history:Moth study:2",
  ]);
});
