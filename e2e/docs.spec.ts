import { expect, type Page, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

/** Paints a square into the active document's active layer as a stroke would, with its history step. */
async function paint(page: Page, colour: string): Promise<void> {
  await page.evaluate(async (c) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    const done = engine.debugFillRect(doc.id, doc.active, { x: 10, y: 10, w: 8, h: 8 }, c);
    if (!done.ok) throw new Error(done.error);
    engine.pushHistory(doc.id, "Brush", "brush");
  }, colour);
}

/** The active layer's pixel at (12, 12) in the document whose tab has this name. */
async function pixelIn(page: Page, name: string): Promise<number[]> {
  return page.evaluate(async (n) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = main.App.docs.map((d: { id: string }) => engine.doc(d.id)).find((d: { name: string }) => d.name === n);
    const px = engine.layerPixel(doc.id, doc.active, 12, 12);
    if (!px.ok) throw new Error(px.error);
    return px.value;
  }, name);
}

test("a page is started, painted, twinned, joined by a second one and closed through the unsaved dialog", async ({ page }) => {
  await page.addInitScript(() => delete (window as unknown as Record<string, unknown>).showSaveFilePicker);
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await expect(page).toHaveTitle("Kindra — A Calm Drawing Studio");
  await expect(page.locator("#status")).toHaveText("No scroll open");
  await expect(page.locator(".moon-line")).toHaveText(/^Tonight's moon .+ · \d+% lit$/);
  const manifest = await page.evaluate(async () => (await fetch("manifest.webmanifest")).json());
  expect(manifest).toMatchObject({ name: "Kindra", short_name: "Kindra", display: "standalone" });

  const tabs = page.locator(".tab");
  const start = page.locator("#start");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await expect(start).toBeHidden();
  await expect(tabs).toHaveCount(1);
  await expect(tabs.first()).toHaveAttribute("title", "Fresh page · 2048×2048");
  await expect(page.locator("#status")).toContainText("2048 × 2048 px · 300 DPI");
  await expect(page.locator("#status")).toContainText("Veil: Sketch veil");

  await paint(page, "#336699");
  await expect(tabs.first().locator(".tab-dirty")).toBeVisible();
  await expect(page.locator("#undo")).toHaveAttribute("title", "Undo: Brush (Ctrl+Z)");
  await page.locator("#undo").click();
  await expect(page.locator("#redo")).toHaveAttribute("title", "Redo: Brush (Ctrl+Shift+Z)");
  expect(await pixelIn(page, "Fresh page")).toEqual([0, 0, 0, 0]);
  await page.locator("#redo").click();
  await expect(page.locator("#redo")).toBeDisabled();

  // Twin it from the tab's menu, and paint the twin: the original keeps its own pixels.
  await tabs.first().click({ button: "right" });
  await page.locator(".menu-root").getByRole("menuitem", { name: /Twin this Scroll/ }).click();
  await expect(tabs).toHaveCount(2);
  await expect(tabs.nth(1).locator(".tab-name")).toHaveText("Fresh page twin");
  await expect(tabs.nth(1)).toHaveClass(/active/);
  await paint(page, "#aa2200");
  expect(await pixelIn(page, "Fresh page twin")).toEqual([170, 34, 0, 255]);
  expect(await pixelIn(page, "Fresh page")).toEqual([51, 102, 153, 255]);

  // A second document through the "+" button and the new-document form.
  await page.locator(".tab-new").click();
  const form = page.getByRole("dialog");
  await form.getByLabel("Width (px)").fill("320");
  await form.getByLabel("Height (px)").fill("200");
  await form.getByRole("button", { name: "Summon" }).click();
  await expect(tabs).toHaveCount(3);
  await expect(tabs.nth(2)).toHaveAttribute("title", "Untitled scroll · 320×200");
  await expect(page.locator("#status")).toContainText("320 × 200 px");

  // Switch back to the painted original and close it: the dialog keeps it until told otherwise.
  await tabs.first().click();
  await expect(tabs.first()).toHaveClass(/active/);
  await expect(page.locator("#status")).toContainText("2048 × 2048 px");
  await tabs.first().locator(".tab-close").click();
  const ask = page.getByRole("dialog");
  await expect(ask).toContainText("Close without binding?");
  await expect(ask).toContainText("Fresh page has changes that are not bound (saved). Close it anyway?");
  await ask.getByRole("button", { name: "Keep open" }).click();
  await expect(tabs).toHaveCount(3);
  // Binding saves the scroll (here as a downloaded copy: the test removed the save picker) and
  // then closes it; the twin moves into its place and is active.
  await tabs.first().locator(".tab-close").click();
  const downloading = page.waitForEvent("download");
  await ask.getByRole("button", { name: "Bind & close" }).click();
  expect((await downloading).suggestedFilename()).toBe("Fresh page.gpell");
  await expect(tabs).toHaveCount(2);
  await expect(page.locator(".tab.active .tab-name")).toHaveText("Fresh page twin");
  await tabs.first().locator(".tab-close").click();
  await ask.getByRole("button", { name: "Close anyway" }).click();
  await expect(tabs).toHaveCount(1);
  await paint(page, "#112233");

  // Leaving the page with unsaved work asks first.
  const asked = page.waitForEvent("dialog");
  await page.close({ runBeforeUnload: true });
  const dialog = await asked;
  expect(dialog.type()).toBe("beforeunload");
  await dialog.accept();
});

test("closing every clean page brings the start screen back", async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  // The start screen is hidden now; its button still works when reached.
  await page.locator(".start-button.primary").evaluate((b) => (b as HTMLElement).click());
  await expect(page.locator(".tab")).toHaveCount(2);
  await page.keyboard.press("Alt+W");
  await expect(page.locator(".tab")).toHaveCount(1);
  await page.locator(".tab").first().click({ button: "middle" });
  await expect(page.locator(".tab")).toHaveCount(0);
  await expect(page.locator("#start")).toBeVisible();
  await expect(page.locator("#status")).toHaveText("No scroll open");
});
