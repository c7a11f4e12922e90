// The menus: the description of the menu bar (`MENUS`), its contributions and edition filter,
// the generated Window and recent-files lists, the canvas context menu, and the menu widget that
// draws all of them and runs what is chosen.
import { App, Hooks } from "./app";
import { Bus } from "./bus";
import { Commands, FAIL_MS, FAIL_PREFIX, prettyKey } from "./commands";
import { filterItems, kinKeep, kinWindow } from "./edition";
import { IDB } from "./idb";
import { log, toast } from "./messages";
import { nm } from "./names";
import { h, html, type Markup } from "./util";

/** A hand-built entry: its own label and either a submenu or an action. */
export interface MenuEntry {
  label: Markup;
  sub?: MenuItem[] | (() => MenuItem[] | Promise<MenuItem[]>);
  run?: () => void;
  check?: boolean | (() => boolean);
  disabled?: boolean;
  key?: string;
  /** The dock panel a Window-menu entry toggles. */
  panel?: string;
}

/** "-" is a separator, any other text a command id. */
export type MenuItem = string | MenuEntry;

/** A top-level menu: title pair and its items, fixed or generated each time it opens. */
export interface Menu {
  fun: string;
  plain: string;
  items: MenuItem[] | (() => MenuItem[]);
}

const sub = (fun: string, plain: string, items: MenuItem[]): MenuEntry => ({ label: nm(fun, plain), sub: items });

function baseMenus(): Menu[] {
  const recent: MenuItem[] = Hooks.openFiles
    ? [{ label: nm("Recently Summoned", "Open recent"), sub: recentMenu }]
    : [];
  const activityLog: MenuItem[] = Commands.has("help.keys")
    ? [{ label: nm("Ritual Log", "Activity log"), run: () => Commands.run("help.keys") }]
    : [];
  return [
    { fun: "Grimoire", plain: "File", items: [
      "file.new", "file.open", ...recent, "file.place", "-",
      "font.mine", "font.system", "-",
      "file.save", "file.saveas", "file.export", "file.quickpng", "file.psd", "file.safetynet", "-",
      "file.dupdoc", "file.close", "file.closeall", "-",
      "file.install",
    ] },
    { fun: "Craft", plain: "Edit", items: [
      "edit.undo", "edit.redo", "-",
      "edit.cut", "edit.copy", "edit.copymerged", "edit.paste", "edit.pasteinplace", "edit.clear", "-",
      "edit.fill", "edit.fillfg", "edit.fillbg", "edit.conjure", "edit.conjurequick", "edit.definepattern", "-",
      "edit.transform",
      sub("Shapeshift", "Transform", [
        "edit.skew", "edit.distort", "edit.perspective", "-",
        "edit.l.r90", "edit.l.l90", "edit.l.r180", "edit.l.fh", "edit.l.fv",
      ]), "-",
      "edit.prefs",
    ] },
    { fun: "Vessel", plain: "Image", items: [
      sub("Elixirs", "Adjustments", [
        "adj.autotone", "adj.autocolor", "-",
        "adj.light", "adj.hue", "adj.warm", "adj.levels", "adj.looks", "adj.vignette", "-",
        "adj.invert", "adj.desat", "adj.posterize", "adj.threshold",
      ]), "-",
      "img.size", "img.canvas",
      sub("Turn the Wheel", "Rotate canvas", ["img.r90", "img.l90", "img.r180", "img.rot", "-", "img.fh", "img.fv"]), "-",
      "img.cropsel", "img.trim", "-",
      "image.profile",
    ] },
    { fun: "Veils", plain: "Layer", items: [
      "layer.new", "layer.fill.solid", "layer.fill.gradient", "layer.vector",
      sub("Spell veil", "New filter layer", [
        "layer.filter.light", "layer.filter.hue", "layer.filter.warm", "layer.filter.levels",
        "layer.filter.vignette", "layer.filter.posterize", "layer.filter.threshold", "layer.filter.looks",
        "layer.filter.invert", "layer.filter.gray", "layer.filter.blur", "layer.filter.sharpen",
        "layer.filter.noise",
      ]),
      "layer.file.place", "layer.dup", "layer.viacut", "layer.delete", "-",
      "layer.group", "layer.ungroup", "layer.link", "layer.lock", "layer.clip", "layer.alphalock", "-",
      sub("Masks", "Layer mask", [
        "layer.mask.add", "layer.mask.hide", "layer.mask.sel", "-",
        "layer.mask.invert", "layer.mask.feather", "layer.mask.apply", "layer.mask.delete", "-",
        "view.mask",
      ]),
      sub("Charms", "Layer effects", ["fx.shadow", "fx.glow", "fx.stroke", "fx.burnt", "fx.torn", "fx.clean"]), "-",
      sub("Arrange", "Stacking order", ["layer.front", "layer.up", "layer.down", "layer.back"]),
      sub("Align", "Align layers", [
        "align.left", "align.hcenter", "align.right", "-",
        "align.top", "align.vcenter", "align.bottom", "-",
        "dist.h", "dist.v",
      ]), "-",
      "layer.rasterize", "layer.mergeDown", "layer.mergeSel", "layer.mergeVisible", "layer.flatten", "-",
      sub("Living veil", "Smart object", [
        "layer.smart", "layer.smart.edit", "layer.smart.replace", "layer.smart.reset", "-",
        "layer.file.place", "layer.file.update", "layer.file.embed",
      ]),
    ] },
    { fun: "Wards", plain: "Select", items: [
      "sel.all", "sel.none", "sel.inverse", "-", "sel.layer", "-", "sel.feather", "sel.grow", "sel.shrink",
    ] },
    { fun: "Hexes", plain: "Filter", items: [
      "hex.blur", "hex.sharpen", "hex.noise", "-", "hex.dust", "-", "fx.burnt", "fx.torn",
    ] },
    { fun: "Sight", plain: "View", items: [
      "view.mortal", "view.tier",
      sub("Kindra charms", "Drawing", [
        "kin.newcanvas", "-", "kin.import", "kin.studio", "-",
        "kin.sym", "kin.guides", "kin.shapes", "kin.radial", "-",
        "layer.clip", "layer.alphalock", "kin.clearlayer",
      ]),
      sub("The Hourglass", "Animation", [
        "anim.toggle", "anim.play", "anim.prev", "anim.next", "-",
        "anim.new", "anim.dup", "anim.tween", "anim.onion", "-",
        "anim.export", "anim.off",
      ]), "-",
      "view.in", "view.out", "view.fit", "view.100", "-",
      "view.rulers", "view.grid", "view.guides", "view.snap", "view.newguide", "view.clearguides", "-",
      "view.mode", "view.panels", "view.calm", "view.full", "-",
      "view.proof", "view.gamut", "view.proofsetup", "-",
      "view.laglab", "view.lagmeter",
    ] },
    { fun: "Altar", plain: "Window", items: windowMenu },
    { fun: "Lore", plain: "Help", items: ["view.hud", "-", "help.keys", ...activityLog, "-", "help.about"] },
  ];
}

