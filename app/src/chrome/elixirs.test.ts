// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AdjTables, AdjValues, Engine, FilterTarget, Outcome } from "../engine";
import { App } from "../frame/app";
import { Bus, type DocRef } from "../frame/bus";
import { Commands } from "../frame/commands";
import { installElixirs } from "./elixirs";

// The Adjustments and Filter commands and their dialogs as the page runs them, against a
// stand-in engine that records what it is asked (the real one is driven in e2e/adjustments.spec.ts).
// Display frames and the busy overlay's pause run on fake timers.

const NEUTRAL: AdjValues = {
  bright: 0, contrast: 0, sat: 0, vibrance: 0, hue: 0, warmth: 0, tint: 0, shadows: 0, highlights: 0, vignette: 0,
  inB: 0, inW: 255, gamma: 1, outB: 0, outW: 255, invert: false, posterize: 0, threshold: 0, gray: false,
};
const s = (key: string, label: string, min: number, max: number, start: number, step = 1) => ({ key, label, min, max, step, start });
const TABLES: AdjTables = {
  elixirs: [
    { key: "hue", name: "Chromatic Brew", plain: "Hue / saturation", sliders: [s("hue", "Hue", -180, 180, 0), s("sat", "Saturation", -100, 100, 0), s("vibrance", "Vibrance", -100, 100, 0)] },
    { key: "levels", name: "Tide Levels", plain: "Levels", sliders: [s("inB", "Dark point", 0, 254, 0), s("gamma", "Midtones", 0.1, 3, 1, 0.01)] },
    { key: "posterize", name: "Stained Glass", plain: "Posterize", sliders: [s("posterize", "Levels per color", 2, 32, 6)] },
    { key: "looks", name: "Moods of the Moon", plain: "Looks", sliders: [s("strength", "Strength", 0, 150, 100)] },
  ],
  looks: [
    { key: "ember", name: "Ember", values: { bright: 4, contrast: 20, warmth: 40 } },
    { key: "moonlit", name: "Moonlit", values: { sat: -100, shadows: 15 } },
  ],
  hexes: [
    { key: "blur", name: "Mist", plain: "Gaussian blur", sliders: [s("r", "Radius", 0.5, 150, 6, 0.5)] },
    { key: "noise", name: "Grave Dust", plain: "Add noise", sliders: [s("amt", "Amount", 0, 100, 12), s("mono", "Monochrome (0 = color, 1 = gray)", 0, 1, 1)] },
  ],
  resample: [],
  neutral: NEUTRAL,
};

/** What the stand-in was asked, in order, as [call, …arguments]. */
let calls: unknown[][] = [];
let target: FilterTarget = { layerId: "L1", layerName: "Sketch <veil>", hasSelection: false };
let refuseOpen: string | null = null;
let applied: Outcome<{ notice?: string }> = { ok: true, value: {} };

const ok: Outcome<void> = { ok: true, value: undefined };
const engine = {
  adjTables: () => TABLES,
  filterOpen: (id: string) => {
    calls.push(["filterOpen", id]);
    return refuseOpen ? { ok: false, error: refuseOpen } : { ok: true, value: target };
  },
  adjPreview: (id: string, values: AdjValues) => (calls.push(["adjPreview", id, values]), ok),
  hexPreview: (id: string, key: string, params: object, seed: number) => (calls.push(["hexPreview", id, key, params, seed]), ok),
  adjLookThumb: (id: string, look: string, strength: number, size: number) => {
    calls.push(["adjLookThumb", id, look, strength, size]);
    return { ok: true, value: { width: 2, height: 1, pixels: new Uint8ClampedArray(8) } };
  },
  filterClose: (id: string) => void calls.push(["filterClose", id]),
  adjApply: (id: string, values: AdjValues, label: string) => (calls.push(["adjApply", id, values, label]), applied),
  hexApply: (id: string, key: string, params: object, seed: number, label: string) =>
    (calls.push(["hexApply", id, key, params, seed, label]), applied),
} as unknown as Engine;

const A: DocRef = { id: "A" };
const B: DocRef = { id: "B" };

const dialog = () => document.querySelector<HTMLElement>(".dialog");
const toast = () => document.getElementById("toast")?.textContent ?? "";
const named = (id: string) => calls.filter((c) => c[0] === id);
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>(".dialog button")].find((b) => b.textContent === label || b.getAttribute("aria-label") === label) as HTMLButtonElement;
/** The number box of the row labelled `label`. */
const box = (label: string) =>
  [...document.querySelectorAll<HTMLInputElement>(".dialog input[type=number]")].find((i) => i.getAttribute("aria-label") === label) as HTMLInputElement;
