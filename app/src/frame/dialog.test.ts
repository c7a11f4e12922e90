// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { modal, rangeRow, readPromptNumber, readRangeNumber, stepValue } from "./dialog";
import { html } from "./util";

// What a typed answer to a number prompt means; the prompt itself is driven through the commands
// that ask it (model/selection.test.ts) and in the browser (e2e/selection.spec.ts). The ways a
// dialog closes, and the slider row with its number box.

describe("a typed number", () => {
  it.each([
    ["6", 0, 500, 6],
    [" 2.5 ", 0, 500, 2.5],
    ["9000", 0, 500, 500],
    ["-3", 0, 500, 0],
    ["0", 0, 500, 0],
    ["0", 1, 300, null],
    ["-4", 1, 300, 1],
    ["", 0, 500, undefined],
    ["six", 0, 500, undefined],
  ] as const)("%j in %d…%d → %j", (text, min, max, want) => {
    expect(readPromptNumber(text, min, max)).toBe(want);
  });
});

describe("a value on a slider's steps", () => {
  it.each([
    [50, -100, 100, 1, 50],
    [-250, -100, 100, 1, -100],
    [40.4, -100, 100, 1, 40],
    [0.1 + 0.2, 0.1, 3, 0.01, 0.3],
    [1.234, 0.1, 3, 0.01, 1.23],
    [7.3, 0.5, 150, 0.5, 7.5],
    [150.2, 0.5, 150, 0.5, 150],
    [0.44, 0.3, 20, 0.1, 0.4],
  ])("%d on %d…%d step %d → %d", (v, min, max, step, want) => {
    expect(stepValue(v, min, max, step)).toBe(want);
  });

  it.each([
    ["-100", -100],
    ["-", null],
    ["", null],
    ["abc", null],
    ["250", 100],
    [" 12 ", 12],
  ])("typed %j → %j", (text, want) => {
    expect(readRangeNumber(text, -100, 100, 1)).toBe(want);
  });
});

describe("a slider row", () => {
  const make = (heard: number[]) =>
    rangeRow({ label: "Saturation", min: -100, max: 100, value: 0, onInput: (v) => heard.push(v) });
  const box = (row: HTMLElement) => row.querySelector("input[type=number]") as HTMLInputElement;
  const type = (input: HTMLInputElement, text: string, event = "input") => {
    input.value = text;
    input.dispatchEvent(new Event(event));
  };

  it("the slider moves the box, and the row tells of it", () => {
    const heard: number[] = [];
    const r = make(heard);
    type(r.slider, "-40");
    expect([r.get(), box(r.row).value, heard]).toEqual([-40, "-40", [-40]]);
  });

  it("typing moves the slider as it goes; half a number waits; leaving the box shows what was kept", () => {
    const heard: number[] = [];
    const r = make(heard);
    const b = box(r.row);
    for (const text of ["-", "-1", "-10", "-100"]) type(b, text);
    expect([r.get(), r.slider.value, heard]).toEqual([-100, "-100", [-1, -10, -100]]);
    type(b, "900");
    type(b, "900", "change");
    expect([r.get(), b.value, r.slider.value]).toEqual([100, "100", "100"]);
  });

  it("set shows a value in both without telling, and both controls carry the label", () => {
    const heard: number[] = [];
    const r = make(heard);
    r.set(33);
    expect([r.get(), r.slider.value, box(r.row).value, heard]).toEqual([33, "33", "33", []]);
    expect([r.slider.getAttribute("aria-label"), box(r.row).getAttribute("aria-label")]).toEqual(["Saturation", "Saturation"]);
  });
});

describe("closing a dialog", () => {
  afterEach(() => {
    for (const s of document.querySelectorAll(".dialog-scrim")) s.remove();
  });
  const open = (signal?: AbortSignal) =>
    modal({ title: html`T`, body: html`x`, buttons: [{ label: "OK", value: "ok", primary: true }], signal });

  it("the close button dismisses it", async () => {
    const answer = open();
    (document.querySelector(".dialog-close") as HTMLButtonElement).click();
    expect(await answer).toBeNull();
    expect(document.querySelector(".dialog")).toBeNull();
  });

  it("its owner's signal dismisses it, also one aborted before it opened", async () => {
    const owner = new AbortController();
    const answer = open(owner.signal);
    owner.abort();
    expect(await answer).toBeNull();
    expect(await open(AbortSignal.abort())).toBeNull();
    expect(document.querySelector(".dialog")).toBeNull();
  });
});
