import { describe, expect, it, vi } from "vitest";
import { AntsOutline, CHUNK_POINTS, levelTolerance, type OutlineRun, outlineRuns, planChunks, simplify, zoomLevel } from "./ants";

// The marching ants' geometry: the engine's outline segments joined into runs the dash flows
// along, simplified where the zoom allows, cut into chunks a frame strokes only when they are in
// view, each with the dash offset it has inside its whole run.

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


/** Distance from (x, y) to the polyline's nearest line. */
function distanceTo(pts: readonly number[], x: number, y: number): number {
  let best = Infinity;
  for (let i = 0; i + 3 < pts.length; i += 2) {
    const [ax, ay, bx, by] = pts.slice(i, i + 4) as [number, number, number, number];
    const l2 = (bx - ax) ** 2 + (by - ay) ** 2;
    const t = l2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / l2)) : 0;
    best = Math.min(best, Math.hypot(ax + t * (bx - ax) - x, ay + t * (by - ay) - y));
  }
  return best;
}

/** A wobbly closed outline of many points, as a big selection zoomed out gives. */
function wobbly(points: number, rnd: () => number): OutlineRun {
  const pts: number[] = [];
  for (let i = 0; i < points; i++) {
    const a = (i / points) * 2 * Math.PI;
    const r = 400 + 30 * Math.sin(7 * a) + 3 * rnd();
    pts.push(500 + r * Math.cos(a), 500 + r * Math.sin(a));
  }
  return { pts, closed: true };
}

describe("simplifying a run", () => {
  it.each([0.25, 1, 4])("within %d px: every point stays that close, the ends stay, and fewer points remain", (tol) => {
    const run = wobbly(1000, random(7));
    const out = simplify(run.pts, tol);
    expect(out.slice(0, 2)).toEqual(run.pts.slice(0, 2));
    expect(out.slice(-2)).toEqual(run.pts.slice(-2));
    for (let i = 0; i < run.pts.length; i += 2)
      expect(distanceTo(out, run.pts[i] as number, run.pts[i + 1] as number)).toBeLessThanOrEqual(tol + 1e-9);
    expect(out.length).toBeLessThan(run.pts.length);
  });

  it("never by more than half a screen pixel at any zoom, and not at all from 400 % up", () => {
    for (const z of [0.01, 0.03, 0.1, 0.33, 0.5, 0.99, 1, 1.5, 2, 3.9, 4, 16, 64]) expect(levelTolerance(zoomLevel(z)) * z).toBeLessThanOrEqual(0.5);
    expect([4, 16, 64].map((z) => levelTolerance(zoomLevel(z)))).toEqual([0, 0, 0]);
  });
});

describe("chunks", () => {
  const rnd = random(3);
  const runs: OutlineRun[] = [
    wobbly(2000, rnd),
    { pts: [10, 10, 20, 10, 20, 20, 10, 20], closed: true },
    { pts: [30, 30, 40, 30, 40, 40], closed: false },
    wobbly(700, rnd),
    // Specks: more small runs than one chunk holds.
    ...Array.from({ length: 80 }, (_, i): OutlineRun => ({ pts: [i, 900, i + 1, 900, i + 1, 901, i, 901], closed: true })),
  ];
  const chunks = planChunks(runs, 0);

  it("hold every line of every run once, whole short runs packed together, none above the size", () => {
    expect(chunks.every((c) => c.lines.reduce((n, l) => n + l.length / 2, 0) <= CHUNK_POINTS)).toBe(true);
    // The two small runs share a chunk, the closed one closed by its first point again.
    expect(chunks.some((c) => c.lines.length >= 2)).toBe(true);
    expect(chunks.flatMap((c) => c.lines)).toContainEqual([10, 10, 20, 10, 20, 20, 10, 20, 10, 10]);
    const lineCount = (pts: readonly number[]): number => pts.length / 2 - 1;
    const want = runs.reduce((n, r) => n + lineCount(r.pts) + (r.closed ? 1 : 0), 0);
    expect(chunks.flatMap((c) => c.lines).reduce((n, l) => n + lineCount(l), 0)).toBe(want);
  });

  it("a long run's pieces follow on from each other and know how far along the run they start", () => {
    const pieces = chunks.filter((c) => c.lead > 0 || (c.lines.length === 1 && c.lines[0]?.[0] === runs[0]?.pts[0]));
    let along = 0;
    let last: number[] | null = null;
    for (const c of pieces.slice(0, Math.ceil(2001 / (CHUNK_POINTS - 1)))) {
      const p = c.lines[0] as number[];
      if (last) expect(p.slice(0, 2)).toEqual(last.slice(-2));
      expect(c.lead).toBeCloseTo(along, 6);
      for (let i = 2; i < p.length; i += 2) along += Math.hypot((p[i] as number) - (p[i - 2] as number), (p[i + 1] as number) - (p[i - 1] as number));
      last = p;
    }
    expect(last?.slice(-2)).toEqual(runs[0]?.pts.slice(0, 2));
  });
});