/** Where a contribution goes: after or before an id (searched in submenus too), before a list's first separator, at its start or end. */
export type Anchor = { after: string } | { before: string } | "separator" | "start" | "end";

/** A copy of `items` with `add` inserted at the anchor; unchanged when the anchor id is absent. */
export function insertAt(items: readonly MenuItem[], anchor: Anchor, add: readonly MenuItem[]): MenuItem[] {
  const out = items.slice();
  if (anchor === "start") return [...add, ...out];
  if (anchor === "end") return [...out, ...add];
  if (anchor === "separator") {
    const i = out.indexOf("-");
    out.splice(i < 0 ? out.length : i, 0, ...add);
    return out;
  }
  const id = "after" in anchor ? anchor.after : anchor.before;
  const i = out.indexOf(id);
  if (i >= 0) {
    out.splice("after" in anchor ? i + 1 : i, 0, ...add);
    return out;
  }
  return out.map((item) =>
    typeof item === "object" && Array.isArray(item.sub) ? { ...item, sub: insertAt(item.sub, anchor, add) } : item,
  );
}

const contributions: ((menus: Menu[]) => Menu[])[] = [];

/** Adds a contribution to the menus; each takes the menus so far and returns them changed. */
export function contributeMenus(fn: (menus: Menu[]) => Menu[]): void {
  contributions.push(fn);
}

/**
 * The menus of this edition, computed afresh on each call: the base menus, every contribution
 * in order, then the edition filter. A menu left with nothing but separators goes; a generated
 * menu always stays.
 */
export function MENUS(): Menu[] {
  const menus = contributions.reduce((acc, fn) => fn(acc), baseMenus());
  const kept: Menu[] = [];
  for (const m of menus) {
    if (typeof m.items === "function") {
      const gen = m.items;
      kept.push({ ...m, items: () => kinWindow(gen()) });
    } else {
      const items = kinKeep(m.items);
      if (items.length > 0) kept.push({ ...m, items });
    }
  }
  return kept;
}

