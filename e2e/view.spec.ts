import { type Browser, chromium, type CDPSession, expect, type Page, test } from "@playwright/test";

const url = () => {
  const u = process.env.KINDRA_URL;
  if (!u) throw new Error("KINDRA_URL is not set; the shell did not start");
  return u;
};

interface ViewRecord {
  z: number;
  ox: number;
  oy: number;
  r: number;
  fitted: boolean;
}

/** Opens a fresh page and paints coloured squares into it, with their history step. */
async function openPainted(page: Page, query = ""): Promise<void> {
  await page.goto(url() + query);
  await expect(page.locator("#engine-status")).toHaveAttribute("data-state", "ready");
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await expect(page.getByTestId("view")).toBeVisible();
  // These tests look at the picture alone: the move tool draws no brush outline over it.
  await page.getByRole("button", { name: "Move", exact: true }).click();
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    const fills: [number, number, number, number, string][] = [
      [0, 0, 2048, 2048, "#f4efe6"],
      [20, 30, 120, 80, "#336699"],
      [150, 40, 60, 150, "#aa2200"],
      [60, 140, 40, 40, "#11aa44"],
      [300, 10, 3, 200, "#202020"],
    ];
    for (const [x, y, w, h, c] of fills) {
      const done = engine.debugFillRect(doc.id, doc.active, { x, y, w, h }, c);
      if (!done.ok) throw new Error(done.error);
    }
    engine.pushHistory(doc.id, "Brush", "brush");
  });
}

/** Sets the active document's view and waits for the frame that shows it. */
async function setView(page: Page, view: Partial<ViewRecord>): Promise<void> {
  await page.evaluate(async (v) => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    Object.assign(main.paperOf(main.App.doc).view, v);
    main.requestDraw();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, view);
}

async function getView(page: Page): Promise<ViewRecord> {
  return page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    return { ...main.paperOf(main.App.doc).view };
  });
}

/** The view area's top-left corner in the page. */
async function areaOrigin(page: Page): Promise<{ x: number; y: number; w: number; h: number }> {
  const box = await page.getByTestId("view").boundingBox();
  if (!box) throw new Error("no view");
  return { x: box.x, y: box.y, w: box.width, h: box.height };
}

/** RGB of the screen pixels of the view area's rectangle (x, y, w, h), from a screenshot. */
async function screenRgb(page: Page, x: number, y: number, w: number, h: number): Promise<number[]> {
  const a = await areaOrigin(page);
  const png = await page.screenshot({ clip: { x: a.x + x, y: a.y + y, width: w, height: h } });
  return page.evaluate(
    async ({ b64, w, h }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), { colorSpaceConversion: "none" });
      const c = new OffscreenCanvas(w, h).getContext("2d") as OffscreenCanvasRenderingContext2D;
      c.drawImage(bitmap, 0, 0);
      return [...c.getImageData(0, 0, w, h).data].filter((_, i) => i % 4 !== 3);
    },
    { b64: png.toString("base64"), w, h },
  );
}

/** RGB of the engine's composite over the document rectangle (x, y, w, h). */
async function compositeRgb(page: Page, x: number, y: number, w: number, h: number): Promise<number[]> {
  return page.evaluate(
    async ({ x, y, w, h }) => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      const engine = await main.loadEngine();
      const id = main.App.doc.id;
      const docW = engine.doc(id).w;
      const out: number[] = [];
      for (let row = y; row < y + h; row++) {
        const band = engine.compositeBand(id, row >> 6) as Uint8Array;
        for (let col = x; col < x + w; col++) {
          const s = ((row & 63) * docW + col) * 4;
          out.push(band[s] as number, (band[s + 1] as number), band[s + 2] as number);
        }
      }
      return out;
    },
    { x, y, w, h },
  );
}

/** Channels of the view at 100 % (document origin at ox, oy) that differ from the composite by more than 1. */
async function mismatches(page: Page, ox: number, oy: number, doc: { x: number; y: number; w: number; h: number }): Promise<number> {
  const shot = await screenRgb(page, ox + doc.x, oy + doc.y, doc.w, doc.h);
  const comp = await compositeRgb(page, doc.x, doc.y, doc.w, doc.h);
  return shot.filter((v, i) => Math.abs(v - (comp[i] as number)) > 1).length;
}

