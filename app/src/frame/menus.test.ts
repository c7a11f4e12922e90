// @vitest-environment happy-dom
import "fake-indexeddb/auto";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App, Hooks } from "./app";
import { Bus } from "./bus";
import { C } from "./commands";
import { kinKeep } from "./edition";
import { IDB } from "./idb";
import {
  contributeMenus,
  fitMenu,
  insertAt,
  installMenus,
  type MenuEntry,
  type MenuItem,
  MENUS,
  Menus,
  openRecent,
  recentMenu,
  submenuAt,
  visibleItems,
} from "./menus";

const hookDefaults = { ...Hooks };
let bar: HTMLElement;

/** The rows and separators of an open menu element, as short texts. */
function shape(menu: Element): string[] {
  return [...menu.children].map((el) =>
    el.classList.contains("menu-sep") ? "-" : (el.querySelector(".menu-label")?.textContent ?? ""),
  );
}
const topLabels = () => [...bar.children].map((b) => b.textContent);
const openMenu = () => document.querySelector(".menu-root");
const entryText = (item: MenuItem) => (typeof item === "string" ? item : item.label.value);

beforeAll(() => {
  bar = document.body.appendChild(document.createElement("nav"));
  installMenus(bar);
});
beforeEach(() => {
  Object.assign(Hooks, hookDefaults);
  delete Hooks.openFiles;
  App.doc = null;
  Menus.close();
});

describe("the menu bar", () => {
  it("shows only menus with registered entries, and tidies dividers around missing ones", () => {
    const full = vi.fn();
    C("view.fit", "Fit to Window", "Fit on screen", "Ctrl+0", () => {});
    C("view.full", "Full Moon", "Full screen", "F11", full, { doc: false });
    C("help.about", "Credits & Charters", "About & licenses", "", () => {}, { doc: false });
    Menus.build();
    expect(topLabels()).toEqual(["Sight View", "Altar Window", "Lore Help"]);

    (bar.children[0] as HTMLElement).click();
    expect(shape(openMenu()!)).toEqual(["Fit to Window Fit on screen", "-", "Full Moon Full screen"]);
    const [fit, , fullRow] = [...openMenu()!.children] as HTMLElement[];
    expect(fit?.getAttribute("aria-disabled")).toBe("true");
    expect(fit?.querySelector(".menu-key")?.textContent).toBe("Ctrl+0");
    expect(fullRow?.querySelector(".menu-key")?.textContent).toBe("F11");

    fit?.click();
    expect(Menus.isOpen()).toBe(true);
    fullRow?.click();
    expect(full).toHaveBeenCalledOnce();
    expect(Menus.isOpen()).toBe(false);

    (bar.children[2] as HTMLElement).click();
    expect(shape(openMenu()!)).toEqual(["Credits & Charters About & licenses"]);
    (bar.children[2] as HTMLElement).click();
    expect(Menus.isOpen()).toBe(false);
  });

  it("opens a submenu when the pointer enters its row and drops submenus with nothing registered", () => {
    C("kin.sym", "Mirror on / off", "Symmetry on / off", "", () => {}, { doc: false });
    Menus.build();
    (bar.children[0] as HTMLElement).click();
    const rows = shape(openMenu()!);
    expect(rows[0]).toBe("Kindra charms Drawing");
    expect(rows).not.toContain("The Hourglass Animation");
    const drawing = openMenu()!.children[0] as HTMLElement;
    drawing.dispatchEvent(new PointerEvent("pointerenter"));
    expect(shape(drawing.querySelector(".menu-sub")!)).toEqual(["Mirror on / off Symmetry on / off"]);
    drawing.dispatchEvent(new PointerEvent("pointerleave"));
    expect(drawing.querySelector(".menu-sub")).toBeNull();
  });

  it("closes on a press outside the menus", () => {
    (bar.children[0] as HTMLElement).click();
    document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    expect(Menus.isOpen()).toBe(false);
  });
});

