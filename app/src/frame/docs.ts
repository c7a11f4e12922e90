// The open documents: opening, switching, duplicating and closing them, and the commands that do
// so. The engine holds each document; the page keeps the tab order in `App.docs` and the active
// one in `App.doc`, and reads every name, size and flag from the engine's record when it needs it.
import type { DocRecord, Engine } from "../engine";
import { App, Hooks } from "./app";
import { Bus, type DocRef } from "./bus";
import { C } from "./commands";
import { modal } from "./dialog";
import { log, toast } from "./messages";
import { nm, nmT } from "./names";
import { html } from "./util";

let engine: Engine | null = null;
/** Why the engine could not start, once that is known. */
let engineFailure: string | null = null;
const waiting: { ready: (e: Engine) => void; failed: (err: Error) => void }[] = [];

/** Hands the frame the engine; documents can open from then on, and whoever waited goes on. */
export function useEngine(e: Engine | null): void {
  engine = e;
  if (!e) return;
  engineFailure = null;
  for (const w of waiting.splice(0)) w.ready(e);
}

/** The engine could not start: whoever waits for it hears why, instead of waiting for ever. */
export function engineFailed(reason: string): void {
  engineFailure = reason;
  for (const w of waiting.splice(0)) w.failed(new Error(reason));
}

/** The engine, once it has loaded (at once when it has). */
export function whenEngine(): Promise<Engine> {
  if (engine) return Promise.resolve(engine);
  if (engineFailure !== null) return Promise.reject(new Error(engineFailure));
  return new Promise((ready, failed) => waiting.push({ ready, failed }));
}

export const NO_ENGINE = "The engine is not ready yet.";
export const NO_SAVE = "Binding (saving) scrolls is not available yet — the scroll stays open.";

/** The engine, or a thrown refusal the command runner shows. */
export function theEngine(): Engine {
  if (!engine) throw new Error(NO_ENGINE);
  return engine;
}

/** The engine's record of an open document, or null. */
export function record(doc: DocRef): DocRecord | null {
  return engine?.doc(doc.id) ?? null;
}

/** The name of the document's active layer, when it has one. */
export function activeLayerName(doc: DocRef): string | undefined {
  const active = record(doc)?.active;
  return active ? engine?.layers(doc.id)?.find((l) => l.id === active)?.name : undefined;
}

/** Runs after the browser's next paint, or at once where there is no display. */
function nextFrame(fn: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => fn());
  else setTimeout(fn, 0);
}

/**
 * Adds an engine document to the open ones and makes it active: its first history step carries
 * `label` ("Opened" when none) and the icon `open`, which leaves it clean; its view is fitted on
 * the next frame.
 */
export function openDoc(doc: DocRef, label = "Opened"): void {
  const e = theEngine();
  App.docs.push(doc);
  e.pushHistory(doc.id, label, "open");
  switchDoc(doc);
  nextFrame(() => Hooks.fitView?.(doc));
}

/** Makes a document (or none) active and tells every listener. */
export function switchDoc(doc: DocRef | null): void {
  if (doc) nextFrame(() => App.doc === doc && Hooks.refitView?.(doc));
  if (App.doc === doc) {
    Bus.emit("docs");
    return;
  }
  Hooks.docChanged?.();
  App.doc = doc;
  Bus.emit("docs");
  if (!doc) return;
  Bus.emit("layers", doc);
  Bus.emit("history", doc);
  Bus.emit("selection", doc);
  Bus.emit("zoom", doc);
}

/** Switches to the next (1) or previous (−1) tab, wrapping; nothing with fewer than two. */
export function cycleDoc(step: 1 | -1): void {
  const n = App.docs.length;
  if (n < 2) return;
  const at = App.doc ? App.docs.indexOf(App.doc) : -1;
  switchDoc(App.docs[(((at + step) % n) + n) % n] ?? null);
}

export const CLOSE_KEEP = "keep";
export const CLOSE_ANYWAY = "close";
export const CLOSE_BIND = "bind";

