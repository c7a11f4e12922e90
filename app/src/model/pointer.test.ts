import { describe, expect, it } from "vitest";
import { evInfoAt, penTilt } from "./pointer";
import { AREA, newView, type Paper } from "./view";

const paper: Paper = { w: 500, h: 500, dpi: 72, guides: { h: [], v: [] }, view: { ...newView(), z: 2, ox: 10, oy: 20 } };

function event(init: Partial<PointerEvent>): PointerEvent {
  return {
    clientX: 0, clientY: 0, pointerType: "mouse", pressure: 0, tiltX: 0, tiltY: 0, button: 0,
    shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, timeStamp: 0, ...init,
  } as PointerEvent;
}

describe("pointer samples", () => {
  it.each([
    ["pen", 0, 0.5],
    ["pen", 0.8, 0.8],
    ["mouse", 0.5, 1],
    ["mouse", 0, 1],
    ["touch", 0.3, 1],
  ])("a %s reporting pressure %f gives %f", (type, pressure, want) => {
    expect(evInfoAt(paper, event({ pointerType: type, pressure }), { left: 0, top: 0 }).pressure).toBe(want);
  });

  it.each([
    [{ altitudeAngle: Math.PI / 4, tiltX: 0, tiltY: 0 }, 0.5],
    [{ altitudeAngle: 0, tiltX: 0, tiltY: 0 }, 1],
    // Upright altitude (or none): the tilt angles decide.
    [{ altitudeAngle: Math.PI / 2, tiltX: 30, tiltY: 40 }, 50 / 80],
    [{ tiltX: 60, tiltY: 80 }, 1],
    [{ tiltX: 0, tiltY: 0 }, 0],
  ])("pen tilt of %j is %f", (e, want) => {
    expect(penTilt(e)).toBeCloseTo(want, 12);
  });

  it("places the sample in the document and on the surface, with modifiers, button and time", () => {
    AREA.w = 400;
    AREA.h = 300;
    const s = evInfoAt(
      paper,
      event({ clientX: 115, clientY: 230, pointerType: "pen", pressure: 0.4, metaKey: true, shiftKey: true, button: 5, timeStamp: 812.5, tiltX: 30, tiltY: 40 }),
      { left: 5, top: 10 },
    );
    expect(s).toMatchObject({ x: 50, y: 100, sx: 110, sy: 220, ctrl: true, shift: true, alt: false, button: 5, type: "pen", t: 812.5, tilt: 50 / 80 });
    expect(evInfoAt(paper, event({ tiltX: 30, tiltY: 40 }), { left: 0, top: 0 }).tilt).toBe(0);
  });
});
