// The tool strip in the options bar: the tool buttons, the brush of the current brush tool (all
// brushes grouped by category, blenders shown but not yet choosable, with a sample stroke of the
// chosen one), its size, the colour, and the steadying the next stroke gets.
import type { BrushRecord, Engine } from "../engine";
import { App, Bus, h, toast } from "../frame";
import { isStabMode, KIN, saveKIN, STAB_OPTS } from "./kin";
import { cachedPreview, forgetAllPreviews, rememberPreview } from "./previews";
import { SIZE_MAX, sizeToSlider, sliderToSize } from "./stroke";
import { BLENDER_NOT_READY, brushTarget, chooseBrush, isBlender, setBrushSize, setTool } from "./tools";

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

/** A steadying amount as the strip shows it: a whole number 0…100 (a stored one may be anything). */
export function stabAmountShown(amount: unknown): number {
  const n = Math.round(Number(amount));
  return Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0;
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
  const steady = h(
    "select.strip-steady#strip-steady",
    { "aria-label": "Steady" },
    ...STAB_OPTS.map(([mode, label]) => h("option", { value: mode, text: label })),
  ) as HTMLSelectElement;
  const amount = h("input.strip-amount#strip-amount", { type: "range", min: "0", max: "100", step: "1", "aria-label": "Amount" }) as HTMLInputElement;
  const amountShown = h("output.strip-amount-value", { for: "strip-amount" }) as HTMLOutputElement;
  const amountField = h("span.strip-field", null, h("label", { for: "strip-amount", text: "Amount" }), amount, amountShown);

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
      h("label.strip-field", { for: "strip-steady" }, h("span", { text: "Steady" }), steady),
      amountField,
    ),
  );

  let listed = "";
  const fillPicker = (): void => {
    const brushes = engine.allBrushes();
    const key = brushes.map((b) => `${b.id}:${b.name}:${b.cat}:${isBlender(b)}`).join("|");
    if (key === listed) return;
    listed = key;
    const byCat = new Map<string, BrushRecord[]>();
    for (const b of brushes) {
      let list = byCat.get(b.cat);
      if (!list) byCat.set(b.cat, (list = []));
      list.push(b);
    }
    // Blenders stay in sight, so the library reads whole, but cannot be picked yet.
    const option = (b: BrushRecord): HTMLElement =>
      isBlender(b)
        ? h("option", { value: b.id, text: `${b.name} (not ready yet)`, disabled: true, title: BLENDER_NOT_READY })
        : h("option", { value: b.id, text: b.name });
    const groups: HTMLElement[] = [];
    const named = new Set<string>();
    for (const [cat, label] of engine.brushCats()) {
      named.add(cat);
      const list = byCat.get(cat);
      if (list?.length) groups.push(h("optgroup", { label }, ...list.map(option)));
    }
    const rest = brushes.filter((b) => !named.has(b.cat));
    if (rest.length) groups.push(h("optgroup", { label: "Other" }, ...rest.map(option)));
    picker.replaceChildren(...groups);
  };

  // KIN's steadying: the eraser never steadies, and with steadying off there is no amount to set.
  const showSteadying = (eraser: boolean): void => {
    steady.value = KIN.stab;
    const shown = stabAmountShown(KIN.stabAmt);
    if (document.activeElement !== amount) amount.value = String(shown);
    amountShown.value = `${shown} %`;
    amountField.hidden = KIN.stab === "off";
    steady.disabled = amount.disabled = eraser;
    steady.title = amount.title = eraser ? "The eraser never steadies" : "";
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
    showSteadying(tool === "keraser");
  };

  picker.addEventListener("change", () => {
    const chosen = chooseBrush(engine, brushTarget(), picker.value);
    if (!chosen.ok) {
      toast(chosen.error);
      refresh();
    }
    picker.blur();
  });
  // Steadying is read when the pen goes down, so a change holds from the next stroke on.
  steady.addEventListener("change", () => {
    if (isStabMode(steady.value)) KIN.stab = steady.value;
    saveKIN();
    showSteadying(brushTarget() === "keraser");
    steady.blur();
  });
  amount.addEventListener("input", () => {
    KIN.stabAmt = stabAmountShown(amount.value);
    saveKIN();
    amountShown.value = `${KIN.stabAmt} %`;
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