/** The items as shown: only registered command ids, no empty submenus, no stray separators. */
export function visibleItems(items: readonly MenuItem[]): MenuItem[] {
  return filterItems(items, (id) => Commands.has(id));
}

/**
 * The Window menu: one entry per dock panel (checked when shown; choosing toggles it), the
 * layout reset, and one entry per open document (" •" marks unsaved changes, the active one
 * is checked; choosing switches to it).
 */
export function windowMenu(): MenuItem[] {
  const panels: MenuEntry[] = Hooks.panels().map((p) => ({
    label: nm(p.fun, p.plain),
    check: !p.hidden,
    panel: p.id,
    run: () => Hooks.togglePanel(p.id),
  }));
  const docs: MenuEntry[] = Hooks.docs().map((d) => ({
    label: html`${d.name}${d.dirty ? " •" : ""}`,
    check: App.doc?.id === d.doc.id,
    run: () => Hooks.switchDoc(d.doc),
  }));
  return [...panels, "-", "win.reset", "-", ...docs];
}

/** A recent-files record, as the recent list stores it. */
export interface RecentRecord {
  id: string;
  name: string;
  /** When it was opened or saved, ms since the epoch. */
  t: number;
  /** The file's bytes; absent when the file was too large to keep. */
  blob?: Blob;
}

export const RECENT_TOO_LARGE = "That one was too large to remember — please open it again.";

/** Every recent record, newest first; empty when the store cannot be read. */
export async function getRecent(): Promise<RecentRecord[]> {
  try {
    const all = await IDB.all<RecentRecord>("recent");
    return all.sort((a, b) => b.t - a.t);
  } catch (err) {
    log(`Recent list unavailable: ${err instanceof Error ? err.message : String(err)}`);
    return [];
  }
}

/** Reopens a recent file from its stored bytes. */
export function openRecent(record: RecentRecord): void {
  if (!record.blob) {
    toast(RECENT_TOO_LARGE);
    return;
  }
  Hooks.openFiles?.([new File([record.blob], record.name, { type: record.blob.type })]);
}

async function forgetRecent(): Promise<void> {
  try {
    await IDB.tx("recent", "readwrite", (os) => os.clear());
  } catch (err) {
    log(`Recent list unavailable: ${err instanceof Error ? err.message : String(err)}`);
  }
  Bus.emit("recent");
}

/** The recent-files submenu: newest first, then "Forget this list"; "Nothing yet" when empty. */
export async function recentMenu(): Promise<MenuItem[]> {
  const records = await getRecent();
  if (records.length === 0) return [{ label: html`<i>Nothing yet</i>`, disabled: true }];
  return [
    ...records.map((r): MenuEntry => ({ label: html`${r.name}`, run: () => openRecent(r) })),
    "-",
    { label: html`Forget this list`, run: () => void forgetRecent() },
  ];
}

/** The canvas context menu's items, with and without a selection. */
export function canvasMenuItems(hasSelection: boolean): MenuItem[] {
  return hasSelection
    ? ["sel.none", "sel.inverse", "sel.feather", "sel.grow", "-",
       "layer.dup", "layer.viacut", "edit.transform", "edit.fill", "edit.clear", "layer.mask.sel", "-",
       "img.cropsel"]
    : ["sel.all", "-", "edit.paste", "edit.transform", "layer.dup", "-", "view.fit", "view.100"];
}

// ---- The menu widget ----

/** Menus stay this far inside the window. */
export const MENU_MARGIN = 4;

/** Where a menu of size w × h asked for at (x, y) goes so it stays inside a vw × vh window. */
export function fitMenu(x: number, y: number, w: number, h: number, vw: number, vh: number): [number, number] {
  return [
    Math.max(MENU_MARGIN, Math.min(x, vw - MENU_MARGIN - w)),
    Math.max(MENU_MARGIN, Math.min(y, vh - MENU_MARGIN - h)),
  ];
}

/** A submenu opens 2 px left of its row's right edge and 4 px above its top. */
export function submenuAt(row: { right: number; top: number }): [number, number] {
  return [row.right - 2, row.top - 4];
}

let bar: HTMLElement | null = null;
let built: Menu[] = [];
/** The open top-level menu or context menu (submenus live inside its rows). */
let openRoot: HTMLElement | null = null;
let openTop = -1;

function place(el: HTMLElement, x: number, y: number): void {
  el.style.left = `${x}px`;
  el.style.top = `${y}px`;
  const r = el.getBoundingClientRect();
  const [fx, fy] = fitMenu(x, y, r.width, r.height, window.innerWidth, window.innerHeight);
  el.style.left = `${fx}px`;
  el.style.top = `${fy}px`;
}

