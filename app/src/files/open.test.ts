// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Engine } from "../engine";
import { App } from "../frame/app";
import { engineFailed, useEngine } from "../frame/docs";
import { FAIL_MS } from "../frame/commands";
import { LOG } from "../frame/messages";
import { couldNotOpen, engineStopped, LISTED_FAILURES, openFiles } from "./io";

/** An engine that opens any archive starting with "PK" and refuses the rest as the engine does. */
function fakeEngine() {
  let next = 0;
  return {
    openProject: vi.fn((bytes: Uint8Array, name: string) =>
      bytes[0] === 0x50 && bytes[1] === 0x4b
        ? { ok: true, value: { id: `D${++next}`, name } }
        : { ok: false, error: `Could not open ${name}: this is not a scroll` },
    ),
    pushHistory: vi.fn(() => true),
    doc: () => null,
    layers: () => null,
  };
}

const project = (name: string) => new File([new Uint8Array([0x50, 0x4b, 5, 6])], name);
const broken = (name: string) => new File([new Uint8Array([1, 2, 3])], name);

/** The lines the toast strip shows, or none while it is hidden. */
function toastLines(): string[] {
  const strip = document.getElementById("toast");
  return strip && !strip.hidden ? (strip.textContent ?? "").split("\n") : [];
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  App.docs = [];
  App.doc = null;
});
afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
  useEngine(null);
  LOG.splice(0);
  vi.restoreAllMocks();
});

describe("openFiles", () => {
  it("opens file by file: each failure is reported by name and the rest still open", async () => {
    const engine = fakeEngine();
    useEngine(engine as unknown as Engine);
    const unreadable = project("gone.gpell");
    unreadable.arrayBuffer = () => Promise.reject(new DOMException("The file was moved.", "NotFoundError"));
    await openFiles([broken("moth.gpell"), project("a.gpell"), new File(["x"], "notes.txt"), unreadable, project("b.gpell")]);
    const failures = [
      "Could not open moth.gpell: this is not a scroll",
      couldNotOpen("notes.txt", "only scrolls (.gpell) open here so far"),
      "Could not open gone.gpell: The file was moved.",
    ];
    expect(toastLines()).toEqual(failures);
    expect(LOG.map((line) => line.replace(/^\[[^\]]*\] /, ""))).toEqual(failures);
    expect(App.docs.map((d) => d.id)).toEqual(["D1", "D2"]);
    expect(App.doc?.id).toBe("D2");
    // Three lines stay up longer than one failure's toast would.
    vi.advanceTimersByTime(FAIL_MS);
    expect(toastLines()).toEqual(failures);
  });

  it("reads picked files one by one: one that cannot be read fails by name, the others open", async () => {
    useEngine(fakeEngine() as unknown as Engine);
    const handle = (name: string, file: () => Promise<File>) => ({ name, getFile: file });
    await openFiles([
      handle("a.gpell", async () => project("a.gpell")),
      handle("locked.gpell", () => Promise.reject(new DOMException("The file could not be read.", "NotReadableError"))),
      handle("b.gpell", async () => project("b.gpell")),
    ]);
    expect(toastLines()).toEqual(["Could not open locked.gpell: The file could not be read."]);
    expect(App.docs.map((d) => d.id)).toEqual(["D1", "D2"]);
  });

  it("lists many failures up to a limit, the rest counted and left to the message log", async () => {
    useEngine(fakeEngine() as unknown as Engine);
    const names = Array.from({ length: LISTED_FAILURES + 3 }, (_, i) => `torn${i}.gpell`);
    await openFiles(names.map(broken));
    const lines = toastLines();
    expect(lines).toHaveLength(LISTED_FAILURES + 1);
    expect(lines[0]).toBe("Could not open torn0.gpell: this is not a scroll");
    expect(lines.at(-1)).toBe("…and 3 more, listed in the message log.");
    expect(LOG).toHaveLength(names.length);
  });

  it("stops the batch when the engine aborts, saying once how many files were left", async () => {
    const engine = fakeEngine();
    const open = engine.openProject;
    engine.openProject = vi.fn((bytes: Uint8Array, name: string) => {
      if (name === "huge.gpell") throw new WebAssembly.RuntimeError("Aborted(OOM)");
      return open(bytes, name);
    });
    useEngine(engine as unknown as Engine);
    await openFiles([project("a.gpell"), project("huge.gpell"), project("b.gpell"), broken("c.gpell")]);
    expect(toastLines()).toEqual([couldNotOpen("huge.gpell", "the engine stopped working (Aborted(OOM))"), engineStopped(2)]);
    expect(engine.openProject).toHaveBeenCalledTimes(2);
    expect(App.docs.map((d) => d.id)).toEqual(["D1"]);
  });

  it("waits for the engine while it loads, then opens", async () => {
    useEngine(null);
    const opening = openFiles([project("early.gpell"), broken("early-broken.gpell")]);
    await Promise.resolve();
    expect(App.docs).toEqual([]);
    const engine = fakeEngine();
    useEngine(engine as unknown as Engine);
    await opening;
    expect(App.docs.map((d) => d.id)).toEqual(["D1"]);
    expect(toastLines()).toEqual(["Could not open early-broken.gpell: this is not a scroll"]);
  });

  it("reports every file when the engine cannot start", async () => {
    useEngine(null);
    const opening = openFiles([project("a.gpell"), project("b.gpell")]);
    engineFailed("The engine could not start: out of memory");
    await opening;
    expect(toastLines()).toEqual([
      "Could not open a.gpell: The engine could not start: out of memory",
      "Could not open b.gpell: The engine could not start: out of memory",
    ]);
    expect(App.docs).toEqual([]);
  });
});
