import { describe, expect, it } from "vitest";
import type { AdjValues, LookSpec, SliderSpec } from "../engine";
import { freshSeed, isNeutral, lookValues, startParams, startValues } from "./values";

// The settings the dialogs start from and send: slider starts over neutral values, a look at a
// strength, the noise seed. The tables here are small stand-ins of the engine's.

const NEUTRAL: AdjValues = { bright: 0, contrast: 0, sat: 0, warmth: 0, vignette: 0, inW: 255, gamma: 1, posterize: 0, invert: false };
const slider = (key: string, start: number): SliderSpec => ({ key, label: key, min: 0, max: 300, step: 1, start });
const EMBER: LookSpec = { key: "ember", name: "Ember", values: { bright: 4, contrast: 20, sat: 15, warmth: 40, vignette: 30 } };

describe("where a dialog starts", () => {
  it("from neutral values, each slider's start overriding its own", () => {
    expect(startValues(NEUTRAL, [slider("posterize", 6)])).toEqual({ ...NEUTRAL, posterize: 6 });
    expect(startValues(NEUTRAL, [slider("bright", 0), slider("gamma", 1)])).toEqual(NEUTRAL);
  });

  it("a filter's settings are its sliders' defaults", () => {
    expect(startParams([slider("amt", 80), slider("r", 1.2), slider("clean", 1)])).toEqual({ amt: 80, r: 1.2, clean: 1 });
  });

  it.each([
    [{}, true],
    [NEUTRAL, true],
    [{ ...NEUTRAL, posterize: 6 }, false],
    [{ gamma: 1.01 }, false],
    [{ invert: true }, false],
  ])("%j is neutral: %s", (values, want) => {
    expect(isNeutral(values as AdjValues, NEUTRAL)).toBe(want);
  });
});

describe("a look at a strength", () => {
  it.each([
    [100, { bright: 4, contrast: 20, sat: 15, warmth: 40, vignette: 30 }],
    [50, { bright: 2, contrast: 10, sat: 7.5, warmth: 20, vignette: 15 }],
    [150, { bright: 6, contrast: 30, sat: 22.5, warmth: 60, vignette: 45 }],
    [0, { bright: 0, contrast: 0, sat: 0, warmth: 0, vignette: 0 }],
  ])("at %d %% scales every value of the look and leaves the rest neutral", (strength, want) => {
    expect(lookValues(NEUTRAL, EMBER, strength)).toEqual({ ...NEUTRAL, ...want });
  });

  it("moves a value whose neutral is not 0 from its neutral, not from 0", () => {
    const bright: LookSpec = { key: "x", name: "x", values: { inW: 205 } };
    expect(lookValues(NEUTRAL, bright, 50).inW).toBe(230);
  });
});

describe("the noise seed", () => {
  it.each([
    [0, 0],
    [0.5, 2 ** 31],
    [0.9999999999, 4294967295],
  ])("random %d → %d, a whole 32-bit number", (r, want) => {
    expect(freshSeed(() => r)).toBe(want);
  });
});
