import { expect, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

test("events the engine queues reach the page's bus in order when the engine call returns", async ({ page }) => {
  await page.goto(url());
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");

  const heard = await page.evaluate(async () => {
    // The page's own module instance: importing the entry script again yields the one that ran.
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const seen: string[] = [];
    main.Bus.on("history", (doc: { id: string }) => seen.push(`history:${doc.id}`));
    main.Bus.on("render", (doc: { id: string }) => seen.push(`render:${doc.id}`));
    main.Bus.on("docs", (...args: unknown[]) => seen.push(`docs(${args.length})`));
    main.Bus.on("log", (line: string) => seen.push(`log:${line.replace(/^\[[^\]]*\] /, "")}`));

    const engine = await main.loadEngine();
    engine.debugQueueEvent("history", "L1a");
    seen.push("-- returned");
    engine.debugQueueEvent("render", "L1a");
    engine.debugQueueEvent("docs");
    // A name the page does not know is logged, not emitted.
    engine.debugQueueEvent("nonsense", "x");
    return seen;
  });

  expect(heard).toEqual([
    "history:L1a",
    "-- returned",
    "render:L1a",
    "docs(0)",
    'log:The engine sent an event the page does not know: "nonsense"',
  ]);
});
