import { expect, type Page, test } from "@playwright/test";
import { history, layerRgba, openDrawing, penAt, type Rect, screen } from "./drawing";

// The Adjustments and Filter menus as a user works them: red paint greyed live by Ctrl+U, left
// exactly as it was by Cancel, brewed into one undoable step, limited to a softened ward; Ctrl+I
// inverting; a blur previewed and cancelled. The layer is read back from the engine only to check.

const RED = [204, 34, 0];
/** The middle of the painted block. */
const MIDDLE: Rect = { x: 250, y: 220, w: 20, h: 20 };
/** A row through the block and past its ends, for the soft ward's edge. */
const ROW: Rect = { x: 140, y: 230, w: 240, h: 1 };

/** A solid red block from about (170, 170) to (350, 290) on the sketch layer. */
async function paintBlock(page: Page): Promise<void> {
  const size = page.getByLabel("Size in pixels");
  await page.getByLabel("Brush", { exact: true }).selectOption("fineliner");
  await size.fill("60");
  await size.press("Enter");
  await page.getByLabel("Color").fill("#cc2200");
  const pen = await penAt(page);
  for (const y of [200, 215, 230, 245, 260]) await pen.line([200, y], [320, y], 1, 12);
  await pen.away();
}

const pixels = (data: ArrayLike<number>): number[][] =>
  Array.from({ length: data.length / 4 }, (_, i) => Array.from({ length: 4 }, (_, k) => data[i * 4 + k] as number));
const spread = (px: number[]): number => Math.max(...px.slice(0, 3)) - Math.min(...px.slice(0, 3));
/** Grey: the three colour channels within 1 of each other. */
const grey = (px: number[]): boolean => spread(px) <= 1;
/** Grey as seen through a dialog's dimmed backdrop, whose faint violet parts the channels by a few levels. */
const greyDimmed = (px: number[]): boolean => spread(px) <= 5;
/** Every pixel of the screen over r is grey / is the red paint. */
const screenIs = async (page: Page, r: Rect, test: (px: number[]) => boolean): Promise<boolean> =>
  pixels(await screen(page, r)).every(test);
const isRed = (px: number[]): boolean => px.slice(0, 3).every((v, k) => Math.abs(v - (RED[k] as number)) <= 1);

const dialog = (page: Page) => page.getByRole("dialog");
/** The history step the document is at; an applied change lands a moment after its dialog closes. */
const currentStep = async (page: Page): Promise<string | undefined> => {
  const h = await history(page);
  return h.labels[h.at];
};

