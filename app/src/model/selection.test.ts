// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocRecord, Engine, Outcome, RectRecord } from "../engine";
import { App, Hooks } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { Commands } from "../frame/commands";
import { useEngine } from "../frame/docs";
import { installSelection, outlineRuns, type OutlineRun, setHideAnts, antsTicking, ANTS_MS } from "./selection";
import { installStage, VIEW } from "./stage";

// The page's side of selections: joining the engine's outline segments into runs the dash can
// flow along, the Select commands and their prompts, the hooks the frame asks, and the ants'
// timer. The engine stands in with a selection the test sets.

// ---- Outline runs ----

/**
 * Marching squares over a 0/1 mask with an empty border, sampled at cell centres: the segments an
 * engine outline is made of, one cell's worth at a time, in the code table's order.
 */
function marchingSquares(mask: number[][]): number[] {
  const on = (i: number, j: number): number => mask[j]?.[i] ?? 0;
  const out: number[] = [];
  for (let j = -1; j < mask.length; j++)
    for (let i = -1; i < (mask[0]?.length ?? 0); i++) {
      const code = on(i, j) * 8 + on(i + 1, j) * 4 + on(i + 1, j + 1) * 2 + on(i, j + 1);
      const top = [i + 1, j + 0.5];
      const right = [i + 1.5, j + 1];
      const bottom = [i + 1, j + 1.5];
      const left = [i + 0.5, j + 1];
      const seg = (a: number[], b: number[]): void => void out.push(...a, ...b);
      if (code === 1 || code === 14) seg(left, bottom);
      if (code === 2 || code === 13) seg(bottom, right);
      if (code === 3 || code === 12) seg(left, right);
      if (code === 4 || code === 11) seg(top, right);
      if (code === 5) (seg(left, top), seg(bottom, right));
      if (code === 6 || code === 9) seg(top, bottom);
      if (code === 7 || code === 8) seg(left, top);
      if (code === 10) (seg(top, right), seg(left, bottom));
    }
  return out;
}

/** A small deterministic generator, so a failing mask can be found again. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
}

/** The segments in a random order, each possibly the other way round, as the engine may give them. */
function shuffled(segs: number[], rnd: () => number): Float32Array {
  const list: number[][] = [];
  for (let i = 0; i < segs.length; i += 4) {
    const s = segs.slice(i, i + 4);
    list.push(rnd() < 0.5 ? s : [s[2], s[3], s[0], s[1]] as number[]);
  }
  for (let i = list.length - 1; i > 0; i--) {
    const k = Math.floor(rnd() * (i + 1));
    [list[i], list[k]] = [list[k] as number[], list[i] as number[]];
  }
  return new Float32Array(list.flat());
}

/** The straight lines a run is drawn with, the closing one included. */
function lines(run: OutlineRun): number[][] {
  const p = run.pts;
  const out: number[][] = [];
  for (let i = 0; i + 3 < p.length; i += 2) out.push(p.slice(i, i + 4));
  if (run.closed) out.push([p[p.length - 2], p[p.length - 1], p[0], p[1]] as number[]);
  return out;
}

const length = ([ax, ay, bx, by]: number[]): number => Math.hypot((bx as number) - (ax as number), (by as number) - (ay as number));

function onLine(x: number, y: number, [ax, ay, bx, by]: number[]): boolean {
  const [a, b, c, d] = [ax, ay, bx, by] as [number, number, number, number];
  const t = ((x - a) * (c - a) + (y - b) * (d - b)) / ((c - a) ** 2 + (d - b) ** 2);
  return t > 0 && t < 1 && Math.hypot(a + t * (c - a) - x, b + t * (d - b) - y) < 1e-6;
}

