// Files dropped on the window and pictures pasted into it: each goes where its kind belongs.
import { App, Hooks, type Picture } from "./app";
import { dialogOpen } from "./dialog";
import { toast } from "./messages";
import { isTextEntry } from "./util";

export const BRUSH_EXTS = ["brush", "brushset", "gbr", "gih", "kpp"];
export const PALETTE_EXTS = ["gpl", "ase", "aco"];
export const PROJECT_EXT = "gpell";
export const DROP_TEXT = "Drop to open · onto an open scroll to add as a veil";
export const NOT_YET = "Opening files is not available yet.";

const ext = (name: string): string => {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
};

export interface DropPlan<F> {
  brushes: F[];
  palettes: F[];
  /** Placed into the active document as layers. */
  place: F[];
  /** Opened each as a document. */
  open: F[];
}

/**
 * Where each dropped file goes. Brush and palette files go to their importers, so one stray
 * brush in a drop of pictures does not turn into a failed picture. The rest are placed into the
 * open document when the drop lands on its view and none of them is a project (a project always
 * opens as its own document); otherwise each opens as a document.
 */
export function planDrop<F extends { name: string }>(files: readonly F[], hasDoc: boolean, onView: boolean): DropPlan<F> {
  const plan: DropPlan<F> = { brushes: [], palettes: [], place: [], open: [] };
  const rest: F[] = [];
  for (const f of files) {
    const e = ext(f.name);
    if (BRUSH_EXTS.includes(e)) plan.brushes.push(f);
    else if (PALETTE_EXTS.includes(e)) plan.palettes.push(f);
    else rest.push(f);
  }
  const project = rest.some((f) => ext(f.name) === PROJECT_EXT);
  if (hasDoc && onView && !project) plan.place = rest;
  else plan.open = rest;
  return plan;
}

function hand(files: File[], to: ((files: File[]) => void) | undefined, what: string): void {
  if (files.length === 0) return;
  if (to) to(files);
  else toast(`${what} is not available yet.`);
}

export function handleDrop(files: File[], onView: boolean): void {
  const plan = planDrop(files, App.doc !== null, onView);
  hand(plan.brushes, Hooks.importBrushes, "Importing brushes");
  hand(plan.palettes, Hooks.importPalettes, "Importing palettes");
  hand(plan.place, Hooks.placeFiles, "Placing pictures");
  hand(plan.open, Hooks.openFiles, "Opening pictures");
}

/**
 * True when two pictures hold the same pixels, allowing for what a trip through the system
 * clipboard does to them: colours of partly transparent pixels are stored premultiplied there,
 * so they may come back off by up to 255 / alpha; fully transparent pixels match whatever their
 * colour.
 */
export function samePicture(a: Picture, b: Picture): boolean {
  if (a.w !== b.w || a.h !== b.h || a.data.length !== b.data.length) return false;
  for (let i = 0; i < a.data.length; i += 4) {
    const alpha = a.data[i + 3] as number;
    if (Math.abs(alpha - (b.data[i + 3] as number)) > 1) return false;
    if (alpha === 0) continue;
    const slack = Math.ceil(255 / alpha);
    for (let c = 0; c < 3; c++) if (Math.abs((a.data[i + c] as number) - (b.data[i + c] as number)) > slack) return false;
  }
  return true;
}

export type PasteRoute = "clip" | "layer" | "document" | "none";

/**
 * What a paste does. The studio's own copy comes back from the system clipboard without its
 * position, so when the pasted picture is that copy the studio pastes its own clipboard instead;
 * it is recognised by its pixels, since an outside picture may well have the same size.
 */
export function pasteRoute(picture: Picture | null, clip: Picture | null, hasDoc: boolean): PasteRoute {
  if (!picture) return hasDoc && clip ? "clip" : "none";
  if (hasDoc && clip && samePicture(picture, clip)) return "clip";
  return hasDoc ? "layer" : "document";
}

/** Decodes a pasted picture into straight RGBA. */
async function decode(blob: Blob): Promise<Picture> {
  const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none", colorSpaceConversion: "default" });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("This browser cannot read pictures.");
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { w: canvas.width, h: canvas.height, data: ctx.getImageData(0, 0, canvas.width, canvas.height).data };
}

async function onPaste(e: ClipboardEvent): Promise<void> {
  if (dialogOpen() || Hooks.modalOpen() || isTextEntry(e.target)) return;
  const item = [...(e.clipboardData?.items ?? [])].find((i) => i.type.startsWith("image/"));
  const blob = item?.getAsFile() ?? null;
  e.preventDefault();
  let picture: Picture | null = null;
  if (blob) {
    try {
      picture = await decode(blob);
    } catch (err) {
      toast(`That picture could not be read: ${err instanceof Error ? err.message : String(err)}`);
      return;
    }
  }
  const doc = App.doc;
  const route = pasteRoute(picture, Hooks.clipPixels?.() ?? null, doc !== null);
  if (route === "clip") Hooks.pasteClip?.();
  else if (route === "layer" && doc && picture) {
    if (Hooks.addPictureLayer) Hooks.addPictureLayer(doc, picture, "Pasted");
    else toast("Pasting pictures is not available yet.");
  } else if (route === "document" && picture) {
    if (Hooks.openPicture) Hooks.openPicture(picture, "Pasted image", "Pasted");
    else toast("Pasting pictures is not available yet.");
  }
}

/**
 * Wires drops and pastes at window level. While files are dragged over the page the drop
 * overlay shows; an enter/leave counter keeps nested elements from making it flicker. Tabs being
 * reordered carry no files and are left to the tabs.
 */
export function installDrops(overlay: HTMLElement, view: HTMLElement): void {
  let depth = 0;
  const carriesFiles = (e: DragEvent): boolean => e.dataTransfer?.types.includes("Files") === true;
  const show = (on: boolean): void => {
    overlay.hidden = !on;
  };
  overlay.textContent = DROP_TEXT;
  show(false);
  window.addEventListener("dragenter", (e) => {
    if (!carriesFiles(e)) return;
    depth += 1;
    show(true);
  });
  window.addEventListener("dragleave", (e) => {
    if (!carriesFiles(e)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) show(false);
  });
  window.addEventListener("dragover", (e) => {
    if (carriesFiles(e)) e.preventDefault();
  });
  window.addEventListener("drop", (e) => {
    depth = 0;
    show(false);
    if (!carriesFiles(e) || e.defaultPrevented) return;
    e.preventDefault();
    const files = [...(e.dataTransfer?.files ?? [])];
    handleDrop(files, e.target instanceof Node && view.contains(e.target));
  });
  document.addEventListener("paste", (e) => void onPaste(e));
}
