// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { App, Hooks, type Picture } from "./app";
import { installDrops, pasteRoute, planDrop, samePicture } from "./drop";

const f = (name: string) => ({ name });
const names = (list: { name: string }[]) => list.map((x) => x.name);

describe("dropped files", () => {
  it.each([
    { what: "pictures on an open document's view are placed", files: ["a.png", "b.JPG"], doc: true, view: true, place: ["a.png", "b.JPG"], open: [] },
    { what: "pictures beside the view open", files: ["a.png"], doc: true, view: false, place: [], open: ["a.png"] },
    { what: "pictures with no document open", files: ["a.png"], doc: false, view: true, place: [], open: ["a.png"] },
    { what: "a project on the view opens, and so does what came with it", files: ["a.png", "s.gpell"], doc: true, view: true, place: [], open: ["a.png", "s.gpell"] },
    { what: "a mixed drop sends brushes and palettes to their importers", files: ["ink.kpp", "a.png", "sun.gpl", "set.brushset", "b.aco"], doc: true, view: true, place: ["a.png"], open: [], brushes: ["ink.kpp", "set.brushset"], palettes: ["sun.gpl", "b.aco"] },
  ])("$what", (c) => {
    const plan = planDrop(c.files.map(f), c.doc, c.view);
    expect(names(plan.place)).toEqual(c.place);
    expect(names(plan.open)).toEqual(c.open);
    expect(names(plan.brushes)).toEqual(c.brushes ?? []);
    expect(names(plan.palettes)).toEqual(c.palettes ?? []);
  });
});

function picture(w: number, h: number, px: number[]): Picture {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < data.length; i += 4) data.set(px, i);
  return { w, h, data };
}

describe("pasting", () => {
  const copy = picture(2, 2, [200, 40, 40, 255]);

  it.each([
    { what: "the studio's own copy back from the system clipboard", pasted: picture(2, 2, [200, 40, 40, 255]), clip: copy, doc: true, route: "clip" },
    { what: "an outside picture of the same size", pasted: picture(2, 2, [10, 200, 10, 255]), clip: copy, doc: true, route: "layer" },
    { what: "an outside picture of another size", pasted: picture(3, 2, [200, 40, 40, 255]), clip: copy, doc: true, route: "layer" },
    { what: "a picture with nothing copied in the studio", pasted: copy, clip: null, doc: true, route: "layer" },
    { what: "a picture with no document open", pasted: copy, clip: copy, doc: false, route: "document" },
    { what: "no picture, the studio holding a copy", pasted: null, clip: copy, doc: true, route: "clip" },
    { what: "no picture and no copy", pasted: null, clip: null, doc: true, route: "none" },
  ])("$what: $route", ({ pasted, clip, doc, route }) => {
    expect(pasteRoute(pasted, clip, doc)).toBe(route);
  });

  it("recognises its copy despite premultiplied rounding of faint pixels, but not a changed pixel", () => {
    const faint = picture(1, 1, [200, 100, 50, 10]);
    expect(samePicture(faint, picture(1, 1, [178, 102, 51, 10]))).toBe(true);
    expect(samePicture(picture(1, 1, [9, 9, 9, 0]), picture(1, 1, [0, 0, 0, 0]))).toBe(true);
    const solid = picture(2, 1, [200, 100, 50, 255]);
    const other = picture(2, 1, [200, 100, 50, 255]);
    other.data[4] = 190;
    expect(samePicture(solid, other)).toBe(false);
  });
});

describe("a paste event", () => {
  afterEach(() => {
    App.doc = null;
    Hooks.clipPixels = undefined;
    Hooks.pasteClip = undefined;
    document.body.replaceChildren();
  });

  it("is left to text fields and text areas, but taken while a list or slider has the focus", () => {
    installDrops(document.createElement("div"), document.createElement("div"));
    App.doc = { id: "D" };
    Hooks.clipPixels = () => picture(1, 1, [1, 2, 3, 255]);
    const pasteClip = vi.fn();
    Hooks.pasteClip = pasteClip;
    const list = document.createElement("select");
    list.append(document.createElement("option"));
    const cases: [HTMLElement, boolean][] = [
      [document.createElement("input"), false],
      [document.createElement("textarea"), false],
      [list, true],
      [Object.assign(document.createElement("input"), { type: "range" }), true],
      [document.body, true],
    ];
    for (const [target, taken] of cases) {
      if (target !== document.body) document.body.append(target);
      pasteClip.mockClear();
      const e = new Event("paste", { bubbles: true, cancelable: true });
      target.dispatchEvent(e);
      expect([target.tagName, e.defaultPrevented, pasteClip.mock.calls.length]).toEqual([target.tagName, taken, taken ? 1 : 0]);
    }
  });
});
