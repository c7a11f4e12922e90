// The page's side of the selection ("ward"): the Select commands and their prompts, what the
// frame asks about a document's selection (whether it has one, its bounds), and the marching
// ants on the view. The engine owns the selection record and every change to it; the page keeps,
// per open document, the bounds and the outline made into one Path2D, read once each time the
// engine says the selection changed, so a frame only strokes a path that already exists.
import type { Engine, Outcome, RectRecord } from "../engine";
import { App, Hooks } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { C } from "../frame/commands";
import { promptNumber } from "../frame/dialog";
import { record } from "../frame/docs";
import { toast } from "../frame/messages";
import { nm } from "../frame/names";
import { requestDraw, VIEW, ViewHooks } from "./stage";

declare module "../frame/app" {
  interface AppState {
    /** A tool that shows the selection its own way hides the marching ants meanwhile. */
    hideAnts?: boolean;
  }
}

/** The marching ants step every this many milliseconds. */
export const ANTS_MS = 140;
/** Dash and gap of the ants, in screen pixels; the phase runs over one dash and one gap. */
const DASH = 4;
const PHASES = 2 * DASH;

/** One connected run of the outline: points x0, y0, x1, y1, …; a closed run returns to its start. */
export interface OutlineRun {
  pts: number[];
  closed: boolean;
}

/**
 * Outline ends meet within a 1/256 px grid: the engine computes a point shared by two cells
 * the same way for both, but a key that tolerates rounding costs nothing.
 */
const KEY_SCALE = 256;
/** Keeps keys of points slightly left of or above the origin positive. */
const KEY_BIAS = 2 ** 23;

function pointKey(x: number, y: number): number {
  return (Math.round(x * KEY_SCALE) + KEY_BIAS) * 2 ** 25 + (Math.round(y * KEY_SCALE) + KEY_BIAS);
}

/** Whether b lies on the straight way from a to c, so a run can go from a to c directly. */
function between(ax: number, ay: number, bx: number, by: number, cx: number, cy: number): boolean {
  const ux = bx - ax;
  const uy = by - ay;
  const vx = cx - bx;
  const vy = cy - by;
  const cross = ux * vy - uy * vx;
  return Math.abs(cross) <= 1e-6 * Math.hypot(ux, uy) * Math.hypot(vx, vy) && ux * vx + uy * vy > 0;
}

/** Appends a point, dropping the previous one when it lies on the way from the one before. */
function extend(pts: number[], x: number, y: number): void {
  const n = pts.length;
  if (n >= 4 && between(pts[n - 4] as number, pts[n - 3] as number, pts[n - 2] as number, pts[n - 1] as number, x, y)) {
    pts[n - 2] = x;
    pts[n - 1] = y;
  } else {
    pts.push(x, y);
  }
}

/**
 * Joins the outline's separate segments (x1, y1, x2, y2, … as the engine gives them) into runs,
 * with straight stretches made one line each. The dash pattern starts afresh on every subpath, so
 * stroking the segments one by one would make each pixel-long piece all black or all white, and
 * the ants would blink instead of march; along a joined run the dash flows round the outline.
 * Each end is shared by exactly two segments on a closed outline; ends met by more are paired in
 * the order they come, and an end met by one leaves its run open.
 */
