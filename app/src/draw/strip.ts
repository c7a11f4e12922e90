// The tool strip in the options bar: the tool buttons, the brush of the current brush tool (all
// brushes grouped by category, with a sample stroke of the chosen one), its size and the colour.
import type { BrushRecord, Engine } from "../engine";
import { App, Bus, h, toast } from "../frame";
import { KIN, type StabMode, saveKIN } from "./kin";
import { cachedPreview, forgetAllPreviews, rememberPreview } from "./previews";
import { SIZE_MAX, sizeToSlider, sliderToSize } from "./stroke";
import { brushTarget, setBrushSize, setTool } from "./tools";

export const PREVIEW_W = 150;
export const PREVIEW_H = 38;
/** Sample strokes are drawn in the light ink of the studio's look, whatever the foreground. */
export const PREVIEW_INK = "#e7e5e4";

const STRIP_TOOLS: [id: string, label: string, key: string][] = [
  ["kbrush", "Brush", "B"],
  ["keraser", "Eraser", "E"],
  ["move", "Move", "V"],
  ["hand", "Hand", "H"],
];

const STABS: readonly StabMode[] = ["off", "smooth", "rope"];

/**
 * Makes a brush the tool's brush: stored in KIN, handed to the engine; a brush that prefers a
 * steadying brings it along (except to the eraser, which never steadies). The tool becomes the
 * current one.
 */
export function chooseBrush(engine: Engine, tool: string, id: string): void {
  const brush = engine.brushById(id);
  if (!brush) return;
  KIN.brushFor = { ...KIN.brushFor, [tool]: id };
  const stab = brush.stab;
  if (stab && tool !== "keraser" && (STABS as readonly string[]).includes(stab[0])) {
    KIN.stab = stab[0] as StabMode;
    KIN.stabAmt = stab[1];
  }
  engine.setBrushSettings({ brushFor: KIN.brushFor, over: KIN.over });
  const kept = engine.brushSettings();
  KIN.brushFor = kept.brushFor;
  KIN.over = kept.over;
  saveKIN();
  if (App.toolId !== tool) setTool(tool);
  Bus.emit("kbrushes");
}

/** PNG bytes as a data URL. */
export function pngDataUrl(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:image/png;base64,${btoa(text)}`;
}

/** The sample stroke of a brush in a colour, made once and then kept until the brush or the look changes. */
export function brushPreviewUrl(engine: Engine, id: string, colour: string): string | null {
  const cached = cachedPreview(id, colour, PREVIEW_W, PREVIEW_H);
  if (cached !== undefined) return cached;
  let png: Uint8Array | null = null;
  try {
    png = engine.brushPreview(id, PREVIEW_W, PREVIEW_H, colour);
  } catch (err) {
    console.error("The brush preview could not be drawn:", err);
  }
  if (!png) return null;
  const url = pngDataUrl(png);
  rememberPreview(id, colour, PREVIEW_W, PREVIEW_H, url);
  return url;
}

/** Builds the strip into `host` and keeps it in step with the tool, the brushes and the colours. */
export function installToolStrip(host: HTMLElement, engine: Engine): void {
  const buttons = new Map<string, HTMLButtonElement>();
  for (const [id, label, key] of STRIP_TOOLS) {
    const b = h("button.strip-tool", {
      type: "button",
      text: label,
      title: `${label} (${key})`,
      "aria-pressed": "false",
      "data-tool": id,
      onclick: () => setTool(id),
    }) as HTMLButtonElement;
    buttons.set(id, b);
  }
  const picker = h("select.strip-brush#strip-brush", { "aria-label": "Brush" }) as HTMLSelectElement;
  const preview = h("img.strip-preview", { width: PREVIEW_W, height: PREVIEW_H, alt: "" }) as HTMLImageElement;
  const slider = h("input.strip-size-slider#strip-size", { type: "range", min: "0", max: "1000", step: "1", "aria-label": "Size" }) as HTMLInputElement;
  const number = h("input.strip-size-number", { type: "number", min: "1", max: String(SIZE_MAX), step: "1", "aria-label": "Size in pixels" }) as HTMLInputElement;
  const colour = h("input.strip-color#strip-color", { type: "color", "aria-label": "Color" }) as HTMLInputElement;

  host.replaceChildren(
    h(
      "div.tool-strip",
      { role: "toolbar", "aria-label": "Drawing tools" },
      h("div.strip-group", { role: "group", "aria-label": "Tool" }, ...buttons.values()),
      h("label.strip-field", { for: "strip-brush" }, h("span", { text: "Brush" }), picker),
      preview,
      h("label.strip-field", { for: "strip-size" }, h("span", { text: "Size" }), slider),
      number,
      h("span", { text: "px" }),
      h("label.strip-field", { for: "strip-color" }, h("span", { text: "Color" }), colour),
    ),
  );

  let listed = "";
  const fillPicker = (): void => {
    const brushes = engine.allBrushes();
    const key = brushes.map((b) => `${b.id}:${b.name}:${b.cat}`).join("|");
    if (key === listed) return;
    listed = key;
    const byCat = new Map<string, BrushRecord[]>();
    for (const b of brushes) {
      let list = byCat.get(b.cat);
      if (!list) byCat.set(b.cat, (list = []));
      list.push(b);
    }
    const groups: HTMLElement[] = [];
    const named = new Set<string>();
    for (const [cat, label] of engine.brushCats()) {
      named.add(cat);
      const list = byCat.get(cat);
      if (list?.length) groups.push(h("optgroup", { label }, ...list.map((b) => h("option", { value: b.id, text: b.name }))));
    }
    const rest = brushes.filter((b) => !named.has(b.cat));
    if (rest.length) groups.push(h("optgroup", { label: "Other" }, ...rest.map((b) => h("option", { value: b.id, text: b.name }))));
    picker.replaceChildren(...groups);
  };

  const refresh = (): void => {
    for (const [id, b] of buttons) b.setAttribute("aria-pressed", String(App.toolId === id));
    fillPicker();
    const tool = brushTarget();
    const brush = engine.brushNow(tool);
    picker.value = brush.id;
    picker.title = tool === "keraser" ? "The eraser's brush" : "The drawing brush";
    const size = Math.round(Number(brush.size) || 1);
    if (document.activeElement !== slider) slider.value = String(sizeToSlider(size));
    if (document.activeElement !== number) number.value = String(size);
    colour.value = App.fg;
    const url = brushPreviewUrl(engine, brush.id, PREVIEW_INK);
    preview.hidden = url === null;
    if (url !== null && preview.src !== url) preview.src = url;
    preview.alt = `Sample stroke of ${brush.name}`;
  };

  picker.addEventListener("change", () => {
    chooseBrush(engine, brushTarget(), picker.value);
    picker.blur();
  });
  slider.addEventListener("input", () => {
    const size = sliderToSize(Number(slider.value));
    number.value = String(size);
    setBrushSize(size);
  });
  number.addEventListener("change", () => {
    const size = Math.round(Number(number.value));
    if (!Number.isFinite(size) || size < 1 || size > SIZE_MAX) {
      toast(`The size runs from 1 to ${SIZE_MAX} px.`);
      refresh();
      return;
    }
    setBrushSize(size);
  });
  colour.addEventListener("input", () => {
    App.fg = colour.value;
    Bus.emit("colors");
  });

  Bus.on("tool", refresh);
  Bus.on("kbrushes", refresh);
  Bus.on("colors", refresh);
  Bus.on("prefs", () => {
    forgetAllPreviews();
    refresh();
  });
  refresh();
}
