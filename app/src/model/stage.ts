// The stage: the rulers and the view area where the active document is shown, the frame loop
// that composites and draws it (at most once per display frame), and the input that turns
// pointer, wheel and touch into view changes or calls on the active tool.
//
// The view area stacks three surfaces: the view surface (2D: page shadow, transparency pattern,
// frame, and the picture when it is drawn with Canvas 2D), the WebGL2 picture, and the overlay
// surface (2D: grid, guides, tool overlays), which also takes the pointer.
import type { Engine, Prefs } from "../engine";
import { App, Bus, C, type DocRef, h, Hooks, record } from "../frame";
import { renderStatus, ViewDisplay } from "../frame/status";
import {
  type Affine,
  canvasDisplay,
  chooseDisplay,
  type Display,
  type DisplayChoice,
  forcedDisplay,
  glDisplay,
  rendererName,
  wantsWebgl2,
} from "./display";
import { activeTool, evInfoAt, moveSamples, type Sample } from "./pointer";
import { savePrefs } from "./prefs";
import {
  AREA,
  type DocRect,
  fitView,
  newView,
  panBy,
  type Paper,
  rulerStep,
  scrToDoc,
  setViewRotation,
  setZoom,
  unitFactor,
  type View,
  type ViewPrefs,
  visibleDocBounds,
  zoomAt,
  zoomStep,
} from "./view";

export const RULER = 20;

declare module "../frame/app" {
  interface AppState {
    /** The pointer's document position over the view; absent when it is elsewhere. */
    cursor?: { x: number; y: number };
  }
}

type Drag =
  | { kind: "pan"; id: number; x: number; y: number }
  | { kind: "tool"; id: number; last: Sample };

interface Gesture {
  d: number;
  cx: number;
  cy: number;
  ang: number;
}

/** The viewport's state. */
export const VIEW = {
  stage: null as HTMLElement | null,
  area: null as HTMLElement | null,
  surface: null as HTMLCanvasElement | null,
  ctx: null as CanvasRenderingContext2D | null,
  over: null as HTMLCanvasElement | null,
  octx: null as CanvasRenderingContext2D | null,
  rulerH: null as HTMLCanvasElement | null,
  rulerV: null as HTMLCanvasElement | null,
  display: null as Display | null,
  dpr: 1,
  queued: false,
  /** Pointers down on the view: client position and type. */
  ptrs: new Map<number, { x: number; y: number; type: string }>(),
  gesture: null as Gesture | null,
  drag: null as Drag | null,
  guideDrag: null as { axis: "h" | "v"; pos: number | null; inside: boolean } | null,
  /** The pointer's document position, for the rulers. */
  cursor: null as { x: number; y: number } | null,
  /** How long the last frame's drawing took, in milliseconds (for latency measurements). */
  drawMs: 0,
  /** Phase 0…7 of the marching ants. */
  ants: 0,
};

/** What later parts add to the frame; each is absent until its part exists. */
export const ViewHooks: {
  /**
   * Moves the stroke engine's pending paint into the layer, before compositing; true when the
   * layer changed, so the composite is redone in this same frame.
   */
  flushStroke?: (doc: DocRef) => boolean | void;
  /** A stroke is in progress: the picture is scaled with low smoothing quality. */
  stroking?: () => boolean;
  /** Document-space overlays drawn after the guides (selection outline, drawing aids). */
  overlays: ((ctx: CanvasRenderingContext2D, doc: DocRef, px: number) => void)[];
} = { overlays: [] };

let engine: Engine | null = null;
let prefs: Prefs = {};
const views = new Map<string, View>();
const papers = new Map<string, Paper>();
/** Documents whose composite is out of date (the engine said `render`). */
const stale = new Set<string>();
let checker: { key: string; tile: HTMLCanvasElement } | null = null;

/** The document as the view geometry sees it; its view lives for the page. */
export function paperOf(doc: DocRef): Paper | null {
  const cached = papers.get(doc.id);
  if (cached) return cached;
  const rec = record(doc);
  if (!rec || !engine) return null;
  let view = views.get(doc.id);
  if (!view) views.set(doc.id, (view = newView()));
  const p: Paper = { w: rec.w, h: rec.h, dpi: rec.dpi, guides: engine.docGuides(doc.id) ?? { h: [], v: [] }, view };
  papers.set(doc.id, p);
  return p;
}

