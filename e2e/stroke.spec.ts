import { type Browser, chromium, expect, type Page, test } from "@playwright/test";
import { areaBox, frames, history, layerAlpha, layerRgba, openDrawing, OX, OY, penAt, type Rect, toolId } from "./drawing";

// Drawing in the studio: pen strokes through the real shell, page and engine, seen on screen,
// undone and redone; the eraser, refusals, pressure, and the keys of the brush tools.

/** How many channels of the screen over a document rectangle differ from the composite by more than 2. */
async function screenVsComposite(page: Page, r: Rect): Promise<{ bad: number; inked: number }> {
  const a = await areaBox(page);
  const png = await page.screenshot({ clip: { x: a.x + OX + r.x, y: a.y + OY + r.y, width: r.w, height: r.h } });
  return page.evaluate(
    async ({ b64, r }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), { colorSpaceConversion: "none" });
      const c = new OffscreenCanvas(r.w, r.h).getContext("2d") as OffscreenCanvasRenderingContext2D;
      c.drawImage(bitmap, 0, 0);
      const shot = c.getImageData(0, 0, r.w, r.h).data;
      const main = await import(new URL("js/main.js", document.baseURI).href);
      const engine = await main.loadEngine();
      const id = main.App.doc.id;
      const docW = engine.doc(id).w;
      let bad = 0;
      let inked = 0;
      for (let y = 0; y < r.h; y++) {
        const band = engine.compositeBand(id, (r.y + y) >> 6) as Uint8Array;
        for (let x = 0; x < r.w; x++) {
          const s = (((r.y + y) & 63) * docW + r.x + x) * 4;
          const o = (y * r.w + x) * 4;
          let dark = false;
          for (let k = 0; k < 3; k++) {
            if (Math.abs((shot[o + k] as number) - (band[s + k] as number)) > 2) bad++;
            if ((band[s + k] as number) < 200) dark = true;
          }
          if (dark) inked++;
        }
      }
      return { bad, inked };
    },
    { b64: png.toString("base64"), r },
  );
}

const STROKE: Rect = { x: 40, y: 60, w: 260, h: 80 };

/**
 * A browser for one display path, named in the page's address: without a graphics card Chromium
 * offers WebGL2 only through its software renderer, which the studio passes over by itself.
 */
async function launch(mode: "webgl2" | "2d"): Promise<Browser> {
  const base = test.info().project.use.launchOptions ?? {};
  const args = [...(base.args ?? []), ...(mode === "webgl2" ? ["--enable-unsafe-swiftshader", "--use-angle=swiftshader"] : ["--disable-3d-apis"])];
  return chromium.launch({ ...base, args });
}

for (const mode of ["webgl2", "2d"] as const) {
  test(`a pen stroke with HB Pencil shows on screen (${mode}) as the engine composites it, undoes to the exact pixels and redoes`, async () => {
    const browser = await launch(mode);
    try {
      const page = await browser.newPage();
      await openDrawing(page, `?display=${mode}`);
      await expect(page.locator(".view-stage")).toHaveAttribute("data-display", mode);
      expect(await toolId(page)).toBe("kbrush");
      await expect(page.getByLabel("Color")).toHaveValue("#1c1917");
      // Pick another brush, then HB Pencil, through the strip's picker.
      const picker = page.getByLabel("Brush", { exact: true });
      await expect(picker.locator("option")).toHaveCount(49);
      await picker.selectOption("gpen");
      await expect(page.locator(".strip-preview")).toHaveAttribute("alt", "Sample stroke of G-Pen");
      await picker.selectOption("pencil-hb");
      expect(
        await page.evaluate(async () => {
          const main = await import(new URL("js/main.js", document.baseURI).href);
          return (await main.loadEngine()).brushNow("kbrush").id;
        }),
      ).toBe("pencil-hb");
      await expect(page.locator(".strip-preview")).toHaveAttribute("src", /^data:image\/png;base64,/);

      const before = await layerRgba(page, STROKE);
      const pen = await penAt(page);
      await pen.press(60, 100, 0.3);
      for (let i = 1; i <= 30; i++) await pen.move(60 + i * 7, 100 + Math.sin(i / 5) * 20, 0.3 + i * 0.02);
      await pen.lift(270, 100);
      await pen.away();

      const after = await layerRgba(page, STROKE);
      const painted = after.filter((v, i) => i % 4 === 3 && v > 0).length;
      expect(painted).toBeGreaterThan(300);
      const shown = await screenVsComposite(page, STROKE);
      expect(shown.inked).toBeGreaterThan(200);
      expect(shown.bad).toBeLessThanOrEqual(4);
      const h1 = await history(page);
      expect(h1.labels[h1.at]).toBe("HB Pencil");

      await page.keyboard.press("Control+z");
      await frames(page);
      expect(await layerRgba(page, STROKE)).toEqual(before);
      const undone = await screenVsComposite(page, STROKE);
      expect(undone).toEqual({ bad: 0, inked: 0 });

      await page.keyboard.press("Control+Shift+z");
      await frames(page);
      expect(await layerRgba(page, STROKE)).toEqual(after);
      expect((await screenVsComposite(page, STROKE)).bad).toBeLessThanOrEqual(4);
    } finally {
      await browser.close();
    }
  });
}

