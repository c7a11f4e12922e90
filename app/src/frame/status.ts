// The status bar, the header's undo and redo buttons, and the moon line of the banner.
import type { DocRecord } from "../engine";
import { App, Hooks } from "./app";
import { Bus } from "./bus";
import { Commands } from "./commands";
import { activeLayerName, record } from "./docs";
import { debounce, fmtBytes, html, type Markup } from "./util";

/** The status bar follows changes this long after the last one. */
export const STATUS_MS = 80;
/** The undo and redo buttons also refresh this often, which covers document switches. */
export const UNDO_REFRESH_MS = 700;

export const NO_DOC_STATUS = "No scroll open";

/** The display that draws the picture, as the status bar's marker shows it; the view sets it. */
export const ViewDisplay: { kind: "webgl2" | "2d" | null; why: string } = { kind: null, why: "" };

/** "GPU" while the graphics card draws the picture (WebGL2), "CPU" while the processor does. */
function displayMarker(): Markup | string {
  const { kind, why } = ViewDisplay;
  if (kind === null) return "";
  const label = kind === "webgl2" ? "GPU · WebGL2" : "CPU · Canvas 2D";
  return html`<span class="status-display" data-display="${kind}" title="${why}">${label}</span>`;
}

/** The status bar's content for the active document, or for none. */
export function statusMarkup(): Markup {
  const doc = App.doc;
  const rec = doc ? record(doc) : null;
  if (!doc || !rec) return html`<span>${NO_DOC_STATUS}</span>`;
  const zoom = Math.round((Hooks.zoom?.(doc) ?? 1) * 100);
  const layer = activeLayerName(doc) ?? "";
  const mask = Hooks.maskEditing?.(doc) ? html` · <b class="gold">painting the mask</b>` : "";
  const sel = Hooks.selectionBounds?.(doc);
  return html`<span><b>${rec.w} × ${rec.h}</b> px · ${rec.dpi} DPI</span>
<span>${zoom}%</span>
<span>Veil: <b>${layer}</b>${mask}</span>
${sel ? html`<span>Ward ${sel.w} × ${sel.h}</span>` : ""}
<span class="status-spacer"></span>
<span title="Memory used by the Chronicle (history)">Chronicle ~${fmtBytes(rec.historyBytes)}</span>
${displayMarker()}`;
}

let bar: HTMLElement | null = null;

export function renderStatus(): void {
  if (bar) bar.innerHTML = statusMarkup().value;
}

export interface UndoTips {
  undo: string;
  redo: string;
  canUndo: boolean;
  canRedo: boolean;
}

/** What the undo and redo buttons say about a document's history. */
export function undoTips(rec: Pick<DocRecord, "history" | "hIndex"> | null): UndoTips {
  const now = rec && rec.hIndex > 0 ? rec.history[rec.hIndex] : undefined;
  const next = rec ? rec.history[rec.hIndex + 1] : undefined;
  return {
    undo: now ? `Undo: ${now.label} (Ctrl+Z)` : "Nothing to undo (Ctrl+Z)",
    redo: next ? `Redo: ${next.label} (Ctrl+Shift+Z)` : "Nothing to redo (Ctrl+Shift+Z)",
    canUndo: now !== undefined,
    canRedo: next !== undefined,
  };
}

let undoButton: HTMLButtonElement | null = null;
let redoButton: HTMLButtonElement | null = null;

export function refreshUndo(): void {
  if (!undoButton || !redoButton) return;
  const tips = undoTips(App.doc ? record(App.doc) : null);
  undoButton.title = tips.undo;
  undoButton.disabled = !tips.canUndo;
  redoButton.title = tips.redo;
  redoButton.disabled = !tips.canRedo;
}

export const MOON_NAMES = [
  "New Moon",
  "Waxing Crescent",
  "First Quarter",
  "Waxing Gibbous",
  "Full Moon",
  "Waning Gibbous",
  "Last Quarter",
  "Waning Crescent",
] as const;

const DAY_MS = 86400000;
const MOON_REFERENCE = Date.UTC(2000, 0, 6, 18, 14) / DAY_MS;
export const SYNODIC_MONTH = 29.530588853;

/** The moon's phase at a time: its name and how much of it is lit, in whole percent. */
export function moonPhase(nowMs: number): { name: string; lit: number } {
  const days = nowMs / DAY_MS;
  const p = ((((days - MOON_REFERENCE) % SYNODIC_MONTH) + SYNODIC_MONTH) % SYNODIC_MONTH) / SYNODIC_MONTH;
  const lit = Math.round(((1 - Math.cos(2 * Math.PI * p)) / 2) * 100);
  return { name: MOON_NAMES[Math.floor(8 * p + 0.5) % 8] as string, lit };
}

export function moonLine(nowMs: number): Markup {
  const { name, lit } = moonPhase(nowMs);
  return html`Tonight's moon <b>${name}</b> · ${lit}% lit`;
}

/** Mounts the status bar and the undo and redo buttons. */
export function installStatus(el: HTMLElement, undo: HTMLButtonElement, redo: HTMLButtonElement): void {
  bar = el;
  undoButton = undo;
  redoButton = redo;
  undo.addEventListener("click", () => Commands.run("edit.undo"));
  redo.addEventListener("click", () => Commands.run("edit.redo"));
  const later = debounce(renderStatus, STATUS_MS);
  for (const name of ["zoom", "layers", "selection", "history", "docs"] as const) Bus.on(name, later);
  Bus.on("history", refreshUndo);
  Bus.on("layers", refreshUndo);
  setInterval(refreshUndo, UNDO_REFRESH_MS);
  renderStatus();
  refreshUndo();
}