describe("outline runs", () => {
  it("a square's segments become one closed run of its four sides and four corner cuts", () => {
    const square = Array.from({ length: 10 }, () => Array<number>(10).fill(1));
    const runs = outlineRuns(shuffled(marchingSquares(square), random(1)));
    expect(runs).toHaveLength(1);
    expect(runs[0]?.closed).toBe(true);
    expect(runs[0]?.pts).toHaveLength(16);
  });

  it("random masks: every segment is drawn exactly once, on closed runs with fewer points", () => {
    for (let seed = 1; seed <= 40; seed++) {
      const rnd = random(seed);
      const mask = Array.from({ length: 12 }, () => Array.from({ length: 16 }, () => (rnd() < 0.45 ? 1 : 0)));
      const raw = marchingSquares(mask);
      const runs = outlineRuns(shuffled(raw, rnd));
      const drawn = runs.flatMap(lines);
      const segs: number[][] = [];
      for (let i = 0; i < raw.length; i += 4) segs.push(raw.slice(i, i + 4));
      expect(runs.every((r) => r.closed), `seed ${seed}`).toBe(true);
      const total = (ls: number[][]): number => ls.reduce((s, l) => s + length(l), 0);
      expect(total(drawn)).toBeCloseTo(total(segs), 6);
      for (const [ax, ay, bx, by] of segs) {
        const mx = ((ax as number) + (bx as number)) / 2;
        const my = ((ay as number) + (by as number)) / 2;
        expect(drawn.some((l) => onLine(mx, my, l)), `seed ${seed}: segment at ${mx}, ${my}`).toBe(true);
      }
      expect(runs.reduce((s, r) => s + r.pts.length / 2, 0)).toBeLessThanOrEqual(segs.length);
    }
  });

  it("an outline that does not close stays open, joined from end to end whichever segment comes first", () => {
    // An L: (0,0) → (2,0) → (2,2), in two pieces each, given middle-first and reversed.
    const segs = new Float32Array([1, 0, 2, 0, 2, 2, 2, 1, 0, 0, 1, 0, 2, 0, 2, 1]);
    const runs = outlineRuns(segs);
    expect(runs).toEqual([{ pts: [0, 0, 2, 0, 2, 2], closed: false }]);
  });
});

// ---- Commands, hooks and the ants ----

class RecordingPath {
  readonly ops: string[] = [];
  moveTo(x: number, y: number): void {
    this.ops.push(`M${x},${y}`);
  }
  lineTo(x: number, y: number): void {
    this.ops.push(`L${x},${y}`);
  }
  closePath(): void {
    this.ops.push("Z");
  }
}

const docA: DocRecord = {
  id: "A", name: "A", w: 40, h: 30, dpi: 72, mode: "RGB", dirty: false, active: "L1", selected: ["L1"],
  history: [], hIndex: 0, historyBytes: 0, created: 0,
};
const docB: DocRecord = { ...docA, id: "B", name: "B" };

/** The selection the stand-in engine reports, per document, and the operations it was asked for. */
const sel = new Map<string, RectRecord>();
let calls: string[] = [];
let refusal: string | null = null;

const ok: Outcome<void> = { ok: true, value: undefined };
const op = (text: string): Outcome<void> => {
  calls.push(text);
  return refusal === null ? ok : { ok: false, error: refusal };
};
const square = (r: RectRecord): Float32Array =>
  new Float32Array([r.x, r.y, r.x + r.w, r.y, r.x + r.w, r.y, r.x + r.w, r.y + r.h, r.x + r.w, r.y + r.h, r.x, r.y + r.h, r.x, r.y + r.h, r.x, r.y]);

/** The documents the stand-in engine holds open. */
const open = new Set(["A", "B"]);

const engine = {
  doc: (id: string) => (open.has(id) ? [docA, docB].find((d) => d.id === id) ?? null : null),
  docGuides: () => ({ h: [], v: [] }),
  prefs: () => ({}),
  renderDoc: () => ({ ok: false, error: "no composite here" }),
  compositeBand: () => null,
  selAll: (id: string) => op(`all ${id}`),
  selNone: (id: string) => op(`none ${id}`),
  selInverse: (id: string) => op(`inverse ${id}`),
  selFromLayer: (id: string, mode: string) => op(`layer ${id} ${mode}`),
  selFeather: (id: string, r: number) => op(`feather ${id} ${r}`),
  selGrow: (id: string, r: number) => op(`grow ${id} ${r}`),
  selInfo: (id: string) => ({ ok: true, value: sel.get(id) ?? null }),
  selOutline: (id: string) => {
    const r = sel.get(id);
    return { ok: true, value: r ? square(r) : null };
  },
} as unknown as Engine;

