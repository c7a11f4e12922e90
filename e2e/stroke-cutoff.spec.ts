import { type CDPSession, expect, type Page, test } from "@playwright/test";
import { areaBox, frames, history, layerAlpha, layerRgba, openDrawing, OX, OY, type Rect } from "./drawing";

// A stroke cut off before the pen lifts (the window loses the focus, the platform cancels the
// pointer) keeps what was drawn as one step; only a second finger takes the stroke back.

const STROKE: Rect = { x: 40, y: 80, w: 300, h: 40 };

/** Whether any pixel of the active layer in the rectangle carries paint. */
async function inked(page: Page, r: Rect): Promise<boolean> {
  return (await layerAlpha(page, r)).some((row) => row.some((a) => a > 0));
}

test("a stroke cut off by another window taking the focus is kept, and one undo takes it back", async ({ page, context }) => {
  await openDrawing(page);
  // Playwright tells every page it has the focus; without that, the focus moves as it does for
  // a user, and bringing another page to the front blurs this one.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  await page.bringToFront();
  await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(true);
  const before = await layerRgba(page, STROKE);
  const start = await history(page);

  const a = await areaBox(page);
  const at = (x: number, y: number): [number, number] => [a.x + OX + x, a.y + OY + y];
  await page.mouse.move(...at(60, 100));
  await page.mouse.down();
  for (let i = 1; i <= 20; i++) await page.mouse.move(...at(60 + i * 8, 100 + Math.sin(i / 3) * 8));
  await frames(page);

  const other = await context.newPage();
  await other.bringToFront();
  await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(false);
  // The button is still down, but the stroke has ended: these moves paint nothing.
  for (let i = 1; i <= 10; i++) await page.mouse.move(...at(220 + i * 10, 100));
  await page.bringToFront();
  await page.mouse.up();
  await frames(page);

  const cut = await history(page);
  expect(cut.labels).toEqual([...start.labels, "HB Pencil"]);
  expect(cut.at).toBe(start.at + 1);
  expect(await inked(page, { x: 60, y: 88, w: 150, h: 24 })).toBe(true);
  expect(await inked(page, { x: 232, y: 80, w: 100, h: 40 })).toBe(false);

  await page.keyboard.press("Control+z");
  await frames(page);
  expect(await layerRgba(page, STROKE)).toEqual(before);
  expect((await history(page)).at).toBe(start.at);
  await other.close();
});

/** One finger (id 0) and, when given, a second (id 1), as the platform reports touches. */
const touch = (cdp: CDPSession, type: "touchStart" | "touchMove" | "touchEnd" | "touchCancel", points: [number, number][]) =>
  cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });

test("a finger's stroke that the platform cancels is kept; a second finger landing takes it back", async ({ page, context }) => {
  await openDrawing(page);
  const a = await areaBox(page);
  const at = (x: number, y: number): [number, number] => [a.x + OX + x, a.y + OY + y];
  const cdp = await context.newCDPSession(page);
  const start = await history(page);

  await touch(cdp, "touchStart", [at(60, 100)]);
  for (let i = 1; i <= 16; i++) await touch(cdp, "touchMove", [at(60 + i * 10, 100)]);
  await touch(cdp, "touchCancel", []);
  await frames(page);
  const kept = await history(page);
  expect(kept.labels).toEqual([...start.labels, "HB Pencil"]);
  expect(await inked(page, { x: 60, y: 90, w: 160, h: 20 })).toBe(true);

  const now = await layerRgba(page, STROKE);
  await touch(cdp, "touchStart", [at(60, 100)]);
  for (let i = 1; i <= 8; i++) await touch(cdp, "touchMove", [at(60 + i * 10, 100)]);
  await touch(cdp, "touchStart", [at(140, 100), at(240, 160)]);
  await touch(cdp, "touchMove", [at(140, 100), at(250, 170)]);
  await touch(cdp, "touchEnd", []);
  await frames(page);
  expect(await layerRgba(page, STROKE)).toEqual(now);
  expect(await history(page)).toEqual(kept);
});
