// @vitest-environment happy-dom
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App, Hooks, type ToolHooks } from "./app";
import { Bus } from "./bus";
import { C } from "./commands";
import { installKeys, nextSize } from "./keys";
import { Menus } from "./menus";
import { busy } from "./messages";

const hookDefaults = { ...Hooks };

/** A small toolbox: groups in order, each with its tools and their letters. */
function toolbox(groups: [id: string, letter: string][][], size?: number) {
  const picked: string[] = [];
  const lastUsed = new Map<number, string>();
  const groupOf = (id: string) => groups.findIndex((g) => g.some(([t]) => t === id));
  const tools: ToolHooks & { picked: string[]; size(): number | undefined; sizes: number[] } = {
    picked,
    sizes: [],
    onKey: vi.fn(() => false),
    size: () => size,
    setSize(n) {
      tools.sizes.push(n);
    },
    candidates: (letter) => groups.flat().filter(([, l]) => l === letter).map(([id]) => id),
    lastInGroup: (id) => lastUsed.get(groupOf(id)),
    select(id) {
      App.toolId = id;
      lastUsed.set(groupOf(id), id);
      picked.push(id);
    },
    cycled: vi.fn(),
  };
  Hooks.tools = tools;
  return tools;
}

function press(key: string, mods: Partial<KeyboardEventInit> = {}, target: EventTarget = document.body) {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(e);
  return e;
}

beforeAll(() => installKeys());
beforeEach(() => {
  Object.assign(Hooks, hookDefaults);
  Object.assign(App, { doc: null, toolId: "move", space: false, beforeHand: undefined, fg: "#e7e5e4", bg: "#0c0a09" });
  Menus.close();
  document.body.replaceChildren();
});

describe("shortcuts", () => {
  it.each([
    ["}", { ctrlKey: true, shiftKey: true }, "layer.front", "Ctrl+Shift+]"],
    [":", { ctrlKey: true, shiftKey: true }, "view.snap", "Ctrl+Shift+;"],
    ["+", { ctrlKey: true, shiftKey: true }, "test.plus", "Ctrl+Shift+="],
    ["a", { ctrlKey: true, altKey: true }, "test.letter", "Ctrl+Alt+A"],
    ["F11", {}, "test.fkey", "F11"],
  ])("%s with %o reaches %s (declared %s)", (key, mods, id, declared) => {
    const run = vi.fn();
    C(id, id, id, declared, run, { doc: false });
    const e = press(key, mods);
    expect(run).toHaveBeenCalledOnce();
    expect(e.defaultPrevented).toBe(true);
  });

  it("leaves Ctrl+V to the paste event", () => {
    const paste = vi.fn();
    C("edit.paste", "Paste", "Paste", "Ctrl+V", paste, { doc: false });
    const e = press("v", { ctrlKey: true });
    expect(paste).not.toHaveBeenCalled();
    expect(e.defaultPrevented).toBe(false);
  });

  it("switches to the next tab with Ctrl+`", () => {
    Hooks.nextTab = vi.fn();
    press("`", { ctrlKey: true });
    expect(Hooks.nextTab).toHaveBeenCalledOnce();
  });

  it("starts nothing while the busy overlay shows, and keeps the shortcut from the browser", () => {
    const undo = vi.fn();
    C("edit.undo", "Undo", "Undo", "Ctrl+Z", undo, { doc: false });
    const tools = toolbox([[["brush", "b"]]]);
    busy("Binding the scroll…");
    expect(press("z", { ctrlKey: true }).defaultPrevented).toBe(true);
    press("b");
    expect(undo).not.toHaveBeenCalled();
    expect(tools.picked).toEqual([]);
    busy();
    press("z", { ctrlKey: true });
    press("b");
    expect(undo).toHaveBeenCalledOnce();
    expect(tools.picked).toEqual(["brush"]);
  });

  it("does nothing while a dialog is open", () => {
    const run = vi.fn();
    C("test.dialog", "x", "x", "Ctrl+Alt+Y", run, { doc: false });
    Hooks.modalOpen = () => true;
    press("y", { ctrlKey: true, altKey: true });
    expect(run).not.toHaveBeenCalled();
  });
});

describe("Backspace and Delete", () => {
  it.each([
    ["Backspace", {}, true],
    ["Delete", {}, true],
    ["Delete", { shiftKey: true }, false],
    ["Backspace", { ctrlKey: true, shiftKey: true, altKey: true }, false],
  ])("%s with %o clears: %s", (key, mods, clears) => {
    const clear = vi.fn();
    C("edit.clear", "Banish Warded Pixels", "Clear / delete", "", clear);
    App.doc = { id: "d" };
    press(key, mods);
    expect(clear).toHaveBeenCalledTimes(clears ? 1 : 0);
  });
});

