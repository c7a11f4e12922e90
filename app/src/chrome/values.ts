// The settings the adjustment and filter dialogs work with, worked out from the engine's tables:
// where the sliders start, a look at a strength, and the noise seed.
import type { AdjValues, LookSpec, SliderSpec } from "../engine";

/** The values a dialog opens with: every one neutral, then each slider at its start. */
export function startValues(neutral: AdjValues, sliders: readonly SliderSpec[]): AdjValues {
  const values: AdjValues = { ...neutral };
  for (const s of sliders) values[s.key] = s.start;
  return values;
}

/** A filter's settings from its sliders' starts (their defaults). */
export function startParams(sliders: readonly SliderSpec[]): Record<string, number> {
  return Object.fromEntries(sliders.map((s) => [s.key, s.start]));
}

/** True when the values are the neutral ones: nothing to show or apply. */
export function isNeutral(values: AdjValues, neutral: AdjValues): boolean {
  return Object.keys({ ...neutral, ...values }).every((k) => (values[k] ?? neutral[k]) === neutral[k]);
}

/**
 * The values a look gives at `strength` percent: neutral ones, with each of the look's own values
 * moved from neutral by strength / 100 of the look's way (the engine's lookAt; its looks set only
 * values whose neutral is 0, so in effect each is × strength / 100).
 */
export function lookValues(neutral: AdjValues, look: LookSpec, strength: number): AdjValues {
  const values: AdjValues = { ...neutral };
  for (const [k, v] of Object.entries(look.values)) {
    const from = typeof neutral[k] === "number" ? neutral[k] : 0;
    values[k] = from + ((v - from) * strength) / 100;
  }
  return values;
}

/** A fresh seed for the engine's noise, which reads no randomness of its own. */
export function freshSeed(random: () => number = Math.random): number {
  return (random() * 2 ** 32) >>> 0;
}
