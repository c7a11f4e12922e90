// @vitest-environment happy-dom
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocRecord, Engine, Outcome } from "../engine";
import { App, Hooks } from "./app";
import { Bus, type DocRef } from "./bus";
import { Commands } from "./commands";
import { closeDoc, NO_SAVE, openDoc, switchDoc, useEngine } from "./docs";
import { buildLayout, init, type Layout } from "./init";
import { renderStatus } from "./status";

/**
 * The engine's document calls as the page uses them, held in memory: the real engine runs only
 * in the browser (its GoogleTest and end-to-end tests cover it).
 */
function standIn() {
  const docs = new Map<string, DocRecord>();
  let n = 0;
  const make = (name: string, w = 40, h = 30): DocRecord => {
    const rec: DocRecord = {
      id: `D${++n}`, name, w, h, dpi: 300, mode: "RGB", dirty: false, active: "L1", selected: ["L1"],
      history: [], hIndex: -1, historyBytes: 0, created: 0,
    };
    docs.set(rec.id, rec);
    return rec;
  };
  const ok = <T>(value: T): Outcome<T> => ({ ok: true, value });
  const engine = {
    newDoc: (o: { w: number; h: number; name?: string }) => ok(make(o.name ?? "Untitled scroll", o.w, o.h)),
    dupDoc: (id: string) => ok(make(`${docs.get(id)?.name} twin`)),
    closeDoc: (id: string) => docs.delete(id),
    doc: (id: string) => docs.get(id) ?? null,
    layers: () => [{ id: "L1", name: "Veil 1" }],
    addLayer: () => ok("L2"),
    pushHistory: (id: string, label: string, icon: string) => {
      const rec = docs.get(id);
      if (!rec) return false;
      rec.history.push({ label, icon, t: 0 });
      rec.hIndex = rec.history.length - 1;
      if (rec.history.length > 1) rec.dirty = true;
      return true;
    },
    prefs: () => ({}),
  };
  return { engine: engine as unknown as Engine, docs, make };
}

let layout: Layout;
let fake: ReturnType<typeof standIn>;
const hookDefaults = { ...Hooks };

beforeAll(() => {
  layout = buildLayout(document.body);
  init(layout);
});
beforeEach(async () => {
  // Whatever a test left open goes without asking.
  for (const d of App.docs) fake?.docs.get(d.id) && ((fake.docs.get(d.id) as DocRecord).dirty = false);
  for (const d of App.docs.slice()) await closeDoc(d);
  for (const key of Object.keys(Hooks)) if (!(key in hookDefaults)) delete Hooks[key as keyof typeof Hooks];
  Object.assign(Hooks, hookDefaults);
  fake = standIn();
  useEngine(fake.engine);
  document.querySelector(".dialog-scrim")?.remove();
});

function open(name: string): DocRef {
  const ref = { id: fake.make(name).id };
  openDoc(ref);
  return ref;
}
const names = () => App.docs.map((d) => fake.docs.get(d.id)?.name);
const activeName = () => (App.doc ? fake.docs.get(App.doc.id)?.name : null);
const startShown = () => !layout.start.hidden;
const dialog = () => document.querySelector<HTMLElement>(".dialog-scrim");
function choose(label: string): void {
  const button = [...document.querySelectorAll<HTMLButtonElement>(".dialog-button")].find((b) => b.textContent === label);
  if (!button) throw new Error(`no "${label}" button`);
  button.click();
}
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("closing tabs", () => {
  it.each([
    { what: "the active middle of three activates the one that moved in", open: ["A", "B", "C"], close: "B", active: "C" },
    { what: "the active last activates the new last", open: ["A", "B", "C"], close: "C", active: "B" },
    { what: "the only one leaves none", open: ["A"], close: "A", active: null },
  ])("$what", async (c) => {
    const refs = c.open.map(open);
    switchDoc(refs[c.open.indexOf(c.close)] ?? null);
    expect(startShown()).toBe(false);
    expect(await closeDoc(refs[c.open.indexOf(c.close)] as DocRef)).toBe(true);
    expect(activeName()).toBe(c.active);
    expect(startShown()).toBe(c.active === null);
    expect(document.querySelectorAll(".tab")).toHaveLength(c.open.length - 1);
  });

  it("switching to the active document only says the documents changed", () => {
    const a = open("A");
    const heard: string[] = [];
    for (const name of ["docs", "layers", "history", "zoom"] as const) Bus.on(name, () => heard.push(name));
    switchDoc(a);
    expect(heard).toEqual(["docs"]);
  });
});

