// The dialog the adjustments and filters share: it opens the engine's preview session on the
// active layer (a refusal is a toast and no dialog), says what will change, shows the layer
// changed while the controls move (at most once a display frame), and on confirming applies the
// change for good under the busy overlay. Every other way out (Cancel, Escape, the close button,
// the dimmed page, the document closing) drops the preview, so the layer shows as it is.
import type { Engine, FilterTarget, Outcome } from "../engine";
import { App } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { modal } from "../frame/dialog";
import { busyWhile, toast } from "../frame/messages";
import { h, type Markup } from "../frame/util";
import { oncePerFrame } from "./coalesce";

/** What a dialog shows and does with the layer an open session targets. */
export interface PreviewForm {
  /** The controls, under the hint. */
  controls: Node[];
  /** Shows the controls' settings on the layer (on screen only). */
  preview(): Outcome<void>;
  /** Applies the controls' settings for good: one history step. */
  apply(): Outcome<{ notice?: string }>;
  /** The opening settings change the picture already: show them at once. */
  showAtOnce: boolean;
}

export interface PreviewDialogSpec {
  doc: DocRef;
  title: Markup;
  /** The primary button's label ("Brew it") and the busy text while it works ("Brewing…"). */
  confirm: string;
  busyText: string;
  /** Builds the form once the session is open; it calls `changed` whenever a control moves. */
  form(changed: () => void): PreviewForm;
}

/** What the hint under the title says will change. */
function targetHint(target: FilterTarget): string {
  return target.hasSelection ? "Only the warded (selected) area changes." : `Changes the veil "${target.layerName}".`;
}

let engine: Engine | null = null;
/** The open dialog's document, and how to close the dialog when that document closes. */
let showing: { doc: DocRef; closing: AbortController } | null = null;

/** Gives the dialogs their engine, and closes an open one whose document closes. */
export function installPreviewDialogs(e: Engine): void {
  engine = e;
  Bus.on("docs", () => {
    if (showing && !App.docs.some((d) => d.id === showing?.doc.id)) showing.closing.abort();
  });
}

/** Runs one preview dialog to its end; resolves once the layer is back or the change applied. */
export async function previewDialog(spec: PreviewDialogSpec): Promise<void> {
  const e = engine;
  if (!e) return;
  const { doc } = spec;
  const opened = e.filterOpen(doc.id);
  if (!opened.ok) {
    toast(opened.error);
    return;
  }
  // A refusal while previewing (memory running short) is told once, not every frame.
  let told = "";
  const previews = oncePerFrame<PreviewForm>((f) => {
    const shown = f.preview();
    if (!shown.ok && shown.error !== told) toast((told = shown.error));
  });
  try {
    const form: PreviewForm = spec.form(() => previews.push(form));
    const closing = new AbortController();
    showing = { doc, closing };
    const closed = modal({
      title: spec.title,
      body: h("div.form.preview-form", null, h("p.dialog-hint", { text: targetHint(opened.value) }), form.controls),
      buttons: [
        { label: "Cancel", value: "cancel" },
        { label: spec.confirm, value: "ok", primary: true },
      ],
      signal: closing.signal,
    }).finally(() => {
      showing = null;
      previews.cancel();
    });
    if (form.showAtOnce) previews.push(form);
    if ((await closed) !== "ok") return;
    const applied = await busyWhile(spec.busyText, () => form.apply());
    if (!applied.ok) toast(applied.error);
    else if (applied.value.notice) toast(applied.value.notice);
  } finally {
    // Applying ends the session itself; every other way out must, and closing twice is safe.
    e.filterClose(doc.id);
  }
}
