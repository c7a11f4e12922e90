// The page's layout and its start-up order: the banner, the header with the menu bar, the options
// bar, the work area (toolbox, docks, tabs over the stage), the status bar and the overlays; then
// the frame's parts are wired in and, a turn later, the edition profile has the last word.
import type { Engine } from "../engine";
import { App, Hooks } from "./app";
import { installBrowserMenuGuard } from "./browser-menu";
import { Bus } from "./bus";
import { commandControl } from "./commands";
import { dialogOpen } from "./dialog";
import { anyDirty, installDocs, useEngine } from "./docs";
import { installDrops } from "./drop";
import { editionStart } from "./edition";
import { icon } from "./icons";
import { installKeys } from "./keys";
import { installMenus } from "./menus";
import { installNewDoc } from "./newdoc";
import { installScreen } from "./screen";
import { buildStart, renderStart } from "./start";
import { installStatus, moonLine, renderStatus } from "./status";
import { installTabs } from "./tabs";
import { h, html } from "./util";
import { log, toast } from "./messages";

export const PAGE_TITLE = "Kindra — A Calm Drawing Studio";

/** The elements later parts fill in, by role. */
export interface Layout {
  banner: HTMLElement;
  moon: HTMLElement;
  header: HTMLElement;
  menubar: HTMLElement;
  undo: HTMLButtonElement;
  redo: HTMLButtonElement;
  options: HTMLElement;
  toolbox: HTMLElement;
  dockLeft: HTMLElement;
  dockRight: HTMLElement;
  tabs: HTMLElement;
  /** The view area: the start screen, or the open document's stage. */
  view: HTMLElement;
  docArea: HTMLElement;
  start: HTMLElement;
  engineStatus: HTMLElement;
  status: HTMLElement;
  drop: HTMLElement;
}

function iconButton(spec: string, title: string, id: string): HTMLButtonElement {
  return h(`button.icon-button${spec}`, { type: "button", title, "aria-label": title, html: icon(id) }) as HTMLButtonElement;
}

/** Builds the page into `root` (the body), replacing what it held. */
export function buildLayout(root: HTMLElement): Layout {
  const moon = h("span.moon-line");
  const banner = h(
    "div.banner#banner",
    null,
    h("span.banner-mark", { html: icon("moon") }),
    h("span.banner-name", { text: "Kindra" }),
    h("span.banner-motto", { text: "A calm place to draw" }),
    moon,
  );
  const undo = iconButton("#undo", "Nothing to undo (Ctrl+Z)", "undo");
  const redo = iconButton("#redo", "Nothing to redo (Ctrl+Shift+Z)", "redo");
  const menubar = h("nav.menubar#menubar", { "aria-label": "Menu bar" });
  const header = h(
    "header.header#header",
    null,
    h("span.brand", { text: "Kindra" }),
    undo,
    redo,
    menubar,
    h("span.header-spacer"),
    h("span#mortal-switch"),
    commandControl(iconButton("#settings", "Hearth Settings (Ctrl+K)", "settings"), "edit.prefs"),
    commandControl(iconButton("#help", "Book of Shortcuts (F1)", "help"), "help.keys"),
  );
  const options = h("div.optionsbar#options");
  const toolbox = h("aside.toolbox#toolbox", { "aria-label": "Tools" });
  const dockLeft = h("aside.dock.dock-left#dock-left");
  const dockRight = h("aside.dock.dock-right#dock-right");
  const tabs = h("div.tabs#tabs");
  const start = buildStart();
  const engineStatus = h("p.boot-status#engine-status", { "data-state": "loading", text: "Waking the engine…" });
  start.append(engineStatus);
  const docArea = h("div.doc-area#doc-area", { hidden: true });
  const view = h("main.view.canvas-area#canvas-area", null, start, docArea);
  const status = h("footer.statusbar#status", { role: "status" });
  const drop = h("div.drop-overlay#drop", { hidden: true });
  root.replaceChildren(
    banner,
    header,
    options,
    h("div.work", null, toolbox, dockLeft, h("div.centre", null, tabs, h("div.stage#stage", null, view)), dockRight),
    status,
    drop,
  );
  document.title = PAGE_TITLE;
  return {
    banner, moon, header, menubar, undo, redo, options, toolbox, dockLeft, dockRight,
    tabs, view, docArea, start, engineStatus, status, drop,
  };
}

/** Sets the interface scale: the page's base font is 16 × `ui` px. */
export function applyUiScale(ui: number): void {
  document.documentElement.style.fontSize = `${16 * (Number.isFinite(ui) && ui > 0 ? ui : 1)}px`;
}

/**
 * Shows or hides the rulers as the preference says. The view's area grows or shrinks by the
 * rulers' width, so the view is asked for a new frame rather than left to notice the new size.
 */
export function applyChrome(showRulers: boolean): void {
  if (document.body.classList.contains("no-rulers") === !showRulers) return;
  document.body.classList.toggle("no-rulers", !showRulers);
  Hooks.redrawView?.();
}

/**
 * The frame's start-up: the parts wired into the layout, the start buttons, the moon line, and
 * the warning before leaving with unsaved work. The engine arrives later (`engineReady`).
 */
export function init(layout: Layout): void {
  Hooks.modalOpen = dialogOpen;
  installScreen();
  installDocs();
  installNewDoc();
  installMenus(layout.menubar);
  installKeys();
  installTabs(layout.tabs, () => void renderStart());
  installStatus(layout.status, layout.undo, layout.redo);
  installDrops(layout.drop, layout.view);
  installBrowserMenuGuard();
  layout.moon.innerHTML = moonLine(Date.now()).value;
  window.addEventListener("beforeunload", (e) => {
    if (!anyDirty()) return;
    e.preventDefault();
    e.returnValue = "";
  });
  installHostBridge();
  setTimeout(editionStart, 0);
}

/**
 * A desktop host may hand the page files to open. Each path is read through the host; one that
 * fails is reported and the others still open, together.
 */
function installHostBridge(): void {
  const host = window.desktop;
  if (!host?.onOpenFiles || !host.readFile) return;
  const read = host.readFile.bind(host);
  document.body.classList.add("on-desktop");
  host.onOpenFiles(async (paths) => {
    const files: File[] = [];
    for (const path of paths) {
      try {
        const got = await read(path);
        files.push(new File([got.data], got.name));
      } catch {
        toast(html`Could not open ${path}`);
      }
    }
    if (files.length > 0) Hooks.openFiles?.(files);
  });
}

/** The engine is loaded: documents can open, and the preferences apply to the chrome. */
export function engineReady(engine: Engine): void {
  useEngine(engine);
  const prefs = engine.prefs();
  applyUiScale(Number(prefs.ui ?? 1));
  applyChrome(prefs.showRulers === true);
  // The View menu's switch saves the preference; the rulers follow at once.
  Bus.on("prefs", () => applyChrome(engine.prefs().showRulers === true));
  // A layer the engine cannot draw shows as nothing; the user hears of it once, and the log keeps it.
  Bus.on("notice", (text) => {
    toast(text);
    log(text);
  });
  renderStatus();
  log("Tarnel awakened. Everything runs on this device.");
  if (!("gpu" in navigator)) log("No WebGPU here — the AI will use the processor.");
}