describe("menu lists", () => {
  it.each([
    {
      what: "the Select menu keeps sel.layer between its dividers without the subject commands",
      items: ["sel.all", "-", "sel.subject", "sel.subject.classic", "sel.layer", "-", "sel.feather"],
      want: ["sel.all", "-", "sel.layer", "-", "sel.feather"],
    },
    {
      what: "the Filter menu ends with the edge effects",
      items: ["hex.blur", "-", "fx.burnt", "fx.torn", "-", "hex.restore"],
      want: ["hex.blur", "-", "fx.burnt", "fx.torn"],
    },
    {
      what: "no leading, doubled or trailing dividers",
      items: ["-", "view.kindra", "-", "view.in", "-", "-", "view.mock3d", "-"],
      want: ["view.in"],
    },
  ])("$what", ({ items, want }) => {
    expect(kinKeep(items)).toEqual(want);
  });

  it("drops a submenu the edition empties, keeps generated submenus and plain entries", () => {
    const gen: MenuEntry = { label: { value: "gen" } as MenuEntry["label"], sub: () => [] };
    const emptied: MenuEntry = { label: { value: "ai" } as MenuEntry["label"], sub: ["layer.banish", "-"] };
    expect(kinKeep(["a", emptied, gen])).toEqual(["a", gen]);
  });

  it("inserts contributions at their anchors, inside submenus too", () => {
    const items: MenuItem[] = ["a", "-", "b", { label: { value: "s" } as MenuEntry["label"], sub: ["c", "d"] }];
    expect(insertAt(items, { after: "a" }, ["x"]).slice(0, 2)).toEqual(["a", "x"]);
    expect(insertAt(items, { before: "b" }, ["x"]).slice(1, 4)).toEqual(["-", "x", "b"]);
    expect(insertAt(items, "separator", ["x"]).slice(0, 3)).toEqual(["a", "x", "-"]);
    expect(insertAt(items, "start", ["x"])[0]).toBe("x");
    expect(insertAt(items, "end", ["x"]).at(-1)).toBe("x");
    expect((insertAt(items, { after: "c" }, ["x"])[3] as MenuEntry).sub).toEqual(["c", "x", "d"]);
  });

  it("applies contributions before the edition filter", () => {
    contributeMenus((menus) =>
      menus.map((m) => (m.plain === "Select" ? { ...m, items: insertAt(m.items as MenuItem[], { after: "sel.inverse" }, ["sel.subject", "test.sel"]) } : m)),
    );
    const select = MENUS().find((m) => m.plain === "Select")!.items as MenuItem[];
    expect(select.slice(2, 5)).toEqual(["sel.inverse", "test.sel", "-"]);
  });
});

describe("the Window menu", () => {
  it("lists this edition's panels, the layout reset and the documents", () => {
    C("win.reset", "Reset", "Reset layout", "", () => {}, { doc: false });
    const a = { id: "a" };
    const b = { id: "b" };
    App.doc = a;
    Hooks.panels = () => [
      { id: "layers", fun: "The Veils", plain: "Layers", hidden: false },
      { id: "erase", fun: "Erase kit", plain: "Erase kit", hidden: false },
      { id: "history", fun: "Memory", plain: "History", hidden: true },
    ];
    Hooks.docs = () => [
      { doc: a, name: "Moon", dirty: false },
      { doc: b, name: "<b>Sun</b>", dirty: true },
    ];
    const togglePanel = vi.fn();
    const switchDoc = vi.fn();
    Object.assign(Hooks, { togglePanel, switchDoc });
    Menus.build();
    const windowButton = [...bar.children].find((el) => el.textContent === "Altar Window") as HTMLElement;
    windowButton.click();
    const menu = openMenu()!;
    expect(shape(menu)).toEqual(["The Veils Layers", "Memory History", "-", "Reset Reset layout", "-", "Moon", "<b>Sun</b> •"]);
    expect(menu.querySelector("b")).toBeNull();
    const checks = [...menu.querySelectorAll(".menu-row")].map((r) => r.getAttribute("aria-checked"));
    expect(checks).toEqual(["true", "false", null, "true", "false"]);
    (menu.children[1] as HTMLElement).click();
    expect(togglePanel).toHaveBeenCalledWith("history");
    windowButton.click();
    (openMenu()!.children[6] as HTMLElement).click();
    expect(switchDoc).toHaveBeenCalledWith(b);
  });
});

