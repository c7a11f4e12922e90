// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Bus } from "./bus";
import { busy, busyWhile, LOG, log, toast } from "./messages";
import { html } from "./util";

const toastEl = () => document.getElementById("toast")!;
const busyEl = () => document.getElementById("busy")!;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("log", () => {
  it("stamps each line with the local time, keeps 300 lines, and emits each line", () => {
    const heard: string[] = [];
    Bus.on("log", (line) => heard.push(line));
    LOG.length = 0;
    for (let i = 1; i <= 301; i++) log(`line ${i}`);
    expect(LOG).toHaveLength(300);
    expect(LOG[0]).toMatch(/^\[.+\] line 2$/);
    expect(LOG[299]).toMatch(/^\[.+\] line 301$/);
    expect(LOG[299]).toBe(`[${new Date().toLocaleTimeString()}] line 301`);
    expect(heard).toHaveLength(301);
    expect(heard[300]).toBe(LOG[299]);
  });
});

describe("toast", () => {
  it("shows a name read from a file as text, never as markup", () => {
    const name = `<img src=x onerror="window.pwned=1">.png`;
    toast(`Could not open ${name}`);
    expect(toastEl().textContent).toBe(`Could not open ${name}`);
    expect(toastEl().querySelector("img")).toBeNull();
    expect(toastEl().hidden).toBe(false);
  });

  it("renders html`` markup with its interpolations escaped", () => {
    toast(html`<b>Saved</b> ${"<img src=x>"}`);
    expect(toastEl().querySelector("b")?.textContent).toBe("Saved");
    expect(toastEl().querySelector("img")).toBeNull();
    expect(toastEl().textContent).toBe("Saved <img src=x>");
  });

  it("hides after 3200 ms, and a new toast replaces the current one and restarts the timer", () => {
    toast("first");
    vi.advanceTimersByTime(3000);
    toast("second", 1000);
    expect(toastEl().textContent).toBe("second");
    vi.advanceTimersByTime(999);
    expect(toastEl().hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toastEl().hidden).toBe(true);

    toast("third");
    vi.advanceTimersByTime(3199);
    expect(toastEl().hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toastEl().hidden).toBe(true);
  });
});

describe("busy", () => {
  const bar = () => busyEl().querySelector<HTMLElement>(".busy-bar")!;
  const fill = () => busyEl().querySelector<HTMLElement>(".busy-fill")!;

  it.each([
    [0, "0%"],
    [0.333, "33%"],
    [0.005, "1%"],
    [1, "100%"],
    [1.7, "100%"],
  ])("fraction %d draws a bar %s wide", (f, width) => {
    busy("Exporting", f);
    expect(busyEl().hidden).toBe(false);
    expect(bar().hidden).toBe(false);
    expect(fill().style.width).toBe(width);
  });

  it("shows text without a bar when no fraction is given, and hides when called with nothing", () => {
    busy("Reading <file>.psd", 0.5);
    busy("Reading <file>.psd");
    expect(busyEl().querySelector(".busy-text")?.textContent).toBe("Reading <file>.psd");
    expect(bar().hidden).toBe(true);
    busy();
    expect(busyEl().hidden).toBe(true);
  });

  it("busyWhile paints the overlay 30 ms before the action and hides it when the action fails", async () => {
    const action = vi.fn(async () => {
      expect(busyEl().hidden).toBe(false);
      throw new Error("disk full");
    });
    const done = busyWhile("Saving", action);
    const outcome = expect(done).rejects.toThrow("disk full");
    expect(busyEl().hidden).toBe(false);
    await vi.advanceTimersByTimeAsync(29);
    expect(action).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(action).toHaveBeenCalledOnce();
    expect(busyEl().hidden).toBe(true);
  });

  it("busyWhile yields the action's result and hides the overlay", async () => {
    const done = busyWhile("Saving", async () => 42);
    await vi.advanceTimersByTimeAsync(30);
    await expect(done).resolves.toBe(42);
    expect(busyEl().hidden).toBe(true);
  });
});
