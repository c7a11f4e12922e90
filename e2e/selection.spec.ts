import { expect, type Page, test } from "@playwright/test";
import { areaBox, frames, history, layerAlpha, layerRgba, openDrawing, OX, penAt, type Rect, screen } from "./drawing";

// Selections as a user makes them: a ward from the layer's shape through the Select menu, with
// marching ants; turned inside out and softened with the keys and the prompt; painting that keeps
// out of the ward; lifting it, and undoing back through it.

/** Positions (x, y within the rectangle) where two screens of it differ. */
function differences(a: Uint8ClampedArray, b: Uint8ClampedArray, r: Rect): [number, number][] {
  const out: [number, number][] = [];
  for (let i = 0; i < r.w * r.h; i++)
    if ([0, 1, 2].some((k) => a[i * 4 + k] !== b[i * 4 + k])) out.push([i % r.w, Math.floor(i / r.w)]);
  return out;
}

/** Waits for the screen over r to change from `before`, which the marching ants do within a tick. */
async function nextScreen(page: Page, r: Rect, before: Uint8ClampedArray): Promise<Uint8ClampedArray> {
  let now = before;
  await expect.poll(async () => differences(before, (now = await screen(page, r)), r).length, { timeout: 3000 }).toBeGreaterThan(0);
  return now;
}

/** Whether (x, y) lies within `reach` pixels of where the layer's alpha crosses 127. */
function nearEdge(alpha: number[][], x: number, y: number, reach: number): boolean {
  const on = (px: number, py: number): boolean => (alpha[py]?.[px] ?? 0) > 127;
  for (let dy = -reach; dy <= reach; dy++)
    for (let dx = -reach; dx <= reach; dx++) {
      const px = x + dx;
      const py = y + dy;
      if (on(px, py) !== on(px + 1, py) || on(px, py) !== on(px, py + 1)) return true;
    }
  return false;
}

const selInfo = (page: Page) =>
  page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const r = (await main.loadEngine()).selInfo(main.App.doc.id);
    if (!r.ok) throw new Error(r.error);
    return r.value as Rect | null;
  });

/** Around the blob, with room for the soft edge. */
const AROUND: Rect = { x: 120, y: 120, w: 280, h: 220 };

async function paintBlob(page: Page): Promise<void> {
  const size = page.getByLabel("Size in pixels");
  await page.getByLabel("Brush", { exact: true }).selectOption("fineliner");
  await size.fill("60");
  await size.press("Enter");
  const pen = await penAt(page);
  for (const y of [200, 215, 230, 245, 260]) await pen.line([200, y], [320, y], 1, 12);
  await pen.away();
}