describe("closing with unsaved changes", () => {
  function dirty(name: string): DocRef {
    const ref = open(name);
    (fake.docs.get(ref.id) as DocRecord).dirty = true;
    return ref;
  }

  it("asks with the name shown as text, and keeps the document on Keep open or Escape", async () => {
    const ref = dirty("<b>Moth</b>");
    let closing = closeDoc(ref);
    expect(dialog()?.textContent).toContain("Close without binding?");
    expect(dialog()?.querySelector(".dialog-body b")?.textContent).toBe("<b>Moth</b>");
    choose("Keep open");
    expect(await closing).toBe(false);

    closing = closeDoc(ref);
    dialog()?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(await closing).toBe(false);
    expect(names()).toEqual(["<b>Moth</b>"]);
  });

  it.each([
    { what: "a cancelled save", save: async () => false, cleans: false, closed: false },
    { what: "a failed save", save: async () => Promise.reject(new Error("disk full")), cleans: false, closed: false },
    { what: "a save that claims success but leaves changes", save: async () => true, cleans: false, closed: false },
    { what: "a written save", save: async () => true, cleans: true, closed: true },
  ])("Bind & close after $what closes: $closed", async (c) => {
    const ref = dirty("Moth");
    const dropRecovery = vi.fn();
    Hooks.dropRecovery = dropRecovery;
    Hooks.saveProject = async (doc) => {
      const written = await c.save();
      if (c.cleans) (fake.docs.get(doc.id) as DocRecord).dirty = false;
      return written;
    };
    const closing = closeDoc(ref);
    choose("Bind & close");
    expect(await closing).toBe(c.closed);
    expect(App.docs.map((d) => d.id).includes(ref.id)).toBe(!c.closed);
    expect(dropRecovery).toHaveBeenCalledTimes(c.closed ? 1 : 0);
  });

  it("says so when there is no way to save yet, and keeps the document", async () => {
    const ref = dirty("Moth");
    const closing = closeDoc(ref);
    choose("Bind & close");
    expect(await closing).toBe(false);
    expect(document.getElementById("toast")?.textContent).toBe(NO_SAVE);
    expect(App.doc?.id).toBe(ref.id);
  });

  it("Close anyway closes and drops the recovery copy", async () => {
    const ref = dirty("Moth");
    const dropRecovery = vi.fn();
    Hooks.dropRecovery = dropRecovery;
    const closing = closeDoc(ref);
    choose("Close anyway");
    expect(await closing).toBe(true);
    expect(dropRecovery).toHaveBeenCalledWith(ref);
  });

  it("close all stops at the first refusal and leaves the rest open", async () => {
    open("A");
    dirty("B");
    open("C");
    Commands.run("file.closeall");
    await settle();
    choose("Keep open");
    await settle();
    expect(names()).toEqual(["B", "C"]);
  });

  it("Close the others stops at the first refusal", async () => {
    const a = open("A");
    dirty("B");
    open("C");
    document.querySelector<HTMLElement>(`.tab[data-doc="${a.id}"]`)?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true }));
    [...document.querySelectorAll<HTMLElement>(".menu-root .menu-row")].find((r) => r.textContent?.includes("Close the others"))?.click();
    await settle();
    choose("Keep open");
    await settle();
    expect(names()).toEqual(["A", "B", "C"]);
  });
});

describe("tabs", () => {
  it("show the unsaved dot, close on a middle click and reorder by dragging", async () => {
    const a = open("A");
    const b = open("B");
    (fake.docs.get(b.id) as DocRecord).dirty = true;
    Bus.emit("history", b);
    const tab = (ref: DocRef) => document.querySelector<HTMLElement>(`.tab[data-doc="${ref.id}"]`) as HTMLElement;
    expect(tab(b).querySelector(".tab-dirty")?.getAttribute("title")).toBe("Not bound (saved) yet");
    expect(tab(a).title).toBe("A · 40×30");

    const data = new Map<string, string>();
    const transfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? "", get types() { return [...data.keys()]; } };
    const drag = (el: HTMLElement, type: string) => {
      const e = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(e, "dataTransfer", { value: transfer });
      el.dispatchEvent(e);
    };
    drag(tab(b), "dragstart");
    expect(data.get("application/x-scroll")).toBe(b.id);
    drag(tab(a), "drop");
    expect(names()).toEqual(["B", "A"]);

    tab(a).dispatchEvent(new MouseEvent("auxclick", { button: 1, bubbles: true }));
    await settle();
    expect(names()).toEqual(["B"]);
  });

  it("twinning opens \"X twin\" with the first step \"Twinned\", active and clean", () => {
    const a = open("Moth");
    Commands.run("file.dupdoc");
    expect(names()).toEqual(["Moth", "Moth twin"]);
    const twin = fake.docs.get(App.doc?.id ?? "") as DocRecord;
    expect(twin.name).toBe("Moth twin");
    expect(twin.history.map((s) => s.label)).toEqual(["Twinned"]);
    expect(twin.dirty).toBe(false);
    expect(App.doc?.id).not.toBe(a.id);
  });
});

describe("status bar", () => {
  it("reads \"No scroll open\" without a document, and describes the active one", () => {
    renderStatus();
    expect(layout.status.textContent).toBe("No scroll open");
    const ref = open("Moth");
    Hooks.zoom = () => 0.456;
    renderStatus();
    const text = layout.status.textContent?.replace(/\s+/g, " ");
    expect(text).toContain("40 × 30 px · 300 DPI");
    expect(text).toContain("46%");
    expect(text).toContain("Veil: Veil 1");
    expect(text).not.toContain("Ward");
    Hooks.selectionBounds = (d) => (d.id === ref.id ? { x: 2, y: 3, w: 5, h: 7 } : null);
    renderStatus();
    expect(layout.status.textContent).toContain("Ward 5 × 7");
  });
});

describe("the new-document form", () => {
  it("refuses an impossible size with a message and opens the page it is given", async () => {
    Commands.run("file.new");
    const inputs = document.querySelectorAll<HTMLInputElement>(".dialog input[type=number]");
    (inputs[0] as HTMLInputElement).value = "0";
    choose("Summon");
    expect(document.querySelector(".field-error")?.textContent).toBe("Width and height must be whole pixels from 1 to 30000.");
    expect(App.docs).toHaveLength(0);
    (inputs[0] as HTMLInputElement).value = "640";
    (inputs[1] as HTMLInputElement).value = "480";
    choose("Summon");
    await settle();
    const rec = fake.docs.get(App.doc?.id ?? "") as DocRecord;
    expect([rec.w, rec.h]).toEqual([640, 480]);
    expect(rec.history.map((s) => s.label)).toEqual(["Blank scroll summoned"]);
  });
});
