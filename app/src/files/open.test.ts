// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Engine } from "../engine";
import { App } from "../frame/app";
import { engineFailed, useEngine } from "../frame/docs";
import * as messages from "../frame/messages";
import { couldNotOpen, openFiles } from "./io";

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

let toasts: string[];
beforeEach(() => {
  toasts = [];
  vi.spyOn(messages, "toast").mockImplementation((m) => void toasts.push(String(m)));
  App.docs = [];
  App.doc = null;
});
afterEach(() => {
  useEngine(null);
  vi.restoreAllMocks();
});

describe("openFiles", () => {
  it("opens file by file: each failure is reported by name and the rest still open", async () => {
    const engine = fakeEngine();
    useEngine(engine as unknown as Engine);
    const unreadable = project("gone.gpell");
    unreadable.arrayBuffer = () => Promise.reject(new DOMException("The file was moved.", "NotFoundError"));
    await openFiles([broken("moth.gpell"), project("a.gpell"), new File(["x"], "notes.txt"), unreadable, project("b.gpell")]);
    expect(toasts).toEqual([
      "Could not open moth.gpell: this is not a scroll",
      couldNotOpen("notes.txt", "only scrolls (.gpell) open here so far"),
      "Could not open gone.gpell: The file was moved.",
    ]);
    expect(App.docs.map((d) => d.id)).toEqual(["D1", "D2"]);
    expect(App.doc?.id).toBe("D2");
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
    expect(toasts).toEqual(["Could not open early-broken.gpell: this is not a scroll"]);
  });

  it("reports every file when the engine cannot start", async () => {
    useEngine(null);
    const opening = openFiles([project("a.gpell"), project("b.gpell")]);
    engineFailed("The engine could not start: out of memory");
    await opening;
    expect(toasts).toEqual([
      "Could not open a.gpell: The engine could not start: out of memory",
      "Could not open b.gpell: The engine could not start: out of memory",
    ]);
    expect(App.docs).toEqual([]);
  });
});
