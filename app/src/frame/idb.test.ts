import { IDBFactory } from "fake-indexeddb";
import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";

// Each test gets an empty IndexedDB and a fresh module, so the cached connection starts unset.
async function freshIDB() {
  globalThis.indexedDB = new IDBFactory();
  vi.resetModules();
  return (await import("./idb")).IDB;
}

beforeEach(() => {
  vi.restoreAllMocks();
});

describe("IDB.open", () => {
  it("opens the default database once, with both stores, and shares the connection", async () => {
    const IDB = await freshIDB();
    const open = vi.spyOn(indexedDB, "open");
    const [a, b] = await Promise.all([IDB.open(), IDB.open()]);
    const c = await IDB.open();
    expect(open).toHaveBeenCalledTimes(1);
    expect(open).toHaveBeenCalledWith("gloam-pell", 1);
    expect(a).toBe(b);
    expect(a).toBe(c);
    expect([...a.objectStoreNames]).toEqual(["kv", "recent"]);
    expect(a.transaction("recent").store.keyPath).toBe("id");
    expect(a.transaction("kv").store.keyPath).toBeNull();
  });

  it("does not keep a failed open: the next call tries again", async () => {
    const IDB = await freshIDB();
    const real = indexedDB.open.bind(indexedDB);
    const open = vi
      .spyOn(indexedDB, "open")
      .mockImplementationOnce(() => {
        throw new DOMException("storage is off", "UnknownError");
      })
      .mockImplementation(real);
    await expect(IDB.open()).rejects.toThrow("storage is off");
    await expect(IDB.open()).resolves.toBeDefined();
    expect(open).toHaveBeenCalledTimes(2);
  });
});

describe("records", () => {
  it("put, get, del and all, with in-line keys in recent and caller keys in kv", async () => {
    const IDB = await freshIDB();
    expect(await IDB.put("recent", { id: "b", name: "Second" })).toBe("b");
    await IDB.put("recent", { id: "a", name: "First" });
    expect(await IDB.put("kv", { kind: "font" }, "font:Karla|400|0")).toBe("font:Karla|400|0");

    expect(await IDB.get("recent", "a")).toEqual({ id: "a", name: "First" });
    expect(await IDB.get("kv", "missing")).toBeUndefined();
    expect(await IDB.all("recent")).toEqual([
      { id: "a", name: "First" },
      { id: "b", name: "Second" },
    ]);

    await IDB.del("recent", "a");
    expect(await IDB.all("recent")).toEqual([{ id: "b", name: "Second" }]);
    // A kv write without a key is refused by the store itself.
    await expect(IDB.put("kv", { kind: "x" })).rejects.toHaveProperty("name", "DataError");
  });

  it("tx yields the action's result after the transaction completes, and fails with the store's error", async () => {
    const IDB = await freshIDB();
    const key = await IDB.tx("kv", "readwrite", (os) => {
      void os.put({ n: 1 }, "scratch");
      return os.put({ n: 2 }, "recover:D1");
    });
    expect(key).toBe("recover:D1");
    expect(await IDB.get("kv", "scratch")).toEqual({ n: 1 });

    await IDB.put("recent", { id: "r1" });
    await expect(IDB.tx("recent", "readwrite", (os) => os.add({ id: "r1" }))).rejects.toHaveProperty(
      "name",
      "ConstraintError",
    );
    // The failed transaction changed nothing.
    expect(await IDB.all("recent")).toEqual([{ id: "r1" }]);
  });
});

describe("IDB.family", () => {
  it("lists one key family in key order by its key range, without the neighbours", async () => {
    const IDB = await freshIDB();
    const keys = ["kin-tip:t1", "kinbrush", "kinbrush:b2", "kinbrush:b1", "kinbrush;", "kinbrushes:x", "kinbrush:\u00e9", "a"];
    for (const k of keys) await IDB.put("kv", { key: k }, k);

    const getAll = vi.spyOn(IDBObjectStore.prototype, "getAll");
    const listed = await IDB.family("kinbrush:");
    expect(listed.map((r) => r.key)).toEqual(["kinbrush:b1", "kinbrush:b2", "kinbrush:\u00e9"]);
    expect(listed.every((r) => (r.value as { key: string }).key === r.key)).toBe(true);
    // Read through a key range, not the whole store.
    expect(getAll).toHaveBeenCalledOnce();
    expect(getAll.mock.calls[0]?.[0]).toBeInstanceOf(IDBKeyRange);

    expect(await IDB.family("font:")).toEqual([]);
  });
});
