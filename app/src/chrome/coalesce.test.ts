import { describe, expect, it } from "vitest";
import { oncePerFrame } from "./coalesce";

// Previews follow a slider at most once a display frame, always with the latest value. The
// display frames are played by hand.

function frames() {
  let waiting: (() => void)[] = [];
  return {
    schedule: (cb: () => void) => void waiting.push(cb),
    /** Plays one display frame: the callbacks asked for before it. */
    tick() {
      const due = waiting;
      waiting = [];
      for (const cb of due) cb();
    },
    pending: () => waiting.length,
  };
}

describe("once per frame, latest value", () => {
  it("runs the first value at once, then only the last of those pushed before the next frame", () => {
    const f = frames();
    const ran: number[] = [];
    const c = oncePerFrame<number>((v) => ran.push(v), f.schedule);
    c.push(1);
    expect(ran).toEqual([1]);
    c.push(2);
    c.push(3);
    c.push(4);
    expect(ran).toEqual([1]);
    f.tick();
    expect(ran).toEqual([1, 4]);
    // That frame's run used it up: a value now waits for the frame after.
    c.push(5);
    expect(ran).toEqual([1, 4]);
    f.tick();
    expect(ran).toEqual([1, 4, 5]);
  });

  it("after a frame with nothing to run, the next value runs at once and nothing stays scheduled", () => {
    const f = frames();
    const ran: string[] = [];
    const c = oncePerFrame<string>((v) => ran.push(v), f.schedule);
    c.push("a");
    f.tick();
    expect(f.pending()).toBe(0);
    c.push("b");
    expect(ran).toEqual(["a", "b"]);
  });

  it("a cancelled value never runs, and the next push after the frame runs at once", () => {
    const f = frames();
    const ran: number[] = [];
    const c = oncePerFrame<number>((v) => ran.push(v), f.schedule);
    c.push(1);
    c.push(2);
    c.cancel();
    f.tick();
    f.tick();
    expect(ran).toEqual([1]);
    c.push(3);
    expect(ran).toEqual([1, 3]);
  });

  it("a run that throws still frees the next frame", () => {
    const f = frames();
    const ran: number[] = [];
    const c = oncePerFrame<number>((v) => {
      ran.push(v);
      if (v === 1) throw new Error("refused");
    }, f.schedule);
    expect(() => c.push(1)).toThrow("refused");
    c.push(2);
    f.tick();
    expect(ran).toEqual([1, 2]);
  });
});
