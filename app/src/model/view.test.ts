import { beforeEach, describe, expect, it } from "vitest";
import {
  AREA,
  docToScr,
  fitView,
  fitZoom,
  fmtLen,
  hitGuide,
  newView,
  type Paper,
  rulerStep,
  scrToDoc,
  setViewRotation,
  snapPt,
  unitFactor,
  type ViewPrefs,
  visibleDocBounds,
  zoomAt,
  zoomStep,
} from "./view";

function paper(w = 100, h = 100, view = {}): Paper {
  return { w, h, dpi: 300, guides: { h: [], v: [] }, view: { ...newView(), ...view } };
}

const PREFS: ViewPrefs = { units: "px", snap: true, showGrid: false, showGuides: true, gridSize: 64 };
const deg = (d: number) => (d * Math.PI) / 180;

beforeEach(() => {
  AREA.w = 800;
  AREA.h = 600;
});

describe("view transform", () => {
  it("maps document to screen and back through pan, zoom and rotation", () => {
    const p = paper(400, 300, { z: 1.7, ox: 33, oy: -12, r: 0.7 });
    const [sx, sy] = docToScr(p, 123.4, 56.7);
    const [x, y] = scrToDoc(p, sx, sy);
    expect(x).toBeCloseTo(123.4, 9);
    expect(y).toBeCloseTo(56.7, 9);
    // The rotation turns about the view centre.
    const centre = scrToDoc(p, 400, 300);
    expect(docToScr(p, ...centre)).toEqual([expect.closeTo(400, 9), expect.closeTo(300, 9)]);
  });

  it.each([
    [1, 1, 1.5],
    [1, -1, 0.667],
    [0.02, -1, 0.02],
    [60, 1, 64],
    [64, 1, 64],
    [0.015, 1, 0.02],
  ] as const)("zoomStep from %f in direction %i gives %f", (z, dir, want) => {
    const p = paper(100, 100, { z });
    zoomStep(p, dir);
    expect(p.view.z).toBe(want);
  });

  it("zoomAt keeps the document point under the cursor fixed, with the paper rotated", () => {
    const p = paper(2000, 1500, { z: 0.8, ox: 40, oy: 25, r: 0.7 });
    const before = scrToDoc(p, 613, 217);
    for (const factor of [1.37, 0.21, 3]) {
      zoomAt(p, factor, 613, 217);
      const [sx, sy] = docToScr(p, ...before);
      expect(Math.abs(sx - 613)).toBeLessThan(1e-9);
      expect(Math.abs(sy - 217)).toBeLessThan(1e-9);
    }
    expect(p.view.fitted).toBe(false);
  });

  it("zoomAt clamps to 0.01…64 and ignores factors that are not positive numbers", () => {
    const p = paper();
    zoomAt(p, 1e6);
    expect(p.view.z).toBe(64);
    zoomAt(p, 1e-9);
    expect(p.view.z).toBe(0.01);
    for (const bad of [0, -2, Number.NaN, Infinity]) zoomAt(p, bad);
    expect(p.view.z).toBe(0.01);
  });

  it.each([
    [87, 90],
    [80, 80],
    [-93, -90],
    [178, 180],
    [2, 0],
  ])("a rotation released at %f° ends at %f°", (from, to) => {
    const p = paper();
    setViewRotation(p, deg(from), undefined, undefined, false);
    expect(p.view.r).toBeCloseTo(deg(to), 12);
  });

  it("a live rotation does not snap, and rotating about a point keeps that point in place", () => {
    const p = paper(500, 400, { z: 1.3, ox: 10, oy: 20 });
    const under = scrToDoc(p, 100, 150);
    expect(setViewRotation(p, deg(87), 100, 150, true)).toBe(true);
    expect(p.view.r).toBeCloseTo(deg(87), 12);
    const [sx, sy] = docToScr(p, ...under);
    expect(sx).toBeCloseTo(100, 9);
    expect(sy).toBeCloseTo(150, 9);
    expect(p.view.fitted).toBe(false);
    expect(setViewRotation(p, p.view.r, 100, 150, true)).toBe(false);
  });

  it("fitZoom uses the rotated extent of the page", () => {
    const p = paper(2000, 1000, { r: Math.PI / 2 });
    expect(fitZoom(p, 1000, 2000, 16)).toBeCloseTo(0.968, 12);
  });

  it("fitting an empty area leaves the view alone, and a tiny page fits at most at 8", () => {
    const p = paper(2000, 1000, { z: 2, ox: 5, oy: 6, fitted: false });
    for (const [w, h] of [[0, 0], [32, 500], [500, -1]]) {
      AREA.w = w as number;
      AREA.h = h as number;
      expect(fitZoom(p, AREA.w, AREA.h, 16)).toBeNull();
      expect(fitView(p)).toBe(false);
    }
    expect(p.view).toMatchObject({ z: 2, ox: 5, oy: 6, fitted: false });
    AREA.w = 800;
    AREA.h = 600;
    const tiny = paper(1, 1);
    expect(fitView(tiny)).toBe(true);
    expect(tiny.view).toMatchObject({ z: 8, ox: 396, oy: 296, fitted: true });
  });

  it("visibleDocBounds covers the rotated view area", () => {
    const p = paper(1000, 1000, { z: 2, ox: 0, oy: 0, r: Math.PI / 2 });
    const b = visibleDocBounds(p);
    expect(b.w).toBeCloseTo(300, 9);
    expect(b.h).toBeCloseTo(400, 9);
  });
});

