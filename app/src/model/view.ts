// The view transform: where a document lies on screen (pan, zoom, rotation of the paper about the
// view centre), and the geometry that follows from it (fitting, zoom steps, snapping, guides,
// ruler units). Plain arithmetic on records; the stage (stage.ts) owns the DOM and redraws.
import type { Guides } from "../engine";
import { clamp } from "../frame";

/** A document's view; kept per document, so switching tabs restores it. */
export interface View {
  /** Screen pixels per document pixel, 0.01…64. */
  z: number;
  /** Screen position (CSS pixels in the view area) of the document origin before rotation. */
  ox: number;
  oy: number;
  /** Rotation of the paper in radians, −π…π, about the view centre. */
  r: number;
  /** The view follows the window size until the user pans, zooms or rotates about a point. */
  fitted: boolean;
}

/** What the view geometry needs of a document. */
export interface Paper {
  w: number;
  h: number;
  dpi: number;
  guides: Guides;
  view: View;
}

/** The preferences the view geometry reads. */
export interface ViewPrefs {
  units: string;
  snap: boolean;
  showGrid: boolean;
  showGuides: boolean;
  gridSize: number;
}

export const Z_MIN = 0.01;
export const Z_MAX = 64;
/** Largest zoom fitting chooses. */
const FIT_MAX = 8;
export const FIT_PAD = 16;

export const ZSTEPS: readonly number[] = [
  0.02, 0.03, 0.05, 0.0833, 0.125, 0.1667, 0.25, 0.333, 0.5, 0.667, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64,
];

/** The view area's size in CSS pixels; the stage keeps it current. */
export const AREA = { w: 0, h: 0 };

export function newView(): View {
  return { z: 1, ox: 0, oy: 0, r: 0, fitted: true };
}

/** Rotates (x, y) by r about the view centre. */
function aboutCentre(x: number, y: number, r: number): [number, number] {
  if (r === 0) return [x, y];
  const cx = AREA.w / 2;
  const cy = AREA.h / 2;
  const c = Math.cos(r);
  const s = Math.sin(r);
  const dx = x - cx;
  const dy = y - cy;
  return [cx + dx * c - dy * s, cy + dx * s + dy * c];
}

export function docToScr(p: Paper, x: number, y: number): [number, number] {
  const v = p.view;
  return aboutCentre(v.ox + x * v.z, v.oy + y * v.z, v.r);
}

export function scrToDoc(p: Paper, sx: number, sy: number): [number, number] {
  const v = p.view;
  const [qx, qy] = aboutCentre(sx, sy, -v.r);
  return [(qx - v.ox) / v.z, (qy - v.oy) / v.z];
}

/**
 * The zoom at which the whole rotated page fits into w × h less the padding, at most 8 and never
 * below the smallest zoom; null when the area has no room (hidden, or narrower than the padding).
 */
export function fitZoom(p: Paper, w: number, h: number, pad: number): number | null {
  const aw = w - 2 * pad;
  const ah = h - 2 * pad;
  if (!(aw > 0 && ah > 0)) return null;
  const c = Math.abs(Math.cos(p.view.r));
  const s = Math.abs(Math.sin(p.view.r));
  const z = Math.min(aw / (p.w * c + p.h * s), ah / (p.w * s + p.h * c), FIT_MAX);
  return Number.isFinite(z) ? clamp(z, Z_MIN, FIT_MAX) : null;
}

/** Centres the page at the zoom that fits; false (view unchanged) when the area has no room. */
export function fitView(p: Paper): boolean {
  const z = fitZoom(p, AREA.w, AREA.h, FIT_PAD);
  if (z === null) return false;
  const v = p.view;
  v.z = z;
  v.ox = (AREA.w - p.w * z) / 2;
  v.oy = (AREA.h - p.h * z) / 2;
  v.fitted = true;
  return true;
}

/** Zooms to exactly z (clamped) keeping the document point under the screen point in place. */
function zoomTo(p: Paper, z: number, sx = AREA.w / 2, sy = AREA.h / 2): void {
  const v = p.view;
  const nz = clamp(z, Z_MIN, Z_MAX);
  const [qx, qy] = aboutCentre(sx, sy, -v.r);
  v.ox = qx - ((qx - v.ox) * nz) / v.z;
  v.oy = qy - ((qy - v.oy) * nz) / v.z;
  v.z = nz;
  v.fitted = false;
}

/** Zooms by a factor about a screen point (default the view centre). */
export function zoomAt(p: Paper, factor: number, sx?: number, sy?: number): void {
  if (!(Number.isFinite(factor) && factor > 0)) return;
  zoomTo(p, p.view.z * factor, sx, sy);
}

/** Zooms about the view centre to exactly z. */
export function setZoom(p: Paper, z: number): void {
  if (Number.isFinite(z)) zoomTo(p, z);
}

/** Zooms to the next step in (1) or out (−1) about a screen point. */
export function zoomStep(p: Paper, dir: 1 | -1, sx?: number, sy?: number): void {
  const z = p.view.z;
  const below = ZSTEPS.filter((s) => s < z * 0.99);
  const next = dir > 0 ? (ZSTEPS.find((s) => s > z * 1.01) ?? Z_MAX) : (below[below.length - 1] ?? (ZSTEPS[0] as number));
  zoomTo(p, next, sx, sy);
}

