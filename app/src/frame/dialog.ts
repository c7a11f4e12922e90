// A small modal dialog: a title, a body and a row of buttons; it resolves with the value of the
// button chosen, or null when dismissed (Escape, the close button, a press on the dimmed page
// around it, or its owner's signal). Keys go to the dialog alone while it is open. Also the form
// blocks dialogs share: a slider with its number box, and a prompt for one number.
import { h, type Markup } from "./util";

export interface DialogButton {
  label: string;
  value: string;
  /** The button Enter chooses and that takes the focus. */
  primary?: boolean;
}

export interface DialogOptions {
  title: Markup;
  body: Node | Markup;
  buttons: DialogButton[];
  /** Called before closing on a button; false keeps the dialog open (a form that does not check out). */
  accept?: (value: string) => boolean;
  /** Closes the dialog as dismissed when aborted: what it was about has gone (its document closed). */
  signal?: AbortSignal;
}

let open = 0;

/** True while a dialog is open. */
export function dialogOpen(): boolean {
  return open > 0;
}

export function modal(options: DialogOptions): Promise<string | null> {
  return new Promise((resolve) => {
    const body =
      options.body instanceof Node ? h("div.dialog-body", null, options.body) : h("div.dialog-body", { html: options.body });
    const buttons = options.buttons.map((b) =>
      h(`button.dialog-button${b.primary ? ".primary" : ""}`, {
        type: "button",
        text: b.label,
        onclick: () => {
          if (!options.accept || options.accept(b.value)) finish(b.value);
        },
      }),
    );
    const close = h("button.dialog-close", { type: "button", title: "Close", "aria-label": "Close", text: "×", onclick: () => finish(null) });
    const box = h(
      "div.dialog",
      { role: "dialog", "aria-modal": "true" },
      h("div.dialog-head", null, h("h2.dialog-title", { html: options.title }), close),
      body,
      h("div.dialog-buttons", null, buttons),
    );
    const scrim = h("div.dialog-scrim", null, box);
    scrim.addEventListener("pointerdown", (e) => {
      if (e.target === scrim) finish(null);
    });
    scrim.addEventListener("keydown", (e) => {
      e.stopPropagation();
      if (e.key === "Escape") finish(null);
      else if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
        const primary = options.buttons.findIndex((b) => b.primary);
        if (primary >= 0) buttons[primary]?.click();
      }
    });
    let done = false;
    const dismiss = (): void => finish(null);
    function finish(value: string | null): void {
      if (done) return;
      done = true;
      open -= 1;
      options.signal?.removeEventListener("abort", dismiss);
      scrim.remove();
      resolve(value);
    }
    open += 1;
    box.setAttribute("aria-label", box.querySelector(".dialog-title")?.textContent ?? "");
    document.body.append(scrim);
    const first = options.buttons.findIndex((b) => b.primary);
    (body.querySelector<HTMLElement>("input, select") ?? buttons[first >= 0 ? first : 0])?.focus();
    if (options.signal?.aborted) dismiss();
    else options.signal?.addEventListener("abort", dismiss);
  });
}

/** The decimals a step shows with: 0 for 1, 2 for 0.01, 1 for 0.5. */
function stepDecimals(step: number): number {
  const text = String(step);
  const dot = text.indexOf(".");
  return dot < 0 ? 0 : text.length - dot - 1;
}

/**
 * A value as a slider of min…max in steps of `step` holds it: limited to the range and moved to
 * the nearest step counted from min, without the binary-fraction tails (0.1 + 0.2) that sums of
 * decimal steps leave.
 */
export function stepValue(value: number, min: number, max: number, step: number): number {
  const steps = step > 0 ? Math.round((Math.min(max, Math.max(min, value)) - min) / step) : 0;
  const snapped = Math.min(max, min + steps * step);
  return Number(snapped.toFixed(stepDecimals(step)));
}

/** What the text of a slider's number box sets it to; null while it is no number (empty, a lone "-"). */
export function readRangeNumber(text: string, min: number, max: number, step: number): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? stepValue(n, min, max, step) : null;
}

