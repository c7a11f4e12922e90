// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App, Hooks } from "./app";
import { C, commandControl, Commands, normKey, prettyKey } from "./commands";
import { Menus } from "./menus";
import { LOG } from "./messages";

const hookDefaults = { ...Hooks };
const toastEl = () => document.getElementById("toast");
const doc = { id: "d1" };

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(Hooks, hookDefaults);
  App.doc = null;
  LOG.length = 0;
  document.body.replaceChildren();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("Commands.run guards", () => {
  const cases = [
    { what: "needs a document, none open", flags: {}, open: null, sel: false, toast: "Open or summon a scroll first." },
    { what: "needs a selection, none made", flags: { sel: true }, open: doc, sel: false, toast: "Make a ward (selection) first." },
    { what: "needs a selection, no document", flags: { sel: true }, open: null, sel: false, toast: "Open or summon a scroll first." },
    { what: "when() says no", flags: { when: () => false }, open: doc, sel: false, toast: null },
  ];
  it.each(cases)("$what: shows its message and runs nothing", ({ flags, open, sel, toast }) => {
    const run = vi.fn();
    C("test.guarded", "Guarded", "Guarded", "", run, flags);
    App.doc = open;
    Hooks.hasSelection = () => sel;
    expect(Commands.enabled("test.guarded")).toBe(false);
    if (toast === null) return;
    Commands.run("test.guarded");
    expect(run).not.toHaveBeenCalled();
    expect(toastEl()?.textContent).toBe(toast);
    expect(toastEl()?.hidden).toBe(false);
  });

  it("runs a command that needs no document with none open, and one that needs a selection when there is one", () => {
    const free = vi.fn();
    const warded = vi.fn();
    C("test.free", "Free", "Free", "", free, { doc: false });
    C("test.warded", "Warded", "Warded", "", warded, { sel: true });
    Commands.run("test.free", 7);
    expect(free).toHaveBeenCalledWith(null, 7);
    App.doc = doc;
    Hooks.hasSelection = (d) => d === doc;
    Commands.run("test.warded");
    expect(warded).toHaveBeenCalledWith(doc);
    expect(Commands.enabled("test.warded")).toBe(true);
  });

  it("only warns about an id that is not registered", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    Commands.run("test.nothing");
    expect(warn).toHaveBeenCalledOnce();
    expect(toastEl()).toBeNull();
    expect(Commands.enabled("test.nothing")).toBe(false);
  });
});

describe("Commands.run failures", () => {
  it("a throwing command closes the open menu, toasts the message as text for 6000 ms and logs it", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    C("test.boom", "Boom", "Boom", "", () => {
      throw new Error("<b>bad</b> size");
    }, { doc: false });
    Menus.context(["test.boom"], 10, 10);
    expect(Menus.isOpen()).toBe(true);

    Commands.run("test.boom");

    expect(Menus.isOpen()).toBe(false);
    expect(document.querySelector(".menu")).toBeNull();
    expect(toastEl()?.textContent).toBe("Something went wrong: <b>bad</b> size");
    expect(toastEl()?.querySelector("b")).toBeNull();
    vi.advanceTimersByTime(5999);
    expect(toastEl()?.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toastEl()?.hidden).toBe(true);
    expect(LOG.at(-1)).toMatch(/\] test\.boom: <b>bad<\/b> size$/);
  });

  it("an asynchronous failure shows its message for 6000 ms and logs it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    C("test.later", "Later", "Later", "", () => Promise.reject(new Error("disk full")), { doc: false });
    Commands.run("test.later");
    await vi.runAllTicks();
    await Promise.resolve();
    expect(toastEl()?.textContent).toBe("disk full");
    expect(LOG.at(-1)).toMatch(/\] test\.later: disk full$/);
  });
});

