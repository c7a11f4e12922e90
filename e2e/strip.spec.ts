import { expect, type Page, test } from "@playwright/test";
import { history, layerAlpha, openDrawing, penAt } from "./drawing";

// The tool strip in the real studio: the brushes a brush tool can hold, and the steadying the
// next stroke gets, set through the strip's own controls.

const brushNow = (page: Page, tool: string) =>
  page.evaluate(async (tool) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const b = (await main.loadEngine()).brushNow(tool);
    return { id: b.id as string, kind: b.kind as string, name: b.name as string };
  }, tool);

/** Where the studio keeps KIN (its settings prefix, then the record's key). */
const KIN_KEY = "kin1.kindra";

/** KIN as stored once its trailing write has run. */
const storedKin = (page: Page) =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null") as Record<string, unknown> | null, KIN_KEY);

/** The rightmost document column painted along a horizontal line at y (rows y ± 4, x 200…420). */
async function paintedTo(page: Page, y: number): Promise<number> {
  const rows = await layerAlpha(page, { x: 200, y: y - 4, w: 220, h: 9 });
  let last = -1;
  for (const row of rows) row.forEach((a, x) => a > 0 && x > last && (last = x));
  return last < 0 ? -1 : 200 + last;
}

test("blenders are listed but cannot be chosen, not even by stepping onto them with the keys", async ({ page }) => {
  await openDrawing(page);
  const picker = page.getByLabel("Brush", { exact: true });
  const blenders = picker.locator("option:disabled");
  await expect(blenders).toHaveCount(8);
  await expect(picker.locator('option[value="smudge-soft"]')).toHaveText("Soft Blend (not ready yet)");
  await expect(picker.locator('option[value="smudge-soft"]')).toBeDisabled();

  // From the brush just before the first blender, the next brush down is past all of them.
  const [before, after] = await picker.evaluate((select: HTMLSelectElement) => {
    const all = [...select.options];
    const first = all.findIndex((o) => o.disabled);
    const next = all.slice(first).find((o) => !o.disabled);
    return [all[first - 1]?.value, next?.value];
  });
  expect(before && after).toBeTruthy();
  await picker.selectOption(before as string);
  await picker.focus();
  await page.keyboard.press("ArrowDown");
  await expect(picker).toHaveValue(after as string);
  const chosen = await brushNow(page, "kbrush");
  expect(chosen.id).toBe(after);
  expect(chosen.kind).not.toMatch(/^(smudge|blur)$/);

  // A stroke with it paints, as one step named after it.
  const steps = (await history(page)).labels;
  const pen = await penAt(page);
  await pen.line([60, 100], [300, 100], 1);
  expect((await history(page)).labels).toEqual([...steps, chosen.name]);
});

test("a blender stored as a tool's brush falls back to the tool's default brush at start-up", async ({ page }) => {
  // A choice kept by an earlier version that let blenders through.
  await page.addInitScript((key) => {
    localStorage.setItem(key, JSON.stringify({ v2: true, brushFor: { kbrush: "smudge-soft", keraser: "blend-soften" } }));
  }, KIN_KEY);
  await openDrawing(page);
  const picker = page.getByLabel("Brush", { exact: true });
  await expect(picker).toHaveValue("pencil-hb");
  expect(await brushNow(page, "kbrush")).toMatchObject({ id: "pencil-hb", kind: "paint" });
  expect(await brushNow(page, "keraser")).toMatchObject({ id: "eraser-soft", kind: "paint" });
  await expect.poll(async () => (await storedKin(page))?.brushFor).toEqual({ kbrush: "pencil-hb", keraser: "eraser-soft" });

  const pen = await penAt(page);
  await pen.line([60, 100], [300, 100], 1);
  expect((await history(page)).labels.at(-1)).toBe("HB Pencil");
  expect(await paintedTo(page, 100)).toBeGreaterThan(290);
});

test("Steady and Amount follow a brush's steadying, set the next stroke's, and stay off the eraser", async ({ page }) => {
  await openDrawing(page);
  const picker = page.getByLabel("Brush", { exact: true });
  const steady = page.getByLabel("Steady");
  const amount = page.getByLabel("Amount", { exact: true });
  const shown = page.locator(".strip-amount-value");
  await expect(steady).toHaveValue("smooth");
  await expect(amount).toHaveValue("15");
  await expect(shown).toHaveText("15 %");

  // G-Pen brings its own steadying; HB Pencil has none and leaves it.
  await picker.selectOption("gpen");
  await expect(steady).toHaveValue("smooth");
  await expect(amount).toHaveValue("35");
  await picker.selectOption("pencil-hb");
  await expect(amount).toHaveValue("35");

  // Rope at full amount: the line trails 70 px behind the pen (0.7 × 100 screen px at 100 %).
  await steady.selectOption({ label: "Rope" });
  await amount.focus();
  await page.keyboard.press("End");
  await expect(shown).toHaveText("100 %");
  const pen = await penAt(page);
  await pen.line([60, 100], [360, 100], 1, 40);
  const roped = await paintedTo(page, 100);
  expect(roped).toBeGreaterThan(270);
  expect(roped).toBeLessThan(310);

  // Off: no amount to set, and the line reaches the pen.
  await steady.selectOption({ label: "Off" });
  await expect(amount).toBeHidden();
  await pen.line([60, 200], [360, 200], 1, 40);
  expect(await paintedTo(page, 200)).toBeGreaterThan(355);
  await expect.poll(async () => {
    const kin = await storedKin(page);
    return [kin?.stab, kin?.stabAmt];
  }).toEqual(["off", 100]);

  // The eraser never steadies: the controls show KIN's steadying but cannot change it.
  await steady.selectOption({ label: "Smooth" });
  await page.keyboard.press("e");
  await expect(steady).toBeDisabled();
  await expect(amount).toBeDisabled();
  await picker.selectOption("gpen");
  await expect(steady).toHaveValue("smooth");
  await expect(amount).toHaveValue("100");
});
