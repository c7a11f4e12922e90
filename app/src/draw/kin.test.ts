// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The settings prefix defaults to "gp2." when the start page names none.
const KEY = "gp2.kindra";

async function fresh() {
  vi.resetModules();
  return import("./kin");
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("loadKIN", () => {
  const cases: { name: string; stored: string | null; stabAmt: number; extra?: (k: Record<string, unknown>) => void }[] = [
    { name: "an old record with the old default of 30 gets 15", stored: '{"stabAmt":30,"stab":"rope"}', stabAmt: 15 },
    { name: "an old record with 40 keeps it", stored: '{"stabAmt":40}', stabAmt: 40 },
    { name: "a migrated record keeps 30", stored: '{"stabAmt":30,"v2":true}', stabAmt: 30 },
    { name: "invalid JSON gives the defaults", stored: "{stabAmt:", stabAmt: 15 },
    { name: "a list gives the defaults", stored: "[1,2]", stabAmt: 15 },
    { name: "nothing stored gives the defaults", stored: null, stabAmt: 15 },
    {
      name: "a stored nested record replaces the default one whole",
      stored: '{"gestures":{"tap2":false},"brushFor":{"kbrush":"gpen"}}',
      stabAmt: 15,
      extra: (k) => {
        expect(k.gestures).toEqual({ tap2: false });
        expect(k.brushFor).toEqual({ kbrush: "gpen" });
        expect(k.holdMs).toBe(550);
      },
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      if (c.stored !== null) localStorage.setItem(KEY, c.stored);
      const { loadKIN } = await fresh();
      const k = loadKIN();
      expect(k.stabAmt).toBe(c.stabAmt);
      expect(k.v2).toBe(true);
      // The migration mark is written at once, with the migrated amount.
      const written = JSON.parse(localStorage.getItem(KEY) ?? "null") as { v2: boolean; stabAmt: number };
      expect(written.v2).toBe(true);
      expect(written.stabAmt).toBe(c.stabAmt);
      c.extra?.(k);
    });
  }
});

describe("saveKIN", () => {
  it("writes 250 ms after the last change, or at once when the page is hidden", async () => {
    localStorage.setItem(KEY, '{"v2":true}');
    const kin = await fresh();
    kin.loadKIN();
    kin.KIN.stabAmt = 60;
    kin.saveKIN();
    vi.advanceTimersByTime(200);
    kin.KIN.cat = "ink";
    kin.saveKIN();
    vi.advanceTimersByTime(200);
    expect(localStorage.getItem(KEY)).toBe('{"v2":true}');
    vi.advanceTimersByTime(50);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toMatchObject({ stabAmt: 60, cat: "ink" });

    kin.KIN.cat = "wet";
    kin.saveKIN();
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(JSON.parse(localStorage.getItem(KEY)!)).toMatchObject({ cat: "wet" });
  });
});
