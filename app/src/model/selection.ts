// The page's side of the selection ("ward"): the Select commands and their prompts, what the
// frame asks about a document's selection (whether it has one, its bounds), and the marching
// ants on the view with their timer. The engine owns the selection record and every change to
// it; the page keeps, per open document, the bounds and the outline (ants.ts), read once each
// time the engine says the selection changed, so a frame only strokes paths that already exist.
import type { Engine, Outcome, RectRecord } from "../engine";
import { App, Hooks } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { C } from "../frame/commands";
import { buildMenus } from "../frame/menus";
import { promptNumber } from "../frame/dialog";
import { record } from "../frame/docs";
import { toast } from "../frame/messages";
import { nm } from "../frame/names";
import { AntsOutline, PHASES, shownRect } from "./ants";
import { requestDraw, VIEW, ViewHooks } from "./stage";

declare module "../frame/app" {
  interface AppState {
    /** A tool that shows the selection its own way hides the marching ants meanwhile. */
    hideAnts?: boolean;
  }
}

/** The marching ants step every this many milliseconds. */
export const ANTS_MS = 140;

/** A document's selection as the page shows it. */
interface Ward {
  bounds: RectRecord | null;
  outline: AntsOutline | null;
}

const NO_WARD: Ward = { bounds: null, outline: null };

let engine: Engine | null = null;
const wards = new Map<string, Ward>();

function readWard(e: Engine, doc: DocRef): Ward {
  const info = e.selInfo(doc.id);
  if (!info.ok || !info.value) return NO_WARD;
  const outline = e.selOutline(doc.id);
  const segs = outline.ok ? outline.value : null;
  return { bounds: info.value, outline: segs && segs.length >= 4 ? new AntsOutline(segs) : null };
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

function antsOverlay(ctx: CanvasRenderingContext2D, doc: DocRef, px: number): void {
  if (App.hideAnts) return;
  wardOf(doc).outline?.draw(ctx, px, VIEW.ants, shownRect(ctx));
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
  // The menu bar was built before the engine loaded, when the Select menu had nothing to offer.
  buildMenus();
  keepAntsTimer();
}