const A: DocRef = { id: "A" };
const B: DocRef = { id: "B" };

/** Sets the stand-in's selection and announces it as the engine would. */
function select(doc: DocRef, r: RectRecord | null): void {
  if (r) sel.set(doc.id, r);
  else sel.delete(doc.id);
  Bus.emit("selection", doc);
}

const dialog = (): HTMLElement | null => document.querySelector<HTMLElement>(".dialog");
const toasts = (): string[] => [...document.querySelectorAll(".toast")].map((t) => t.textContent ?? "");

/** Answers the open prompt: types the text and presses Enter, or presses Escape. */
async function answer(text: string | "Escape"): Promise<void> {
  const box = dialog();
  if (!box) throw new Error("no prompt is open");
  const input = box.querySelector("input") as HTMLInputElement;
  if (text !== "Escape") input.value = text;
  input.dispatchEvent(new KeyboardEvent("keydown", { key: text === "Escape" ? "Escape" : "Enter", bubbles: true }));
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

beforeAll(() => {
  vi.stubGlobal("Path2D", RecordingPath);
  useEngine(engine);
  App.docs = [A, B];
  App.doc = A;
  installStage(document.body.appendChild(document.createElement("div")), engine);
  installSelection(engine);
});

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  refusal = null;
  App.doc = A;
  App.docs = [A, B];
  setHideAnts(false);
  select(A, null);
  select(B, null);
  for (const t of document.querySelectorAll(".toast, .dialog-scrim")) t.remove();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the Select commands", () => {
  it.each([
    ["sel.all", "all A"],
    ["sel.none", "none A"],
    ["sel.inverse", "inverse A"],
    ["sel.layer", "layer A new"],
  ])("%s asks the engine once for the active document", (id, call) => {
    Commands.run(id);
    expect(calls).toEqual([call]);
  });

  it("the keys reach their commands", () => {
    expect(["Ctrl+A", "Ctrl+D", "Ctrl+Shift+I", "Shift+F6"].map((k) => Commands.forKey(k))).toEqual([
      "sel.all", "sel.none", "sel.inverse", "sel.feather",
    ]);
  });

  it("a refusal is shown in the engine's words", () => {
    refusal = "The veil has no pixels to ward.";
    Commands.run("sel.layer");
    expect(toasts()).toContain("The veil has no pixels to ward.");
  });

  it.each(["sel.feather", "sel.grow", "sel.shrink"])("%s without a selection asks nothing and does nothing", (id) => {
    expect(Commands.enabled(id)).toBe(false);
    Commands.run(id);
    expect(dialog()).toBeNull();
    expect(calls).toEqual([]);
    expect(toasts()).toContain("Make a ward (selection) first.");
  });

  const prompts: { id: string; title: string; field: string; proposed: string; typed: string | "Escape"; call: string[] }[] = [
    { id: "sel.feather", title: "Soften the Ward", field: "Softness (px)", proposed: "6", typed: "12", call: ["feather A 12"] },
    { id: "sel.feather", title: "Soften the Ward", field: "Softness (px)", proposed: "6", typed: "0", call: [] },
    { id: "sel.feather", title: "Soften the Ward", field: "Softness (px)", proposed: "6", typed: "Escape", call: [] },
    { id: "sel.feather", title: "Soften the Ward", field: "Softness (px)", proposed: "6", typed: "9000", call: ["feather A 500"] },
    { id: "sel.grow", title: "Widen the Ward", field: "By (px)", proposed: "4", typed: "7", call: ["grow A 7"] },
    { id: "sel.grow", title: "Widen the Ward", field: "By (px)", proposed: "4", typed: "0", call: [] },
    { id: "sel.grow", title: "Widen the Ward", field: "By (px)", proposed: "4", typed: "-3", call: ["grow A 1"] },
    { id: "sel.shrink", title: "Narrow the Ward", field: "By (px)", proposed: "4", typed: "5", call: ["grow A -5"] },
    { id: "sel.shrink", title: "Narrow the Ward", field: "By (px)", proposed: "4", typed: "301", call: ["grow A -300"] },
    { id: "sel.shrink", title: "Narrow the Ward", field: "By (px)", proposed: "4", typed: "Escape", call: [] },
  ];
  it.each(prompts)("$id: $title asks $field ($proposed), answered $typed → $call", async ({ id, title, field, proposed, typed, call }) => {
    select(A, { x: 2, y: 3, w: 10, h: 8 });
    Commands.run(id);
    const box = dialog();
    expect(box?.querySelector(".dialog-title")?.textContent).toContain(title);
    expect(box?.querySelector("label.field span")?.textContent).toBe(field);
    expect((box?.querySelector("input") as HTMLInputElement).value).toBe(proposed);
    await answer(typed);
    expect(dialog()).toBeNull();
    expect(calls).toEqual(call);
  });

  it("text that is no number keeps the prompt open and says what it wants", async () => {
    select(A, { x: 2, y: 3, w: 10, h: 8 });
    Commands.run("sel.feather");
    await answer("");
    expect(dialog()?.querySelector(".field-error")?.textContent).toBe("Type a number from 0 to 500.");
    expect(calls).toEqual([]);
    await answer("3");
    expect(calls).toEqual(["feather A 3"]);
  });

  it("a document closed while its prompt was open is left alone", async () => {
    select(A, { x: 2, y: 3, w: 10, h: 8 });
    Commands.run("sel.grow");
    open.delete("A");
    try {
      await answer("5");
    } finally {
      open.add("A");
    }
    expect(calls).toEqual([]);
  });
});

