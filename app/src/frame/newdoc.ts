// Starting a page: the new-document form behind `file.new` (size and background, remembered
// between uses) and the fresh drawing the start screen's first button makes.
import { App } from "./app";
import { Bus } from "./bus";
import { C } from "./commands";
import { modal } from "./dialog";
import { openDoc, theEngine } from "./docs";
import { toast } from "./messages";
import { nm, nmT } from "./names";
import { store } from "./store";
import { h } from "./util";

export const NEWDOC_KEY = "newdoc";
export const MAX_SIDE = 30000;

export interface NewDocSettings {
  w: number;
  h: number;
  dpi: number;
  bg: string;
}

export const NEWDOC_DEFAULTS: NewDocSettings = { w: 2048, h: 2048, dpi: 300, bg: "white" };

/** The background choices: label and the colour the engine fills with. */
export function backgrounds(): [value: string, label: string, colour: string][] {
  return [
    ["white", "Moonlight white", "#ffffff"],
    ["transparent", "Clear (transparent)", "transparent"],
    ["black", "Night black", "#000000"],
    ["parchment", "Parchment", "#f3ead6"],
    ["second", "My second color", App.bg],
  ];
}

/** A typed side: a whole number of pixels within 1…30000, or null when it is not one. */
export function parseSide(text: string): number | null {
  if (!/^\s*\d+(\.\d+)?\s*$/.test(text)) return null;
  const n = Math.round(Number(text));
  return n >= 1 && n <= MAX_SIDE ? n : null;
}

function stored(): NewDocSettings {
  const s = store.get<Partial<NewDocSettings>>(NEWDOC_KEY, {});
  return { ...NEWDOC_DEFAULTS, ...(s && typeof s === "object" ? s : {}) };
}

/** Makes and opens a blank document; false (with a toast) when the engine refuses. */
export function newDocument(settings: NewDocSettings, name: string, label: string): boolean {
  const colour = backgrounds().find(([value]) => value === settings.bg)?.[2] ?? "#ffffff";
  const made = theEngine().newDoc({ w: settings.w, h: settings.h, dpi: settings.dpi, bg: colour, name, created: Date.now() });
  if (!made.ok) {
    toast(made.error);
    return false;
  }
  openDoc({ id: made.value.id }, label);
  return true;
}

/** The new-document form; confirming opens the document and remembers the settings. */
export async function dlgNewDoc(): Promise<void> {
  const s = stored();
  const field = (label: string, input: HTMLElement): HTMLElement => h("label.field", null, h("span", { text: label }), input);
  const name = h("input", { type: "text", value: nmT("Untitled scroll", "Untitled") }) as HTMLInputElement;
  const w = h("input", { type: "number", min: 1, max: MAX_SIDE, value: String(s.w) }) as HTMLInputElement;
  const hh = h("input", { type: "number", min: 1, max: MAX_SIDE, value: String(s.h) }) as HTMLInputElement;
  const bg = h(
    "select",
    null,
    backgrounds().map(([value, label]) => h("option", { value, text: label, selected: value === s.bg })),
  ) as HTMLSelectElement;
  const problem = h("p.field-error", { role: "alert", hidden: true });
  const form = h(
    "div.form",
    null,
    field("Name", name),
    field("Width (px)", w),
    field("Height (px)", hh),
    field("Background", bg),
    problem,
  );
  const chosen: { size?: [number, number] } = {};
  const answer = await modal({
    title: nm("Summon a Blank Scroll", "New document"),
    body: form,
    buttons: [
      { label: "Cancel", value: "cancel" },
      { label: "Summon", value: "ok", primary: true },
    ],
    accept: (value) => {
      if (value !== "ok") return true;
      const pw = parseSide(w.value);
      const ph = parseSide(hh.value);
      chosen.size = pw && ph ? [pw, ph] : undefined;
      problem.textContent = chosen.size ? "" : "Width and height must be whole pixels from 1 to 30000.";
      problem.hidden = chosen.size !== undefined;
      return chosen.size !== undefined;
    },
  });
  if (answer !== "ok" || !chosen.size) return;
  const [width, height] = chosen.size;
  const settings: NewDocSettings = { w: width, h: height, dpi: s.dpi, bg: bg.value };
  store.set(NEWDOC_KEY, settings);
  newDocument(settings, name.value.trim() || nmT("Untitled scroll", "Untitled"), "Blank scroll summoned");
}

/** Dark ink on the white page, so the first line shows. */
export const DRAWING_FG = "#1c1917";
export const DRAWING_BG = "#ffffff";

/** A white 2048 × 2048 page with an empty sketch layer above it, ready to draw on in dark ink. */
export function freshDrawing(): void {
  const e = theEngine();
  const made = e.newDoc({ w: 2048, h: 2048, bg: "#ffffff", name: nmT("Fresh page", "Drawing"), created: Date.now() });
  if (!made.ok) {
    toast(made.error);
    return;
  }
  e.addLayer(made.value.id, "raster", nmT("Sketch veil", "Sketch"));
  App.fg = DRAWING_FG;
  App.bg = DRAWING_BG;
  Bus.emit("colors");
  openDoc({ id: made.value.id }, "New drawing");
}

export function installNewDoc(): void {
  C("file.new", "Summon a Blank Scroll…", "New document", "Alt+N", () => dlgNewDoc(), { doc: false });
  C("kin.newcanvas", "A Fresh Page", "New drawing canvas", "", freshDrawing, { doc: false });
}
