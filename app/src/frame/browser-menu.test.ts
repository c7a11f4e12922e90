// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { browserMenuAllowed, debugMode } from "./browser-menu";

describe("the browser's own context menu", () => {
  it("is on in debug mode only when the address says debug", () => {
    expect(debugMode("")).toBe(false);
    expect(debugMode("?display=2d")).toBe(false);
    expect(debugMode("?debug=1")).toBe(true);
    expect(debugMode("?debug")).toBe(true);
    expect(debugMode("?display=2d&debug=0")).toBe(true);
  });

  it("is allowed in editable text, refused elsewhere unless debugging", () => {
    const text = document.createElement("input");
    const search = Object.assign(document.createElement("input"), { type: "search" });
    const slider = Object.assign(document.createElement("input"), { type: "range" });
    const colour = Object.assign(document.createElement("input"), { type: "color" });
    const list = document.createElement("select");
    list.append(document.createElement("option"));
    const area = document.createElement("textarea");
    const tab = document.createElement("div");
    const editable = Object.assign(document.createElement("div"), { contentEditable: "true" });
    document.body.append(editable);
    const cases: [EventTarget | null, boolean][] = [
      [text, true],
      [search, true],
      [area, true],
      [editable, true],
      [list, false],
      [slider, false],
      [colour, false],
      [tab, false],
      [document.body, false],
      [null, false],
    ];
    for (const [target, allowed] of cases) {
      expect(browserMenuAllowed(target, false)).toBe(allowed);
      expect(browserMenuAllowed(target, true)).toBe(true);
    }
  });
});