describe("Commands.run commits a transform or text edit first", () => {
  const cases = [
    { id: "test.paint", flags: {}, transform: true, text: true },
    { id: "test.peek", flags: { duringTransform: true }, transform: false, text: true },
    { id: "edit.undo", flags: {}, transform: false, text: false },
  ];
  it.each(cases)("$id", ({ id, flags, transform, text }) => {
    const order: string[] = [];
    Hooks.transformActive = () => true;
    Hooks.textEditing = () => true;
    Hooks.commitTransform = () => order.push("transform");
    Hooks.commitText = () => order.push("text");
    C(id, id, id, "", () => order.push("run"), { doc: false, ...flags });
    Commands.run(id);
    expect(order).toEqual([...(transform ? ["transform"] : []), ...(text ? ["text"] : []), "run"]);
  });
});

describe("keymap", () => {
  it("gives Ctrl+Alt+T to the free transform whichever registers first; the tier step keeps its entry without a key", () => {
    C("view.tier", "Depth of Craft", "How much is on screen", "Ctrl+Alt+T", () => {}, { doc: false });
    C("edit.transform", "Shapeshift", "Free transform", "Ctrl+Alt+T", () => {});
    C("view.tier", "Depth of Craft", "How much is on screen", "Ctrl+Alt+T", () => {}, { doc: false });
    expect(Commands.forKey("Ctrl+Alt+T")).toBe("edit.transform");
    expect(Commands.list.get("view.tier")?.key).toBe("");
    expect(Commands.list.get("edit.transform")?.key).toBe("Ctrl+Alt+T");
    expect(LOG.some((l) => l.includes("Ctrl+Alt+T"))).toBe(false);
  });

  it("follows later definitions, gives a shared key to the later command and logs the clash once", () => {
    C("test.one", "One", "One", "Ctrl+Alt+q", () => {});
    expect(Commands.forKey("Ctrl+Alt+Q")).toBe("test.one");
    C("test.two", "Two", "Two", "Ctrl+Alt+Q", () => {});
    expect(Commands.forKey("Ctrl+Alt+Q")).toBe("test.two");
    Commands.rekey();
    expect(Commands.forKey("Ctrl+Alt+Q")).toBe("test.two");
    expect(LOG.filter((l) => l.includes("Ctrl+Alt+Q"))).toHaveLength(1);
    expect(LOG.at(-1)).toContain("Shortcut Ctrl+Alt+Q is declared by test.one and test.two; test.two takes it.");
  });

  it("leaves the photo edition's commands out", () => {
    C("sel.subject", "Find the Subject", "Select subject", "Ctrl+Alt+Shift+J", () => {});
    expect(Commands.forKey("Ctrl+Alt+Shift+J")).toBeUndefined();
  });

  it.each([
    ["Ctrl+a", "Ctrl+A"],
    ["Ctrl+Shift+]", "Ctrl+Shift+]"],
    ["Ctrl++", "Ctrl++"],
    ["F11", "F11"],
    ["/", "/"],
  ])("normalises %s as %s", (key, want) => {
    expect(normKey(key)).toBe(want);
  });

  it.each([
    ["Ctrl+Alt+Shift+S", true, "⌘⌥⇧S"],
    ["Ctrl+Alt+Shift+S", false, "Ctrl+Alt+Shift+S"],
    ["F1", true, "F1"],
  ])("shows %s (Mac %s) as %s", (key, mac, want) => {
    expect(prettyKey(key, mac)).toBe(want);
  });
});

describe("controls tied to a command", () => {
  it("stay hidden until the command exists, then show and run it; the photo edition's never show", async () => {
    vi.useRealTimers();
    const later = document.body.appendChild(commandControl(document.createElement("button"), "test.notyet"));
    const photo = document.body.appendChild(commandControl(document.createElement("button"), "sel.subject"));
    expect(later.hidden).toBe(true);
    const run = vi.fn();
    C("test.notyet", "Later", "Later", "", run, { doc: false });
    C("sel.subject", "Subject", "Select subject", "", () => {}, { doc: false });
    await Promise.resolve();
    expect(later.hidden).toBe(false);
    expect(photo.hidden).toBe(true);
    later.click();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