test("a ward from the layer marches, turns inside out, softens, keeps paint out, lifts and comes back with undo", async ({ page }) => {
  await openDrawing(page);
  await paintBlob(page);
  const blob = await layerAlpha(page, AROUND);
  expect(blob[110]?.[140]).toBe(255); // the blob's middle, at (260, 230)

  // Select › Selection from layer.
  await page.getByRole("button", { name: "Wards Select" }).click();
  await page.locator(".menu-root").getByRole("menuitem", { name: "Ward the Veil's Shape Selection from layer" }).click();
  const bounds = await selInfo(page);
  expect(bounds).not.toBeNull();
  let h = await history(page);
  expect(h.labels[h.at]).toBe("Ward cast");

  // The ants move: two screens a tick apart differ, and only along the blob's outline.
  const first = await screen(page, AROUND);
  const second = await nextScreen(page, AROUND, first);
  const moved = differences(first, second, AROUND);
  expect(moved.length).toBeGreaterThan(100);
  expect(moved.filter(([x, y]) => !nearEdge(blob, x, y, 2))).toEqual([]);
  // Marching, not blinking: each frame shows black and white dashes side by side along the outline.
  const rgb = (x: number, y: number): number[] => [0, 1, 2].map((k) => second[(y * AROUND.w + x) * 4 + k] as number);
  const dark = moved.filter(([x, y]) => Math.max(...rgb(x, y)) < 80).length;
  const light = moved.filter(([x, y]) => Math.min(...rgb(x, y)) > 180).length;
  expect(Math.min(dark, light)).toBeGreaterThan(moved.length / 4);

  // The rulers mark the ward's extent along the top.
  await page.keyboard.press("Control+Alt+r");
  await frames(page);
  const ruler = page.locator(".ruler-h");
  const rb = await ruler.boundingBox();
  if (!rb || !bounds) throw new Error("no ruler");
  const band = await page.screenshot({ clip: { x: rb.x, y: rb.y + rb.height - 2, width: rb.width, height: 1 } });
  const teal = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(bitmap.width, 1).getContext("2d") as OffscreenCanvasRenderingContext2D;
    c.drawImage(bitmap, 0, 0);
    const d = c.getImageData(0, 0, bitmap.width, 1).data;
    const xs: number[] = [];
    for (let x = 0; x < bitmap.width; x++) if ((d[x * 4] as number) < 120 && (d[x * 4 + 1] as number) > 180 && (d[x * 4 + 2] as number) > 170) xs.push(x);
    return xs;
  }, band.toString("base64"));
  const view = await areaBox(page);
  const at = view.x - rb.x + OX;
  expect(Math.abs((teal[0] as number) - (at + bounds.x))).toBeLessThanOrEqual(1);
  expect(Math.abs((teal[teal.length - 1] as number) - (at + bounds.x + bounds.w - 1))).toBeLessThanOrEqual(1);
  await page.keyboard.press("Control+Alt+r");
  await frames(page);

  // Ctrl+Shift+I turns it inside out; Shift+F6 softens it by 6.
  await page.keyboard.press("Control+Shift+i");
  h = await history(page);
  expect(h.labels[h.at]).toBe("Ward turned inside out");
  await page.keyboard.press("Shift+F6");
  const prompt = page.getByRole("dialog");
  await expect(prompt).toContainText("Soften the Ward");
  await expect(prompt.getByLabel("Softness (px)")).toHaveValue("6");
  await page.keyboard.type("6");
  await page.keyboard.press("Enter");
  await expect(prompt).toHaveCount(0);
  h = await history(page);
  expect(h.labels[h.at]).toBe("Ward softened");

  // Red paint across the blob keeps out of its middle, and fades in outside its edge.
  await page.getByLabel("Color").fill("#cc2200");
  const row: Rect = { x: 40, y: 230, w: 420, h: 1 };
  const beforeStroke = await layerRgba(page, row);
  const beforeAround = await layerRgba(page, AROUND);
  const pen = await penAt(page);
  await pen.line([40, 230], [460, 230], 1, 40);
  await pen.away();
  const afterStroke = await layerRgba(page, row);
  const px = (data: number[], x: number): number[] => data.slice((x - row.x) * 4, (x - row.x) * 4 + 4);
  for (let x = 240; x <= 280; x++) expect(px(afterStroke, x)).toEqual(px(beforeStroke, x));
  expect(px(afterStroke, 80)).toEqual([204, 34, 0, 255]);
  const soft = [];
  for (let x = row.x; x < row.x + row.w; x++) {
    const was = px(beforeStroke, x)[3] as number;
    const now = px(afterStroke, x)[3] as number;
    if (was === 0 && now > 10 && now < 245) soft.push(x);
  }
  // A few pixels each side for a softness of 6; typed onto the proposed 6 instead of over it, 66
  // would soften over dozens.
  expect(soft.length).toBeGreaterThanOrEqual(6);
  expect(soft.length).toBeLessThanOrEqual(30);
  const stroked = await history(page);

  // Ctrl+D lifts the ward: no ants, the screen stays still.
  await page.keyboard.press("Control+d");
  h = await history(page);
  expect(h.labels[h.at]).toBe("Ward lifted");
  expect(await selInfo(page)).toBeNull();
  await frames(page);
  const still = await screen(page, AROUND);
  await page.waitForTimeout(400);
  expect(differences(still, await screen(page, AROUND), AROUND)).toEqual([]);

  // Undo brings the ward back (its ants march again), then takes the stroke away.
  await page.keyboard.press("Control+z");
  expect(await selInfo(page)).not.toBeNull();
  const back = await screen(page, AROUND);
  await nextScreen(page, AROUND, back);
  await page.keyboard.press("Control+z");
  h = await history(page);
  expect(h.at).toBe(stroked.at - 1);
  expect(await layerRgba(page, AROUND)).toEqual(beforeAround);
});

test("the softening prompt cancelled with Escape, or answered 0, records nothing", async ({ page }) => {
  await openDrawing(page);
  await page.keyboard.press("Control+a");
  const before = await history(page);
  expect(before.labels[before.at]).toBe("Ward the whole scroll");
  const prompt = page.getByRole("dialog");

  await page.keyboard.press("Shift+F6");
  await expect(prompt).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(prompt).toHaveCount(0);
  expect(await history(page)).toEqual(before);

  await page.keyboard.press("Shift+F6");
  await expect(prompt).toBeVisible();
  await page.keyboard.type("0");
  await page.keyboard.press("Enter");
  await expect(prompt).toHaveCount(0);
  expect(await history(page)).toEqual(before);
});

test("without a ward, softening says to make one first; the canvas menu offers what fits", async ({ page }) => {
  await openDrawing(page);
  const before = await history(page);
  await page.keyboard.press("Shift+F6");
  await expect(page.locator("#toast")).toContainText("Make a ward (selection) first.");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  expect(await history(page)).toEqual(before);

  const a = await areaBox(page);
  await page.keyboard.down("Shift");
  await page.mouse.click(a.x + 300, a.y + 300, { button: "right" });
  await page.keyboard.up("Shift");
  const menu = page.locator(".menu-root");
  await expect(menu.getByRole("menuitem", { name: /Select all/ })).toBeVisible();
  await menu.getByRole("menuitem", { name: /Select all/ }).click();
  expect(await selInfo(page)).toEqual({ x: 0, y: 0, w: 2048, h: 2048 });

  await page.keyboard.down("Shift");
  await page.mouse.click(a.x + 300, a.y + 300, { button: "right" });
  await page.keyboard.up("Shift");
  await expect(menu.getByRole("menuitem", { name: /Deselect/ })).toBeVisible();
  await expect(menu.getByRole("menuitem", { name: /Feather/ })).toBeVisible();
  await menu.getByRole("menuitem", { name: /Expand/ }).click();
  const prompt = page.getByRole("dialog");
  await expect(prompt).toContainText("Widen the Ward");
  await expect(prompt.getByLabel("By (px)")).toHaveValue("4");
  await page.keyboard.press("Escape");
  await expect(prompt).toHaveCount(0);
});
