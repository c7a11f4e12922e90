// The document tabs above the stage: one per open document, in order, with its unsaved dot and
// close button; a middle click closes, the context menu offers the tab's commands, and tabs are
// reordered by dragging one onto another.
import { App } from "./app";
import { Bus, type DocRef } from "./bus";
import { Commands } from "./commands";
import { closeDoc, closeEach, dupDoc, moveDoc, record, switchDoc } from "./docs";
import { Menus } from "./menus";
import { nm } from "./names";
import { h, html } from "./util";

/** Drag data type of a tab being dragged; the data is the document id. */
export const TAB_DRAG_TYPE = "application/x-scroll";

let bar: HTMLElement | null = null;
/** Called after the tabs change, so the start screen can follow. */
let afterRender: () => void = () => {};

function tabMenu(doc: DocRef, x: number, y: number): void {
  Menus.context(
    [
      { label: html`Close`, run: () => void closeDoc(doc) },
      { label: html`Close the others`, run: () => void closeEach(App.docs.filter((d) => d.id !== doc.id)) },
      "-",
      {
        label: nm("Twin this Scroll", "Duplicate"),
        run: () => {
          switchDoc(doc);
          dupDoc(doc);
        },
      },
      {
        label: nm("Bind the Scroll", "Save"),
        run: () => {
          switchDoc(doc);
          Commands.run("file.save");
        },
      },
    ],
    x,
    y,
  );
}

function tab(doc: DocRef): HTMLElement {
  const rec = record(doc);
  const name = rec?.name ?? "";
  const active = App.doc?.id === doc.id;
  const el = h(
    `div.tab${active ? ".active" : ""}`,
    {
      role: "tab",
      "aria-selected": String(active),
      title: rec ? `${name} · ${rec.w}×${rec.h}` : name,
      draggable: true,
      "data-doc": doc.id,
      onclick: () => switchDoc(doc),
      onauxclick: (e: MouseEvent) => {
        if (e.button === 1) {
          e.preventDefault();
          void closeDoc(doc);
        }
      },
      onmousedown: (e: MouseEvent) => {
        if (e.button === 1) e.preventDefault(); // no autoscroll on the middle button
      },
      oncontextmenu: (e: MouseEvent) => {
        e.preventDefault();
        tabMenu(doc, e.clientX, e.clientY);
      },
      ondragstart: (e: DragEvent) => e.dataTransfer?.setData(TAB_DRAG_TYPE, doc.id),
      ondragover: (e: DragEvent) => {
        if (e.dataTransfer?.types.includes(TAB_DRAG_TYPE)) e.preventDefault();
      },
      ondrop: (e: DragEvent) => {
        const id = e.dataTransfer?.getData(TAB_DRAG_TYPE);
        const dragged = App.docs.find((d) => d.id === id);
        if (!dragged) return;
        e.preventDefault();
        e.stopPropagation();
        moveDoc(dragged, App.docs.indexOf(doc));
      },
    },
    h("span.tab-name", { text: name }),
    rec?.dirty ? h("span.tab-dirty", { title: "Not bound (saved) yet", text: "●" }) : null,
    h("button.tab-close", {
      type: "button",
      title: "Close",
      "aria-label": "Close",
      text: "×",
      onclick: (e: MouseEvent) => {
        e.stopPropagation();
        void closeDoc(doc);
      },
    }),
  );
  return el;
}

/** Draws the tabs and the "+" button, and marks the page as having a document or not. */
export function renderTabs(): void {
  if (bar) {
    bar.replaceChildren(
      ...App.docs.map(tab),
      h("button.tab-new", {
        type: "button",
        title: "Summon a blank scroll (Alt+N)",
        "aria-label": "Summon a blank scroll (Alt+N)",
        text: "+",
        onclick: () => Commands.run("file.new"),
      }),
    );
  }
  document.body.classList.toggle("has-doc", App.doc !== null);
  afterRender();
}

/** Mounts the tabs into `el`; `then` runs after every render (the start screen follows). */
export function installTabs(el: HTMLElement, then: () => void): void {
  bar = el;
  bar.setAttribute("role", "tablist");
  afterRender = then;
  Bus.on("docs", renderTabs);
  Bus.on("history", (doc) => {
    if (App.doc?.id !== doc.id) return;
    const shown = bar?.querySelector(`.tab.active .tab-dirty`) !== null;
    if (!shown && record(doc)?.dirty) renderTabs();
  });
  renderTabs();
}