function viewPrefs(): ViewPrefs {
  return {
    units: String(prefs.units ?? "px"),
    snap: prefs.snap !== false,
    showGrid: prefs.showGrid === true,
    showGuides: prefs.showGuides !== false,
    gridSize: Number(prefs.gridSize ?? 64),
  };
}

/** Asks for one frame; requests before the next display frame share it. */
export function requestDraw(): void {
  if (VIEW.queued) return;
  VIEW.queued = true;
  requestAnimationFrame(() => {
    VIEW.queued = false;
    const t = performance.now();
    try {
      draw();
    } catch (err) {
      console.error("The view could not be drawn:", err);
    }
    VIEW.drawMs = performance.now() - t;
  });
}

/** The view changed: redraw, and tell the listeners. */
function viewChanged(doc: DocRef, rotated = false): void {
  requestDraw();
  Bus.emit("zoom", doc);
  if (rotated) Bus.emit("rotate", doc);
}

// ---- The frame ------------------------------------------------------------------------------

function sizeCanvas(c: HTMLCanvasElement, w: number, h: number): void {
  if (c.width !== w) c.width = w;
  if (c.height !== h) c.height = h;
}

/**
 * Gives the surfaces exactly their backing store's size in CSS pixels (the page places them on
 * whole device pixels): a picture at 100 % then shows each pixel as it is, not resampled by the
 * page to fit a fractional area.
 */
function fitSurfaces(area: HTMLElement, w: number, h: number): void {
  for (const c of area.children) {
    const style = (c as HTMLElement).style;
    if (style.width !== `${w}px`) style.width = `${w}px`;
    if (style.height !== `${h}px`) style.height = `${h}px`;
  }
}

/** The device-pixel transform of document pixels. */
function affine(v: View): Affine {
  const k = VIEW.dpr;
  const c = Math.cos(v.r);
  const s = Math.sin(v.r);
  const cx = AREA.w / 2;
  const cy = AREA.h / 2;
  return [
    k * v.z * c,
    k * v.z * s,
    -k * v.z * s,
    k * v.z * c,
    k * (c * (v.ox - cx) - s * (v.oy - cy) + cx),
    k * (s * (v.ox - cx) + c * (v.oy - cy) + cy),
  ];
}

function draw(): void {
  const { area, surface, ctx, over, octx, display } = VIEW;
  if (!area || !surface || !ctx || !over || !octx || !display) return;
  const w = area.clientWidth;
  const hgt = area.clientHeight;
  const dpr = window.devicePixelRatio || 1;
  const resized = w !== AREA.w || hgt !== AREA.h;
  const bw = Math.round(w * dpr);
  const bh = Math.round(hgt * dpr);
  sizeCanvas(surface, bw, bh);
  sizeCanvas(over, bw, bh);
  display.resize(bw, bh);
  fitSurfaces(area, bw / dpr, bh / dpr);
  AREA.w = w;
  AREA.h = hgt;
  VIEW.dpr = dpr;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, bw, bh);
  octx.setTransform(1, 0, 0, 1, 0, 0);
  octx.clearRect(0, 0, bw, bh);

  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (!doc || !p) {
    display.clear();
    drawRulers(null);
    return;
  }
  if (resized && p.view.fitted) fitView(p);
  // Events the flush causes (the layer changed) are handled by this frame, not a second one.
  VIEW.queued = true;
  try {
    if (ViewHooks.flushStroke?.(doc) === true) stale.add(doc.id);
  } finally {
    VIEW.queued = false;
  }
  showComposite(doc, p, display);

  const v = p.view;
  const toView = (c: CanvasRenderingContext2D): void => {
    c.setTransform(dpr, 0, 0, dpr, 0, 0);
    c.translate(w / 2, hgt / 2);
    c.rotate(v.r);
    c.translate(-w / 2, -hgt / 2);
  };
  toView(ctx);
  const pw = p.w * v.z;
  const ph = p.h * v.z;
  ctx.save();
  ctx.shadowColor = "rgba(0,0,0,.8)";
  ctx.shadowBlur = 48;
  ctx.shadowOffsetY = 16;
  ctx.fillStyle = "#000";
  ctx.fillRect(v.ox, v.oy, pw, ph);
  ctx.restore();
  const x0 = Math.round(v.ox);
  const y0 = Math.round(v.oy);
  const rw = Math.round(v.ox + pw) - x0;
  const rh = Math.round(v.oy + ph) - y0;
  const pattern = ctx.createPattern(checkerTile(), "repeat");
  if (pattern) {
    pattern.setTransform(new DOMMatrix([1, 0, 0, 1, x0, y0]));
    ctx.fillStyle = pattern;
    ctx.fillRect(x0, y0, rw, rh);
  }
  ctx.strokeStyle = "rgba(255,255,255,.16)";
  ctx.lineWidth = 1;
  ctx.strokeRect(x0 + 0.5, y0 + 0.5, rw - 1, rh - 1);
  display.draw(ctx, affine(v), v.z < 2, ViewHooks.stroking?.() === true);

  // Document space: rotation, then the origin, then the zoom.
  toView(octx);
  octx.translate(v.ox, v.oy);
  octx.scale(v.z, v.z);
  const px = 1 / v.z;
  if (prefs.showGrid === true) drawGrid(octx, p, px);
  if (prefs.showGuides !== false || VIEW.guideDrag) drawGuides(octx, p, px);
  for (const overlay of ViewHooks.overlays) overlay(octx, doc, px);
  activeTool()?.overlay?.(octx, doc, px);
  drawRulers(p, Hooks.selectionBounds?.(doc) ?? null);
}

