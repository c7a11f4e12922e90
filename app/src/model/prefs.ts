// The preferences record: stored by the page under the settings key `prefs`, kept and checked
// by the engine, whose table of keys, defaults and ranges is the only one.
import type { Engine, Prefs } from "../engine";
import { Bus, store } from "../frame";

export const PREFS_KEY = "prefs";

/**
 * Hands the stored record to the engine and takes back the valid one. Whatever the first-run
 * steps changed is written at once; when they saved the record, listeners of `prefs` hear of it.
 */
export function loadPrefs(engine: Engine): Prefs {
  const load = engine.loadPrefs(store.get<unknown>(PREFS_KEY, {}));
  if (load.storeNow) store.set(PREFS_KEY, load.storeNow);
  if (load.emitPrefs) Bus.emit("prefs");
  return load.prefs;
}

/** Writes the whole record back; `prefs` is emitted once it is stored. */
export function savePrefs(engine: Engine, options: { user?: boolean } = {}): void {
  engine.savePrefs((record) => store.set(PREFS_KEY, record, options));
}