const type = (input: HTMLInputElement, text: string) => {
  input.value = text;
  input.dispatchEvent(new Event("input"));
};
const key = (k: string) => dialog()?.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
/** One display frame, then whatever it set going. */
const frame = () => vi.advanceTimersByTimeAsync(17);
/** Past the busy overlay's pause and the work under it. */
const settle = () => vi.advanceTimersByTimeAsync(100);

beforeAll(() => {
  installElixirs(engine);
});

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  target = { layerId: "L1", layerName: "Sketch <veil>", hasSelection: false };
  refuseOpen = null;
  applied = { ok: true, value: {} };
  App.docs = [A, B];
  App.doc = A;
});

afterEach(async () => {
  if (dialog()) key("Escape");
  await settle();
  document.getElementById("toast")?.remove();
  vi.useRealTimers();
});

describe("the commands", () => {
  it("are named from the engine's tables, with the keys of hue, levels, invert and desaturate", () => {
    const c = (id: string) => Commands.list.get(id);
    expect([c("adj.hue")?.fun, c("adj.hue")?.plain, c("adj.looks")?.fun, c("hex.blur")?.fun, c("hex.blur")?.plain]).toEqual([
      "Chromatic Brew…", "Hue / saturation", "Moods of the Moon…", "Mist…", "Gaussian blur",
    ]);
    expect(["Ctrl+U", "Ctrl+L", "Ctrl+I", "Ctrl+Shift+U"].map((k) => Commands.forKey(k))).toEqual([
      "adj.hue", "adj.levels", "adj.invert", "adj.desat",
    ]);
  });

  it.each([
    ["adj.invert", { invert: true }, "Mirror Realm"],
    ["adj.desat", { gray: true }, "Ashen"],
  ])("%s applies at once, without a dialog or a session", (id, values, label) => {
    Commands.run(id);
    expect(calls).toEqual([["adjApply", "A", values, label]]);
    expect(dialog()).toBeNull();
  });

  it("a quick adjustment's refusal and notice are told", () => {
    applied = { ok: false, error: "This veil is locked." };
    Commands.run("adj.invert");
    expect(toast()).toBe("This veil is locked.");
    applied = { ok: true, value: { notice: "The text veil became pixels." } };
    Commands.run("adj.desat");
    expect(toast()).toBe("The text veil became pixels.");
  });

  it("a refused target is told and opens no dialog", () => {
    refuseOpen = "Choose a picture veil first.";
    Commands.run("adj.hue");
    expect(toast()).toBe("Choose a picture veil first.");
    expect(dialog()).toBeNull();
    expect(calls).toEqual([["filterOpen", "A"]]);
  });
});

describe("the elixir dialog", () => {
  it("shows the title pair, the hint naming the layer as text, and one row per slider at its start", () => {
    Commands.run("adj.levels");
    expect(dialog()?.querySelector(".dialog-title")?.textContent).toBe("Tide Levels Levels");
    expect(dialog()?.querySelector(".dialog-hint")?.textContent).toBe('Changes the veil "Sketch <veil>".');
    expect([box("Dark point").value, box("Midtones").value, box("Midtones").step]).toEqual(["0", "1", "0.01"]);
    expect([...document.querySelectorAll(".dialog-buttons button")].map((b) => b.textContent)).toEqual(["Cancel", "Brew it"]);
    // Neutral starting values show nothing until a slider moves.
    expect(named("adjPreview")).toEqual([]);
  });

  it("with a selection, the hint says only the ward changes", () => {
    target = { ...target, hasSelection: true };
    Commands.run("adj.hue");
    expect(dialog()?.querySelector(".dialog-hint")?.textContent).toBe("Only the warded (selected) area changes.");
  });

  it("previews at most once a frame with the latest values, and brews them under the elixir's name", async () => {
    applied = { ok: true, value: { notice: "The fill veil became pixels." } };
    Commands.run("adj.hue");
    const sat = box("Saturation");
    for (const t of ["-", "-1", "-10", "-100"]) type(sat, t);
    expect(named("adjPreview")).toEqual([["adjPreview", "A", { ...NEUTRAL, sat: -1 }]]);
    await frame();
    expect(named("adjPreview").at(-1)).toEqual(["adjPreview", "A", { ...NEUTRAL, sat: -100 }]);
    expect(named("adjPreview")).toHaveLength(2);

    button("Brew it").click();
    await vi.advanceTimersByTimeAsync(0);
    expect(document.querySelector("#busy .busy-text")?.textContent).toBe("Brewing…");
    await settle();
    expect(named("adjApply")).toEqual([["adjApply", "A", { ...NEUTRAL, sat: -100 }, "Chromatic Brew"]]);
    expect(toast()).toBe("The fill veil became pixels.");
    expect(dialog()).toBeNull();
    expect((document.getElementById("busy") as HTMLElement).hidden).toBe(true);
  });

  it("a refused brew is told", async () => {
    applied = { ok: false, error: "Not enough memory for that." };
    Commands.run("adj.hue");
    type(box("Hue"), "90");
    button("Brew it").click();
    await settle();
    expect(toast()).toBe("Not enough memory for that.");
  });

  it("an elixir whose start is not neutral shows it at once", () => {
    Commands.run("adj.posterize");
    expect(box("Levels per color").value).toBe("6");
    expect(named("adjPreview")).toEqual([["adjPreview", "A", { ...NEUTRAL, posterize: 6 }]]);
  });

  const closings: [string, () => void][] = [
    ["Cancel", () => button("Cancel").click()],
    ["Escape", () => key("Escape")],
    ["the close button", () => button("Close").click()],
    ["the dimmed page", () => document.querySelector(".dialog-scrim")?.dispatchEvent(new Event("pointerdown"))],
    [
      "its document closing",
      () => {
        App.docs = [B];
        Bus.emit("docs");
      },
    ],
  ];
  it.each(closings)("closed by %s, it drops the preview and applies nothing", async (_how, close) => {
    Commands.run("adj.hue");
    type(box("Saturation"), "-50");
    type(box("Saturation"), "-60");
    close();
    await settle();
    expect(dialog()).toBeNull();
    expect(named("filterClose")).toEqual([["filterClose", "A"]]);
    expect(named("adjApply")).toEqual([]);
    // The value kept for the next frame died with the dialog.
    expect(named("adjPreview")).toEqual([["adjPreview", "A", { ...NEUTRAL, sat: -50 }]]);
  });

  it("another document closing leaves the dialog open", async () => {
    Commands.run("adj.hue");
    App.docs = [A];
    Bus.emit("docs");
    await settle();
    expect(dialog()).not.toBeNull();
    expect(named("filterClose")).toEqual([]);
  });
});

