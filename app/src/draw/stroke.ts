// What the brush tools hand the engine's stroke: samples in the engine's form, the options a
// stroke starts with (taken from KIN, the colour and the view), and the brush outline's shape.
import type { StrokeOptions, StrokeSample } from "../engine";
import type { Kin } from "./kin";

/** The brush tools: each holds its own brush (KIN.brushFor). */
export const BRUSH_TOOLS = ["kbrush", "keraser"] as const;
export type BrushTool = (typeof BRUSH_TOOLS)[number];

export function isBrushTool(id: string): id is BrushTool {
  return (BRUSH_TOOLS as readonly string[]).includes(id);
}

/** The sample fields the stroke reads; the platform event and modifiers stay on the page. */
export function strokeSample(s: StrokeSample): StrokeSample {
  return { x: s.x, y: s.y, sx: s.sx, sy: s.sy, pressure: s.pressure, tilt: s.tilt, t: s.t };
}

/** A stroke's options at the press: the tool's mode, steadying and symmetry from KIN. */
export function strokeOptions(kin: Kin, tool: BrushTool, color: string, zoom: number, seed: number): StrokeOptions {
  return {
    tool,
    mode: tool === "keraser" ? "erase" : "paint",
    color,
    zoom,
    seed: seed >>> 0,
    stab: kin.stab,
    stabAmt: kin.stabAmt,
    sym: kin.sym,
    symN: kin.symN,
    symMirror: kin.symMirror,
    symX: kin.symX,
    symY: kin.symY,
  };
}

/** A fresh random 32-bit seed: strokes are not meant to repeat each other. */
export function freshSeed(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] as number;
}

/**
 * The brush outline in document units, for a brush `size` px wide at a screen pixel of `px`
 * document units: a ring of radius max(1.5 screen px, size / 2); below 4 screen px a cross of
 * ±6 screen px is added so a tiny brush can still be found.
 */
export function outlineShape(size: number, px: number): { r: number; inner: number; cross: number | null } {
  const r = Math.max(1.5 * px, size / 2);
  return { r, inner: Math.max(0.5 * px, r - px), cross: r / px < 4 ? 6 * px : null };
}

/**
 * The size slider runs logarithmically over 1…1000 px, so small sizes get as much travel as
 * large ones: position 0…1000 ↔ size.
 */
export const SIZE_MAX = 1000;
export function sizeToSlider(size: number): number {
  const s = Math.min(SIZE_MAX, Math.max(1, size));
  return Math.round((Math.log(s) / Math.log(SIZE_MAX)) * 1000);
}
export function sliderToSize(pos: number): number {
  const p = Math.min(1000, Math.max(0, pos));
  return Math.min(SIZE_MAX, Math.max(1, Math.round(Math.exp((p / 1000) * Math.log(SIZE_MAX)))));
}