function runEntry(entry: MenuEntry): void {
  Menus.close();
  try {
    entry.run?.();
  } catch (err) {
    const text = err instanceof Error ? err.message : String(err);
    console.error(err);
    toast(FAIL_PREFIX + text, FAIL_MS);
    log(`menu: ${text}`);
  }
}

const subEntries = new WeakMap<HTMLElement, MenuEntry>();

function row(item: string | MenuEntry): HTMLElement | null {
  let label: Markup;
  let key = "";
  let disabled: boolean;
  let check: boolean | undefined;
  let entry: MenuEntry | null = null;
  if (typeof item === "string") {
    const c = Commands.list.get(item);
    if (!c || !Commands.offered(item)) return null;
    label = nm(c.fun, c.plain);
    key = c.key;
    disabled = !Commands.enabled(item);
    check = c.check?.();
  } else {
    entry = item;
    label = item.label;
    key = item.key ?? "";
    disabled = item.disabled === true;
    check = typeof item.check === "function" ? item.check() : item.check;
  }
  const hasSub = entry?.sub !== undefined;
  const el = h(
    "div.menu-row",
    {
      role: check === undefined ? "menuitem" : "menuitemcheckbox",
      tabIndex: -1,
      "aria-checked": check === undefined ? null : String(check),
      "aria-disabled": disabled ? "true" : null,
      "aria-haspopup": hasSub ? "menu" : null,
      "data-id": typeof item === "string" ? item : null,
    },
    h("span.menu-check", { text: check ? "✓" : "" }),
    h("span.menu-label", { html: label }),
    h("span.menu-key", { text: key ? prettyKey(key) : "" }),
    h("span.menu-arrow", { text: hasSub ? "›" : "" }),
  );
  if (hasSub && entry) {
    subEntries.set(el, entry);
    el.addEventListener("pointerenter", () => void openSub(el, entry));
    el.addEventListener("pointerleave", () => closeSub(el));
  } else {
    el.addEventListener("pointerenter", () => el.focus({ preventScroll: true }));
  }
  el.addEventListener("click", (e) => {
    e.stopPropagation();
    if (disabled || hasSub) return;
    if (entry) runEntry(entry);
    else Commands.run(item as string);
  });
  return el;
}

/** Builds a menu element from items, or null when nothing in them is shown. */
function renderMenu(items: readonly MenuItem[]): HTMLElement | null {
  const shown = visibleItems(items);
  if (shown.length === 0) return null;
  const el = h("div.menu", { role: "menu" });
  for (const item of shown) {
    const child = item === "-" ? h("div.menu-sep", { role: "separator" }) : row(item);
    if (child) el.append(child);
  }
  return el;
}

async function openSub(rowEl: HTMLElement, entry: MenuEntry): Promise<HTMLElement | null> {
  rowEl.focus({ preventScroll: true });
  const existing = rowEl.querySelector<HTMLElement>(":scope > .menu");
  if (existing) return existing;
  const items = typeof entry.sub === "function" ? await entry.sub() : entry.sub ?? [];
  if (!rowEl.isConnected || rowEl.querySelector(":scope > .menu")) return null;
  const menu = renderMenu(items);
  if (!menu) return null;
  menu.classList.add("menu-sub");
  rowEl.append(menu);
  const [x, y] = submenuAt(rowEl.getBoundingClientRect());
  place(menu, x, y);
  return menu;
}

function closeSub(rowEl: HTMLElement): void {
  rowEl.querySelector(":scope > .menu")?.remove();
}

function openRootMenu(el: HTMLElement, x: number, y: number): void {
  Menus.close();
  el.classList.add("menu-root");
  document.body.append(el);
  place(el, x, y);
  openRoot = el;
}

function openTopMenu(index: number, focusFirst: boolean): void {
  const menu = built[index];
  const button = bar?.children[index] as HTMLElement | undefined;
  if (!menu || !button) return;
  const items = typeof menu.items === "function" ? menu.items() : menu.items;
  const el = renderMenu(items) ?? h("div.menu", { role: "menu" });
  const r = button.getBoundingClientRect();
  openRootMenu(el, r.left, r.bottom);
  openTop = index;
  button.setAttribute("aria-expanded", "true");
  if (focusFirst) focusRow(el, 1);
}

function rows(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(":scope > .menu-row:not([aria-disabled])")];
}

/** Focuses the next (dir 1) or previous (dir −1) enabled row of a menu, wrapping. */
function focusRow(menu: HTMLElement, dir: 1 | -1): void {
  const list = rows(menu);
  if (list.length === 0) return;
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (dir === 1 ? 0 : list.length - 1) : (at + dir + list.length) % list.length;
  list[next]?.focus({ preventScroll: true });
}