describe("the looks", () => {
  it("show a 110-px thumbnail of each look; choosing one marks it at full strength; the strength scales it", async () => {
    Commands.run("adj.looks");
    expect(named("adjLookThumb")).toEqual([
      ["adjLookThumb", "A", "ember", 100, 110],
      ["adjLookThumb", "A", "moonlit", 100, 110],
    ]);
    const looks = [...document.querySelectorAll<HTMLButtonElement>(".look")];
    expect(looks.map((b) => b.textContent)).toEqual(["Ember", "Moonlit"]);
    expect(named("adjPreview")).toEqual([]);

    const strength = box("Strength");
    type(strength, "40");
    looks[1]?.click();
    expect(looks.map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "true"]);
    expect(strength.value).toBe("100");
    expect(named("adjPreview")).toEqual([["adjPreview", "A", { ...NEUTRAL, sat: -100, shadows: 15 }]]);

    looks[0]?.click();
    await frame();
    type(strength, "50");
    await frame();
    expect(looks.map((b) => b.getAttribute("aria-pressed"))).toEqual(["true", "false"]);
    expect(named("adjPreview").at(-1)).toEqual(["adjPreview", "A", { ...NEUTRAL, bright: 2, contrast: 10, warmth: 20 }]);

    button("Brew it").click();
    await settle();
    expect(named("adjApply")).toEqual([["adjApply", "A", { ...NEUTRAL, bright: 2, contrast: 10, warmth: 20 }, "Moods of the Moon"]]);
  });
});

describe("the hex dialog", () => {
  it("previews at once with the defaults, keeps one seed while open, and casts with it under the hex's name", async () => {
    const random = vi.spyOn(Math, "random").mockReturnValueOnce(0.25).mockReturnValueOnce(0.75);
    Commands.run("hex.noise");
    expect([...document.querySelectorAll(".dialog-buttons button")].map((b) => b.textContent)).toEqual(["Cancel", "Cast"]);
    expect(named("hexPreview")).toEqual([["hexPreview", "A", "noise", { amt: 12, mono: 1 }, 2 ** 30]]);
    await frame();
    type(box("Amount"), "40");
    button("Cast").click();
    await vi.advanceTimersByTimeAsync(0);
    expect(document.querySelector("#busy .busy-text")?.textContent).toBe("Casting…");
    await settle();
    expect(named("hexPreview").at(-1)).toEqual(["hexPreview", "A", "noise", { amt: 40, mono: 1 }, 2 ** 30]);
    expect(named("hexApply")).toEqual([["hexApply", "A", "noise", { amt: 40, mono: 1 }, 2 ** 30, "Grave Dust"]]);

    // Opened again, it draws a new seed.
    Commands.run("hex.noise");
    expect(named("hexPreview").at(-1)?.[4]).toBe(3 * 2 ** 30);
    random.mockRestore();
  });

  it("Mist cancelled changes nothing", async () => {
    Commands.run("hex.blur");
    await frame();
    type(box("Radius"), "12");
    button("Cancel").click();
    await settle();
    expect(calls.map((c) => c[0])).toEqual(["filterOpen", "hexPreview", "hexPreview", "filterClose"]);
  });
});
