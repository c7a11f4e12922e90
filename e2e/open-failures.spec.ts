import { expect, type Page, test } from "@playwright/test";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

interface Dropped {
  name: string;
  bytes: number[];
}

/** Drops files on the view area as a drag from the desktop delivers them. */
async function drop(page: Page, files: Dropped[]): Promise<void> {
  const dataTransfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([new Uint8Array(f.bytes)], f.name));
    return dt;
  }, files);
  for (const type of ["dragenter", "dragover", "drop"]) await page.dispatchEvent("#canvas-area", type, { dataTransfer });
}

/** The toast strip's lines as rendered (innerText follows the strip's line breaks). */
function toastLines(page: Page): Promise<string[]> {
  return page.locator(".toast").evaluate((el) => ((el as HTMLElement).hidden ? [] : (el as HTMLElement).innerText.split("\n")));
}

/** A saved scroll, as Ctrl+S hands it over in a browser without a save picker. */
async function savedScroll(page: Page): Promise<number[]> {
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    engine.debugFillRect(doc.id, doc.active, { x: 10, y: 10, w: 8, h: 8 }, "#336699");
    engine.pushHistory(doc.id, "Brush", "brush");
  });
  const downloading = page.waitForEvent("download");
  await page.keyboard.press("Control+s");
  const file = join(mkdtempSync(join(tmpdir(), "kindra-drop-")), "saved.gpell");
  await (await downloading).saveAs(file);
  return [...readFileSync(file)];
}

test("a drop while the engine loads waits for it; a broken file says why by name and the good one still opens", async ({ page }) => {
  await page.addInitScript(() => delete (window as unknown as Record<string, unknown>).showSaveFilePicker);
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  const good = await savedScroll(page);

  // Next start: the engine's code is held back until the files have been dropped.
  let release: () => void = () => {};
  const held = new Promise<void>((r) => (release = r));
  await page.route("**/engine/kindra-engine.wasm", async (route) => {
    await held;
    await route.continue();
  });
  await page.reload();
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "loading");
  const broken = { name: "torn.gpell", bytes: [...new TextEncoder().encode("not a zip archive at all")] };
  const empty = { name: "blank.gpell", bytes: [] };
  await drop(page, [broken, { name: "Moth.gpell", bytes: good }, empty]);
  await expect(page.locator(".tab")).toHaveCount(0);
  release();

  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  // Both failures stay in sight, one to a line, as the strip shows them.
  await expect.poll(() => toastLines(page)).toEqual([expect.stringMatching(/^Could not open torn\.gpell: .+/), expect.stringMatching(/^Could not open blank\.gpell: .+/)]);
  await expect(page.locator(".tab")).toHaveCount(1);
  await expect(page.locator(".tab .tab-name")).toHaveText("Fresh page");
  const log = await page.evaluate(async () => (await import(new URL("js/main.js", document.baseURI).href)).LOG as string[]);
  for (const name of ["torn", "blank"]) expect(log.some((line) => line.includes(`] Could not open ${name}.gpell: `))).toBe(true);

  // Once loaded the same holds, whatever the order: a file of a kind the studio does not open
  // fails by name after the scroll before it has opened.
  await drop(page, [{ name: "Owl.gpell", bytes: good }, { name: "owl.txt", bytes: [104, 105] }]);
  await expect.poll(() => toastLines(page)).toEqual([expect.stringMatching(/^Could not open owl\.txt: .+/)]);
  await expect(page.locator(".tab")).toHaveCount(2);
});
