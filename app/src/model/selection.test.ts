// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocRecord, Engine, Outcome, RectRecord } from "../engine";
import { App, Hooks } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { Commands } from "../frame/commands";
import { useEngine } from "../frame/docs";
import { ANTS_MS, antsTicking, installSelection, setHideAnts } from "./selection";
import { installStage, VIEW } from "./stage";

// The page's side of selections: the Select commands and their prompts, the hooks the frame asks,
// and the ants' timer. The engine stands in with a selection the test sets.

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