describe("snapping and guides", () => {
  it.each([
    [6, 50, [0, 50]],
    [8, 50, [8, 50]],
    [50, 94, [50, 100]],
    [50, 92.9, [50, 92.9]],
  ])("at zoom 1, (%f, %f) snaps to %j", (x, y, want) => {
    expect(snapPt(paper(), x, y, PREFS)).toEqual(want);
  });

  it("snaps to guides and the grid when shown, and not at all when snapping is off", () => {
    const p = paper(1000, 1000, { z: 2 });
    p.guides.v.push(300);
    // 7 screen pixels at zoom 2 are 3.5 document pixels.
    expect(snapPt(p, 303, 500, PREFS)).toEqual([300, 500]);
    expect(snapPt(p, 303.6, 500, PREFS)).toEqual([303.6, 500]);
    expect(snapPt(p, 303, 500, { ...PREFS, showGuides: false })).toEqual([303, 500]);
    expect(snapPt(p, 130, 257, { ...PREFS, showGrid: true })).toEqual([128, 256]);
    expect(snapPt(p, 2, 2, { ...PREFS, snap: false })).toEqual([2, 2]);
    expect(snapPt(p, 2, 2, PREFS, { noSnap: true })).toEqual([2, 2]);
  });

  it("hitGuide finds horizontal guides first, within 4 screen pixels in the rotated view", () => {
    const p = paper(1000, 1000, { z: 1, r: Math.PI / 2 });
    p.guides.h.push(200);
    p.guides.v.push(400);
    const [sx, sy] = docToScr(p, 400, 203);
    expect(hitGuide(p, sx, sy, true)).toEqual({ axis: "h", index: 0 });
    const [vx, vy] = docToScr(p, 404, 600);
    expect(hitGuide(p, vx, vy, true)).toEqual({ axis: "v", index: 0 });
    const [fx, fy] = docToScr(p, 600, 600);
    expect(hitGuide(p, fx, fy, true)).toBeNull();
    expect(hitGuide(p, sx, sy, false)).toBeNull();
  });
});

describe("units and rulers", () => {
  it("converts and writes lengths in the preferred unit", () => {
    const p = paper();
    expect(unitFactor(p, "in")).toBeCloseTo(1 / 300, 15);
    expect(fmtLen(p, 299.6, "px")).toBe("300 px");
    expect(fmtLen(p, 300, "in")).toBe("1.00 in");
    expect(fmtLen(p, 300, "cm")).toBe("2.54 cm");
    expect(fmtLen(p, 300, "mm")).toBe("25.4 mm");
  });

  it.each([
    [1, 1, 100],
    [0.5, 1, 200],
    [4, 1, 20],
    [1, 2.54 / 300, 1 / (2.54 / 300)],
  ])("the ruler step at zoom %f with factor %f is %f document pixels", (z, factor, want) => {
    expect(rulerStep(z, factor)).toBeCloseTo(want, 9);
  });

  it("a resolution of 0 or a broken zoom gives rulers without ticks instead of a hang", () => {
    const p = paper();
    p.dpi = 0;
    expect(rulerStep(1, unitFactor(p, "in"))).not.toBeNull();
    for (const [z, f] of [[0, 1], [Number.NaN, 1], [1, 0], [1, Infinity], [-1, 1]]) expect(rulerStep(z as number, f as number)).toBeNull();
  });
});