test("a firm stroke is wider than a light one, both in the chosen colour", async ({ page }) => {
  await openDrawing(page);
  await page.getByLabel("Color").fill("#aa2200");
  // A larger pencil makes the width that pressure takes away several pixels.
  const size = page.getByLabel("Size in pixels");
  await size.fill("40");
  await size.press("Enter");
  const pen = await penAt(page);
  await pen.line([60, 80], [400, 80], 0.1);
  await pen.line([60, 200], [400, 200], 1);
  const extent = async (cy: number): Promise<number> => {
    const rows = await layerAlpha(page, { x: 200, y: cy - 40, w: 60, h: 80 });
    return rows.filter((row) => row.some((a) => a > 8)).length;
  };
  const light = await extent(80);
  const firm = await extent(200);
  expect(light).toBeGreaterThan(10);
  expect(firm).toBeGreaterThan(light + 2);
  // The most opaque pixel along the firm line carries the colour: close, not exact, since many
  // faint 8-bit dabs build it up and each rounds its darkest channels a little.
  const along = await layerRgba(page, { x: 200, y: 198, w: 60, h: 5 });
  let best = 0;
  for (let i = 3; i < along.length; i += 4) if ((along[i] as number) > (along[best + 3] as number)) best = i - 3;
  expect(along[best + 3]).toBeGreaterThan(128);
  for (const [k, want] of [170, 34, 0].entries()) expect(Math.abs((along[best + k] as number) - want)).toBeLessThanOrEqual(12);
});

test("the eraser takes paint away, as one step named after its brush", async ({ page }) => {
  await openDrawing(page);
  const size = page.getByLabel("Size in pixels");
  await size.fill("30");
  await size.press("Enter");
  const pen = await penAt(page);
  await pen.line([60, 100], [360, 100], 1);
  const line: Rect = { x: 150, y: 96, w: 100, h: 8 };
  const sum = (rows: number[][]) => rows.flat().reduce((s, a) => s + a, 0);
  const inked = sum(await layerAlpha(page, line));
  expect(inked).toBeGreaterThan(0);

  await page.keyboard.press("e");
  expect(await toolId(page)).toBe("keraser");
  await expect(page.getByRole("button", { name: "Eraser" })).toHaveAttribute("aria-pressed", "true");
  await pen.line([40, 100], [380, 100], 1);
  expect(sum(await layerAlpha(page, line))).toBeLessThan(inked / 4);
  const h = await history(page);
  const eraserName = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    return (await main.loadEngine()).brushNow("keraser").name as string;
  });
  expect(h.labels.slice(-2)).toEqual(["HB Pencil", eraserName]);
});

test("a stroke on a group is refused with its message, and the rest of the press paints nothing", async ({ page }) => {
  await openDrawing(page);
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const made = engine.addLayer(main.App.doc.id, "group", "Folder");
    if (!made.ok) throw new Error(made.error);
  });
  const before = await history(page);
  const pen = await penAt(page);
  await pen.line([60, 100], [300, 120], 1);
  await expect(page.locator("#toast")).toContainText("coven");
  expect(await history(page)).toEqual(before);
  expect(
    await page.evaluate(async () => (await (await import(new URL("js/main.js", document.baseURI).href)).loadEngine()).stroking()),
  ).toBe(false);
});

