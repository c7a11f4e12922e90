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