export interface RangeRowOptions {
  label: string;
  min: number;
  max: number;
  value: number;
  step?: number;
  /** Shown after the number box ("%", "px"). */
  suffix?: string;
  /** Hears every value the user sets, by the slider or by typing. */
  onInput?: (value: number) => void;
}

export interface RangeRow {
  /** The labelled row: the slider, its number box and the suffix. */
  row: HTMLElement;
  slider: HTMLInputElement;
  get(): number;
  /** Shows a value in both controls; `onInput` does not hear it. */
  set(value: number): void;
}

/**
 * A slider with a number box kept in step. Typing follows the value as it goes, so what the box
 * shows counts without leaving it; leaving it shows the value kept (limited to the range). Both
 * controls are named by the label, told apart by their roles.
 */
export function rangeRow(options: RangeRowOptions): RangeRow {
  const { label, min, max, step = 1, suffix = "", onInput } = options;
  const limits = { min: String(min), max: String(max), step: String(step), "aria-label": label };
  const slider = h("input.range-slider", { type: "range", ...limits }) as HTMLInputElement;
  const box = h("input.range-number", { type: "number", ...limits }) as HTMLInputElement;
  let value = stepValue(options.value, min, max, step);
  const show = (): void => {
    slider.value = String(value);
    box.value = String(value);
  };
  const take = (next: number): void => {
    if (next === value) return;
    value = next;
    onInput?.(value);
  };
  slider.addEventListener("input", () => {
    take(stepValue(Number(slider.value), min, max, step));
    box.value = String(value);
  });
  box.addEventListener("input", () => {
    const typed = readRangeNumber(box.value, min, max, step);
    if (typed === null) return;
    take(typed);
    slider.value = String(value);
  });
  box.addEventListener("change", show);
  show();
  const row = h(
    "label.range-row",
    null,
    h("span.range-label", { text: label }),
    slider,
    box,
    h("span.range-suffix", { text: suffix }),
  );
  return {
    row,
    slider,
    get: () => value,
    set: (next) => {
      value = stepValue(next, min, max, step);
      show();
    },
  };
}

/**
 * What a typed answer to `promptNumber` means: the number limited to min…max; null for a 0 typed
 * where the range starts above 0 (0 is "no change", as cancelling is); undefined when the text is
 * not a number at all.
 */
export function readPromptNumber(text: string, min: number, max: number): number | null | undefined {
  if (text.trim() === "") return undefined;
  const n = Number(text);
  if (!Number.isFinite(n)) return undefined;
  if (n === 0 && min > 0) return null;
  return Math.min(max, Math.max(min, n));
}

/**
 * Asks for one number. Yields it limited to min…max, or null when the dialog is cancelled or 0
 * is typed into a range that starts above it. Text that is no number keeps the dialog open.
 */
export async function promptNumber(
  title: Markup,
  label: string,
  value: number,
  min: number,
  max: number,
  suffix = "",
): Promise<number | null> {
  const input = h("input", { type: "number", min, max, value: String(value) }) as HTMLInputElement;
  const problem = h("p.field-error", { role: "alert", hidden: true });
  let answer: number | null = null;
  const closed = modal({
    title,
    body: h(
      "div.form",
      null,
      h("label.field", null, h("span", { text: suffix ? `${label} (${suffix})` : label }), input),
      problem,
    ),
    buttons: [
      { label: "Cancel", value: "cancel" },
      { label: "OK", value: "ok", primary: true },
    ],
    accept: (button) => {
      if (button !== "ok") return true;
      const read = readPromptNumber(input.value, min, max);
      problem.textContent = read === undefined ? `Type a number from ${min} to ${max}.` : "";
      problem.hidden = read !== undefined;
      answer = read ?? null;
      return read !== undefined;
    },
  });
  // The dialog has focused the field: typing replaces the proposed value instead of extending it.
  input.select();
  return (await closed) === "ok" ? answer : null;
}