/** Composites what is out of date and uploads the rectangle redone (all of it for a new document). */
function showComposite(doc: DocRef, p: Paper, display: Display): void {
  if (!engine) return;
  const e = engine;
  const fresh = display.docId !== doc.id || display.w !== p.w || display.h !== p.h;
  const band = (i: number): Uint8Array | null => e.compositeBand(doc.id, i);
  if (fresh) display.reset(doc.id, p.w, p.h);
  const whole = { x: 0, y: 0, w: p.w, h: p.h };
  if (stale.has(doc.id) || (fresh && !display.upload(whole, band))) {
    stale.delete(doc.id);
    const redone = e.renderDoc(doc.id);
    if (!redone.ok) {
      console.error(`The composite could not be made: ${redone.error}`);
      return;
    }
    display.upload(fresh ? whole : redone.value, band);
  }
}

function checkerTile(): HTMLCanvasElement {
  const key = `${String(prefs.checker)}`;
  if (checker?.key === key) return checker.tile;
  const [light, dark] = prefs.checker === "light" ? ["#e8e8e8", "#c9c9c9"] : ["#1b1824", "#24202f"];
  const tile = document.createElement("canvas");
  tile.width = tile.height = 16;
  const c = tile.getContext("2d") as CanvasRenderingContext2D;
  c.fillStyle = light;
  c.fillRect(0, 0, 16, 16);
  c.fillStyle = dark;
  c.fillRect(8, 0, 8, 8);
  c.fillRect(0, 8, 8, 8);
  checker = { key, tile };
  return tile;
}

function drawGrid(c: CanvasRenderingContext2D, p: Paper, px: number): void {
  const g = Number(prefs.gridSize ?? 64);
  const step = g / Math.max(1, Math.floor(Number(prefs.gridSub ?? 1)));
  if (!(step * p.view.z >= 4)) return;
  const colour = String(prefs.gridColor ?? "#e2c58a");
  const b = visibleDocBounds(p);
  const lines = (every: number, alpha: string, skipMajor: boolean): void => {
    c.beginPath();
    for (let x = Math.max(every, Math.ceil(b.x / every) * every); x < Math.min(p.w, b.x + b.w); x += every) {
      if (skipMajor && Math.abs(x / g - Math.round(x / g)) < 1e-9) continue;
      c.moveTo(x, 0);
      c.lineTo(x, p.h);
    }
    for (let y = Math.max(every, Math.ceil(b.y / every) * every); y < Math.min(p.h, b.y + b.h); y += every) {
      if (skipMajor && Math.abs(y / g - Math.round(y / g)) < 1e-9) continue;
      c.moveTo(0, y);
      c.lineTo(p.w, y);
    }
    c.strokeStyle = colour + alpha;
    c.lineWidth = px;
    c.stroke();
  };
  lines(step, "22", true);
  lines(g, "55", false);
}

