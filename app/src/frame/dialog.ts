// A small modal dialog: a title, a body and a row of buttons; it resolves with the value of the
// button chosen, or null when dismissed (Escape, or a press on the dimmed page around it). Keys
// go to the dialog alone while it is open.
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
    const box = h(
      "div.dialog",
      { role: "dialog", "aria-modal": "true" },
      h("h2.dialog-title", { html: options.title }),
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
    function finish(value: string | null): void {
      if (done) return;
      done = true;
      open -= 1;
      scrim.remove();
      resolve(value);
    }
    open += 1;
    box.setAttribute("aria-label", box.querySelector(".dialog-title")?.textContent ?? "");
    document.body.append(scrim);
    const first = options.buttons.findIndex((b) => b.primary);
    (body.querySelector<HTMLElement>("input, select") ?? buttons[first >= 0 ? first : 0])?.focus();
  });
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
