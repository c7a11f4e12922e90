// The settings store: small values kept as JSON in localStorage under this edition's prefix.
import { log, toast } from "./messages";

/** The prefix of every settings key, named by the start page; "gp2." when it names none. */
export const STORE_KEY: string =
  (typeof window !== "undefined" ? window.TARNEL_STORE : undefined) ?? "gp2.";

export interface StoreSetOptions {
  /**
   * The user asked for this save (a button, a dialog's OK): a failure is also shown as a toast.
   * Background saves only log.
   */
  user?: boolean;
}

function storage(): Storage {
  return globalThis.localStorage;
}

export const store = {
  /**
   * The stored value of `key`, or `fallback` when it is absent, its text is not valid JSON, or
   * the storage cannot be read.
   */
  get<T>(key: string, fallback: T): T {
    try {
      const text = storage().getItem(STORE_KEY + key);
      if (text === null) return fallback;
      return JSON.parse(text) as T;
    } catch {
      return fallback;
    }
  },

  /**
   * Stores `value` as JSON. Never throws: a failure (storage full or unavailable, a value JSON
   * cannot hold) is logged, and also shown when the user started the save. Yields whether the
   * value was written.
   */
  set(key: string, value: unknown, options: StoreSetOptions = {}): boolean {
    try {
      const text = JSON.stringify(value);
      if (text === undefined) throw new TypeError("the value cannot be stored as JSON");
      storage().setItem(STORE_KEY + key, text);
      return true;
    } catch (err) {
      const reason = err instanceof Error ? err.message : String(err);
      log(`Could not save the setting "${key}": ${reason}`);
      if (options.user) toast(`Could not save your settings: ${reason}`);
      return false;
    }
  },
};
