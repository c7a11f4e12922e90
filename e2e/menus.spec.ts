import { expect, type Page, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

const fullscreen = (page: Page) => page.evaluate(() => document.fullscreenElement !== null);

test.beforeEach(async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
});

test("the menu bar opens with the mouse, follows the pointer across titles and closes outside", async ({ page }) => {
  const view = page.getByRole("button", { name: "Sight View" });
  await view.click();
  const menu = page.locator(".menu-root");
  const full = menu.getByRole("menuitem", { name: "Full Moon Full screen" });
  await expect(full).toBeVisible();
  await expect(full.locator(".menu-key")).toHaveText("F11");
  await expect(view).toHaveAttribute("aria-expanded", "true");

  const windowMenu = page.getByRole("button", { name: "Altar Window" });
  await windowMenu.hover();
  await expect(windowMenu).toHaveAttribute("aria-expanded", "true");
  await expect(view).toHaveAttribute("aria-expanded", "false");
  await expect(full).toHaveCount(0);

  await page.mouse.click(600, 500);
  await expect(menu).toHaveCount(0);

  await view.click();
  await menu.getByRole("menuitem", { name: "Full Moon Full screen" }).click();
  await expect(menu).toHaveCount(0);
  await expect.poll(() => fullscreen(page)).toBe(true);
});

test("the menu bar opens with the keyboard and runs the chosen entry", async ({ page }) => {
  await page.keyboard.press("F10");
  const menu = page.locator(".menu-root");
  await expect(menu).toBeVisible();
  await expect(menu.getByRole("menuitem", { name: "Summon a Blank Scroll… New document" })).toBeFocused();
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);

  await page.keyboard.press("F10");
  await page.keyboard.press("Enter");
  await expect(menu).toHaveCount(0);
  await expect(page.getByRole("dialog")).toContainText("Summon a Blank Scroll");
});

test("a shortcut runs its command", async ({ page }) => {
  await page.keyboard.press("F11");
  await expect.poll(() => fullscreen(page)).toBe(true);
  await page.keyboard.press("F11");
  await expect.poll(() => fullscreen(page)).toBe(false);
});

test("the context menu opens on the canvas once a document is open", async ({ page }) => {
  const canvas = page.locator("#canvas-area");
  await canvas.click({ button: "right", position: { x: 40, y: 40 } });
  await expect(page.locator(".menu-root")).toHaveCount(0);

  // An open document on the view, zoomed in from the keyboard, then fitted from the menu.
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  const view = page.getByTestId("view");
  await expect(view).toBeVisible();
  const zoom = () =>
    page.evaluate(async () => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      return main.Hooks.zoom(main.App.doc) as number;
    });
  const fitted = await zoom();
  await view.click({ position: { x: 40, y: 40 } });
  await page.keyboard.press("Control+=");
  await expect.poll(zoom).toBeGreaterThan(fitted);
  await view.click({ button: "right", position: { x: 40, y: 40 } });
  const menu = page.locator(".menu-root");
  const fit = menu.getByRole("menuitem", { name: "Fit to Window Fit on screen" });
  await expect(fit).toBeVisible();
  const box = await menu.boundingBox();
  const area = await view.boundingBox();
  expect(Math.round(box!.x)).toBe(Math.round(area!.x + 40));
  await fit.click();
  await expect(menu).toHaveCount(0);
  await expect.poll(zoom).toBeCloseTo(fitted, 6);
});
