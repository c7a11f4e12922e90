import { expect, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

test("the studio page is cross-origin isolated and the WebAssembly engine answers", async ({ page }) => {
  const wasm = page.waitForResponse((r) => r.url().endsWith("/engine/kindra-engine.wasm"));
  await page.goto(url());

  const response = await wasm;
  expect(response.status()).toBe(200);
  expect(response.headers()["content-type"]).toBe("application/wasm");

  expect(await page.evaluate(() => crossOriginIsolated)).toBe(true);
  expect(await page.evaluate(() => [window.TARNEL_STORE, window.TARNEL_DB])).toEqual(["kin1.", "kindra"]);

  const status = page.locator("#engine-status");
  await expect(status).toHaveAttribute("data-state", "ready");
  // The versions come from the module's own calls into the linked zlib and libpng.
  await expect(status).toHaveText(/^Engine \d+\.\d+\.\d+ ready \(zlib 1\.\d+\.\d+, libpng 1\.6\.\d+\)$/);
  await expect(page).toHaveTitle(/Kindra/);
});