const QUARTER = Math.PI / 2;
const SNAP_ANGLE = (4 * Math.PI) / 180;

/**
 * Turns the paper to r about a screen point (default the view centre), keeping the document
 * point under it in place. Not live (a gesture has ended), angles within 4° of a right angle
 * become it. False when nothing changed.
 */
export function setViewRotation(p: Paper, r: number, sx?: number, sy?: number, live = false): boolean {
  if (!Number.isFinite(r)) return false;
  let a = Math.atan2(Math.sin(r), Math.cos(r));
  if (!live) {
    const right = Math.round(a / QUARTER) * QUARTER;
    if (Math.abs(a - right) < SNAP_ANGLE) a = right;
    if (Math.abs(a) < 1e-6) a = 0;
  }
  const v = p.view;
  if (a === v.r) return false;
  const atCentre = sx === undefined || sy === undefined;
  const px = atCentre ? AREA.w / 2 : sx;
  const py = atCentre ? AREA.h / 2 : sy;
  const [dx, dy] = scrToDoc(p, px, py);
  v.r = a;
  const [qx, qy] = aboutCentre(px, py, -a);
  v.ox = qx - dx * v.z;
  v.oy = qy - dy * v.z;
  if (!atCentre) v.fitted = false;
  return true;
}

/** Moves the origin by a screen movement, taken back through the rotation. */
export function panBy(p: Paper, dx: number, dy: number): void {
  const v = p.view;
  const c = Math.cos(-v.r);
  const s = Math.sin(-v.r);
  v.ox += dx * c - dy * s;
  v.oy += dx * s + dy * c;
  v.fitted = false;
}

export interface DocRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The document-space bounding box of the view area's four corners. */
export function visibleDocBounds(p: Paper): DocRect {
  const pts = [scrToDoc(p, 0, 0), scrToDoc(p, AREA.w, 0), scrToDoc(p, 0, AREA.h), scrToDoc(p, AREA.w, AREA.h)];
  const xs = pts.map((q) => q[0]);
  const ys = pts.map((q) => q[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
}

/** Units per document pixel. A resolution that is not a positive number counts as 72 dpi. */
export function unitFactor(p: Paper, units: string): number {
  const dpi = Number.isFinite(p.dpi) && p.dpi > 0 ? p.dpi : 72;
  switch (units) {
    case "in":
      return 1 / dpi;
    case "cm":
      return 2.54 / dpi;
    case "mm":
      return 25.4 / dpi;
    default:
      return 1;
  }
}

/** A length in document pixels written in the preferred unit: "120 px", "4.2 mm", "1.25 in". */
export function fmtLen(p: Paper, px: number, units: string): string {
  if (units !== "mm" && units !== "cm" && units !== "in") return `${Math.round(px)} px`;
  return `${(px * unitFactor(p, units)).toFixed(units === "mm" ? 1 : 2)} ${units}`;
}

/**
 * The ruler's labelled step in document pixels at zoom z: the first of p, 2p, 5p, 10p units
 * (p a power of ten) at least 70 screen pixels apart. Null when z or the unit factor is not a
 * positive finite number, so the ruler draws no ticks instead of looping without end.
 */
export function rulerStep(z: number, factor: number): number | null {
  const target = 70 / (z / factor);
  if (!(Number.isFinite(target) && target > 0)) return null;
  const p = 10 ** Math.floor(Math.log10(target));
  const step = [p, 2 * p, 5 * p, 10 * p].find((s) => s >= target) ?? 10 * p;
  const px = step / factor;
  return Number.isFinite(px) && px > 0 ? px : null;
}

/** Snapping threshold in screen pixels. */
const SNAP_PX = 7;

function snapAxis(value: number, candidates: number[], threshold: number): number {
  let best = value;
  let bestD = threshold;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d < bestD) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

/**
 * Snaps a document point to the page edges, the shown guides and the shown grid, each axis on
 * its own, to the closest candidate within 7 screen pixels (the first of equals).
 */
export function snapPt(p: Paper, x: number, y: number, prefs: ViewPrefs, opts: { noSnap?: boolean } = {}): [number, number] {
  if (!prefs.snap || opts.noSnap) return [x, y];
  const t = SNAP_PX / p.view.z;
  const xs = [0, p.w];
  const ys = [0, p.h];
  if (prefs.showGuides) {
    xs.push(...p.guides.v);
    ys.push(...p.guides.h);
  }
  const g = prefs.gridSize;
  if (prefs.showGrid && g > 0) {
    xs.push(Math.round(x / g) * g);
    ys.push(Math.round(y / g) * g);
  }
  return [snapAxis(x, xs, t), snapAxis(y, ys, t)];
}

/** Screen pixels within which a guide is hit. */
const GUIDE_HIT_PX = 4;

/** The first guide within 4 screen pixels of the point, horizontal guides first; null when hidden. */
export function hitGuide(p: Paper, sx: number, sy: number, showGuides: boolean): { axis: "h" | "v"; index: number } | null {
  if (!showGuides) return null;
  const [x, y] = scrToDoc(p, sx, sy);
  const t = GUIDE_HIT_PX / p.view.z;
  const h = p.guides.h.findIndex((g) => Math.abs(g - y) <= t);
  if (h >= 0) return { axis: "h", index: h };
  const v = p.guides.v.findIndex((g) => Math.abs(g - x) <= t);
  return v >= 0 ? { axis: "v", index: v } : null;
}
