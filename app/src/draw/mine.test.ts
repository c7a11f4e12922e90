// @vitest-environment happy-dom
import { IDBFactory } from "fake-indexeddb";
import "fake-indexeddb/auto";
import { Blob as NodeBlob } from "node:buffer";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A fresh database and fresh modules per test: the cached connection, the waiting writes and
// the "told the user" mark all start unset.
async function fresh() {
  globalThis.indexedDB = new IDBFactory();
  vi.resetModules();
  const mine = await import("./mine");
  const frame = await import("../frame");
  return { ...mine, IDB: frame.IDB, LOG: frame.LOG };
}

const toastText = () => document.getElementById("toast")?.textContent ?? "";

beforeEach(() => {
  document.body.innerHTML = "";
  // The object-store fake clones records with Node's structured clone, which carries Node's own
  // Blobs (as a browser's store carries the browser's).
  globalThis.Blob = NodeBlob as unknown as typeof Blob;
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("personal brushes in the object store", () => {
  it("waits 400 ms after the last change, stores a snapshot, and writes at once when hidden", async () => {
    const m = await fresh();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const def = { id: "my-a", name: "Ink", size: 5 };
    m.saveMyBrushSoon(def);
    def.size = 9;
    m.saveMyBrushSoon({ ...def });
    vi.advanceTimersByTime(399);
    vi.useRealTimers();
    expect(await m.IDB.get("kv", "kinbrush:my-a")).toBeUndefined();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    m.saveMyBrushSoon({ id: "my-b", name: "Chalk" });
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    vi.useRealTimers();
    await vi.waitFor(async () => expect(await m.IDB.get("kv", "kinbrush:my-b")).toBeDefined());
    const stored = (await m.IDB.get("kv", "kinbrush:my-a")) as { kind: string; def: unknown; t: number };
    expect(stored.kind).toBe("kinbrush");
    expect(stored.def).toEqual({ id: "my-a", name: "Ink", size: 9 });
    expect(typeof stored.t).toBe("number");
  });

  it("reports a failed write to the user once, logs every one, and does not look kept", async () => {
    const m = await fresh();
    const put = vi.spyOn(m.IDB, "put").mockRejectedValue(new Error("quota exceeded"));
    expect(await m.saveMyBrush({ id: "my-a", name: "Ink" })).toBe(false);
    expect(await m.saveMyBrush({ id: "my-b", name: "Chalk" })).toBe(false);
    expect(m.isBrushKept("my-a")).toBe(false);
    expect(m.isBrushKept("my-b")).toBe(false);
    expect(m.LOG.filter((l) => l.endsWith("Could not keep brush: quota exceeded"))).toHaveLength(2);
    expect(toastText()).toContain("Ink");
    expect(toastText()).toContain("could not be kept");
    document.getElementById("toast")!.textContent = "";
    expect(await m.saveMyBrush({ id: "my-a", name: "Ink" })).toBe(false);
    expect(toastText()).toBe("");  // once, not on every retry

    put.mockRestore();
    expect(await m.saveMyBrush({ id: "my-a", name: "Ink" })).toBe(true);
    expect(m.isBrushKept("my-a")).toBe(true);
    expect(m.isBrushKept("my-b")).toBe(false);
  });

  it("loads brushes, tips and grains, skipping entries of the wrong shape", async () => {
    const m = await fresh();
    const png = new Uint8Array([137, 80, 78, 71]);
    await m.IDB.put("kv", { kind: "kinbrush", def: { id: "my-a" }, t: 1 }, "kinbrush:my-a");
    await m.IDB.put("kv", { kind: "kinbrush" }, "kinbrush:broken");
    await m.IDB.put("kv", { kind: "kin-tip", blob: new Blob([png]) }, "kin-tip:L1");
    await m.IDB.put("kv", { kind: "kin-tip", blob: "not a blob" }, "kin-tip:L2");
    await m.IDB.put("kv", { kind: "kin-grain", blob: new Blob([png]) }, "kin-grain:L3");
    await m.IDB.put("kv", { kind: "font" }, "font:Karla|400|0");
    const got = await m.loadMyMaterial();
    expect(got.brushes).toEqual([{ key: "kinbrush:my-a", def: { id: "my-a" } }]);
    expect(got.tips).toEqual([{ id: "L1", png }]);
    expect(got.grains).toEqual([{ id: "L3", png }]);
  });

  it("an unreadable store gives empty lists", async () => {
    const m = await fresh();
    vi.spyOn(m.IDB, "family").mockRejectedValue(new Error("gone"));
    expect(await m.loadMyMaterial()).toEqual({ brushes: [], tips: [], grains: [] });
  });

  it("keeps tip and grain pictures as PNG blobs, reads them back, and forgets them", async () => {
    const m = await fresh();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    m.keepImage("tip", "L9", new Uint8Array([1, 2, 3]));
    m.keepImage("grain", "L8", new Uint8Array([4, 5]));
    vi.advanceTimersByTime(400);
    vi.useRealTimers();
    await vi.waitFor(async () => expect(await m.IDB.get("kv", "kin-grain:L8")).toBeDefined());
    const stored = (await m.IDB.get("kv", "kin-tip:L9")) as { kind: string; blob: Blob };
    expect(stored.kind).toBe("kin-tip");
    expect(stored.blob.type).toBe("image/png");
    const back = await m.loadMyMaterial();
    expect(back.tips).toEqual([{ id: "L9", png: new Uint8Array([1, 2, 3]) }]);
    expect(back.grains).toEqual([{ id: "L8", png: new Uint8Array([4, 5]) }]);
    await m.forgetImage("tip", "L9");
    expect(await m.IDB.get("kv", "kin-tip:L9")).toBeUndefined();
  });
});