describe("the recent submenu", () => {
  it("offers nothing, then the files newest first and a way to forget them", async () => {
    const empty = await recentMenu();
    expect(empty).toHaveLength(1);
    expect(entryText(empty[0]!)).toBe("<i>Nothing yet</i>");
    expect((empty[0] as MenuEntry).disabled).toBe(true);

    await IDB.put("recent", { id: "old|file", name: "old.png", t: 1 });
    await IDB.put("recent", { id: "new|project", name: "<new>.gpell", t: 2 });
    const items = await recentMenu();
    expect(items.map(entryText)).toEqual(["&lt;new&gt;.gpell", "old.png", "-", "Forget this list"]);

    const heard = vi.fn();
    Bus.on("recent", heard);
    (items[3] as MenuEntry).run!();
    await vi.waitFor(() => expect(heard).toHaveBeenCalled());
    expect(await IDB.all("recent")).toEqual([]);
  });

  it("reopens stored bytes and explains when a file was too large to keep", () => {
    const openFiles = vi.fn();
    Hooks.openFiles = openFiles;
    openRecent({ id: "big|file", name: "big.tif", t: 1 });
    expect(document.getElementById("toast")?.textContent).toBe(
      "That one was too large to remember — please open it again.",
    );
    expect(openFiles).not.toHaveBeenCalled();
    openRecent({ id: "a|file", name: "a.png", t: 1, blob: new Blob(["x"], { type: "image/png" }) });
    const file = openFiles.mock.calls[0]![0][0] as File;
    expect([file.name, file.type]).toEqual(["a.png", "image/png"]);
  });

  it("sits in the File menu once files can be opened", () => {
    C("file.open", "Open a Scroll…", "Open", "Ctrl+O", () => {}, { doc: false });
    const file = () => MENUS()[0]!.items as MenuItem[];
    expect(file().map(entryText).slice(0, 3)).toEqual(["file.new", "file.open", "file.place"]);
    Hooks.openFiles = () => {};
    expect(file().map(entryText)[2]).toBe("Recently Summoned <small class=\"twin\">Open recent</small>");
  });
});

describe("the canvas context menu", () => {
  it.each([
    { what: "nothing without a document", doc: null, sel: false, want: null },
    { what: "without a selection", doc: { id: "d" }, sel: false, want: ["Ward Everything Select all", "-", "Fit to Window Fit on screen"] },
    { what: "with a selection", doc: { id: "d" }, sel: true, want: ["Lift the Ward Deselect", "-", "Cut to the Ward Crop to selection"] },
  ])("$what", ({ doc, sel, want }) => {
    C("sel.all", "Ward Everything", "Select all", "Ctrl+A", () => {});
    C("sel.none", "Lift the Ward", "Deselect", "Ctrl+D", () => {});
    C("img.cropsel", "Cut to the Ward", "Crop to selection", "", () => {}, { sel: true });
    C("view.fit", "Fit to Window", "Fit on screen", "Ctrl+0", () => {});
    App.doc = doc;
    Hooks.hasSelection = () => sel;
    const e = new MouseEvent("contextmenu", { clientX: 30, clientY: 40, cancelable: true });
    Bus.emit("canvasMenu", e);
    expect(openMenu() && shape(openMenu()!)).toEqual(want);
    expect(e.defaultPrevented).toBe(want !== null);
  });
});

describe("placement", () => {
  it.each([
    { at: [10, 10], size: [100, 50], want: [10, 10] },
    { at: [950, 10], size: [100, 50], want: [896, 10] },
    { at: [10, 790], size: [100, 50], want: [10, 746] },
    { at: [-20, 10], size: [100, 50], want: [4, 10] },
  ])("a $size menu asked for at $at in 1000 × 800 goes to $want", ({ at, size, want }) => {
    expect(fitMenu(at[0]!, at[1]!, size[0]!, size[1]!, 1000, 800)).toEqual(want);
  });

  it("opens a submenu 2 px left of its row's right edge and 4 px above it", () => {
    expect(submenuAt({ right: 200, top: 60 })).toEqual([198, 56]);
  });

  it("shows only registered ids", () => {
    expect(visibleItems(["nope", "-", "view.fit"])).toEqual(["view.fit"]);
  });
});
