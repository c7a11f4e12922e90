// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import { Hooks } from "./app";
import { C, Commands } from "./commands";
import { editionStart, Profile, tierAllowsPanel, WORKSPACE } from "./edition";
import { canvasMenuItems, contributeMenus, insertAt, installMenus, type MenuItem, MENUS } from "./menus";
import { store } from "./store";

// The photo edition's modules contribute their commands, keys and panel as they do in that
// edition; this edition's profile must leave no trace of them.
const PHOTO = ["view.wiggle", "view.kindra", "layer.banish", "sel.subject", "sel.subject.classic", "view.mock3d", "hex.restore"];

beforeAll(() => {
  installMenus(document.body.appendChild(document.createElement("nav")));
  PHOTO.forEach((id, i) => C(id, id, id, `Ctrl+Alt+F${i + 1}`, () => {}, { doc: false }));
  contributeMenus((menus) =>
    menus.map((m) => {
      if (typeof m.items === "function") return m;
      let items = m.items as MenuItem[];
      if (m.plain === "Select") items = insertAt(items, { after: "sel.inverse" }, ["-", "sel.subject", "sel.subject.classic"]);
      if (m.plain === "Filter") items = insertAt(items, { after: "hex.dust" }, ["hex.restore"]);
      if (m.plain === "View") items = insertAt(insertAt(items, "start", ["view.kindra", "view.wiggle", "-"]), { after: "view.full" }, ["view.mock3d"]);
      if (m.plain === "Layer") items = insertAt(items, { after: "layer.new" }, ["layer.banish"]);
      return { ...m, items };
    }),
  );
  Hooks.panels = () =>
    ["layers", "erase", "history"].map((id) => ({ id, fun: id, plain: id, hidden: false }));
});

const menu = (plain: string) => MENUS().find((m) => m.plain === plain);
const flat = (items: readonly MenuItem[]): string[] =>
  items.flatMap((i) => (typeof i === "string" ? [i] : Array.isArray(i.sub) ? flat(i.sub) : [i.panel ?? i.label.value]));

describe("the edition profile", () => {
  it("gives the Select, Filter and View menus exactly this edition's entries", () => {
    expect(menu("Select")?.items).toEqual([
      "sel.all", "sel.none", "sel.inverse", "-", "sel.layer", "-", "sel.feather", "sel.grow", "sel.shrink",
    ]);
    expect(menu("Filter")?.items).toEqual(["hex.blur", "hex.sharpen", "hex.noise", "-", "hex.dust", "-", "fx.burnt", "fx.torn"]);
    const view = menu("View")?.items as MenuItem[];
    expect(flat(view).filter((i) => i !== "-")).toEqual([
      "view.mortal", "view.tier",
      "kin.newcanvas", "kin.import", "kin.studio", "kin.sym", "kin.guides", "kin.shapes", "kin.radial",
      "layer.clip", "layer.alphalock", "kin.clearlayer",
      "anim.toggle", "anim.play", "anim.prev", "anim.next", "anim.new", "anim.dup", "anim.tween", "anim.onion",
      "anim.export", "anim.off",
      "view.in", "view.out", "view.fit", "view.100",
      "view.rulers", "view.grid", "view.guides", "view.snap", "view.newguide", "view.clearguides",
      "view.mode", "view.panels", "view.calm", "view.full",
      "view.proof", "view.gamut", "view.proofsetup",
      "view.laglab", "view.lagmeter",
    ]);
    expect(view[0]).toBe("view.mortal");
  });

  it("lists every panel but the cut-out kit in the Window menu, then the layout reset", () => {
    const items = (menu("Window")?.items as () => MenuItem[])();
    expect(flat(items)).toEqual(["layers", "history", "-", "win.reset", "-"]);
  });

  it("offers the photo edition's commands nowhere: menus, keys or the canvas menu", () => {
    const everywhere = MENUS().flatMap((m) => flat(typeof m.items === "function" ? m.items() : m.items));
    for (const id of PHOTO) {
      expect(everywhere).not.toContain(id);
      expect(Commands.forKey(`Ctrl+Alt+F${PHOTO.indexOf(id) + 1}`)).toBeUndefined();
    }
    Hooks.hasSelection = () => true;
    for (const sel of [true, false]) expect(canvasMenuItems(sel).filter((i) => PHOTO.includes(i as string))).toEqual([]);
    expect(tierAllowsPanel("erase")).toBe(false);
    expect(tierAllowsPanel("layers")).toBe(true);
  });

  it("starts on the top tier in the drawing workspace, without the tier switch", () => {
    store.set("tier", "bare");
    document.body.append(Object.assign(document.createElement("button"), { id: "tier-switch" }));
    let docks = 0;
    Profile.buildDocks = () => {
      docks += 1;
    };
    editionStart();
    expect(store.get("tier", "")).toBe("tuner");
    expect(store.get("workspace", "")).toBe(WORKSPACE);
    expect(document.getElementById("tier-switch")).toBeNull();
    expect(docks).toBe(1);
    // A failing tier step does not stop the rest.
    Profile.setTier = () => {
      throw new Error("no tiers");
    };
    store.set("tier", "bare");
    expect(() => editionStart()).not.toThrow();
    expect(docks).toBe(2);
  });
});
