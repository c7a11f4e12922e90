// KIN: the drawing engine's settings, one record kept as JSON under the settings key "kindra".
// The stored record is laid shallowly over the defaults, so a stored nested record (gestures,
// brushFor, ...) replaces the default one whole.
import { store } from "../frame";
import { flushWhenHidden, later } from "./later";

export const KIN_KEY = "kindra";
export const KIN_SAVE_MS = 250;

export type StabMode = "off" | "smooth" | "rope";

/** The steadying modes with the names the studio shows for them. */
export const STAB_OPTS: readonly [mode: StabMode, label: string][] = [
  ["off", "Off"],
  ["smooth", "Smooth"],
  ["rope", "Rope"],
];

export function isStabMode(mode: unknown): mode is StabMode {
  return STAB_OPTS.some(([m]) => m === mode);
}

export interface Kin {
  brushFor: Record<string, string>;
  over: Record<string, Record<string, unknown>>;
  stab: StabMode;
  stabAmt: number;
  sym: "off" | "v" | "h" | "quad" | "radial";
  symN: number;
  symMirror: boolean;
  symX: number;
  symY: number;
  symLast?: string;
  shapes: boolean;
  holdMs: number;
  guide: "off" | "grid" | "iso" | "persp";
  guideLast?: string;
  gridSize: number;
  isoSize: number;
  guideAlpha: number;
  assist: boolean;
  vp: [number, number][];
  vpN: number;
  gestures: { tap2: boolean; tap3: boolean; scrub3: boolean };
  radial: string[];
  dragFill: boolean;
  cat: string;
  predict: boolean;
  v2?: boolean;
  [other: string]: unknown;
}

export function kinDefaults(): Kin {
  return {
    brushFor: { kbrush: "pencil-hb", keraser: "eraser-soft", ksmudge: "smudge-soft" },
    over: {},
    stab: "smooth",
    stabAmt: 15,
    sym: "off",
    symN: 6,
    symMirror: false,
    symX: 0.5,
    symY: 0.5,
    shapes: true,
    holdMs: 550,
    guide: "off",
    gridSize: 80,
    isoSize: 80,
    guideAlpha: 55,
    assist: false,
    vp: [
      [0.18, 0.42],
      [0.82, 0.42],
      [0.5, 1.9],
    ],
    vpN: 2,
    gestures: { tap2: true, tap3: true, scrub3: true },
    radial: ["edit.undo", "tool:kbrush", "tool:keraser", "tool:ksmudge", "tool:dropper", "kin.sym", "layer.new", "edit.redo"],
    dragFill: true,
    cat: "all",
    predict: true,
  };
}

/** The page's one KIN record; loadKIN replaces it at start-up. */
export let KIN: Kin = kinDefaults();

/**
 * Reads KIN from the settings store. Anything that is not a stored record (absent, unparsable,
 * a list, a number) gives the defaults. A record from before the `v2` mark with the old steadying
 * default of 30, which made lines trail behind the pen, gets 15; the mark is set and the record
 * written at once.
 */
export function loadKIN(): Kin {
  const stored = store.get<unknown>(KIN_KEY, null);
  const record = stored !== null && typeof stored === "object" && !Array.isArray(stored) ? (stored as Partial<Kin>) : {};
  KIN = { ...kinDefaults(), ...record };
  if (!KIN.v2) {
    if (KIN.stabAmt === 30) KIN.stabAmt = 15;
    KIN.v2 = true;
    store.set(KIN_KEY, KIN);
  }
  flushWhenHidden();
  return KIN;
}

/** Writes KIN 250 ms after the last change (at once when the page is hidden). */
export function saveKIN(): void {
  later(KIN_KEY, KIN_SAVE_MS, () => store.set(KIN_KEY, KIN));
}
