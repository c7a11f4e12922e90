// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import type { Engine, PrefsLoad } from "../engine";
import { Bus, STORE_KEY } from "../frame";
import { loadPrefs } from "./prefs";

/** An engine whose loadPrefs answers as scripted and remembers what it was handed. */
function engineAnswering(load: PrefsLoad) {
  const handed: unknown[] = [];
  const engine = {
    loadPrefs: (stored: unknown) => {
      handed.push(stored);
      return load;
    },
  } as unknown as Engine;
  return { engine, handed };
}

let heard = 0;
Bus.on("prefs", () => (heard += 1));

beforeEach(() => {
  localStorage.clear();
  heard = 0;
});

describe("loadPrefs", () => {
  it("hands the stored record over and writes back what the first-run steps changed", () => {
    localStorage.setItem(`${STORE_KEY}prefs`, JSON.stringify({ gridSize: 9 }));
    const { engine, handed } = engineAnswering({
      prefs: { gridSize: 9, checker: "light", penBarrel: "wheel" },
      storeNow: { gridSize: 9, checker: "light" },
      emitPrefs: true,
    });
    expect(loadPrefs(engine)).toEqual({ gridSize: 9, checker: "light", penBarrel: "wheel" });
    expect(handed).toEqual([{ gridSize: 9 }]);
    expect(JSON.parse(localStorage.getItem(`${STORE_KEY}prefs`) ?? "null")).toEqual({ gridSize: 9, checker: "light" });
    expect(heard).toBe(1);
  });

  it("hands over an empty record when nothing readable is stored, and writes nothing when nothing changed", () => {
    localStorage.setItem(`${STORE_KEY}prefs`, "{not json");
    const { engine, handed } = engineAnswering({ prefs: { gridSize: 64 }, emitPrefs: false });
    loadPrefs(engine);
    expect(handed).toEqual([{}]);
    expect(localStorage.getItem(`${STORE_KEY}prefs`)).toBe("{not json");
    expect(heard).toBe(0);
  });
});