/** Arrow keys, Enter and Space while a menu is open; true when the key was used. */
function menuKey(e: KeyboardEvent): boolean {
  if (!openRoot) return false;
  const active = document.activeElement as HTMLElement | null;
  const current = active?.closest<HTMLElement>(".menu-row") ?? null;
  const menu = current?.parentElement ?? openRoot;
  switch (e.key) {
    case "ArrowDown":
    case "ArrowUp":
      focusRow(menu, e.key === "ArrowDown" ? 1 : -1);
      return true;
    case "ArrowRight":
      if (current?.getAttribute("aria-haspopup")) {
        void openSubByKey(current);
      } else if (openTop >= 0) {
        openTopMenu((openTop + 1) % built.length, true);
      }
      return true;
    case "ArrowLeft":
      if (menu !== openRoot) {
        const parent = menu.parentElement as HTMLElement;
        menu.remove();
        parent.focus({ preventScroll: true });
      } else if (openTop >= 0) {
        openTopMenu((openTop - 1 + built.length) % built.length, true);
      }
      return true;
    case "Enter":
    case " ":
      if (!current) return false;
      if (current.getAttribute("aria-haspopup")) void openSubByKey(current);
      else current.click();
      return true;
    default:
      return false;
  }
}

async function openSubByKey(rowEl: HTMLElement): Promise<void> {
  const entry = subEntries.get(rowEl);
  const menu = entry ? await openSub(rowEl, entry) : null;
  if (menu) focusRow(menu, 1);
}

export const Menus = {
  /** Rebuilds the menu bar from `MENUS()`; the keymap is rebuilt on the next key press. */
  build(): void {
    Commands.rekey();
    if (!bar) return;
    Menus.close();
    built = MENUS().filter((m) => typeof m.items === "function" || visibleItems(m.items).length > 0);
    bar.replaceChildren(
      ...built.map((m, i) =>
        h(
          "button.menubar-top",
          {
            type: "button",
            "aria-haspopup": "menu",
            "aria-expanded": "false",
            html: nm(m.fun, m.plain),
            onclick: (e: MouseEvent) => {
              if (openTop === i) Menus.close();
              else openTopMenu(i, e.detail === 0);
            },
            onpointerenter: () => {
              if (openTop >= 0 && openTop !== i) openTopMenu(i, false);
            },
            onkeydown: (e: KeyboardEvent) => {
              if (e.key === "ArrowDown") {
                e.preventDefault();
                e.stopPropagation();
                openTopMenu(i, true);
              }
            },
          },
        ),
      ),
    );
  },

  /** Opens a context menu of the same item kinds at a window point; nothing opens when no item is shown. */
  context(items: readonly MenuItem[], x: number, y: number): void {
    const el = renderMenu(items);
    if (!el) return;
    openRootMenu(el, x, y);
  },

  /** Closes whatever menu is open. */
  close(): void {
    if (openRoot) {
      const hadFocus = openRoot.contains(document.activeElement);
      openRoot.remove();
      openRoot = null;
      if (hadFocus && bar && openTop >= 0) (bar.children[openTop] as HTMLElement | undefined)?.focus();
    }
    if (openTop >= 0) bar?.children[openTop]?.setAttribute("aria-expanded", "false");
    openTop = -1;
  },

  isOpen(): boolean {
    return openRoot !== null;
  },

  /** Used by the key dispatcher before its own steps: menu navigation, and F10 for the bar. */
  key(e: KeyboardEvent): boolean {
    if (menuKey(e)) return true;
    if (e.key === "F10" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && built.length > 0) {
      openTopMenu(0, true);
      return true;
    }
    return false;
  },
};

/** Mounts the menu bar into `el`, wires closing on outside presses and the canvas context menu. */
export function installMenus(el: HTMLElement): void {
  bar = el;
  bar.setAttribute("role", "menubar");
  Menus.build();
  document.addEventListener(
    "pointerdown",
    (e) => {
      const t = e.target as Element | null;
      if (openRoot && !t?.closest?.(".menu, .menubar-top")) Menus.close();
    },
    true,
  );
  Bus.on("canvasMenu", (e) => {
    const doc = App.doc;
    if (!doc) return;
    e.preventDefault();
    Menus.context(kinKeep(canvasMenuItems(Hooks.hasSelection(doc))), e.clientX, e.clientY);
  });
}

/** Rebuilds the menu bar: at start, when preferences change, when the edition or tiers change. */
export const buildMenus = (): void => Menus.build();
