import { expect, type Page, test } from "@playwright/test";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

interface Painted {
  active: string;
  ids: string[];
  /** A few pixels of every layer, bottom layer first. */
  pixels: number[][][];
}

/** The active document's layer ids and a few pixels of each layer, read from the engine. */
async function snapshot(page: Page): Promise<Painted> {
  return page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    const ids = (engine.layers(doc.id) as { id: string }[]).map((l) => l.id);
    const pixels = ids.map((id) =>
      [
        [12, 12],
        [30, 30],
        [5, 5],
      ].map(([x, y]) => engine.layerPixel(doc.id, id, x, y).value as number[]),
    );
    return { active: doc.active, ids, pixels };
  });
}

test("a painted scroll is saved with Ctrl+S, the page reloaded, and the file opened with the same pixels", async ({ page }) => {
  // Headless Chromium has no interactive save picker: the studio takes its download-copy path,
  // and opening goes through its file input.
  await page.addInitScript(() => {
    delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
    delete (window as unknown as Record<string, unknown>).showOpenFilePicker;
  });
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    for (const [rect, colour] of [
      [{ x: 10, y: 10, w: 8, h: 8 }, "#336699"],
      [{ x: 25, y: 25, w: 10, h: 10 }, "#aa2200"],
    ] as const) {
      const done = engine.debugFillRect(doc.id, doc.active, rect, colour);
      if (!done.ok) throw new Error(done.error);
    }
    engine.pushHistory(doc.id, "Brush", "brush");
  });
  const before = await snapshot(page);
  expect(before.pixels[before.ids.indexOf(before.active)]).toEqual([
    [51, 102, 153, 255],
    [170, 34, 0, 255],
    [0, 0, 0, 0],
  ]);
  await expect(page.locator(".tab").first().locator(".tab-dirty")).toBeVisible();

  const downloading = page.waitForEvent("download");
  await page.keyboard.press("Control+s");
  const download = await downloading;
  expect(download.suggestedFilename()).toBe("Fresh page.gpell");
  const file = join(mkdtempSync(join(tmpdir(), "kindra-project-")), download.suggestedFilename());
  await download.saveAs(file);
  await expect(page.locator(".toast")).toContainText("A copy came down: Fresh page.gpell.");
  await expect(page.locator(".tab").first().locator(".tab-dirty")).toBeHidden();
  const log = await page.evaluate(async () => (await import(new URL("js/main.js", document.baseURI).href)).LOG as string[]);
  expect(log.some((line) => /\] Saved Fresh page\.gpell \(\d+ KB\) as a downloaded copy$/.test(line))).toBe(true);
  expect(readFileSync(file).subarray(0, 2).toString()).toBe("PK");

  await page.reload();
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  const choosing = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Open a scroll", exact: true }).click();
  await (await choosing).setFiles(file);
  await expect(page.locator(".tab")).toHaveCount(1);
  await expect(page.locator(".tab .tab-name")).toHaveText("Fresh page");
  expect(await snapshot(page)).toEqual(before);
});
