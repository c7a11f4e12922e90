// The object store: larger records in IndexedDB, one database per edition, opened lazily.
import { type IDBPDatabase, type IDBPObjectStore, openDB } from "idb";

/** The database named by the start page; "gloam-pell" when it names none. */
export const DB_NAME: string = (typeof window !== "undefined" ? window.TARNEL_DB : undefined) ?? "gloam-pell";
export const DB_VERSION = 1;

/** `recent`: records keyed by their `id`. `kv`: records under keys the caller gives. */
export type StoreName = "recent" | "kv";

export type Store<Mode extends IDBTransactionMode> = IDBPObjectStore<unknown, [StoreName], StoreName, Mode>;

let pending: Promise<IDBPDatabase> | null = null;

// An async function, so an open that throws at once (storage disabled) still comes back as a
// failed promise rather than an exception. `gone` runs when the connection stops being usable.
async function connect(gone: () => void): Promise<IDBPDatabase> {
  const opening: Promise<IDBPDatabase> = openDB(DB_NAME, DB_VERSION, {
    upgrade(db) {
      db.createObjectStore("recent", { keyPath: "id" });
      db.createObjectStore("kv");
    },
    // Another page wants a newer version: let it, and reopen on the next call.
    blocking() {
      void opening.then((db) => db.close());
      gone();
    },
    terminated: gone,
  });
  return opening;
}

/** Drops the cached connection, if it is still the one given. */
function forget(which: Promise<IDBPDatabase>): void {
  if (pending === which) pending = null;
}

export const IDB = {
  /**
   * The database. Every caller shares one connection: the pending open is cached, so calls made
   * while it is still opening wait for the same one. A failed open is forgotten so the next call
   * tries again, and so is a connection the browser closed.
   */
  open(): Promise<IDBPDatabase> {
    if (!pending) {
      const p: Promise<IDBPDatabase> = connect(() => forget(p)).catch((err: unknown) => {
        forget(p);
        throw err;
      });
      pending = p;
    }
    return pending;
  },

  /** Writes a record; `key` is needed for `kv` and must be left out for `recent`. Yields the key. */
  async put(store: StoreName, value: unknown, key?: IDBValidKey): Promise<IDBValidKey> {
    const db = await IDB.open();
    return db.put(store, value, key);
  },

  async get<T = unknown>(store: StoreName, key: IDBValidKey): Promise<T | undefined> {
    const db = await IDB.open();
    return (await db.get(store, key)) as T | undefined;
  },

  async del(store: StoreName, key: IDBValidKey): Promise<void> {
    const db = await IDB.open();
    await db.delete(store, key);
  },

  /** Every value of the store in key order (values only). */
  async all<T = unknown>(store: StoreName): Promise<T[]> {
    const db = await IDB.open();
    return (await db.getAll(store)) as T[];
  },

  /**
   * Runs `action` on the store inside one transaction and yields what it returned once the
   * transaction has completed. A failed request or an aborted transaction fails the call with
   * the store's own error.
   */
  async tx<T, Mode extends IDBTransactionMode = "readonly">(
    store: StoreName,
    mode: Mode,
    action: (os: Store<Mode>) => Promise<T> | T,
  ): Promise<T> {
    const db = await IDB.open();
    const t = db.transaction(store, mode);
    const [result] = await Promise.all([action(t.store as unknown as Store<Mode>), t.done]);
    return result;
  },

  /**
   * Every record of one key family in `kv` ("kinbrush:", "font:", ...) with its key, in key
   * order. Reads only that family's key range, not the whole store.
   */
  async family<T = unknown>(prefix: string): Promise<{ key: string; value: T }[]> {
    const range = familyRange(prefix);
    return IDB.tx("kv", "readonly", async (os) => {
      const [keys, values] = await Promise.all([os.getAllKeys(range), os.getAll(range)]);
      return keys.map((key, i) => ({ key: String(key), value: values[i] as T }));
    });
  },
};

/**
 * The keys that start with `prefix`: from the prefix itself up to the prefix followed by the
 * highest UTF-16 code unit. (A key whose next character is U+FFFF followed by more text would
 * fall outside; family keys are ids and names, which never hold that noncharacter.)
 */
export function familyRange(prefix: string): IDBKeyRange {
  return IDBKeyRange.bound(prefix, `${prefix}\uffff`);
}
