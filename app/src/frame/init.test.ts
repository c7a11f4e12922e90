// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { Hooks } from "./app";
import { applyChrome } from "./init";

afterEach(() => {
  Hooks.redrawView = undefined;
  document.body.className = "";
});

describe("applyChrome", () => {
  it("shows and hides the rulers, asking the view for a frame each time they change", () => {
    const redraw = vi.fn();
    Hooks.redrawView = redraw;
    const steps: [boolean, boolean, number][] = [
      // rulers wanted, then: rulers hidden, frames asked so far
      [false, true, 1],
      [false, true, 1],
      [true, false, 2],
      [true, false, 2],
      [false, true, 3],
    ];
    for (const [show, hidden, frames] of steps) {
      applyChrome(show);
      expect([document.body.classList.contains("no-rulers"), redraw.mock.calls.length]).toEqual([hidden, frames]);
    }
  });
});
