// The start screen, shown in the view area while no document is open: a greeting with the start
// buttons, then cards for the recovery copies and the recently opened files.
import { App } from "./app";
import { Bus } from "./bus";
import { commandControl } from "./commands";
import { icon } from "./icons";
import { h, html } from "./util";

/** A recovery copy of unsaved work, as the start screen lists it. */
export interface RecoveryCard {
  id: string;
  name: string;
  /** When it was written, ms since the epoch. */
  t: number;
  open(): void;
}

/** A recently opened file, as the start screen lists it. */
export interface RecentCard {
  id: string;
  name: string;
  t: number;
  w?: number;
  h?: number;
  /** Address of a small picture of it. */
  thumb?: string;
  open(): void;
}

/**
 * Where the cards come from. Both are empty until the safety net and the recent list fill them
 * in; a source that fails counts as empty.
 */
export const StartSources = {
  recovery: async (): Promise<RecoveryCard[]> => [],
  recent: async (): Promise<RecentCard[]> => [],
};

/** The label the drawing workspace gives its button; this edition shows the short form. */
export const START_DRAWING_LONG = "Start drawing · Kindra";
export const START_DRAWING = "Start drawing";

let screen: HTMLElement | null = null;
let renders = 0;

const when = (t: number): string => new Date(t).toLocaleDateString();
const whenFull = (t: number): string => `${new Date(t).toLocaleDateString()} ${new Date(t).toLocaleTimeString()}`;

function card(tip: string, picture: HTMLElement, name: string, line: string, open: () => void): HTMLElement {
  return h(
    "button.start-card",
    { type: "button", title: tip, onclick: open },
    picture,
    h("span.start-card-name", { text: name }),
    h("span.start-card-line", { text: line }),
  );
}

function cards(recovery: RecoveryCard[], recent: RecentCard[]): HTMLElement[] {
  return [
    ...recovery.map((r) =>
      card("Recovery copy", h("span.start-card-icon", { html: icon("history") }), r.name, `Recovered · ${whenFull(r.t)}`, () =>
        r.open(),
      ),
    ),
    ...recent.map((r) =>
      card(
        r.name,
        r.thumb ? h("img.start-card-thumb", { src: r.thumb, alt: "" }) : h("span.start-card-icon", { html: icon("open") }),
        r.name,
        r.w && r.h ? `${r.w} × ${r.h} · ${when(r.t)}` : when(r.t),
        () => r.open(),
      ),
    ),
  ];
}

const quiet = <T>(p: Promise<T[]>): Promise<T[]> => p.catch(() => []);

/**
 * Shows or hides the start screen. Without a document the cards are fetched afresh; a render
 * that is overtaken by a newer one while it waits for them is dropped.
 */
export async function renderStart(): Promise<void> {
  if (!screen) return;
  const mine = ++renders;
  screen.hidden = App.doc !== null;
  if (App.doc) return;
  const [recovery, recent] = await Promise.all([quiet(StartSources.recovery()), quiet(StartSources.recent())]);
  if (mine !== renders || !screen) return;
  const list = cards(recovery, recent);
  const section = screen.querySelector<HTMLElement>(".start-recent");
  const holder = screen.querySelector<HTMLElement>(".start-cards");
  holder?.replaceChildren(...list);
  if (section) section.hidden = list.length === 0;
}

/** Gives any start button whose label has the middle dot this edition's short label. */
export function shortenStartLabels(root: ParentNode): void {
  for (const b of root.querySelectorAll<HTMLElement>(".start-button")) {
    if (b.textContent?.includes("·")) b.textContent = START_DRAWING;
  }
}

/** The start screen's fixed content; each button runs its command and shows once that exists. */
export function buildStart(): HTMLElement {
  const button = (label: string, id: string, primary = false): HTMLElement =>
    commandControl(h(`button.start-button${primary ? ".primary" : ""}`, { type: "button", text: label }), id);
  screen = h(
    "section.start#start",
    { "aria-label": "Start" },
    h("p.start-kicker", { html: html`Quills <span class="dot">·</span> Pigments <span class="dot">·</span> Mirrors <span class="dot">·</span> Charms` }),
    h("h1.start-title", { html: html`Begin a drawing<br><i>in the circle.</i>` }),
    h("p.start-text", {
      text: "Start a fresh page, or drop a drawing, a photo to paint over, or your own brushes anywhere.",
    }),
    h(
      "div.start-buttons",
      null,
      button("Open a scroll", "file.open"),
      button(START_DRAWING_LONG, "kin.newcanvas", true),
      button("A fresh page", "file.new"),
      button("Hearth settings", "edit.prefs"),
    ),
    h("div.start-recent", { hidden: true }, h("h2.start-heading", { text: "Recently summoned" }), h("div.start-cards")),
  );
  shortenStartLabels(screen);
  if (typeof MutationObserver === "function") {
    const el = screen;
    new MutationObserver(() => shortenStartLabels(el)).observe(el, { childList: true, subtree: true, characterData: true });
  }
  Bus.on("recent", () => void renderStart());
  return screen;
}