function drawGuides(c: CanvasRenderingContext2D, p: Paper, px: number): void {
  const b = visibleDocBounds(p);
  const hs = prefs.showGuides !== false ? [...p.guides.h] : [];
  const vs = prefs.showGuides !== false ? [...p.guides.v] : [];
  const drag = VIEW.guideDrag;
  if (drag?.pos != null) (drag.axis === "h" ? hs : vs).push(drag.pos);
  c.beginPath();
  for (const y of hs) {
    c.moveTo(b.x, y);
    c.lineTo(b.x + b.w, y);
  }
  for (const x of vs) {
    c.moveTo(x, b.y);
    c.lineTo(x, b.y + b.h);
  }
  c.strokeStyle = String(prefs.guideColor ?? "#56d4c8");
  c.lineWidth = px;
  c.stroke();
}

/** The rulers, in device pixels, along the unrotated axes; `sel` is the selection's extent. */
function drawRulers(p: Paper | null, sel: DocRect | null = null): void {
  if (prefs.showRulers !== true) return;
  for (const axis of ["h", "v"] as const) {
    const canvas = axis === "h" ? VIEW.rulerH : VIEW.rulerV;
    if (!canvas) continue;
    const long = axis === "h" ? AREA.w : AREA.h;
    const k = VIEW.dpr;
    const cw = Math.round((axis === "h" ? long : RULER) * k);
    const ch = Math.round((axis === "h" ? RULER : long) * k);
    sizeCanvas(canvas, cw, ch);
    const c = canvas.getContext("2d");
    if (!c) continue;
    c.setTransform(k, 0, 0, k, 0, 0);
    c.fillStyle = "#1d1927";
    c.fillRect(0, 0, cw, ch);
    // Draw along x; the vertical ruler is the same picture turned.
    if (axis === "v") c.setTransform(0, k, k, 0, 0, 0);
    c.fillStyle = "#3a3249";
    c.fillRect(0, RULER - 1, long, 1);
    if (!p) continue;
    const v = p.view;
    const o = axis === "h" ? v.ox : v.oy;
    const size = axis === "h" ? p.w : p.h;
    const units = String(prefs.units ?? "px");
    const factor = unitFactor(p, units);
    const step = rulerStep(v.z, factor);
    c.fillStyle = "rgba(201,165,255,.35)";
    c.fillRect(o, RULER - 3, size * v.z, 3);
    if (sel) {
      // Over the page's lilac band, in teal, so the ward's extent reads at a glance.
      c.fillStyle = "#56d4c8";
      c.fillRect(o + (axis === "h" ? sel.x : sel.y) * v.z, RULER - 3, (axis === "h" ? sel.w : sel.h) * v.z, 3);
    }
    if (step !== null) {
      const minor = step / 10;
      const start = Math.floor(-o / v.z / step) * step;
      const end = (long - o) / v.z;
      c.fillStyle = "#a69cb8";
      c.font = "9px Karla, sans-serif";
      c.textBaseline = "alphabetic";
      for (let i = 0, at = start; at <= end && i < 10000; i++, at = start + i * minor) {
        const s = Math.round(o + at * v.z) + 0.5;
        const len = i % 10 === 0 ? 10 : i % 5 === 0 ? 6 : 3;
        c.fillRect(s - 0.5, RULER - len, 1, len);
        if (i % 10 !== 0) continue;
        const label = String(Math.round(at * factor * 100) / 100);
        if (axis === "h") c.fillText(label, s + 2, 9);
        else {
          // Turned back so the text reads bottom to top, right-aligned at the tick.
          c.save();
          c.setTransform(k, 0, 0, k, 0, 0);
          c.translate(9, s - 2);
          c.rotate(-Math.PI / 2);
          c.textAlign = "right";
          c.fillText(label, 0, 0);
          c.restore();
        }
      }
    }
    const cur = VIEW.cursor;
    if (cur) {
      c.fillStyle = "#ece6f5";
      c.fillRect(Math.round(o + (axis === "h" ? cur.x : cur.y) * v.z), 0, 1, RULER);
    }
  }
}

