// The drawing brush and the drawing eraser: which brush each holds, how they turn the viewport's
// pointer samples into the engine's live stroke, the brush outline where the pen hovers, and the
// one tool registry the keys and the tool strip switch through.
import type { BrushRecord, Engine, Outcome } from "../engine";
import { App, Bus, type DocRef, Hooks, toast } from "../frame";
import { requestDraw, type Sample, type Tool, TOOLS, VIEW, ViewHooks } from "../model";
import { isStabMode, KIN, kinDefaults, saveKIN } from "./kin";
import { setBrushProp } from "./brushes";
import { BRUSH_TOOLS, type BrushTool, freshSeed, isBrushTool, outlineShape, strokeOptions, strokeSample } from "./stroke";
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

/** A blender (kind smudge or blur) pushes paint that is already there instead of laying its own. */
export function isBlender(brush: Pick<BrushRecord, "kind">): boolean {
  return brush.kind === "smudge" || brush.kind === "blur";
}

/** Blenders have no stroke of their own yet; the engine refuses them in the same words. */
export const BLENDER_NOT_READY = "That brush is not ready yet.";

/** Stores `id` as the tool's brush in KIN, as the engine keeps it (normalised). */
function storeBrushFor(e: Engine, tool: BrushTool, id: string): void {
  KIN.brushFor = { ...KIN.brushFor, [tool]: id };
  e.setBrushSettings({ brushFor: KIN.brushFor, over: KIN.over });
  const kept = e.brushSettings();
  KIN.brushFor = kept.brushFor;
  KIN.over = kept.over;
  saveKIN();
}

/**
 * Makes a brush the tool's brush. A blender is refused, since no brush tool can stroke with one
 * yet. A brush that prefers a steadying brings it along, except to the eraser, which never
 * steadies. The tool becomes the current one.
 */
export function chooseBrush(e: Engine, tool: BrushTool, id: string): Outcome<void> {
  const brush = e.brushById(id);
  if (!brush) return { ok: false, error: `No brush has the id ${id}` };
  if (isBlender(brush)) return { ok: false, error: BLENDER_NOT_READY };
  const stab = brush.stab;
  if (stab && tool !== "keraser" && isStabMode(stab[0])) {
    KIN.stab = stab[0];
    KIN.stabAmt = stab[1];
  }
  storeBrushFor(e, tool, id);
  if (App.toolId !== tool) setTool(tool);
  Bus.emit("kbrushes");
  return { ok: true, value: undefined };
}

/**
 * Puts every brush tool whose brush is a blender (a choice stored before blenders were refused,
 * or a personal brush that became one) back on its default brush, or on the first brush that
 * paints when even that is a blender: otherwise every press would meet a refusal with no way out
 * but knowing to pick another brush. True when a choice changed.
 */
export function dropBlenderChoices(e: Engine): boolean {
  let changed = false;
  for (const tool of BRUSH_TOOLS) {
    if (!isBlender(e.brushNow(tool))) continue;
    const fallback = [e.brushById(kinDefaults().brushFor[tool] ?? ""), ...e.allBrushes()].find((b) => b && !isBlender(b));
    if (!fallback) continue;
    storeBrushFor(e, tool, fallback.id);
    changed = true;
  }
  return changed;
}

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
    // Escape takes the live stroke back, as switching tool does; the rest of the press paints nothing.
    onKey: (ev) => {
      if (ev.key !== "Escape" || !liveDoc) return false;
      cancelStroke();
      return true;
    },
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
  // The stored choices reach the engine at start-up without an event; loading the personal
  // brushes, which always follows, ends with `kbrushes`, as does any later change to a brush.
  Bus.on("kbrushes", () => {
    if (dropBlenderChoices(e)) Bus.emit("kbrushes");
  });
  for (const name of ["tool", "kbrushes", "zoom"] as const) Bus.on(name, warm);
  setTimeout(warm, WARM_AFTER_LOAD_MS);

  setTool("kbrush");
}