/** Asks about closing a document with unsaved changes: "keep", "close", "bind", or null. */
export function askClose(name: string): Promise<string | null> {
  return modal({
    title: nm("Close without binding?", "Unsaved changes"),
    body: html`<p><b>${name}</b> has changes that are not bound (saved). Close it anyway?</p>`,
    buttons: [
      { label: "Keep open", value: CLOSE_KEEP },
      { label: "Close anyway", value: CLOSE_ANYWAY },
      { label: "Bind & close", value: CLOSE_BIND, primary: true },
    ],
  });
}

/**
 * Saves before closing. The document may close only when the save says it wrote the file and the
 * document is clean afterwards; a cancelled or failed save, or no way to save yet, keeps it open.
 */
async function bindBeforeClose(doc: DocRef): Promise<boolean> {
  if (!Hooks.saveProject) {
    toast(NO_SAVE);
    return false;
  }
  let written: boolean;
  try {
    written = await Hooks.saveProject(doc);
  } catch (err) {
    const text = err instanceof Error ? err.message : String(err);
    toast(`The scroll could not be bound: ${text}`);
    log(`file.save: ${text}`);
    return false;
  }
  return written && record(doc)?.dirty === false;
}

/**
 * Closes a document; true when it was closed. Unsaved changes ask first, and nothing is lost on
 * any path that keeps it open. The recovery copy goes only with a document that really closes.
 */
export async function closeDoc(target: DocRef): Promise<boolean> {
  const doc = App.docs.find((d) => d.id === target.id);
  if (!doc) return false;
  const rec = record(doc);
  if (rec?.dirty) {
    const answer = await askClose(rec.name);
    if (answer === null || answer === CLOSE_KEEP) return false;
    if (answer === CLOSE_BIND && !(await bindBeforeClose(doc))) return false;
  }
  const at = App.docs.indexOf(doc);
  if (at < 0) return false; // closed meanwhile, by another way in
  App.docs.splice(at, 1);
  engine?.closeDoc(doc.id);
  Hooks.dropRecovery?.(doc);
  if (App.doc === doc) switchDoc(App.docs[at] ?? App.docs[App.docs.length - 1] ?? null);
  Bus.emit("docs");
  return true;
}

/** Closes the documents one by one, in order, stopping at the first that stays open. */
export async function closeEach(docs: readonly DocRef[]): Promise<boolean> {
  for (const doc of docs.slice()) if (!(await closeDoc(doc))) return false;
  return true;
}

/** Moves a document to another tab position. */
export function moveDoc(doc: DocRef, to: number): void {
  const from = App.docs.indexOf(doc);
  if (from < 0 || from === to) return;
  App.docs.splice(from, 1);
  App.docs.splice(Math.min(to, App.docs.length), 0, doc);
  Bus.emit("docs");
}

/** Opens a twin of the document: its layers share pixels until either side paints. */
export function dupDoc(doc: DocRef): DocRef | null {
  const made = theEngine().dupDoc(doc.id);
  if (!made.ok) {
    toast(made.error);
    return null;
  }
  const twin: DocRef = { id: made.value.id };
  openDoc(twin, "Twinned");
  return twin;
}

/** True while any open document has unsaved changes. */
export function anyDirty(): boolean {
  return App.docs.some((d) => record(d)?.dirty === true);
}

/** Registers the document and history commands and the hooks the Window menu and Ctrl+` use. */
export function installDocs(): void {
  C("file.dupdoc", "Twin this Scroll", "Duplicate document", "", (doc) => doc && dupDoc(doc));
  C("file.close", "Close Scroll", "Close document", "Alt+W", (doc) => doc && closeDoc(doc));
  C("file.closeall", "Close All Scrolls", "Close all", "", () => closeEach(App.docs));
  C("edit.undo", "Undo", "Undo", "Ctrl+Z", (doc) => doc && theEngine().undo(doc.id), { duringTransform: true });
  C("edit.redo", "Redo", "Redo", "Ctrl+Shift+Z", (doc) => doc && theEngine().redo(doc.id));
  Hooks.docs = () =>
    App.docs.map((doc) => {
      const rec = record(doc);
      return { doc, name: rec?.name ?? nmT("Untitled scroll", "Untitled"), dirty: rec?.dirty === true };
    });
  Hooks.switchDoc = (doc) => switchDoc(App.docs.find((d) => d.id === doc.id) ?? null);
  Hooks.nextTab = () => cycleDoc(1);
}