// ---- Input ----------------------------------------------------------------------------------

function blurField(): void {
  const a = document.activeElement;
  if (a instanceof HTMLInputElement || a instanceof HTMLSelectElement || a instanceof HTMLTextAreaElement || a instanceof HTMLButtonElement)
    a.blur();
}

function setCursor(s?: Sample): void {
  const over = VIEW.over;
  if (!over) return;
  const tool = activeTool();
  let cursor = tool?.cursor ?? "default";
  if (App.space || App.toolId === "hand") cursor = "grab";
  else if (s && tool?.cursorAt) cursor = tool.cursorAt(s) ?? cursor;
  if (VIEW.drag?.kind === "pan") cursor = "grabbing";
  over.style.cursor = cursor;
}

function rect(): DOMRect {
  return (VIEW.over as HTMLCanvasElement).getBoundingClientRect();
}

/**
 * Takes back a tool drag (a second finger turns it into a pinch): `cancel`, or `up` for a tool
 * without one.
 */
function cancelDrag(): void {
  const drag = VIEW.drag;
  VIEW.drag = null;
  if (drag?.kind === "tool") {
    const tool = activeTool();
    if (tool?.cancel) tool.cancel();
    else tool?.up?.(drag.last);
  }
  setCursor();
  requestDraw();
}

/**
 * Ends the drag: a tool hears `up` at `s`, or where the pointer was last seen when there is no
 * `s`. The drag is forgotten before the tool hears of it, so the events that trail an end (a lost
 * capture after a cancel or a release, a window blur after either) find no drag and cannot end
 * it twice.
 */
function endDrag(s?: Sample): void {
  const drag = VIEW.drag;
  VIEW.drag = null;
  if (drag?.kind === "pan") {
    setCursor();
    if (App.doc) Bus.emit("zoom", App.doc);
  } else if (drag?.kind === "tool") {
    activeTool()?.up?.(s ?? drag.last);
  }
  requestDraw();
}

function touches(): { x: number; y: number }[] {
  return [...VIEW.ptrs.values()].filter((q) => q.type === "touch");
}

function gestureOf(): Gesture | null {
  const [a, b] = touches();
  if (!a || !b) return null;
  const r = rect();
  return {
    d: Math.hypot(b.x - a.x, b.y - a.y),
    cx: (a.x + b.x) / 2 - r.left,
    cy: (a.y + b.y) / 2 - r.top,
    ang: Math.atan2(b.y - a.y, b.x - a.x),
  };
}

function onDown(e: PointerEvent): void {
  blurField();
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (!doc || !p) return;
  // A touch while a pen or mouse drags is a resting hand: it never cuts the stroke.
  if (e.pointerType === "touch" && VIEW.drag && VIEW.ptrs.get(VIEW.drag.id)?.type !== "touch") return;
  try {
    VIEW.over?.setPointerCapture(e.pointerId);
  } catch {
    // Synthetic events have no pointer to capture.
  }
  VIEW.ptrs.set(e.pointerId, { x: e.clientX, y: e.clientY, type: e.pointerType });
  if (touches().length >= 2) {
    if (VIEW.drag) cancelDrag();
    VIEW.gesture = gestureOf();
    return;
  }
  const s = evInfoAt(p, e, rect());
  if (App.space || e.button === 1 || App.toolId === "hand") {
    e.preventDefault();
    VIEW.drag = { kind: "pan", id: e.pointerId, x: e.clientX, y: e.clientY };
    setCursor();
    return;
  }
  if (e.button === 2) return;
  VIEW.drag = { kind: "tool", id: e.pointerId, last: s };
  activeTool()?.down?.(s);
  requestDraw();
}