describe("what the frame hears about the selection", () => {
  it("follows the selection events: whether there is one and its bounds, per document", () => {
    expect([Hooks.hasSelection(A), Hooks.selectionBounds?.(A)]).toEqual([false, null]);
    select(A, { x: 2, y: 3, w: 10, h: 8 });
    expect([Hooks.hasSelection(A), Hooks.selectionBounds?.(A), Hooks.hasSelection(B)]).toEqual([true, { x: 2, y: 3, w: 10, h: 8 }, false]);
    expect(Commands.enabled("sel.feather")).toBe(true);
    select(A, null);
    expect(Hooks.hasSelection(A)).toBe(false);
  });

  it("reads the selection once per event, not once per question", () => {
    const info = vi.spyOn(engine, "selInfo");
    const outline = vi.spyOn(engine, "selOutline");
    select(A, { x: 0, y: 0, w: 5, h: 5 });
    for (let i = 0; i < 5; i++) Hooks.hasSelection(A);
    vi.advanceTimersByTime(10 * ANTS_MS);
    expect([info.mock.calls.length, outline.mock.calls.length]).toEqual([1, 1]);
    info.mockRestore();
    outline.mockRestore();
  });
});

describe("the marching ants' timer", () => {
  it("steps the phase every 140 ms while the active document has a selection, and only then", () => {
    expect(antsTicking()).toBe(false);
    select(A, { x: 2, y: 3, w: 10, h: 8 });
    expect(antsTicking()).toBe(true);
    const before = VIEW.ants;
    vi.advanceTimersByTime(3 * ANTS_MS);
    expect(VIEW.ants).toBe((before + 3) % 8);

    // Another document without a selection becomes active; then this one comes back.
    App.doc = B;
    Bus.emit("docs");
    expect(antsTicking()).toBe(false);
    App.doc = A;
    Bus.emit("docs");
    expect(antsTicking()).toBe(true);

    setHideAnts(true);
    expect(antsTicking()).toBe(false);
    const hidden = VIEW.ants;
    vi.advanceTimersByTime(3 * ANTS_MS);
    expect(VIEW.ants).toBe(hidden);
    setHideAnts(false);
    expect(antsTicking()).toBe(true);

    select(A, null);
    expect(antsTicking()).toBe(false);
  });

  it("a selection in a document that is not active does not start it", () => {
    select(B, { x: 0, y: 0, w: 4, h: 4 });
    expect(antsTicking()).toBe(false);
  });

  it("a closed document's selection is forgotten", () => {
    select(B, { x: 0, y: 0, w: 4, h: 4 });
    App.docs = [A];
    Bus.emit("docs");
    sel.delete("B");
    expect(Hooks.hasSelection(B)).toBe(false);
  });
});
