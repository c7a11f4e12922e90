import { describe, expect, it } from "vitest";
import { kinDefaults } from "./kin";
import { outlineShape, sizeToSlider, sliderToSize, strokeOptions, strokeSample } from "./stroke";

describe("stroke options", () => {
  it("erase for the eraser, paint for the brush; steadying and symmetry come from KIN", () => {
    const kin = { ...kinDefaults(), stab: "rope" as const, stabAmt: 40, sym: "radial" as const, symN: 7, symMirror: true, symX: 0.25, symY: 0.75 };
    for (const [tool, mode] of [
      ["kbrush", "paint"],
      ["keraser", "erase"],
    ] as const) {
      expect(strokeOptions(kin, tool, "#112233", 2, 5)).toEqual({
        tool, mode, color: "#112233", zoom: 2, seed: 5,
        stab: "rope", stabAmt: 40, sym: "radial", symN: 7, symMirror: true, symX: 0.25, symY: 0.75,
      });
    }
  });

  it("keeps the seed an unsigned 32-bit number", () => {
    expect(strokeOptions(kinDefaults(), "kbrush", "#000000", 1, -1).seed).toBe(0xffffffff);
  });

  it("hands the stroke only the sample's numbers, not the platform event", () => {
    const s = { x: 1, y: 2, sx: 3, sy: 4, pressure: 0.5, tilt: 0.1, t: 99, e: {} as PointerEvent, shift: true };
    expect(strokeSample(s)).toEqual({ x: 1, y: 2, sx: 3, sy: 4, pressure: 0.5, tilt: 0.1, t: 99 });
  });
});

describe("brush outline", () => {
  // size, screen pixel in document units → radius, inner radius, cross arm
  const cases: [size: number, px: number, r: number, inner: number, cross: number | null][] = [
    [40, 1, 20, 19, null], // plain ring, light ring one screen pixel inside
    [40, 0.5, 20, 19.5, null], // zoomed in: thinner rings, same size in the document
    [4, 1, 2, 1, 6], // under 4 screen px: the cross shows
    [1, 1, 1.5, 0.5, 6], // never smaller than 1.5 screen px; inner at least half a pixel
    [10, 4, 6, 2, 24], // zoomed out to 25 %: 10 px is 2.5 screen px
  ];
  it.each(cases)("size %d at %d doc units per screen px", (size, px, r, inner, cross) => {
    expect(outlineShape(size, px)).toEqual({ r, inner, cross });
  });
});

describe("size slider", () => {
  it("runs from 1 to 1000 px and gives back the size it was set to", () => {
    expect(sliderToSize(0)).toBe(1);
    expect(sliderToSize(1000)).toBe(1000);
    for (const size of [1, 2, 3, 7, 12, 40, 150, 999, 1000]) expect(Math.abs(sliderToSize(sizeToSlider(size)) - size)).toBeLessThanOrEqual(Math.max(0, size * 0.01));
  });
  it("gives small sizes as much travel as large ones", () => {
    expect([1, 10, 100, 1000].map(sizeToSlider)).toEqual([0, 333, 667, 1000]);
  });
});
