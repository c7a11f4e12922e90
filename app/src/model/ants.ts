// The marching ants: the selection outline stroked twice with a dash of 4 on 4 screen pixels,
// black, then white in the gaps, the phase stepping so the dashes march.
//
// The engine gives the outline as separate segments. Dashes start afresh on every subpath, so
// the segments are first joined into runs (each pixel-long piece would otherwise be all black or
// all white, and the ants would blink instead of march). Stroking a dashed path costs time in
// proportion to its points and its length, visible or not, so a run is kept as chunks with their
// bounds and their distance along the run: a frame strokes only the chunks in view, each with
// the dash offset it would have inside the whole run. Zoomed out, where a screen pixel covers
// several document pixels, the runs are simplified first (never by more than half a screen
// pixel). Chunks are made once per selection and zoom level, never per frame.
import type { DocRect } from "./view";

/** Dash and gap, in screen pixels; the phase runs over one dash and one gap. */
export const DASH = 4;
export const PHASES = 2 * DASH;

/** One connected run of the outline: points x0, y0, x1, y1, …; a closed run returns to its start. */
export interface OutlineRun {
  pts: number[];
  closed: boolean;
}

/** Ends meet on a 1/256 px grid: two cells compute a shared point alike, but rounding is forgiven. */
const KEY_SCALE = 256;

