// @vitest-environment happy-dom
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { DocRecord, Engine } from "../engine";
import { App } from "../frame/app";
import { useEngine } from "../frame/docs";
import { type Sample, type Tool, TOOLS } from "./pointer";
import { installStage, paperOf, VIEW } from "./stage";

// How the view ends a drag when the pointer is cut off, driven by the platform's events on the
// view surface. The engine stands in with the one document the view asks about.

const doc: DocRecord = {
  id: "D1", name: "Drawing", w: 400, h: 300, dpi: 72, mode: "RGB", dirty: false, active: "L1", selected: ["L1"],
  history: [], hIndex: 0, historyBytes: 0, created: 0,
};
const engine = { doc: (id: string) => (id === doc.id ? doc : null), docGuides: () => ({ h: [], v: [] }), prefs: () => ({}) } as unknown as Engine;

/** What the tool heard: each call with the sample's view position. */
let heard: string[] = [];
const at = (s: Sample): string => `${s.sx},${s.sy}`;
const listener: Tool = {
  down: (s) => heard.push(`down ${at(s)}`),
  move: (s) => heard.push(`move ${at(s)}`),
  up: (s) => heard.push(`up ${at(s)}`),
  cancel: () => heard.push("cancel"),
};

beforeAll(() => {
  useEngine(engine);
  App.doc = { id: doc.id };
  App.docs = [App.doc];
  installStage(document.body.appendChild(document.createElement("div")), engine);
  TOOLS.paint = TOOLS.hand = listener;
  const p = paperOf(App.doc);
  if (p) Object.assign(p.view, { z: 1, ox: 0, oy: 0, r: 0, fitted: false });
});

beforeEach(() => {
  heard = [];
  App.toolId = "paint";
  VIEW.drag = null;
  VIEW.gesture = null;
  VIEW.ptrs.clear();
});

type Step =
  | [kind: "down" | "move" | "up" | "cancel" | "lost", id: number, x?: number, y?: number, type?: string]
  | [kind: "blur"];

function run(steps: Step[]): void {
  const over = VIEW.over as HTMLCanvasElement;
  for (const step of steps) {
    if (step[0] === "blur") {
      window.dispatchEvent(new FocusEvent("blur"));
      continue;
    }
    const [kind, pointerId, clientX = 0, clientY = 0, pointerType = "pen"] = step;
    const name = { down: "pointerdown", move: "pointermove", up: "pointerup", cancel: "pointercancel", lost: "lostpointercapture" }[kind];
    over.dispatchEvent(new PointerEvent(name, { pointerId, clientX, clientY, pointerType, button: kind === "down" ? 0 : -1, bubbles: true }));
  }
}

describe("a drag that is cut off", () => {
  const drawn: Step[] = [
    ["down", 1, 10, 10],
    ["move", 1, 20, 15],
    ["move", 1, 30, 20],
  ];
  const cases: { name: string; steps: Step[]; ends: string[] }[] = [
    { name: "released: up where it was released, once", steps: [...drawn, ["up", 1, 31, 21], ["lost", 1], ["blur"]], ends: ["up 31,21"] },
    // The platform reports a cancelled pointer at 0, 0; the stroke ends where the pen was seen.
    { name: "cancelled by the platform: up where last seen, once", steps: [...drawn, ["cancel", 1], ["lost", 1], ["up", 1, 0, 0]], ends: ["up 30,20"] },
    { name: "capture lost: up where last seen, once", steps: [...drawn, ["lost", 1], ["cancel", 1], ["blur"]], ends: ["up 30,20"] },
    { name: "the window loses focus: up where last seen, once", steps: [...drawn, ["blur"], ["move", 1, 50, 50], ["up", 1, 50, 50], ["lost", 1]], ends: ["up 30,20"] },
    { name: "another pointer's loss leaves the drag alone", steps: [...drawn, ["lost", 7], ["cancel", 7], ["up", 1, 32, 22]], ends: ["up 32,22"] },
  ];
  it.each(cases)("$name", ({ steps, ends }) => {
    run(steps);
    expect(heard).toEqual(["down 10,10", "move 20,15", "move 30,20", ...ends]);
    expect(VIEW.drag).toBeNull();
  });

  it("a second finger takes a finger's drag back, and the fingers lifting end nothing more", () => {
    run([
      ["down", 1, 10, 10, "touch"],
      ["move", 1, 20, 10, "touch"],
      ["down", 2, 80, 80, "touch"],
      ["cancel", 2],
      ["lost", 2],
      ["up", 1, 20, 10, "touch"],
      ["lost", 1],
      ["blur"],
    ]);
    expect(heard).toEqual(["down 10,10", "move 20,10", "cancel"]);
  });

  it("a pan cut off ends without the tool hearing of it", () => {
    App.toolId = "hand";
    run([["down", 1, 10, 10], ["move", 1, 40, 30], ["cancel", 1], ["lost", 1]]);
    expect(heard).toEqual([]);
    expect(VIEW.drag).toBeNull();
    const p = paperOf(App.doc as { id: string });
    expect([p?.view.ox, p?.view.oy]).toEqual([30, 20]);
  });
});
