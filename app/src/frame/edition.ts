// The edition: this studio is built from the same modules as the photo edition and leaves that
// edition's own features out of every menu, key and panel list.
import type { MenuItem } from "./menus";

export const EDITION = "kindra";

/** Commands of the photo edition that this edition does not offer. */
export const NOT_IN_KINDRA: ReadonlySet<string> = new Set([
  "view.wiggle",
  "view.kindra",
  "layer.banish",
  "sel.subject",
  "sel.subject.classic",
  "view.mock3d",
  "hex.restore",
]);

/** Dock panels of the photo edition that this edition does not offer. */
export const PANELS_NOT_IN_KINDRA: ReadonlySet<string> = new Set(["erase"]);

/**
 * Filters a menu list: keeps the command ids `keepId` accepts, and a submenu entry only when its
 * filtered list is not empty; a separator is kept only after something and never twice in a
 * row, and trailing separators go. Submenus computed on demand and other hand-built entries are
 * kept as they are.
 */
export function filterItems(items: readonly MenuItem[], keepId: (id: string) => boolean): MenuItem[] {
  const out: MenuItem[] = [];
  for (const item of items) {
    if (item === "-") {
      if (out.length > 0 && out[out.length - 1] !== "-") out.push(item);
    } else if (typeof item === "string") {
      if (keepId(item)) out.push(item);
    } else if (Array.isArray(item.sub)) {
      const sub = filterItems(item.sub, keepId);
      if (sub.length > 0) out.push({ ...item, sub });
    } else {
      out.push(item);
    }
  }
  while (out[out.length - 1] === "-") out.pop();
  return out;
}

/** A menu list of this edition: without the photo edition's commands. */
export function kinKeep(items: readonly MenuItem[]): MenuItem[] {
  return filterItems(items, (id) => !NOT_IN_KINDRA.has(id));
}

/** The generated Window menu of this edition: without the photo edition's panels. */
export function kinWindow(items: readonly MenuItem[]): MenuItem[] {
  return items.filter((item) => typeof item !== "object" || !item.panel || !PANELS_NOT_IN_KINDRA.has(item.panel));
}