/** Whether b lies on the straight way from a to c, so a run can go from a to c directly. */
function between(ax: number, ay: number, bx: number, by: number, cx: number, cy: number): boolean {
  const ux = bx - ax;
  const uy = by - ay;
  const vx = cx - bx;
  const vy = cy - by;
  const cross = ux * vy - uy * vx;
  return cross * cross <= 1e-12 * (ux * ux + uy * uy) * (vx * vx + vy * vy) && ux * vx + uy * vy > 0;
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
 * For every segment end (segment · 2 + 0 or 1), the other end at the same point, or −1; ends
 * met by more than two are paired in the order they come. An open-addressing table on the
 * rounded coordinates: a Map keyed by numbers this large runs many times slower.
 */
function pairEnds(segs: Float32Array, n: number): Int32Array {
  const ends = 2 * n;
  const qx = new Int32Array(ends);
  const qy = new Int32Array(ends);
  for (let e = 0; e < ends; e++) {
    qx[e] = Math.round((segs[e * 2] as number) * KEY_SCALE);
    qy[e] = Math.round((segs[e * 2 + 1] as number) * KEY_SCALE);
  }
  let size = 16;
  while (size < ends * 2) size *= 2;
  const mask = size - 1;
  // A slot holds end + 1 while that end waits for its partner, −(end + 1) once it has one, 0 when empty.
  const slots = new Int32Array(size);
  const partner = new Int32Array(ends).fill(-1);
  for (let e = 0; e < ends; e++) {
    const x = qx[e] as number;
    const y = qy[e] as number;
    for (let at = (Math.imul(x, 73856093) ^ Math.imul(y, 19349663)) & mask; ; at = (at + 1) & mask) {
      const held = slots[at] as number;
      if (held === 0) {
        slots[at] = e + 1;
        break;
      }
      if (held > 0 && qx[held - 1] === x && qy[held - 1] === y) {
        partner[e] = held - 1;
        partner[held - 1] = e;
        slots[at] = -held;
        break;
      }
    }
  }
  return partner;
}

/**
 * Joins the outline's segments (x1, y1, x2, y2, … in any order and direction) into runs, with
 * straight stretches made one line each. On a closed outline every end is shared by exactly two
 * segments; an end met by one leaves its run open.
 */
export function outlineRuns(segs: Float32Array): OutlineRun[] {
  const n = Math.floor(segs.length / 4);
  const partner = pairEnds(segs, n);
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

/**
 * The points of a polyline that keep it within `tol` of where it was (Douglas–Peucker, with an
 * explicit stack: a long run would overflow the call stack). The first and last points stay.
 */
export function simplify(pts: readonly number[], tol: number): number[] {
  const m = pts.length / 2;
  if (m < 3 || !(tol > 0)) return pts.slice();
  const keep = new Uint8Array(m);
  keep[0] = keep[m - 1] = 1;
  const stack = [0, m - 1];
  while (stack.length > 0) {
    const b = stack.pop() as number;
    const a = stack.pop() as number;
    const ax = pts[2 * a] as number;
    const ay = pts[2 * a + 1] as number;
    const dx = (pts[2 * b] as number) - ax;
    const dy = (pts[2 * b + 1] as number) - ay;
    const len = Math.hypot(dx, dy);
    let far = -1;
    let farthest = tol;
    for (let i = a + 1; i < b; i++) {
      const ex = (pts[2 * i] as number) - ax;
      const ey = (pts[2 * i + 1] as number) - ay;
      // Distance from the chord, or from its start when the chord has no length (a closed loop).
      const d = len > 0 ? Math.abs(dx * ey - dy * ex) / len : Math.hypot(ex, ey);
      if (d > farthest) {
        farthest = d;
        far = i;
      }
    }
    if (far >= 0) {
      keep[far] = 1;
      stack.push(a, far, far, b);
    }
  }
  const out: number[] = [];
  for (let i = 0; i < m; i++) if (keep[i]) out.push(pts[2 * i] as number, pts[2 * i + 1] as number);
  return out;
}

/** A piece of the outline stroked as one: its subpaths, its bounds, and how far along its run it starts. */
export interface ChunkPlan {
  /** Polylines x0, y0, x1, y1, …; whole runs are closed with their first point repeated. */
  lines: number[][];
  /** Length of the run before this chunk; 0 for whole runs, which start their own dashes. */
  lead: number;
  box: DocRect;
}

/** At most this many points go into one chunk. */
export const CHUNK_POINTS = 256;

function boxOf(lines: readonly number[][]): DocRect {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const p of lines)
    for (let i = 0; i < p.length; i += 2) {
      const x = p[i] as number;
      const y = p[i + 1] as number;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

/**
 * The runs, simplified by `tol`, as chunks of at most `most` points: short runs packed together
 * whole, long runs cut into pieces that each know their distance along the run.
 */
export function planChunks(runs: readonly OutlineRun[], tol: number, most = CHUNK_POINTS): ChunkPlan[] {
  const chunks: ChunkPlan[] = [];
  let pack: number[][] = [];
  let packed = 0;
  const flush = (): void => {
    if (pack.length > 0) chunks.push({ lines: pack, lead: 0, box: boxOf(pack) });
    pack = [];
    packed = 0;
  };
  for (const run of runs) {
    const line = simplify(run.pts, tol);
    if (run.closed) line.push(line[0] as number, line[1] as number);
    const m = line.length / 2;
    if (m <= most) {
      if (packed + m > most) flush();
      pack.push(line);
      packed += m;
      continue;
    }
    let lead = 0;
    for (let a = 0; a < m - 1; a += most - 1) {
      const b = Math.min(m - 1, a + most - 1);
      const piece = line.slice(2 * a, 2 * b + 2);
      chunks.push({ lines: [piece], lead, box: boxOf([piece]) });
      for (let i = 2; i < piece.length; i += 2)
        lead += Math.hypot((piece[i] as number) - (piece[i - 2] as number), (piece[i + 1] as number) - (piece[i - 1] as number));
    }
  }
  flush();
  return chunks;
}

/**
 * The zoom level a zoom belongs to (zoom 2^level up to twice that), and how far the outline may
 * be simplified there: half a screen pixel at the level's highest zoom. From 400 % up, where a
 * document pixel spans several screen pixels, nothing is simplified.
 */
export function zoomLevel(z: number): number {
  return Math.max(-7, Math.min(2, Math.floor(Math.log2(z))));
}

export function levelTolerance(level: number): number {
  return level >= 2 ? 0 : 0.5 / 2 ** (level + 1);
}

interface Chunk {
  path: Path2D;
  lead: number;
  box: DocRect;
}

/** Zoom levels whose chunks are kept at once; a selection is rarely looked at at more. */
const LEVELS_KEPT = 3;

/** A selection's outline, ready to be stroked as marching ants at any zoom. */
export class AntsOutline {
  private readonly runs: OutlineRun[];
  private readonly levels = new Map<number, Chunk[]>();

  constructor(segs: Float32Array) {
    this.runs = outlineRuns(segs);
  }

  private chunksAt(level: number): Chunk[] {
    let chunks = this.levels.get(level);
    if (chunks) {
      // Most recently used last, so the oldest level goes first.
      this.levels.delete(level);
    } else {
      chunks = planChunks(this.runs, levelTolerance(level)).map((plan) => {
        const path = new Path2D();
        for (const p of plan.lines) {
          path.moveTo(p[0] as number, p[1] as number);
          for (let i = 2; i < p.length; i += 2) path.lineTo(p[i] as number, p[i + 1] as number);
        }
        return { path, lead: plan.lead, box: plan.box };
      });
      if (this.levels.size >= LEVELS_KEPT) this.levels.delete(this.levels.keys().next().value as number);
    }
    this.levels.set(level, chunks);
    return chunks;
  }

  /**
   * Strokes the ants in document space (px = one screen pixel in document units) where they can
   * be seen in `view`, a document rectangle; `phase` is 0…7.
   */
  draw(ctx: CanvasRenderingContext2D, px: number, phase: number, view: DocRect): void {
    const period = PHASES * px;
    const margin = 2 * px;
    const shown = this.chunksAt(zoomLevel(1 / px)).filter(
      ({ box }) =>
        box.x <= view.x + view.w + margin && box.x + box.w >= view.x - margin && box.y <= view.y + view.h + margin && box.y + box.h >= view.y - margin,
    );
    ctx.save();
    // The outline runs along pixel edges; a line one device pixel wide centred on an edge would
    // cover the two pixel rows beside it at half strength, so it goes half a device pixel over.
    const m = ctx.getTransform();
    const device = 1 / Math.hypot(m.a, m.b);
    if (Math.round(px / device) % 2 === 1) ctx.translate(device / 2, device / 2);
    ctx.lineWidth = px;
    ctx.setLineDash([DASH * px, DASH * px]);
    for (const [colour, shift] of [["#000", 0], ["#fff", DASH]] as const) {
      ctx.strokeStyle = colour;
      for (const chunk of shown) {
        ctx.lineDashOffset = (shift - phase) * px + (chunk.lead % period);
        ctx.stroke(chunk.path);
      }
    }
    ctx.restore();
  }
}

/** The document rectangle the context's canvas shows: its corners taken back through the transform. */
export function shownRect(ctx: CanvasRenderingContext2D): DocRect {
  const inv = ctx.getTransform().inverse();
  const { width, height } = ctx.canvas;
  const xs: number[] = [];
  const ys: number[] = [];
  for (const [x, y] of [[0, 0], [width, 0], [0, height], [width, height]] as const) {
    const p = inv.transformPoint(new DOMPoint(x, y));
    xs.push(p.x);
    ys.push(p.y);
  }
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
}