test("Ctrl+U greys the paint live; Cancel leaves it exactly; Brew it makes one step that Ctrl+Z takes back", async ({ page }) => {
  await openDrawing(page);
  await paintBlock(page);
  const before = await layerRgba(page, MIDDLE);
  expect(pixels(before).every((px) => isRed(px) && px[3] === 255)).toBe(true);
  const painted = await history(page);

  // Saturation −100 typed into its number box: the screen turns grey while the dialog is open.
  await page.keyboard.press("Control+u");
  await expect(dialog(page)).toContainText("Chromatic Brew");
  await expect(dialog(page)).toContainText('Changes the veil "');
  const dimmedRed = pixels(await screen(page, MIDDLE));
  expect(dimmedRed.some(greyDimmed)).toBe(false);
  await dialog(page).getByRole("spinbutton", { name: "Saturation" }).fill("-100");
  await expect.poll(() => screenIs(page, MIDDLE, greyDimmed), { timeout: 3000 }).toBe(true);
  // A preview is no step.
  expect(await history(page)).toEqual(painted);

  await dialog(page).getByRole("button", { name: "Cancel" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect.poll(() => screenIs(page, MIDDLE, isRed), { timeout: 3000 }).toBe(true);
  expect(await layerRgba(page, MIDDLE)).toEqual(before);
  expect(await history(page)).toEqual(painted);

  // Again, the slider moved with the keyboard this time, and brewed.
  await page.keyboard.press("Control+u");
  const slider = dialog(page).getByRole("slider", { name: "Saturation" });
  await slider.focus();
  await page.keyboard.press("Home");
  await expect(dialog(page).getByRole("spinbutton", { name: "Saturation" })).toHaveValue("-100");
  await dialog(page).getByRole("button", { name: "Brew it" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect.poll(() => currentStep(page)).toBe("Chromatic Brew");
  const brewed = await history(page);
  expect(brewed.labels.slice(0, brewed.at + 1)).toEqual([...painted.labels.slice(0, painted.at + 1), "Chromatic Brew"]);
  const greyed = pixels(await layerRgba(page, MIDDLE));
  // Luminance of the red, 0.299 · 204 + 0.587 · 34, with alpha untouched.
  expect(greyed.every((px) => px.join() === "81,81,81,255")).toBe(true);
  await expect.poll(() => screenIs(page, MIDDLE, grey), { timeout: 3000 }).toBe(true);

  await page.keyboard.press("Control+z");
  expect(await layerRgba(page, MIDDLE)).toEqual(before);
  await expect.poll(() => screenIs(page, MIDDLE, isRed), { timeout: 3000 }).toBe(true);
});

test("inside a softened ward only the ward changes, fading across its edge; Ctrl+I inverts", async ({ page }) => {
  await openDrawing(page);
  await paintBlock(page);
  const row = pixels(await layerRgba(page, ROW));

  // The ward: the block's shape, narrowed by 30 px and softened by 6, so red lies outside it.
  await page.getByRole("button", { name: "Wards Select" }).click();
  await page.locator(".menu-root").getByRole("menuitem", { name: "Ward the Veil's Shape Selection from layer" }).click();
  await page.getByRole("button", { name: "Wards Select" }).click();
  await page.locator(".menu-root").getByRole("menuitem", { name: /Narrow the Ward/ }).click();
  await dialog(page).getByLabel("By (px)").fill("30");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Shift+F6");
  await dialog(page).getByLabel("Softness (px)").fill("6");
  await page.keyboard.press("Enter");
  await expect(dialog(page)).toHaveCount(0);

  await page.keyboard.press("Control+u");
  await expect(dialog(page)).toContainText("Only the warded (selected) area changes.");
  await dialog(page).getByRole("spinbutton", { name: "Saturation" }).fill("-100");
  await page.keyboard.press("Enter");
  await expect(dialog(page)).toHaveCount(0);
  await expect.poll(() => currentStep(page)).toBe("Chromatic Brew");

  const after = pixels(await layerRgba(page, ROW));
  const at = (x: number) => x - ROW.x;
  // The block reaches from about x = 170 to 350; the ward from about 200 to 320, softened.
  for (let x = ROW.x; x < 185; x++) expect(after[at(x)]).toEqual(row[at(x)]);
  for (let x = 335; x < ROW.x + ROW.w; x++) expect(after[at(x)]).toEqual(row[at(x)]);
  for (let x = 215; x < 305; x++) expect(after[at(x)]?.join()).toBe("81,81,81,255");
  // Across each edge the red gives way to grey gradually: some pixels lie part way.
  const partway = (x: number) => {
    const px = after[at(x)] as number[];
    return !isRed(px) && !grey(px);
  };
  const left = [...Array(30).keys()].map((i) => 185 + i).filter(partway);
  const right = [...Array(30).keys()].map((i) => 305 + i).filter(partway);
  expect(left.length).toBeGreaterThanOrEqual(3);
  expect(right.length).toBeGreaterThanOrEqual(3);

  // Ctrl+D lifts the ward, Ctrl+I inverts the whole layer: colours turned over, alpha kept.
  await page.keyboard.press("Control+d");
  const lifted = pixels(await layerRgba(page, ROW));
  await page.keyboard.press("Control+i");
  expect(await currentStep(page)).toBe("Mirror Realm");
  const inverted = pixels(await layerRgba(page, ROW));
  for (let i = 0; i < ROW.w; i++) {
    const was = lifted[i] as number[];
    const now = inverted[i] as number[];
    if (was[3] === 0) expect(now[3]).toBe(0);
    else expect(now).toEqual([255 - (was[0] as number), 255 - (was[1] as number), 255 - (was[2] as number), was[3]]);
  }
  // Over the white paper the inverted grey shows as it is: 255 − 81.
  await expect.poll(() => screenIs(page, MIDDLE, (px) => px.slice(0, 3).every((v) => Math.abs(v - 174) <= 1)), { timeout: 3000 }).toBe(true);
});

test("Mist from the Filter menu blurs the screen while open, and Cancel changes nothing", async ({ page }) => {
  await openDrawing(page);
  await paintBlock(page);
  // Across the block's left edge, where a blur shows.
  const edge: Rect = { x: 150, y: 225, w: 40, h: 10 };
  const layer = await layerRgba(page, edge);
  const shown = await screen(page, edge);
  const steps = await history(page);

  await page.getByRole("button", { name: "Hexes Filter" }).click();
  await page.locator(".menu-root").getByRole("menuitem", { name: /Mist…/ }).click();
  await expect(dialog(page)).toContainText("Mist");
  await expect(dialog(page).getByRole("spinbutton", { name: "Radius" })).toHaveValue("6");
  await expect.poll(async () => (await screen(page, edge)).join() !== shown.join(), { timeout: 3000 }).toBe(true);

  await dialog(page).getByRole("button", { name: "Cancel" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect.poll(async () => (await screen(page, edge)).join() === shown.join(), { timeout: 3000 }).toBe(true);
  expect(await layerRgba(page, edge)).toEqual(layer);
  expect(await history(page)).toEqual(steps);
});