test("undo pressed mid-stroke finishes the stroke and takes it back; switching tool or Escape mid-stroke cancels it", async ({ page }) => {
  await openDrawing(page);
  const before = await layerRgba(page, STROKE);
  const pen = await penAt(page);
  await pen.press(60, 100, 0.8);
  for (let i = 1; i <= 10; i++) await pen.move(60 + i * 10, 100, 0.8);
  await page.keyboard.press("Control+z");
  // The press goes on, but paints nothing more.
  for (let i = 11; i <= 20; i++) await pen.move(60 + i * 10, 100, 0.8);
  await pen.lift(260, 100);
  await frames(page);
  expect(await layerRgba(page, STROKE)).toEqual(before);
  const undone = await history(page);
  expect(undone.labels[undone.at + 1]).toBe("HB Pencil");
  await page.keyboard.press("Control+Shift+z");
  await frames(page);
  const redone = await layerAlpha(page, { x: 60, y: 96, w: 200, h: 8 });
  // The stroke came back as far as it went when undo was pressed: to x ≈ 160, not beyond.
  expect(redone.some((row) => row.slice(10, 90).some((a) => a > 0))).toBe(true);
  expect(redone.every((row) => row.slice(120).every((a) => a === 0))).toBe(true);

  const steps = (await history(page)).labels.length;
  const now = await layerRgba(page, STROKE);
  await pen.press(60, 120, 0.8);
  for (let i = 1; i <= 10; i++) await pen.move(60 + i * 10, 120, 0.8);
  await page.keyboard.press("e");
  await pen.lift(160, 120);
  await frames(page);
  expect(await layerRgba(page, STROKE)).toEqual(now);
  expect((await history(page)).labels.length).toBe(steps);

  // Escape takes a stroke back too.
  await page.keyboard.press("b");
  await pen.press(60, 132, 0.8);
  for (let i = 1; i <= 10; i++) await pen.move(60 + i * 10, 132, 0.8);
  await frames(page);
  await page.keyboard.press("Escape");
  for (let i = 11; i <= 14; i++) await pen.move(60 + i * 10, 132, 0.8);
  await pen.lift(200, 132);
  await frames(page);
  expect(await layerRgba(page, STROKE)).toEqual(now);
  expect((await history(page)).labels.length).toBe(steps);
});

test("B and E pick the brush tools, [ and ] step the brush size", async ({ page }) => {
  await openDrawing(page);
  await page.keyboard.press("e");
  expect(await toolId(page)).toBe("keraser");
  await page.keyboard.press("b");
  expect(await toolId(page)).toBe("kbrush");
  await expect(page.getByRole("button", { name: "Brush", exact: true })).toHaveAttribute("aria-pressed", "true");
  const size = page.getByLabel("Size in pixels");
  await expect(size).toHaveValue("7");
  await page.keyboard.press("]");
  await expect(size).toHaveValue("9"); // round(7 × 1.15) + 1
  await page.keyboard.press("[");
  await page.keyboard.press("[");
  await expect(size).toHaveValue("5"); // round(9 / 1.15) − 1 = 7, then round(7 / 1.15) − 1 = 5
  // The size is the brush's own: kept as an override of the built-in.
  expect(
    await page.evaluate(async () => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      return (await main.loadEngine()).brushById("pencil-hb").size;
    }),
  ).toBe(5);
});

test("the brush outline shows the brush's size where the pointer hovers, in place of the platform cursor", async ({ page }) => {
  await openDrawing(page);
  const size = page.getByLabel("Size in pixels");
  await size.fill("40");
  await size.press("Enter");
  const a = await areaBox(page);
  await page.mouse.move(a.x + OX + 200, a.y + OY + 150);
  await frames(page);
  // Alpha of the overlay surface at view positions (device pixels equal CSS pixels here).
  const alphaAt = (points: [number, number][]) =>
    page.evaluate((points) => {
      const over = document.querySelector(".view-over") as HTMLCanvasElement;
      const c = over.getContext("2d") as CanvasRenderingContext2D;
      return points.map(([x, y]) => c.getImageData(x, y, 1, 1).data[3] as number);
    }, points);
  const [cx, cy] = [OX + 200, OY + 150];
  // The ring sits 20 px out (the dark ring on it, the light one a pixel inside); inside and
  // beyond it the picture shows through.
  const across = [18, 19, 20, 21];
  for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]] as const) {
    const ring = await alphaAt(across.map((d) => [cx + dx * d, cy + dy * d] as [number, number]));
    expect(Math.max(...ring)).toBeGreaterThan(150);
  }
  const clear = await alphaAt([[cx, cy], [cx + 10, cy], [cx + 26, cy]]);
  expect(clear).toEqual([0, 0, 0]);
  await expect(page.getByTestId("view")).toHaveCSS("cursor", "none");
});
