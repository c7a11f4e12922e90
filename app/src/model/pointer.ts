// Pointer samples: what every tool call receives, built from a platform pointer event and the
// view surface's place on screen; and the calls the viewport makes on the active tool.
import { App, clamp, type DocRef } from "../frame";
import { type Paper, scrToDoc } from "./view";

export interface Sample {
  /** Position in document pixels, through the whole view transform. */
  x: number;
  y: number;
  /** Position in CSS pixels from the view surface's top-left corner. */
  sx: number;
  sy: number;
  /** The platform event this sample was made from. */
  e: PointerEvent;
  shift: boolean;
  alt: boolean;
  /** Ctrl or the Command key. */
  ctrl: boolean;
  button: number;
  /** Pen: the reported pressure, 0.5 when it reports 0; mouse and touch: 1. */
  pressure: number;
  type: string;
  /** Pen: 0 upright … 1 lying flat; others 0. */
  tilt: number;
  /** The event's time stamp, milliseconds on the page's clock. */
  t: number;
}

/** The calls the viewport makes on the active tool; each is optional. */
export interface Tool {
  /** Cursor name while over the view. */
  cursor?: string;
  down?(s: Sample): void;
  /**
   * A move during a drag. `coalesced` holds every sample the platform gathered since the last
   * move, oldest first, ending with `s`; `predicted` the platform's guesses ahead, never real
   * input (for drawing ink that the next move replaces).
   */
  move?(s: Sample, coalesced: Sample[], predicted: Sample[]): void;
  up?(s: Sample): void;
  /** The pointer moves with no drag. */
  hover?(s: Sample): void;
  dbl?(s: Sample): void;
  /** The drag is taken back (a second finger turns it into a pinch); without it, `up` ends the drag. */
  cancel?(): void;
  /** Draws in document space; `px` is one screen pixel in document units. */
  overlay?(ctx: CanvasRenderingContext2D, doc: DocRef, px: number): void;
  cursorAt?(s: Sample): string | undefined;
}

/** The tools by id; the tool part registers its tools here. */
export const TOOLS: Record<string, Tool> = {};

export function activeTool(): Tool | undefined {
  return Object.hasOwn(TOOLS, App.toolId) ? TOOLS[App.toolId] : undefined;
}

const UPRIGHT = Math.PI / 2;

/** Pen tilt from the altitude angle when the pen reports one, else from the tilt angles. */
export function penTilt(e: { altitudeAngle?: number; tiltX: number; tiltY: number }): number {
  const alt = e.altitudeAngle;
  if (typeof alt === "number" && alt < UPRIGHT - 0.001) return clamp(1 - alt / UPRIGHT, 0, 1);
  return clamp(Math.hypot(e.tiltX, e.tiltY) / 80, 0, 1);
}

/** Builds a sample from any pointer event and the view surface's client rectangle. */
export function evInfoAt(p: Paper, e: PointerEvent, rect: { left: number; top: number }): Sample {
  const sx = e.clientX - rect.left;
  const sy = e.clientY - rect.top;
  const [x, y] = scrToDoc(p, sx, sy);
  const pen = e.pointerType === "pen";
  return {
    x,
    y,
    sx,
    sy,
    e,
    shift: e.shiftKey,
    alt: e.altKey,
    ctrl: e.ctrlKey || e.metaKey,
    button: e.button,
    pressure: pen ? (e.pressure === 0 ? 0.5 : e.pressure) : 1,
    type: e.pointerType,
    tilt: pen ? penTilt(e) : 0,
    t: e.timeStamp,
  };
}

/** The samples of a move: the coalesced ones (or the event itself) and the predicted ones. */
export function moveSamples(p: Paper, e: PointerEvent, rect: { left: number; top: number }): { coalesced: Sample[]; predicted: Sample[] } {
  const gathered = e.getCoalescedEvents?.() ?? [];
  const coalesced = (gathered.length > 0 ? gathered : [e]).map((c) => evInfoAt(p, c, rect));
  const predicted = (e.getPredictedEvents?.() ?? []).map((c) => evInfoAt(p, c, rect));
  return { coalesced, predicted };
}
