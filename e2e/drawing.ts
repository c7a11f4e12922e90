import { type CDPSession, expect, type Page } from "@playwright/test";

// The studio as the drawing tests use it: a fresh drawing at 100 %, a pen at document positions,
// and the active layer and the history read back from the engine.

export const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

/** Where the document's origin sits in the view area at 100 %. */
export const OX = 20;
export const OY = 20;

export type Rect = { x: number; y: number; w: number; h: number };

/** Opens a fresh drawing (white paper, an empty sketch layer on top) shown at 100 %. */
export async function openDrawing(page: Page, query = ""): Promise<void> {
  await page.goto(url() + query);
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await expect(page.getByTestId("view")).toBeVisible();
  await page.evaluate(
    async ({ ox, oy }) => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      Object.assign(main.paperOf(main.App.doc).view, { z: 1, ox, oy, r: 0, fitted: false });
      main.requestDraw();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    },
    { ox: OX, oy: OY },
  );
}

export async function frames(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

export async function areaBox(page: Page): Promise<Rect> {
  const box = await page.getByTestId("view").boundingBox();
  if (!box) throw new Error("no view");
  return { x: box.x, y: box.y, w: box.width, h: box.height };
}

/** A pen driven through the DevTools protocol at document positions (the view is at 100 %). */
export async function penAt(page: Page): Promise<{
  cdp: CDPSession;
  press: (x: number, y: number, force: number) => Promise<void>;
  move: (x: number, y: number, force: number) => Promise<void>;
  lift: (x: number, y: number) => Promise<void>;
  line: (from: [number, number], to: [number, number], force: number, steps?: number) => Promise<void>;
  away: () => Promise<void>;
}> {
  const a = await areaBox(page);
  const cdp = await page.context().newCDPSession(page);
  const send = async (type: string, x: number, y: number, force: number, buttons: number): Promise<void> => {
    await cdp.send("Input.dispatchMouseEvent", {
      type: type as "mousePressed",
      x: a.x + OX + x,
      y: a.y + OY + y,
      button: "left",
      buttons,
      clickCount: 1,
      pointerType: "pen",
      force,
    });
  };
  const press = (x: number, y: number, force: number) => send("mousePressed", x, y, force, 1);
  const move = (x: number, y: number, force: number) => send("mouseMoved", x, y, force, 1);
  const lift = (x: number, y: number) => send("mouseReleased", x, y, 0, 0);
  const line = async (from: [number, number], to: [number, number], force: number, steps = 24) => {
    await press(from[0], from[1], force);
    for (let i = 1; i <= steps; i++) {
      const t = i / steps;
      await move(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, force);
    }
    await lift(to[0], to[1]);
    await frames(page);
  };
  // The brush outline follows the pointer: move it to a far corner before looking at the picture.
  const away = async () => {
    await page.mouse.move(a.x + a.w - 30, a.y + a.h - 30);
    await frames(page);
  };
  return { cdp, press, move, lift, line, away };
}

/** RGBA of the active layer over a document rectangle, read from the engine. */
export async function layerRgba(page: Page, r: Rect): Promise<number[]> {
  return page.evaluate(async (r) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    const out: number[] = [];
    for (let y = r.y; y < r.y + r.h; y++)
      for (let x = r.x; x < r.x + r.w; x++) {
        const px = engine.layerPixel(doc.id, doc.active, x, y);
        if (!px.ok) throw new Error(px.error);
        out.push(...px.value);
      }
    return out;
  }, r);
}

/** Alphas of the active layer over a rectangle, row by row. */
export async function layerAlpha(page: Page, r: Rect): Promise<number[][]> {
  const rgba = await layerRgba(page, r);
  const rows: number[][] = [];
  for (let y = 0; y < r.h; y++) rows.push(Array.from({ length: r.w }, (_, x) => rgba[(y * r.w + x) * 4 + 3] as number));
  return rows;
}

export async function history(page: Page): Promise<{ labels: string[]; at: number }> {
  return page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    return { labels: doc.history.map((s: { label: string }) => s.label), at: doc.hIndex };
  });
}

export const toolId = (page: Page) => page.evaluate(async () => (await import(new URL("js/main.js", document.baseURI).href)).App.toolId as string);

/** The screen over a document rectangle (the view at 100 %), as RGBA rows. */
export async function screen(page: Page, r: Rect): Promise<Uint8ClampedArray> {
  const a = await areaBox(page);
  const png = await page.screenshot({ clip: { x: a.x + OX + r.x, y: a.y + OY + r.y, width: r.w, height: r.h } });
  const rgba = await page.evaluate(
    async ({ b64, w, h }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), { colorSpaceConversion: "none" });
      const c = new OffscreenCanvas(w, h).getContext("2d") as OffscreenCanvasRenderingContext2D;
      c.drawImage(bitmap, 0, 0);
      return Array.from(c.getImageData(0, 0, w, h).data);
    },
    { b64: png.toString("base64"), w: r.w, h: r.h },
  );
  return Uint8ClampedArray.from(rgba);
}