function onMove(e: PointerEvent): void {
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (VIEW.ptrs.has(e.pointerId)) VIEW.ptrs.set(e.pointerId, { x: e.clientX, y: e.clientY, type: e.pointerType });
  if (!doc || !p) return;
  const g = VIEW.gesture;
  if (g) {
    const now = gestureOf();
    if (!now) return;
    panBy(p, now.cx - g.cx, now.cy - g.cy);
    if (g.d > 0 && now.d > 0) zoomAt(p, now.d / g.d, now.cx, now.cy);
    const turn = Math.atan2(Math.sin(now.ang - g.ang), Math.cos(now.ang - g.ang));
    setViewRotation(p, p.view.r + turn, now.cx, now.cy, true);
    VIEW.gesture = now;
    viewChanged(doc, turn !== 0);
    return;
  }
  const r = rect();
  const s = evInfoAt(p, e, r);
  App.cursor = { x: s.x, y: s.y };
  VIEW.cursor = App.cursor;
  Bus.emit("cursor", s);
  const drag = VIEW.drag;
  if (drag?.kind === "pan" && drag.id === e.pointerId) {
    panBy(p, e.clientX - drag.x, e.clientY - drag.y);
    drag.x = e.clientX;
    drag.y = e.clientY;
  } else if (drag?.kind === "tool" && drag.id === e.pointerId) {
    const { coalesced, predicted } = moveSamples(p, e, r);
    const last = coalesced[coalesced.length - 1] ?? s;
    drag.last = last;
    activeTool()?.move?.(last, coalesced, predicted);
  } else if (!drag) {
    activeTool()?.hover?.(s);
    setCursor(s);
  }
  requestDraw();
}

function onUp(e: PointerEvent): void {
  const was = VIEW.ptrs.delete(e.pointerId);
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (VIEW.gesture) {
    if (touches().length < 2) {
      VIEW.gesture = null;
      if (doc && p && setViewRotation(p, p.view.r)) viewChanged(doc, true);
    }
    return;
  }
  const drag = VIEW.drag;
  if (!was || !drag || drag.id !== e.pointerId || !doc || !p) return;
  // A cancelled pointer's position says nothing about where the pen was (it is often 0, 0):
  // the drag ends where the pointer was last seen.
  endDrag(e.type === "pointercancel" ? undefined : evInfoAt(p, e, rect()));
}

/**
 * Losing the pointer's capture or the window (a notification, another window taking the focus)
 * mid-drag ends the drag where it was last seen: a stroke keeps what was drawn, as one step.
 */
function onLost(e: PointerEvent | FocusEvent): void {
  if (e instanceof PointerEvent) {
    VIEW.ptrs.delete(e.pointerId);
    if (VIEW.drag?.id !== e.pointerId) return;
  } else {
    VIEW.ptrs.clear();
    VIEW.gesture = null;
  }
  if (VIEW.drag) endDrag();
}

function onLeave(): void {
  if (VIEW.drag) return;
  App.cursor = undefined;
  VIEW.cursor = null;
  Bus.emit("cursor");
  requestDraw();
}

function onWheel(e: WheelEvent): void {
  e.preventDefault();
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (!doc || !p) return;
  const k = e.deltaMode === WheelEvent.DOM_DELTA_LINE ? 30 : 1;
  const ctrl = e.ctrlKey || e.metaKey;
  if (prefs.wheel === "pan" && !ctrl) {
    const [dx, dy] = e.shiftKey ? [e.deltaY, 0] : [e.deltaX, e.deltaY];
    panBy(p, -dx * k, -dy * k);
  } else {
    const r = rect();
    zoomAt(p, 1.0018 ** (-e.deltaY * k), e.clientX - r.left, e.clientY - r.top);
  }
  viewChanged(doc);
}

// ---- Guides from the rulers -------------------------------------------------------------------