export function outlineRuns(segs: Float32Array): OutlineRun[] {
  const n = Math.floor(segs.length / 4);
  // partner[end] is the other segment end at the same point, or −1; end = segment · 2 + (0 | 1).
  const partner = new Int32Array(2 * n).fill(-1);
  const waiting = new Map<number, number>();
  for (let end = 0; end < 2 * n; end++) {
    const at = end * 2;
    const key = pointKey(segs[at] as number, segs[at + 1] as number);
    const other = waiting.get(key);
    if (other === undefined) {
      waiting.set(key, end);
    } else {
      waiting.delete(key);
      partner[end] = other;
      partner[other] = end;
    }
  }
  const seen = new Uint8Array(n);
  const runs: OutlineRun[] = [];
  const px = (end: number): number => segs[end * 2] as number;
  const py = (end: number): number => segs[end * 2 + 1] as number;
  /**
   * Follows the outline out of `exit` into `into`; yields whether it came back to `start`. The
   * pairing of ends is one-to-one, so every walk ends, at `start` or at an end met by no other.
   */
  const walk = (start: number, exit: number, into: number[]): boolean => {
    for (let at = partner[exit] as number; at >= 0; at = partner[exit] as number) {
      const seg = at >> 1;
      if (seg === start) return true;
      seen[seg] = 1;
      exit = at ^ 1;
      into.push(px(exit), py(exit));
    }
    return false;
  };
  for (let s = 0; s < n; s++) {
    if (seen[s]) continue;
    seen[s] = 1;
    const ahead: number[] = [px(2 * s), py(2 * s), px(2 * s + 1), py(2 * s + 1)];
    const closed = walk(s, 2 * s + 1, ahead);
    const behind: number[] = [];
    if (!closed) walk(s, 2 * s, behind);
    const pts: number[] = [];
    for (let i = behind.length - 2; i >= 0; i -= 2) extend(pts, behind[i] as number, behind[i + 1] as number);
    for (let i = 0; i < ahead.length; i += 2) extend(pts, ahead[i] as number, ahead[i + 1] as number);
    if (closed) {
      // The walk ends on the start point again; the closing line stands in for that last step,
      // and a start that lies on the way from the last point to the second goes too.
      pts.length -= 2;
      const m = pts.length;
      if (m >= 6 && between(pts[m - 2] as number, pts[m - 1] as number, pts[0] as number, pts[1] as number, pts[2] as number, pts[3] as number))
        pts.splice(0, 2);
    }
    runs.push({ pts, closed });
  }
  return runs;
}

/** The runs as one path, made once per selection and stroked every frame. */
export function runsPath(runs: readonly OutlineRun[]): Path2D {
  const path = new Path2D();
  for (const { pts, closed } of runs) {
    path.moveTo(pts[0] as number, pts[1] as number);
    for (let i = 2; i < pts.length; i += 2) path.lineTo(pts[i] as number, pts[i + 1] as number);
    if (closed) path.closePath();
  }
  return path;
}

/** A document's selection as the page shows it. */
interface Ward {
  bounds: RectRecord | null;
  path: Path2D | null;
}

const NO_WARD: Ward = { bounds: null, path: null };

let engine: Engine | null = null;
const wards = new Map<string, Ward>();

function readWard(e: Engine, doc: DocRef): Ward {
  const info = e.selInfo(doc.id);
  if (!info.ok || !info.value) return NO_WARD;
  const outline = e.selOutline(doc.id);
  const segs = outline.ok ? outline.value : null;
  return { bounds: info.value, path: segs && segs.length >= 4 ? runsPath(outlineRuns(segs)) : null };
}

/** The document's selection as last read from the engine (read now when it has not been yet). */
function wardOf(doc: DocRef): Ward {
  let ward = wards.get(doc.id);
  if (!ward) {
    if (!engine) return NO_WARD;
    ward = readWard(engine, doc);
    wards.set(doc.id, ward);
  }
  return ward;
}

/** Strokes the outline twice: black dashes, then white ones in the gaps, one screen pixel wide. */
export function drawAnts(ctx: CanvasRenderingContext2D, path: Path2D, px: number, phase: number): void {
  ctx.save();
  ctx.lineWidth = px;
  ctx.setLineDash([DASH * px, DASH * px]);
  ctx.lineDashOffset = -phase * px;
  ctx.strokeStyle = "#000";
  ctx.stroke(path);
  ctx.lineDashOffset = (DASH - phase) * px;
  ctx.strokeStyle = "#fff";
  ctx.stroke(path);
  ctx.restore();
}

function antsOverlay(ctx: CanvasRenderingContext2D, doc: DocRef, px: number): void {
  if (App.hideAnts) return;
  const path = wardOf(doc).path;
  if (path) drawAnts(ctx, path, px, VIEW.ants);
}

let ticker: ReturnType<typeof setInterval> | null = null;