describe("Escape with a menu open", () => {
  it("closes the menu and the tool never sees the key", () => {
    const tools = toolbox([[["brush", "b"]]]);
    App.doc = { id: "d" };
    C("test.menu", "x", "x", "", () => {}, { doc: false });
    Menus.context(["test.menu"], 5, 5);
    press("Escape");
    expect(Menus.isOpen()).toBe(false);
    expect(tools.onKey).not.toHaveBeenCalled();
    press("Escape");
    expect(tools.onKey).toHaveBeenCalledOnce();
  });
});

describe("tools by key", () => {
  it("H, H returns to the tool that was active before", () => {
    const tools = toolbox([[["brush", "b"]], [["hand", "h"]]]);
    App.toolId = "brush";
    press("h");
    expect(App.toolId).toBe("hand");
    press("h");
    expect(App.toolId).toBe("brush");
    expect(tools.picked).toEqual(["hand", "brush"]);
  });

  it("a letter typed in a text field switches no tool; in a slider it does", () => {
    const tools = toolbox([[["brush", "b"]]]);
    const field = document.body.appendChild(document.createElement("input"));
    const area = document.body.appendChild(document.createElement("textarea"));
    const slider = document.body.appendChild(Object.assign(document.createElement("input"), { type: "range" }));
    press("b", {}, field);
    press("b", {}, area);
    expect(tools.picked).toEqual([]);
    press("b", {}, slider);
    expect(tools.picked).toEqual(["brush"]);
  });

  it("picks the group's last-used candidate, stays without Shift, and cycles with Shift", () => {
    const tools = toolbox([[["marquee", "m"], ["ellipse", "m"]], [["brush", "b"]]]);
    App.toolId = "brush";
    press("m");
    expect(App.toolId).toBe("marquee");
    press("M", { shiftKey: true });
    expect(App.toolId).toBe("ellipse");
    expect(tools.cycled).toHaveBeenLastCalledWith("ellipse");
    press("m");
    expect(App.toolId).toBe("ellipse");
    press("b");
    press("m");
    expect(App.toolId).toBe("ellipse");
    press("M", { shiftKey: true });
    expect(App.toolId).toBe("marquee");
  });

  it.each([
    [1, "]", 2],
    [1, "[", 1],
    [3, "[", 2],
    [1000, "]", 1000],
    [20, "]", 24],
    [20, "[", 16],
  ])("size %i with %s becomes %i", (size, key, want) => {
    const tools = toolbox([[["brush", "b"]]], size);
    press(key);
    expect(tools.sizes).toEqual([want]);
    expect(nextSize(size, key === "]")).toBe(want);
  });

  it("leaves [ and ] alone for a tool without a size", () => {
    const tools = toolbox([[["move", "v"]]]);
    expect(press("]").defaultPrevented).toBe(false);
    expect(tools.sizes).toEqual([]);
  });
});

describe("space, arrows and colours", () => {
  it("space holds the hand until released or until the window loses focus", () => {
    press(" ");
    expect(App.space).toBe(true);
    document.dispatchEvent(new KeyboardEvent("keyup", { key: " " }));
    expect(App.space).toBe(false);
    press(" ");
    window.dispatchEvent(new Event("blur"));
    expect(App.space).toBe(false);
    expect(document.documentElement.classList.contains("space-hand")).toBe(false);
  });

  it("arrows nudge by 1, by 10 with Shift, with the move tool or a selection", () => {
    const nudges: number[][] = [];
    Hooks.nudge = (dx, dy) => nudges.push([dx, dy]);
    App.doc = { id: "d" };
    press("ArrowLeft");
    press("ArrowDown", { shiftKey: true });
    App.toolId = "brush";
    press("ArrowUp");
    Hooks.hasSelection = () => true;
    press("ArrowRight");
    expect(nudges).toEqual([[-1, 0], [0, 10], [1, 0]]);
  });

  it("X swaps the colours, D resets them, both emit colors", () => {
    const heard = vi.fn();
    Bus.on("colors", heard);
    App.fg = "#112233";
    App.bg = "#445566";
    press("x");
    expect([App.fg, App.bg]).toEqual(["#445566", "#112233"]);
    press("d");
    expect([App.fg, App.bg]).toEqual(["#e7e5e4", "#0c0a09"]);
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
