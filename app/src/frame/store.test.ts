// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// STORE_KEY is read when the module loads, as it is after the start page named it.
async function loadStore(prefix?: string) {
  vi.resetModules();
  if (prefix === undefined) delete window.TARNEL_STORE;
  else window.TARNEL_STORE = prefix;
  const storeMod = await import("./store");
  const messages = await import("./messages");
  return { ...storeMod, ...messages };
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("store", () => {
  it("keeps values under the start page's prefix, or gp2. when it names none", async () => {
    const { store, STORE_KEY } = await loadStore("kin1.");
    expect(STORE_KEY).toBe("kin1.");
    store.set("prefs", { zoom: 2, names: ["a"] });
    expect(localStorage.getItem("kin1.prefs")).toBe('{"zoom":2,"names":["a"]}');
    expect(store.get("prefs", null)).toEqual({ zoom: 2, names: ["a"] });

    expect((await loadStore()).STORE_KEY).toBe("gp2.");
  });

  it.each([
    ["absent", null],
    ["not JSON", "{zoom: 2"],
    ["empty", ""],
  ])("reads the default when the stored text is %s", async (_case, text) => {
    const { store } = await loadStore("kin1.");
    if (text !== null) localStorage.setItem("kin1.prefs", text);
    expect(store.get("prefs", { zoom: 1 })).toEqual({ zoom: 1 });
  });

  it("reads the default when the storage itself cannot be read", async () => {
    const { store } = await loadStore("kin1.");
    localStorage.setItem("kin1.tier", "1");
    vi.spyOn(localStorage, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(store.get("tier", 3)).toBe(3);
  });

  it("a failed background write neither throws nor goes unlogged, and shows no toast", async () => {
    const { store, LOG } = await loadStore("kin1.");
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    expect(store.set("layout", { a: 1 })).toBe(false);
    expect(LOG.at(-1)).toMatch(/Could not save the setting "layout": The quota has been exceeded\.$/);
    expect(document.getElementById("toast")?.hidden ?? true).toBe(true);
  });

  it("a failed save the user started is logged and shown", async () => {
    vi.useFakeTimers();
    const { store, LOG } = await loadStore("kin1.");
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    expect(store.set("prefs", { a: 1 }, { user: true })).toBe(false);
    expect(LOG.at(-1)).toContain('"prefs"');
    expect(document.getElementById("toast")?.textContent).toBe(
      "Could not save your settings: The quota has been exceeded.",
    );
  });

  it("a value JSON cannot hold is refused and logged, not stored as garbage", async () => {
    const { store, LOG } = await loadStore("kin1.");
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(store.set("a", loop)).toBe(false);
    expect(store.set("b", undefined)).toBe(false);
    expect(localStorage.length).toBe(0);
    expect(LOG).toHaveLength(2);
  });
});
