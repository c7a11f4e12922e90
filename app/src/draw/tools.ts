// The drawing brush and the drawing eraser: they turn the viewport's pointer samples into the
// engine's live stroke, draw the brush outline where the pen hovers, and keep the one tool
// registry the keys and the tool strip switch through.
import type { Engine } from "../engine";
import { App, Bus, type DocRef, Hooks, toast } from "../frame";
import { requestDraw, type Sample, type Tool, TOOLS, VIEW, ViewHooks } from "../model";
import { KIN } from "./kin";
import { setBrushProp } from "./brushes";
import { type BrushTool, freshSeed, isBrushTool, outlineShape, strokeOptions, strokeSample } from "./stroke";
import { idleWarmUp, WARM_AFTER_LOAD_MS } from "./warmup";

/** The tools a letter key picks (H, the hand, is the keys' own toggle). */
const LETTERS: Readonly<Record<string, string[]>> = { b: ["kbrush"], p: ["kbrush"], e: ["keraser"], v: ["move"] };

/** The tool the brush picker and the size control work on: the current one when it is a brush tool. */
export function brushTarget(): BrushTool {
  return isBrushTool(App.toolId) ? App.toolId : "kbrush";
}

let engine: Engine | null = null;
/** The document the live stroke paints; null when this page started none (or it ended). */
let liveDoc: DocRef | null = null;

/** Ends the live stroke as one history step named after the tool's brush, then redraws. */
export function finishStroke(): void {
  const e = engine;
  const doc = liveDoc;
  if (!e || !doc) return;
  liveDoc = null;
  const name = e.brushNow(brushTarget()).name;
  const ended = e.strokeEnd(name, Date.now());
  if (!ended.ok) toast(ended.error);
  requestDraw();
}

/** Drops the live stroke (the layer goes back to how it was), then redraws. */
export function cancelStroke(): void {
  const e = engine;
  if (!e || !liveDoc) return;
  liveDoc = null;
  e.strokeCancel();
  requestDraw();
}

function brushTool(tool: BrushTool): Tool {
  return {
    cursor: "none",
    down(s: Sample) {
      const e = engine;
      const doc = App.doc;
      if (!e || !doc || liveDoc) return;
      const zoom = Hooks.zoom?.(doc) ?? 1;
      const begun = e.strokeBegin(doc.id, strokeSample(s), strokeOptions(KIN, tool, App.fg, zoom, freshSeed()));
      if (!begun.ok) {
        // The rest of this press paints nothing: moves and the release find no live stroke.
        toast(begun.error);
        return;
      }
      if (begun.value.notice) toast(begun.value.notice);
      liveDoc = doc;
      requestDraw();
    },
    move(_s: Sample, coalesced: Sample[]) {
      const e = engine;
      if (!e || !liveDoc) return;
      if (e.strokeInput(coalesced.map(strokeSample))) requestDraw();
    },
    up() {
      finishStroke();
    },
    cancel() {
      cancelStroke();
    },
    overlay(ctx: CanvasRenderingContext2D, _doc: DocRef, px: number) {
      const at = App.cursor;
      // While the hand stands in (space held, a pan under way) there is no brush to outline.
      if (!at || !engine || App.space || VIEW.drag?.kind === "pan") return;
      const { r, inner, cross } = outlineShape(Number(engine.brushNow(tool).size) || 1, px);
      ctx.save();
      ctx.lineWidth = px;
      ctx.strokeStyle = "rgba(0,0,0,.75)";
      ctx.beginPath();
      ctx.arc(at.x, at.y, r, 0, Math.PI * 2);
      if (cross !== null) {
        ctx.moveTo(at.x - cross, at.y);
        ctx.lineTo(at.x + cross, at.y);
        ctx.moveTo(at.x, at.y - cross);
        ctx.lineTo(at.x, at.y + cross);
      }
      ctx.stroke();
      ctx.strokeStyle = "rgba(255,255,255,.9)";
      ctx.beginPath();
      ctx.arc(at.x, at.y, inner, 0, Math.PI * 2);
      ctx.stroke();
      ctx.restore();
    },
  };
}

/**
 * Makes `id` the active tool. Leaving a brush tool mid-stroke cancels the stroke; listeners of
 * `tool` rebuild what shows the tool.
 */
export function setTool(id: string): void {
  if (App.toolId !== id && liveDoc) cancelStroke();
  App.toolId = id;
  Bus.emit("tool", id);
  requestDraw();
}

/** The active brush tool's size, or undefined when the active tool is not a brush tool. */
export function brushSize(): number | undefined {
  if (!engine || !isBrushTool(App.toolId)) return undefined;
  return Number(engine.brushNow(App.toolId).size);
}

/** Gives the brush of the picker's tool a new size, kept as the brush's own (an override for a built-in). */
export function setBrushSize(size: number): void {
  const e = engine;
  if (!e) return;
  const brush = e.brushNow(brushTarget());
  const done = setBrushProp(e, brush.id, "size", size);
  if (!done.ok) toast(done.error);
  Bus.emit("kbrushes");
  requestDraw();
}

/**
 * Registers the brush tools, hooks the stroke into the view's frame, and makes the drawing brush
 * the current tool. A command run while the pen is down first finishes the stroke (one history
 * step), so undo pressed mid-stroke takes that stroke back and redo restores it; the rest of the
 * press then paints nothing. View commands (zoom, rulers) leave the stroke running.
 */
export function installBrushTools(e: Engine): void {
  engine = e;
  TOOLS.kbrush = brushTool("kbrush");
  TOOLS.keraser = brushTool("keraser");
  // Only a frame in which paint landed recomposites (a press alone has drawn nothing yet).
  ViewHooks.flushStroke = () => liveDoc !== null && e.strokeBeforeDraw();
  ViewHooks.stroking = () => liveDoc !== null;

  const before = Hooks.beforeRun;
  Hooks.beforeRun = (id) => {
    // Looking around (zoom, rulers) leaves the stroke alone.
    if (!id.startsWith("view.")) finishStroke();
    before(id);
  };
  const docChanged = Hooks.docChanged;
  Hooks.docChanged = () => {
    finishStroke();
    docChanged?.();
  };
  Hooks.tools = {
    onKey: () => false,
    size: brushSize,
    setSize: setBrushSize,
    candidates: (letter) => LETTERS[letter] ?? [],
    lastInGroup: () => undefined,
    select: setTool,
  };

  const warm = idleWarmUp(
    () => e.strokeWarmUp(App.toolId, App.doc?.id ?? null),
    () => liveDoc !== null || e.stroking(),
  );
  for (const name of ["tool", "kbrushes", "zoom"] as const) Bus.on(name, warm);
  setTimeout(warm, WARM_AFTER_LOAD_MS);

  setTool("kbrush");
}
