import { describe, expect, it, vi } from "vitest";
import { EventBus } from "./bus";

type Events = { ping: [n: number]; other: [] };

describe("EventBus", () => {
  it("calls listeners synchronously in the order they were added, with the arguments", () => {
    const bus = new EventBus<Events>();
    const seen: string[] = [];
    bus.on("ping", (n) => seen.push(`a${n}`));
    bus.on("other", () => seen.push("other"));
    bus.on("ping", (n) => seen.push(`b${n}`));
    bus.emit("ping", 1);
    seen.push("after");
    bus.emit("ping", 2);
    expect(seen).toEqual(["a1", "b1", "after", "a2", "b2"]);
  });

  it("reports a throwing listener on the console and still runs the next", () => {
    const bus = new EventBus<Events>();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const next = vi.fn();
      bus.on("ping", () => {
        throw new Error("boom");
      });
      bus.on("ping", next);
      expect(() => bus.emit("ping", 7)).not.toThrow();
      expect(next).toHaveBeenCalledWith(7);
      expect(error).toHaveBeenCalledOnce();
      expect(String(error.mock.calls[0]?.[0])).toContain('"ping"');
    } finally {
      error.mockRestore();
    }
  });

  it("does nothing for an event nobody listens to, and a listener added during delivery waits for the next emit", () => {
    const bus = new EventBus<Events>();
    expect(() => bus.emit("other")).not.toThrow();
    const late = vi.fn();
    bus.on("ping", () => bus.on("ping", late));
    bus.emit("ping", 1);
    expect(late).not.toHaveBeenCalled();
    bus.emit("ping", 2);
    expect(late).toHaveBeenCalledWith(2);
  });
});