/** Two touch points moving from one pair of positions to another, as the platform sends them. */
async function pinch(cdp: CDPSession, from: [number, number][], to: [number, number][], steps = 8): Promise<void> {
  const at = (t: number) =>
    from.map(([x, y], i) => {
      const [tx, ty] = to[i] as [number, number];
      return { x: x + (tx - x) * t, y: y + (ty - y) * t, id: i };
    });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(0) });
  for (let s = 1; s <= steps; s++) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: at(s / steps) });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

/**
 * A browser for one display path. Without a graphics card Chromium offers WebGL2 only through its
 * software renderer, which the studio passes over unless the page's address names the display;
 * the Canvas 2D path runs with the 3D interfaces switched off.
 */
async function launch(mode: "webgl2" | "2d"): Promise<Browser> {
  const base = test.info().project.use.launchOptions ?? {};
  const args = [...(base.args ?? []), ...(mode === "webgl2" ? ["--enable-unsafe-swiftshader", "--use-angle=swiftshader"] : ["--disable-3d-apis"])];
  return chromium.launch({ ...base, args });
}

const forcing = (mode: "webgl2" | "2d") => `?display=${mode}`;

/** The status bar's display marker. */
const marker = (page: Page) => page.locator("#status .status-display");

for (const mode of ["webgl2", "2d"] as const) {
  test.describe(`the view drawn with ${mode === "webgl2" ? "WebGL2" : "Canvas 2D"}`, () => {
    let browser: Browser;
    let page: Page;
    test.beforeEach(async () => {
      browser = await launch(mode);
      page = await browser.newPage();
    });
    test.afterEach(async () => browser.close());

    test("shows the composite at 100 %, pans with space-drag, zooms under the wheel and rotates", async () => {
      await openPainted(page, forcing(mode));
      await expect(page.locator(".view-stage")).toHaveAttribute("data-display", mode);
      await expect(marker(page)).toHaveText(mode === "webgl2" ? "GPU · WebGL2" : "CPU · Canvas 2D");
      const fitted = await getView(page);
      expect(fitted.fitted).toBe(true);
      expect(fitted.z).toBeLessThan(1);

      await setView(page, { z: 1, ox: 12, oy: 8, r: 0, fitted: false });
      expect(await mismatches(page, 12, 8, { x: 0, y: 0, w: 320, h: 220 })).toBe(0);

      // Space-drag pans by the pointer's movement.
      const a = await areaOrigin(page);
      await page.mouse.move(a.x + 200, a.y + 200);
      await page.keyboard.down(" ");
      await page.mouse.down();
      await page.mouse.move(a.x + 260, a.y + 170, { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up(" ");
      expect(await getView(page)).toMatchObject({ ox: 72, oy: -22, z: 1 });
      // The picture followed: still the composite, at its new place.
      expect(await mismatches(page, 72, -22, { x: 0, y: 22, w: 320, h: 200 })).toBe(0);
      await setView(page, { ox: 12, oy: 8 });

      // The wheel zooms about the pointer: the screen point that stays put is the pointer's
      // (within the half pixel to which the platform rounds wheel positions).
      await page.mouse.move(a.x + 100, a.y + 90);
      const before = await getView(page);
      await page.mouse.wheel(0, -200);
      await expect.poll(async () => (await getView(page)).z).toBeCloseTo(1.0018 ** 200, 6);
      const v = await getView(page);
      const fixed = (o0: number, o1: number) => (o1 * before.z - o0 * v.z) / (before.z - v.z);
      expect(Math.abs(fixed(before.ox, v.ox) - 100)).toBeLessThanOrEqual(0.5);
      expect(Math.abs(fixed(before.oy, v.oy) - 90)).toBeLessThanOrEqual(0.5);

      // Two fingers turning by 30° rotate the paper; it stays there (no right angle near).
      await setView(page, { z: 1, ox: 12, oy: 8, r: 0 });
      const cdp = await page.context().newCDPSession(page);
      const cx = a.x + a.w / 2;
      const cy = a.y + a.h / 2;
      const turn = (deg: number): [number, number][] => {
        const t = (deg * Math.PI) / 180;
        return [
          [cx - 100 * Math.cos(t), cy - 100 * Math.sin(t)],
          [cx + 100 * Math.cos(t), cy + 100 * Math.sin(t)],
        ];
      };
      await pinch(cdp, turn(0), turn(30));
      await expect.poll(async () => (await getView(page)).r).toBeCloseTo(Math.PI / 6, 2);
      // Ending near a right angle snaps to it.
      await pinch(cdp, turn(0), turn(58));
      await expect.poll(async () => (await getView(page)).r).toBeCloseTo(Math.PI / 2, 9);
      // Turned a quarter about the centre (cx, cy), document (x, y) at 100 % lands on
      // (cx − (oy + y − cy), cy + (ox + x − cx)): the green square's centre is shown there.
      const [w2, h2] = [Math.round(a.w / 2), Math.round(a.h / 2)];
      await setView(page, { z: 1, ox: w2 - 100, oy: h2 - 100, r: Math.PI / 2 });
      const [gx, gy] = [80, 160];
      const sx = a.w / 2 - (h2 - 100 + gy - a.h / 2);
      const sy = a.h / 2 + (w2 - 100 + gx - a.w / 2);
      expect(await screenRgb(page, Math.floor(sx), Math.floor(sy), 1, 1)).toEqual([0x11, 0xaa, 0x44]);
    });
  });
}

test("the view passes over a software WebGL2 by itself and says so in the status bar", async ({ page }) => {
  await openPainted(page);
  const renderer = await page.evaluate(() => {
    const gl = document.createElement("canvas").getContext("webgl2");
    const info = gl?.getExtension("WEBGL_debug_renderer_info");
    return gl && info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : null;
  });
  const software = renderer === null || /swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  await expect(page.locator(".view-stage")).toHaveAttribute("data-display", software ? "2d" : "webgl2");
  await expect(marker(page)).toHaveText(software ? "CPU · Canvas 2D" : "GPU · WebGL2");
  if (renderer && software) expect(await marker(page).getAttribute("title")).toContain(`runs on the processor (${renderer})`);
});

test("a lost WebGL2 context never leaves the picture blank, and its return uploads the whole picture", async () => {
  const browser = await launch("webgl2");
  try {
    const page = await browser.newPage();
    await openPainted(page, forcing("webgl2"));
    const stage = page.locator(".view-stage");
    await expect(stage).toHaveAttribute("data-display", "webgl2");
    await setView(page, { z: 1, ox: 12, oy: 8, r: 0, fitted: false });
    const region = { x: 0, y: 0, w: 320, h: 220 };
    expect(await mismatches(page, 12, 8, region)).toBe(0);

    // The graphics card takes the context away, as a driver reset does.
    await page.evaluate(() => {
      const gl = (document.querySelector(".view-gl") as HTMLCanvasElement).getContext("webgl2") as WebGL2RenderingContext;
      const lose = gl.getExtension("WEBGL_lose_context") as WEBGL_lose_context;
      (window as unknown as { lose: WEBGL_lose_context }).lose = lose;
      lose.loseContext();
    });
    await expect(stage).toHaveAttribute("data-display", "2d");
    await expect(marker(page)).toHaveText("CPU · Canvas 2D");
    await setView(page, {});
    expect(await mismatches(page, 12, 8, region)).toBe(0);

    // Paint changes while the context is away, then it comes back: every tile is uploaded anew.
    await page.evaluate(async () => {
      const main = await import(new URL("js/main.js", document.baseURI).href);
      const engine = await main.loadEngine();
      const doc = engine.doc(main.App.doc.id);
      engine.debugFillRect(doc.id, doc.active, { x: 100, y: 100, w: 90, h: 60 }, "#dd8800");
      engine.pushHistory(doc.id, "Brush", "brush");
    });
    await setView(page, {});
    expect(await mismatches(page, 12, 8, region)).toBe(0);
    await page.evaluate(() => (window as unknown as { lose: WEBGL_lose_context }).lose.restoreContext());
    await expect(stage).toHaveAttribute("data-display", "webgl2");
    await expect(marker(page)).toHaveText("GPU · WebGL2");
    await setView(page, {});
    expect(await mismatches(page, 12, 8, region)).toBe(0);
    expect(await screenRgb(page, 12 + 120, 8 + 120, 1, 1)).toEqual([0xdd, 0x88, 0x00]);
  } finally {
    await browser.close();
  }
});

interface Seen {
  call: string;
  x?: number;
  y?: number;
  sx?: number;
  sy?: number;
  pressure?: number;
  tilt?: number;
  type?: string;
  button?: number;
  t?: number;
  id?: number;
  coalesced?: Seen[];
  predicted?: Seen[];
}

/** Registers a tool that records every call it gets, and makes it the active tool. */
async function probeTool(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const seen: unknown[] = [];
    (window as unknown as { seen: unknown[] }).seen = seen;
    type S = { x: number; y: number; sx: number; sy: number; pressure: number; tilt: number; type: string; button: number; t: number; e: PointerEvent };
    const keep = (s: S) => ({ x: s.x, y: s.y, sx: s.sx, sy: s.sy, pressure: s.pressure, tilt: s.tilt, type: s.type, button: s.button, t: s.t, id: s.e.pointerId });
    main.TOOLS.probe = {
      down: (s: S) => seen.push({ call: "down", ...keep(s) }),
      move: (s: S, c: S[], p: S[]) => seen.push({ call: "move", ...keep(s), coalesced: c.map(keep), predicted: p.map(keep) }),
      up: (s: S) => seen.push({ call: "up", ...keep(s) }),
      cancel: () => seen.push({ call: "cancel" }),
    };
    main.App.toolId = "probe";
  });
}