function antsMarching(): boolean {
  return App.doc !== null && !App.hideAnts && wardOf(App.doc).bounds !== null;
}

/** The ants' timer runs only while the active document shows a selection. */
function keepAntsTimer(): void {
  const want = antsMarching();
  if (want && ticker === null) {
    ticker = setInterval(() => {
      if (!antsMarching()) {
        keepAntsTimer();
        return;
      }
      VIEW.ants = (VIEW.ants + 1) % PHASES;
      requestDraw();
    }, ANTS_MS);
  } else if (!want && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}

/** Whether the ants' timer is running (for tests). */
export function antsTicking(): boolean {
  return ticker !== null;
}

/** Hides the marching ants (a tool showing the selection its own way) or shows them again. */
export function setHideAnts(hide: boolean): void {
  App.hideAnts = hide;
  keepAntsTimer();
  requestDraw();
}

/** Runs an engine operation on the document; a refusal is shown in the user's words. */
function apply(result: Outcome<void>): void {
  if (!result.ok) toast(result.error);
}

/**
 * Asks for a number of pixels, then applies it to the document's selection; a cancelled
 * prompt or a 0 changes nothing. The document may have closed while the prompt was open.
 */
async function askPixels(
  doc: DocRef,
  title: [fun: string, plain: string],
  label: string,
  value: number,
  min: number,
  max: number,
  run: (e: Engine, docId: string, r: number) => Outcome<void>,
): Promise<void> {
  const r = await promptNumber(nm(...title), label, value, min, max, "px");
  if (!r || !engine || !record(doc)) return;
  apply(run(engine, doc.id, r));
}

/** Registers the Select commands, the selection hooks, the marching ants and their timer. */
export function installSelection(e: Engine): void {
  engine = e;
  wards.clear();
  Hooks.hasSelection = (doc) => wardOf(doc).bounds !== null;
  Hooks.selectionBounds = (doc) => wardOf(doc).bounds;
  ViewHooks.overlays.push(antsOverlay);

  Bus.on("selection", (doc) => {
    wards.delete(doc.id);
    if (App.docs.some((d) => d.id === doc.id)) wardOf(doc);
    keepAntsTimer();
    requestDraw();
  });
  Bus.on("docs", () => {
    for (const id of wards.keys()) if (!App.docs.some((d) => d.id === id)) wards.delete(id);
    keepAntsTimer();
  });

  const on = (doc: DocRef | null, op: (e: Engine, id: string) => Outcome<void>): void => {
    if (doc && engine) apply(op(engine, doc.id));
  };
  C("sel.all", "Ward Everything", "Select all", "Ctrl+A", (doc) => on(doc, (e, id) => e.selAll(id)));
  C("sel.none", "Lift the Ward", "Deselect", "Ctrl+D", (doc) => on(doc, (e, id) => e.selNone(id)));
  C("sel.inverse", "Turn the Ward Inside Out", "Inverse", "Ctrl+Shift+I", (doc) => on(doc, (e, id) => e.selInverse(id)));
  C("sel.layer", "Ward the Veil's Shape", "Selection from layer", "", (doc) => on(doc, (e, id) => e.selFromLayer(id, "new")));
  C(
    "sel.feather",
    "Soften the Ward…",
    "Feather",
    "Shift+F6",
    (doc) => doc && askPixels(doc, ["Soften the Ward", "Feather"], "Softness", 6, 0, 500, (e, id, r) => e.selFeather(id, r)),
    { sel: true },
  );
  C(
    "sel.grow",
    "Widen the Ward…",
    "Expand",
    "",
    (doc) => doc && askPixels(doc, ["Widen the Ward", "Expand"], "By", 4, 1, 300, (e, id, r) => e.selGrow(id, r)),
    { sel: true },
  );
  C(
    "sel.shrink",
    "Narrow the Ward…",
    "Contract",
    "",
    (doc) => doc && askPixels(doc, ["Narrow the Ward", "Contract"], "By", 4, 1, 300, (e, id, r) => e.selGrow(id, -r)),
    { sel: true },
  );
  keepAntsTimer();
}
