// The edition: this studio is built from the same modules as the photo edition and leaves that
// edition's own features out of every menu, key and panel list.
import { buildMenus, type MenuItem } from "./menus";
import { store } from "./store";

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

/** The workspace this edition keeps the user in: the drawing workspace. */
export const WORKSPACE = "kindra";
/** The highest skill tier, which shows everything. */
export const TOP_TIER = "tuner";

/**
 * What the profile pins, through the parts that own tiers, workspaces and docks. Until those
 * parts exist, the tier and the workspace are the settings they will read.
 */
export const Profile = {
  tier: (): string => store.get<string>("tier", TOP_TIER),
  setTier: (tier: string): void => {
    store.set("tier", tier);
  },
  enterWorkspace: (id: string): void => {
    store.set("workspace", id);
  },
  buildDocks: (): void => {},
};

/** Switches workspace; whatever is asked for, this edition sets the drawing workspace. */
export function setWorkspace(_asked?: string): void {
  Profile.enterWorkspace(WORKSPACE);
}

/** A dock panel is offered when the tier allows it and it is not one of the photo edition's. */
export function tierAllowsPanel(id: string, tierAllows: (id: string) => boolean = () => true): boolean {
  return !PANELS_NOT_IN_KINDRA.has(id) && tierAllows(id);
}

/**
 * The profile's start-up step, run in the turn after every other start-up step: the top tier
 * (a failure here must not stop the start), no tier switch, the drawing workspace, and menus and
 * docks rebuilt with the edition's filter.
 */
export function editionStart(): void {
  try {
    if (Profile.tier() !== TOP_TIER) Profile.setTier(TOP_TIER);
  } catch {
    // The tier stays as it was; everything else still starts.
  }
  document.getElementById("tier-switch")?.remove();
  setWorkspace();
  buildMenus();
  Profile.buildDocks();
}