const takeSeen = (page: Page): Promise<Seen[]> =>
  page.evaluate(() => (window as unknown as { seen: Seen[] }).seen.splice(0));

test("pen samples reach the active tool with position, pressure, tilt, time, coalesced and predicted points", async ({ page }) => {
  await openPainted(page);
  await setView(page, { z: 2, ox: 10, oy: 20, r: 0, fitted: false });
  await probeTool(page);
  const a = await areaOrigin(page);
  const cdp = await page.context().newCDPSession(page);
  const pen = (type: "mousePressed" | "mouseMoved" | "mouseReleased", x: number, y: number, force: number) =>
    cdp.send("Input.dispatchMouseEvent", {
      type, x: a.x + x, y: a.y + y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1,
      pointerType: "pen", force, tiltX: 30, tiltY: 40,
    });
  await pen("mousePressed", 110, 220, 0);
  await pen("mouseMoved", 130, 240, 0.7);
  await pen("mouseReleased", 130, 240, 0);
  const seen = await takeSeen(page);
  expect(seen.map((s) => s.call)).toEqual(["down", "move", "up"]);
  // The platform derives the altitude from the tilt angles: tilt = 1 − altitude / (π/2).
  const altitude = Math.atan(1 / Math.hypot(Math.tan(Math.PI / 6), Math.tan((40 * Math.PI) / 180)));
  const tilt = 1 - altitude / (Math.PI / 2);
  const [down, move, up] = seen as [Seen, Seen, Seen];
  expect(down).toMatchObject({ type: "pen", pressure: 0.5, button: 0 });
  expect(down.tilt).toBeCloseTo(tilt, 3);
  expect(down.x).toBeCloseTo(50, 0);
  expect(down.y).toBeCloseTo(100, 0);
  expect(move.pressure).toBeCloseTo(0.7, 2);
  expect(move.x).toBeCloseTo(60, 0);
  expect(move.coalesced?.at(-1)).toMatchObject({ x: move.x, y: move.y, t: move.t });
  expect(up.t).toBeGreaterThanOrEqual(down.t as number);

  // A move carrying gathered and predicted points hands each over as a sample with its own time.
  const times = await page.evaluate(() => {
    const over = document.querySelector(".view-over") as HTMLElement;
    const r = over.getBoundingClientRect();
    const ev = (type: string, x: number, y: number, extra: PointerEventInit = {}) =>
      new PointerEvent(type, { pointerId: 7, pointerType: "pen", clientX: r.left + x, clientY: r.top + y, pressure: 0.3, buttons: 1, bubbles: true, ...extra });
    over.dispatchEvent(ev("pointerdown", 30, 40));
    const gathered = [ev("pointermove", 32, 40), ev("pointermove", 34, 42), ev("pointermove", 36, 44)];
    const predicted = [ev("pointermove", 40, 48)];
    over.dispatchEvent(ev("pointermove", 36, 44, { coalescedEvents: gathered, predictedEvents: predicted }));
    over.dispatchEvent(ev("pointerup", 36, 44, { buttons: 0 }));
    return [...gathered, ...predicted].map((e) => e.timeStamp);
  });
  const [, synthMove] = (await takeSeen(page)) as [Seen, Seen];
  expect(synthMove.coalesced?.map((s) => [s.sx, s.sy, s.pressure, s.t])).toEqual([
    [32, 40, Math.fround(0.3), times[0]],
    [34, 42, Math.fround(0.3), times[1]],
    [36, 44, Math.fround(0.3), times[2]],
  ]);
  expect(synthMove.predicted?.map((s) => [s.x, s.y, s.t])).toEqual([[15, 14, times[3]]]);
});

