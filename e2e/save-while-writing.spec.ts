import { expect, type Page, test } from "@playwright/test";

// Saving a large scroll: the archive is built under the busy overlay, then written while the
// studio stays usable. A change made while the file is written is not in the file, so the tab
// must stay unsaved.

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

interface WriteGate {
  /** Set once the studio hands the archive to the file. */
  writing: boolean;
  /** Sizes of the archives written so far. */
  written: number[];
  /** Lets the write that is waiting finish. */
  release(): void;
}

/**
 * A save-file picker whose files take as long to write as the test wants: the first write waits
 * until released, as a large file on a slow disk would; later ones go straight through.
 */
function installSlowPicker(): void {
  const gate: WriteGate = { writing: false, written: [], release: () => {} };
  const released = new Promise<void>((resolve) => (gate.release = resolve));
  Object.assign(window, {
    writeGate: gate,
    showSaveFilePicker: async (options?: { suggestedName?: string }) => ({
      name: options?.suggestedName ?? "scroll.gpell",
      createWritable: async () => ({
        write: async (bytes: Uint8Array) => {
          gate.writing = true;
          await released;
          gate.written.push(bytes.length);
        },
        close: async () => {},
        abort: async () => {},
      }),
    }),
  });
}

const gate = <K extends keyof WriteGate>(page: Page, key: K) =>
  page.evaluate((k) => (window as unknown as { writeGate: WriteGate }).writeGate[k], key) as Promise<WriteGate[K]>;

/** The summed alpha of the active layer over a rectangle, read from the engine. */
async function inkIn(page: Page, r: { x: number; y: number; w: number; h: number }): Promise<number> {
  return page.evaluate(async (r) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    let sum = 0;
    for (let y = r.y; y < r.y + r.h; y += 2)
      for (let x = r.x; x < r.x + r.w; x += 2) {
        const px = engine.layerPixel(doc.id, doc.active, x, y);
        if (!px.ok) throw new Error(px.error);
        sum += px.value[3];
      }
    return sum;
  }, r);
}

test("an undo pressed while a large scroll is being written leaves its tab unsaved", async ({ page }) => {
  await page.addInitScript(installSlowPicker);
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  // A 2048 × 2048 white page with a sketch layer: two full-size layers to encode.
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  const view = page.getByTestId("view");
  await expect(view).toBeVisible();
  const dirty = page.locator(".tab").first().locator(".tab-dirty");
  await expect(dirty).toBeHidden();

  // The page at 100 %, its origin 20 px into the view, so document positions are known.
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    Object.assign(main.paperOf(main.App.doc).view, { z: 1, ox: 20, oy: 20, r: 0, fitted: false });
    main.requestDraw();
  });

  // Paint a line with the brush, from (40, 100) to (280, 100) on the page.
  const box = await view.boundingBox();
  if (!box) throw new Error("no view");
  const at = (x: number, y: number): [number, number] => [box.x + 20 + x, box.y + 20 + y];
  await page.mouse.move(...at(40, 100));
  await page.mouse.down();
  for (let i = 1; i <= 24; i++) await page.mouse.move(...at(40 + i * 10, 100 + Math.sin(i / 4) * 15));
  await page.mouse.up();
  await expect(dirty).toBeVisible();
  const line = { x: 20, y: 70, w: 280, h: 60 };
  expect(await inkIn(page, line)).toBeGreaterThan(0);

  // Save; once the archive is handed to the file, undo the line while the file is written.
  await page.keyboard.press("Control+s");
  await expect.poll(() => gate(page, "writing")).toBe(true);
  await expect(page.locator("#busy")).toBeHidden();
  await page.keyboard.press("Control+z");
  await expect.poll(() => inkIn(page, line)).toBe(0);
  await page.evaluate(() => (window as unknown as { writeGate: WriteGate }).writeGate.release());
  await expect(page.locator(".toast")).toContainText("Scroll bound and saved: Fresh page.gpell");
  expect(await gate(page, "written")).toHaveLength(1);
  // The file holds the line, the scroll no longer does: still unsaved.
  await expect(dirty).toBeVisible();

  // Saved again with nothing changed meanwhile, the tab is clean.
  await page.keyboard.press("Control+s");
  await expect.poll(async () => (await gate(page, "written")).length).toBe(2);
  await expect(dirty).toBeHidden();
});