class RecordingPath {
  static made = 0;
  readonly points: number[] = [];
  constructor() {
    RecordingPath.made++;
  }
  moveTo(x: number, y: number): void {
    this.points.push(x, y);
  }
  lineTo(x: number, y: number): void {
    this.points.push(x, y);
  }
}

/** A 2D context that notes each stroke: colour, dash, offset and the path's points. */
function recordingContext(): { ctx: CanvasRenderingContext2D; strokes: { colour: string; dash: number[]; offset: number; path: RecordingPath }[] } {
  const strokes: { colour: string; dash: number[]; offset: number; path: RecordingPath }[] = [];
  let dash: number[] = [];
  const ctx = {
    strokeStyle: "",
    lineWidth: 1,
    lineDashOffset: 0,
    save() {},
    restore() {},
    translate() {},
    getTransform: () => ({ a: 1, b: 0 }),
    setLineDash(d: number[]) {
      dash = d;
    },
    stroke(path: RecordingPath) {
      strokes.push({ colour: String(this.strokeStyle), dash, offset: this.lineDashOffset, path });
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, strokes };
}

describe("stroking the ants", () => {
  vi.stubGlobal("Path2D", RecordingPath);
  // A 600 × 600 square outline: four lines, given as one segment per pixel of its edges.
  const segs: number[] = [];
  for (let i = 0; i < 600; i++) segs.push(100 + i, 100, 101 + i, 100, 700, 100 + i, 700, 101 + i, 700 - i, 700, 699 - i, 700, 100, 700 - i, 100, 699 - i);
  const outline = new AntsOutline(new Float32Array(segs));
  const everything = { x: 0, y: 0, w: 1000, h: 1000 };

  it("black dashes, then white ones in their gaps, 4 on 4 screen pixels, marching with the phase", () => {
    for (const [px, phase] of [[1, 0], [0.25, 3], [2, 7]] as const) {
      const { ctx, strokes } = recordingContext();
      outline.draw(ctx, px, phase, everything);
      // (+ 0 makes −0 and 0 the same offset.)
      expect(strokes.map((s) => [s.colour, s.dash, s.offset + 0])).toEqual([
        ["#000", [4 * px, 4 * px], -phase * px + 0],
        ["#fff", [4 * px, 4 * px], (4 - phase) * px],
      ]);
    }
  });

  it("strokes only the chunks in view, each offset by its place along the run", () => {
    const long = new AntsOutline(new Float32Array(wobbly(4000, random(11)).pts.flatMap((_, i, p) => (i % 2 ? [] : [p[i] as number, p[i + 1] as number, p[(i + 2) % p.length] as number, p[(i + 3) % p.length] as number]))));
    const all = recordingContext();
    long.draw(all.ctx, 0.125, 0, everything);
    const points = all.strokes.flatMap((s) => s.path.points);
    // Views on the outline's right, left, top and bottom edge.
    for (const [x, y] of [[850, 450], [50, 450], [450, 50], [450, 850]] as const) {
      const some = recordingContext();
      long.draw(some.ctx, 0.125, 0, { x, y, w: 100, h: 100 });
      expect(some.strokes.length).toBeGreaterThan(0);
      expect(some.strokes.length).toBeLessThan(all.strokes.length / 4);
      // Every point of the outline inside the view is in a chunk that was stroked.
      const stroked = new Set(some.strokes.flatMap((s) => s.path.points));
      const inside = points.filter((_, i, p) => i % 2 === 0 && (p[i] as number) > x && (p[i] as number) < x + 100 && (p[i + 1] as number) > y && (p[i + 1] as number) < y + 100);
      expect(inside.length).toBeGreaterThan(0);
      expect(inside.filter((px) => !stroked.has(px))).toEqual([]);
      // The dash offsets differ between pieces of the one run: each starts where the run has got to.
      expect(new Set(some.strokes.filter((s) => s.colour === "#000").map((s) => s.offset)).size).toBeGreaterThan(1);
    }
  });

  it("makes its paths once per zoom level, not once per frame", () => {
    const fresh = new AntsOutline(new Float32Array(segs));
    const before = RecordingPath.made;
    fresh.draw(recordingContext().ctx, 1, 0, everything);
    const made = RecordingPath.made - before;
    expect(made).toBeGreaterThan(0);
    for (let phase = 1; phase < 16; phase++) fresh.draw(recordingContext().ctx, 1, phase % 8, { x: phase, y: 0, w: 900, h: 900 });
    expect(RecordingPath.made - before).toBe(made);
    fresh.draw(recordingContext().ctx, 0.5, 0, everything);
    const both = RecordingPath.made - before;
    expect(both).toBeGreaterThan(made);
    fresh.draw(recordingContext().ctx, 1, 0, everything);
    fresh.draw(recordingContext().ctx, 0.5, 1, everything);
    expect(RecordingPath.made - before).toBe(both);
  });
});