function onRulerDown(axis: "h" | "v", e: PointerEvent): void {
  if (!App.doc || e.button !== 0) return;
  (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
  VIEW.guideDrag = { axis, pos: null, inside: false };
}

function onRulerMove(e: PointerEvent): void {
  const drag = VIEW.guideDrag;
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (!drag || !p) return;
  const r = rect();
  const sx = e.clientX - r.left;
  const sy = e.clientY - r.top;
  const [x, y] = scrToDoc(p, sx, sy);
  drag.pos = Math.round(drag.axis === "h" ? y : x);
  drag.inside = drag.axis === "h" ? sy > 0 : sx > 0;
  requestDraw();
}

function onRulerUp(): void {
  const drag = VIEW.guideDrag;
  VIEW.guideDrag = null;
  const doc = App.doc;
  if (drag?.inside && drag.pos !== null && doc && engine && engine.addGuide(doc.id, drag.axis, drag.pos)) {
    papers.delete(doc.id);
    engine.pushHistory(doc.id, "Guide placed", "guide");
  }
  requestDraw();
}

// ---- Set-up ---------------------------------------------------------------------------------

/** Puts a display in charge of the picture: the next frame fills it with the whole composite. */
function useDisplay(display: Display, choice: DisplayChoice): void {
  VIEW.display = display;
  VIEW.stage?.setAttribute("data-display", display.kind);
  ViewDisplay.kind = choice.kind;
  ViewDisplay.why = choice.why;
  renderStatus();
  requestDraw();
}

/**
 * A graphics context can be lost at any time (driver reset, the system reclaiming the card). The
 * picture moves to the Canvas 2D display at once, so it never goes blank, and returns to WebGL2
 * once the context is restored, with every tile uploaded again.
 */
function keepDrawingThroughLoss(gl: HTMLCanvasElement, ctx: WebGL2RenderingContext, choice: DisplayChoice): void {
  gl.addEventListener("webglcontextlost", (e) => {
    e.preventDefault(); // without this the browser never restores the context
    gl.hidden = true;
    useDisplay(canvasDisplay(), { kind: "2d", why: "Canvas 2D while the graphics card's context is lost" });
  });
  gl.addEventListener("webglcontextrestored", () => {
    try {
      const display = glDisplay(gl, ctx);
      gl.hidden = false;
      useDisplay(display, choice);
    } catch (err) {
      console.error("WebGL2 came back unusable; the view stays with Canvas 2D:", err);
    }
  });
}

/**
 * Chooses the display: WebGL2 on a real graphics card, Canvas 2D without one or where WebGL2 runs
 * on the processor. The page's address may name one (tests, benchmarks).
 */
function makeDisplay(gl: HTMLCanvasElement): [Display, DisplayChoice] {
  const gpu = prefs.gpu !== false;
  const forced = forcedDisplay(location.search);
  let ctx: WebGL2RenderingContext | null = null;
  if (wantsWebgl2(gpu, forced)) {
    try {
      ctx = gl.getContext("webgl2", { alpha: true, premultipliedAlpha: true, antialias: false });
    } catch (err) {
      console.error("WebGL2 is unavailable, drawing with Canvas 2D:", err);
    }
  }
  const choice = chooseDisplay(gpu, ctx ? rendererName(ctx) : null, forced);
  if (ctx && choice.kind === "webgl2") {
    try {
      const display = glDisplay(gl, ctx);
      keepDrawingThroughLoss(gl, ctx, choice);
      return [display, choice];
    } catch (err) {
      console.error("WebGL2 display unavailable, drawing with Canvas 2D:", err);
    }
  }
  // A context the view does not use gives its memory back.
  ctx?.getExtension("WEBGL_lose_context")?.loseContext();
  gl.hidden = true;
  return [canvasDisplay(), choice.kind === "2d" ? choice : { kind: "2d", why: "Canvas 2D: WebGL2 failed to start here" }];
}

/** Builds the stage into `host` (the open document's area) and starts listening. */
export function installStage(host: HTMLElement, e: Engine): void {
  engine = e;
  prefs = e.prefs();
  const surface = h("canvas.view-surface") as HTMLCanvasElement;
  const gl = h("canvas.view-gl") as HTMLCanvasElement;
  const over = h("canvas.view-over", { "data-testid": "view" }) as HTMLCanvasElement;
  const rulerH = h("canvas.ruler.ruler-h") as HTMLCanvasElement;
  const rulerV = h("canvas.ruler.ruler-v") as HTMLCanvasElement;
  const area = h("div.view-area", null, surface, gl, over);
  const stage = h("div.view-stage", null, h("div.ruler-corner"), rulerH, rulerV, area);
  host.replaceChildren(stage);
  Object.assign(VIEW, {
    stage,
    area,
    surface,
    ctx: surface.getContext("2d"),
    over,
    octx: over.getContext("2d"),
    rulerH,
    rulerV,
  });
  useDisplay(...makeDisplay(gl));

  over.addEventListener("pointerdown", onDown);
  over.addEventListener("pointermove", onMove);
  over.addEventListener("pointerup", onUp);
  over.addEventListener("pointercancel", onUp);
  over.addEventListener("lostpointercapture", onLost);
  over.addEventListener("pointerleave", onLeave);
  over.addEventListener("dblclick", (ev) => {
    const p = App.doc ? paperOf(App.doc) : null;
    if (p) activeTool()?.dbl?.(evInfoAt(p, ev as PointerEvent, rect()));
  });
  over.addEventListener("wheel", onWheel, { passive: false });
  over.addEventListener("contextmenu", (ev) => {
    ev.preventDefault();
    Bus.emit("canvasMenu", ev);
  });
  window.addEventListener("blur", onLost);
  for (const [axis, ruler] of [["h", rulerH], ["v", rulerV]] as const) {
    ruler.addEventListener("pointerdown", (ev) => onRulerDown(axis, ev));
    ruler.addEventListener("pointermove", onRulerMove);
    ruler.addEventListener("pointerup", onRulerUp);
    ruler.addEventListener("pointercancel", () => {
      VIEW.guideDrag = null;
      requestDraw();
    });
  }
  new ResizeObserver(() => requestDraw()).observe(area);

  const show = (): void => {
    host.hidden = !App.doc;
    requestDraw();
  };
  Bus.on("docs", () => {
    for (const id of papers.keys()) if (!App.docs.some((d) => d.id === id)) views.delete(id);
    papers.clear();
    show();
  });
  Bus.on("render", (doc) => {
    stale.add(doc.id);
    requestDraw();
  });
  for (const name of ["history", "layers"] as const)
    Bus.on(name, (doc) => {
      papers.delete(doc.id);
      requestDraw();
    });
  Bus.on("prefs", () => {
    prefs = e.prefs();
    checker = null;
    requestDraw();
  });
  Bus.on("tool", () => setCursor());

  Hooks.fitView = (doc) => {
    const p = paperOf(doc);
    if (p && fitView(p)) viewChanged(doc);
  };
  Hooks.refitView = (doc) => {
    const p = paperOf(doc);
    if (p?.view.fitted && fitView(p)) viewChanged(doc);
  };
  Hooks.zoom = (doc) => paperOf(doc)?.view.z ?? 1;
  Hooks.redrawView = requestDraw;
  installViewCommands(e);
  show();
}

// ---- View commands -------------------------------------------------------------------------

/** Runs `change` on the active document's view, then redraws and tells the listeners. */
function onActiveView(change: (p: Paper) => unknown): void {
  const doc = App.doc;
  const p = doc ? paperOf(doc) : null;
  if (!doc || !p) return;
  change(p);
  viewChanged(doc);
}

/** A preference shown as a check mark and flipped by its command. */
function togglePref(e: Engine, key: string): void {
  e.setPref(key, e.prefs()[key] !== true);
  savePrefs(e, { user: true });
}

/** The zoom commands and the rulers, grid, guides and snap switches of the View menu. */
function installViewCommands(e: Engine): void {
  C("view.in", "Look Closer", "Zoom in", "Ctrl+=", () => onActiveView((p) => zoomStep(p, 1)));
  C("view.out", "Step Back", "Zoom out", "Ctrl+-", () => onActiveView((p) => zoomStep(p, -1)));
  C("view.fit", "Fit to Window", "Fit on screen", "Ctrl+0", () => onActiveView(fitView));
  C("view.100", "True Size", "Actual pixels (100%)", "Ctrl+1", () => onActiveView((p) => setZoom(p, 1)));
  const switches: [id: string, fun: string, plain: string, key: string, pref: string][] = [
    ["view.rulers", "Rulers", "Show rulers", "Ctrl+Alt+R", "showRulers"],
    ["view.grid", "Grid", "Show grid", "Ctrl+'", "showGrid"],
    ["view.guides", "Guides", "Show guides", "Ctrl+;", "showGuides"],
    ["view.snap", "Snap", "Snap to guides, grid & edges", "Ctrl+Shift+;", "snap"],
  ];
  for (const [id, fun, plain, key, pref] of switches)
    C(id, fun, plain, key, () => togglePref(e, pref), { doc: false, check: () => e.prefs()[pref] === true });
}