test("losing the pointer capture or the window mid-drag ends the tool's drag once, where the pen was last seen", async ({ page }) => {
  await openPainted(page);
  await probeTool(page);
  const a = await areaOrigin(page);
  const cdp = await page.context().newCDPSession(page);
  const pen = (type: "mousePressed" | "mouseMoved" | "mouseReleased", x: number, buttons = 1) =>
    cdp.send("Input.dispatchMouseEvent", { type, x: a.x + x, y: a.y + 200, button: "left", buttons, clickCount: 1, pointerType: "pen", force: 0.5 });
  await pen("mousePressed", 100);
  const [down] = await takeSeen(page);
  // The view holds the pen's capture; the platform takes it away (as when another window grabs it).
  const held = await page.evaluate((id) => {
    const over = document.querySelector(".view-over") as HTMLElement;
    const had = over.hasPointerCapture(id);
    over.dispatchEvent(new PointerEvent("lostpointercapture", { pointerId: id, pointerType: "pen" }));
    return had;
  }, down?.id as number);
  expect(held).toBe(true);
  await pen("mouseMoved", 120);
  await pen("mouseReleased", 120, 0);
  const lost = await takeSeen(page);
  expect(lost.map((s) => s.call)).toEqual(["up"]);
  expect(lost[0]?.sx).toBe(down?.sx);

  await pen("mousePressed", 100);
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  await pen("mouseMoved", 120);
  await pen("mouseReleased", 120, 0);
  const blurred = await takeSeen(page);
  expect(blurred.map((s) => s.call)).toEqual(["down", "up"]);
  expect(blurred[1]?.sx).toBe(blurred[0]?.sx);
});

