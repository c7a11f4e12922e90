// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { BrushRecord, BrushSettings, Engine } from "../engine";
import { App } from "../frame/app";
import { KIN, KIN_KEY, KIN_SAVE_MS, kinDefaults, loadKIN } from "./kin";
import { BLENDER_NOT_READY, chooseBrush, dropBlenderChoices } from "./tools";

// Which brush each brush tool holds. The engine's brush library stands in with a few brushes and
// its fallback to the tool's default for a choice that names no brush.

function brush(id: string, kind: BrushRecord["kind"], stab: BrushRecord["stab"] = null): BrushRecord {
  return { id, name: id, cat: "test", kind, tip: "round", grain: null, dual: null, blend: "normal", stab, follow: false };
}

function library(brushes: BrushRecord[]) {
  const byId = new Map(brushes.map((b) => [b.id, b]));
  let held: BrushSettings = { brushFor: {}, over: {} };
  const defaults = kinDefaults().brushFor;
  const engine = {
    brushById: (id: string) => byId.get(id) ?? null,
    allBrushes: () => brushes,
    brushNow: (tool: string) => byId.get(held.brushFor[tool] ?? "") ?? byId.get(defaults[tool] ?? "") ?? (brushes[0] as BrushRecord),
    setBrushSettings: (s: Partial<BrushSettings>) => {
      held = { brushFor: { ...s.brushFor }, over: { ...s.over } };
    },
    brushSettings: () => held,
  };
  return engine as unknown as Engine;
}

const BRUSHES = [
  brush("pencil-hb", "paint"),
  brush("eraser-soft", "paint"),
  brush("gpen", "paint", ["smooth", 35]),
  brush("smudge-soft", "smudge"),
  brush("blend-soften", "blur"),
  brush("wet-round", "wet"),
];

beforeEach(() => {
  localStorage.clear();
  loadKIN();
  App.toolId = "kbrush";
});

describe("choosing a brush", () => {
  it.each(["smudge-soft", "blend-soften"])("refuses the blender %s for either tool and keeps the brush in hand", (id) => {
    const e = library(BRUSHES);
    for (const tool of ["kbrush", "keraser"] as const) {
      expect(chooseBrush(e, tool, id)).toEqual({ ok: false, error: BLENDER_NOT_READY });
      expect(e.brushNow(tool).kind).toBe("paint");
    }
    expect(KIN.brushFor).toEqual(kinDefaults().brushFor);
  });

  it("a brush that paints becomes the tool's, with its steadying, which the eraser does not take", () => {
    const e = library(BRUSHES);
    KIN.stab = "off";
    KIN.stabAmt = 0;
    expect(chooseBrush(e, "keraser", "gpen").ok).toBe(true);
    expect([e.brushNow("keraser").id, KIN.stab, KIN.stabAmt, App.toolId]).toEqual(["gpen", "off", 0, "keraser"]);
    expect(chooseBrush(e, "kbrush", "gpen").ok).toBe(true);
    expect([e.brushNow("kbrush").id, KIN.stab, KIN.stabAmt, App.toolId]).toEqual(["gpen", "smooth", 35, "kbrush"]);
    // A wet brush paints through its own engine path; it is not a blender.
    expect(chooseBrush(e, "kbrush", "wet-round").ok).toBe(true);
    expect(chooseBrush(e, "kbrush", "no-such-brush").ok).toBe(false);
    expect(KIN.brushFor.kbrush).toBe("wet-round");
  });
});

describe("a blender stored as a tool's brush", () => {
  const cases: { name: string; brushes: BrushRecord[]; stored: Record<string, string>; want: Record<string, string> }[] = [
    {
      name: "goes back to the tool's default brush",
      brushes: BRUSHES,
      stored: { kbrush: "smudge-soft", keraser: "blend-soften", ksmudge: "smudge-soft" },
      want: { kbrush: "pencil-hb", keraser: "eraser-soft", ksmudge: "smudge-soft" },
    },
    {
      name: "goes to the first brush that paints when the default is a blender too",
      brushes: [brush("smudge-soft", "smudge"), brush("pencil-hb", "blur"), brush("eraser-soft", "paint"), brush("gpen", "paint")],
      stored: { kbrush: "smudge-soft", keraser: "gpen" },
      want: { kbrush: "eraser-soft", keraser: "gpen" },
    },
  ];
  it.each(cases)("$name", ({ brushes, stored, want }) => {
    const e = library(brushes);
    KIN.brushFor = stored;
    e.setBrushSettings({ brushFor: stored, over: {} });
    expect(dropBlenderChoices(e)).toBe(true);
    expect(KIN.brushFor).toEqual(want);
    expect(e.brushSettings().brushFor).toEqual(want);
    expect(dropBlenderChoices(e)).toBe(false);
  });

  it("is written back to the stored settings", () => {
    vi.useFakeTimers();
    try {
      const e = library(BRUSHES);
      KIN.brushFor = { kbrush: "smudge-soft" };
      e.setBrushSettings({ brushFor: KIN.brushFor, over: {} });
      dropBlenderChoices(e);
      vi.advanceTimersByTime(KIN_SAVE_MS);
      // The settings prefix defaults to "gp2." when the start page names none.
      expect(JSON.parse(localStorage.getItem(`gp2.${KIN_KEY}`) ?? "{}").brushFor).toEqual({ kbrush: "pencil-hb" });
    } finally {
      vi.useRealTimers();
    }
  });
});
