import { expect, type Page, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

async function openStudio(page: Page, query = ""): Promise<void> {
  await page.goto(url() + query);
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
}

/**
 * Notes, for every context click from now on, whether the browser was told to keep its own menu
 * away. The note is taken last, after every handler of the page has run.
 */
async function watchContextMenus(page: Page): Promise<() => Promise<boolean[]>> {
  await page.evaluate(() => {
    const seen: boolean[] = [];
    (window as unknown as { refused: boolean[] }).refused = seen;
    window.addEventListener("contextmenu", (e) => seen.push(e.defaultPrevented));
  });
  return () => page.evaluate(() => (window as unknown as { refused: boolean[] }).refused.splice(0));
}

test("a right-click outside editable text gets no browser menu, on a list neither; a text field and debug mode keep it", async ({ page }) => {
  await openStudio(page);
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  const refused = await watchContextMenus(page);

  const tabs = page.locator("#tabs");
  const bar = await tabs.boundingBox();
  if (!bar) throw new Error("no tab bar");
  // The bar's empty stretch right of the tabs, then the status bar and the banner.
  await page.mouse.click(bar.x + bar.width - 20, bar.y + bar.height / 2, { button: "right" });
  await page.locator("#status").click({ button: "right" });
  await page.locator("#banner").click({ button: "right" });
  // A list takes keys but holds no text to cut or paste: no Back, Reload or Print there either.
  await page.getByRole("combobox", { name: "Brush" }).click({ button: "right" });
  expect(await refused()).toEqual([true, true, true, true]);
  // The list kept the focus, and with it the keys; give them back to the studio.
  await page.locator("#status").click();

  await page.keyboard.press("Alt+n");
  const width = page.getByRole("dialog").getByLabel("Width (px)");
  await width.click({ button: "right" });
  expect(await refused()).toEqual([false]);
  await page.keyboard.press("Escape");

  // The shell adds `debug` to the address when TARNEL_DEBUG is set.
  await openStudio(page, "?debug=1");
  const again = await watchContextMenus(page);
  await page.locator("#status").click({ button: "right" });
  expect(await again()).toEqual([false]);
});

test("no visible control runs a command that is not registered; one shows once its command exists", async ({ page }) => {
  await openStudio(page);
  const controls = () =>
    page.evaluate(async () => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      return [...document.querySelectorAll<HTMLElement>("[data-command]")]
        .filter((el) => el.checkVisibility())
        .map((el) => ({ id: el.dataset.command as string, registered: main.Commands.has(el.dataset.command) as boolean }));
    });
  const shown = await controls();
  expect(shown.map((c) => c.id)).toEqual(expect.arrayContaining(["file.open", "kin.newcanvas", "file.new"]));
  expect(shown.filter((c) => !c.registered)).toEqual([]);
  const settings = page.getByRole("button", { name: "Hearth Settings (Ctrl+K)" });
  const help = page.getByRole("button", { name: "Book of Shortcuts (F1)" });
  const startSettings = page.getByRole("button", { name: "Hearth settings", exact: true });
  for (const dead of [settings, help, startSettings]) await expect(dead).toBeHidden();

  // The settings part arrives (as it will, registering its command): its controls appear and run it.
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    (window as unknown as { ran: number }).ran = 0;
    main.Commands.def("edit.prefs", {
      fun: "Hearth Settings…",
      plain: "Preferences",
      run: () => (window as unknown as { ran: number }).ran++,
      doc: false,
    });
  });
  await expect(settings).toBeVisible();
  await expect(help).toBeHidden();
  await startSettings.click();
  await settings.click();
  expect(await page.evaluate(() => (window as unknown as { ran: number }).ran)).toBe(2);
});