test("Ctrl+Alt+R shows the rulers; a guide dragged from the top ruler into the view is placed, one released over the ruler is not", async ({ page }) => {
  await openPainted(page);
  const rulerHeight = async () => (await page.locator(".ruler-h").boundingBox())?.height ?? 0;
  expect(await rulerHeight()).toBe(0);
  await page.keyboard.press("Control+Alt+r");
  await expect.poll(rulerHeight).toBe(20);
  await setView(page, { z: 1, ox: 30, oy: 40, r: 0, fitted: false });
  const ruler = await page.locator(".ruler-h").boundingBox();
  const a = await areaOrigin(page);
  if (!ruler) throw new Error("no ruler");
  await page.mouse.move(a.x + 200, ruler.y + 10);
  await page.mouse.down();
  await page.mouse.move(a.x + 200, a.y + 140, { steps: 5 });
  await page.mouse.up();
  await page.mouse.move(a.x + 300, ruler.y + 10);
  await page.mouse.down();
  await page.mouse.move(a.x + 300, a.y + 60, { steps: 3 });
  await page.mouse.move(a.x + 300, ruler.y + 5, { steps: 3 });
  await page.mouse.up();
  const got = await page.evaluate(async () => {
    const main = await import(new URL("js/main.js", document.baseURI).href);
    const engine = await main.loadEngine();
    const doc = engine.doc(main.App.doc.id);
    return { guides: engine.docGuides(doc.id), label: doc.history[doc.hIndex].label };
  });
  expect(got).toEqual({ guides: { h: [100], v: [] }, label: "Guide placed" });

  // The same keys hide them again, the View menu's check mark following.
  await page.keyboard.press("Control+Alt+r");
  await expect.poll(rulerHeight).toBe(0);
  await page.getByRole("button", { name: "Sight View" }).click();
  await expect(page.getByRole("menuitemcheckbox", { name: "Rulers Show rulers" })).toHaveAttribute("aria-checked", "false");
});
