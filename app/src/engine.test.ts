import { describe, expect, it, vi } from "vitest";
import { type EngineModule, type RawEngineEvent, wrapModule } from "./engine";
import { type BusEvents, EventBus, LOG } from "./frame";

/** A stand-in module whose calls queue whatever events the test scripts for them. */
function fakeModule() {
  const queue: RawEngineEvent[] = [];
  // Only the calls these tests make; the rest are exercised through the real engine end to end.
  const mod = {
    engineVersion: () => "9.9.9",
    engineInfo: () => ({ version: "9.9.9", zlib: "z", libpng: "p" }),
    drainEvents: () => queue.splice(0),
    debugQueueEvent: (name, payload) => {
      queue.push({ name, payload });
    },
  } as EngineModule;
  return { mod, queue };
}

function recorder(bus: EventBus<BusEvents>, seen: string[]) {
  const docEvent = (name: "history" | "render" | "layers") => bus.on(name, (doc) => seen.push(`${name}:${doc.id}`));
  docEvent("history");
  docEvent("render");
  docEvent("layers");
  bus.on("docs", (...args) => seen.push(`docs(${args.length})`));
  bus.on("wet", (...args) => seen.push(`wet:${JSON.stringify(args)}`));
  bus.on("notice", (text) => seen.push(`notice:${text}`));
}

describe("engine wrapper", () => {
  it("emits what the engine queued, in order, as soon as the call returns", () => {
    const { mod, queue } = fakeModule();
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    recorder(bus, seen);
    const engine = wrapModule(mod, { bus });

    engine.debugQueueEvent("history", "D1");
    expect(seen).toEqual(["history:D1"]);

    // Events that piled up before a call (queued by the engine on its own) go out with it too.
    queue.push({ name: "render", payload: "D1" }, { name: "docs", payload: "" }, { name: "wet", payload: '{"n":2}' });
    expect(engine.version()).toBe("9.9.9");
    queue.push({ name: "wet", payload: "" }, { name: "notice", payload: "“Title” is not shown. Fonts are loading." });
    engine.info();
    expect(seen).toEqual([
      "history:D1", "render:D1", "docs(0)", 'wet:[{"n":2}]', "wet:[]", "notice:“Title” is not shown. Fonts are loading.",
    ]);
  });

  it("still drains when the engine call throws", () => {
    const { mod, queue } = fakeModule();
    mod.engineVersion = () => {
      queue.push({ name: "layers", payload: "D7" });
      throw new Error("trap");
    };
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    recorder(bus, seen);
    expect(() => wrapModule(mod, { bus }).version()).toThrow("trap");
    expect(seen).toEqual(["layers:D7"]);
  });

  it("keeps the engine's order when a listener calls the engine again", () => {
    const { mod, queue } = fakeModule();
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    const engine = wrapModule(mod, { bus });
    bus.on("history", (doc) => {
      seen.push(`history:${doc.id}`);
      if (doc.id === "D1") engine.debugQueueEvent("render", "D1");
    });
    bus.on("render", (doc) => seen.push(`render:${doc.id}`));

    queue.push({ name: "history", payload: "D1" }, { name: "history", payload: "D2" });
    engine.version();
    expect(seen).toEqual(["history:D1", "history:D2", "render:D1"]);
  });

  it("hands documents to listeners through the resolver the model registers", () => {
    const { mod } = fakeModule();
    const bus = new EventBus<BusEvents>();
    const docs = new Map([["D1", { id: "D1", name: "Sketch" }]]);
    const got: unknown[] = [];
    bus.on("selection", (doc) => got.push(doc));
    wrapModule(mod, { bus, resolveDoc: (id) => docs.get(id) ?? { id } }).debugQueueEvent("selection", "D1");
    expect(got).toEqual([{ id: "D1", name: "Sketch" }]);
  });

  it.each([
    ["an event the page does not know", "explode", "", /does not know: "explode"/],
    ["a page-only event", "canvasMenu", "", /does not know: "canvasMenu"/],
    ["an inherited property name", "toString", "", /does not know: "toString"/],
    ["an unreadable payload", "measure", "{d:", /"measure" event with an unreadable payload/],
  ])("logs and skips %s, and delivers the rest", (_case, name, payload, message) => {
    const { mod, queue } = fakeModule();
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    recorder(bus, seen);
    queue.push({ name, payload }, { name: "render", payload: "D3" });
    wrapModule(mod, { bus }).version();
    expect(LOG.at(-1)).toMatch(message);
    expect(seen).toEqual(["render:D3"]);
  });

  it("turns the engine's refusals into outcomes carrying its words", () => {
    const { mod } = fakeModule();
    mod.newDoc = () => ({ error: "A document must be 1 to 30000 pixels each way." });
    mod.addLayer = () => ({ id: "L9" });
    const engine = wrapModule(mod, { bus: new EventBus<BusEvents>() });
    expect(engine.newDoc({ w: 0, h: 5 })).toEqual({ ok: false, error: "A document must be 1 to 30000 pixels each way." });
    expect(engine.addLayer("D1", "raster")).toEqual({ ok: true, value: "L9" });
  });

  it("lets the page store the preferences before listeners hear of them", () => {
    const { mod, queue } = fakeModule();
    mod.savePrefs = () => {
      queue.push({ name: "prefs", payload: "" });
      return { gridSize: 32 };
    };
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    bus.on("prefs", () => seen.push("prefs heard"));
    wrapModule(mod, { bus }).savePrefs((record) => seen.push(`stored ${JSON.stringify(record)}`));
    expect(seen).toEqual(['stored {"gridSize":32}', "prefs heard"]);
  });

  it("passes a move's samples as one array and turns stroke refusals into outcomes", () => {
    const { mod, queue } = fakeModule();
    const batches: unknown[] = [];
    mod.strokeBegin = (docId) =>
      docId === "D1" ? { notice: "Turned that veil into pixels so it can be changed." } : { error: "That veil is locked." };
    mod.strokeInput = (samples) => {
      batches.push(samples);
      return samples.length > 1;
    };
    mod.strokeEnd = (label) => {
      queue.push({ name: "history", payload: "D1" });
      return { pushed: label !== "" };
    };
    const bus = new EventBus<BusEvents>();
    const seen: string[] = [];
    recorder(bus, seen);
    const engine = wrapModule(mod, { bus });
    const sample = { x: 1, y: 2, sx: 1, sy: 2, pressure: 0.5, tilt: 0, t: 16 };
    const opts = {
      tool: "kbrush", mode: "paint", color: "#ff0000", zoom: 1, seed: 0.25, stab: "off", stabAmt: 0,
      sym: "off", symN: 6, symMirror: false, symX: 0.5, symY: 0.5,
    } as const;
    expect(engine.strokeBegin("D1", sample, opts)).toEqual({
      ok: true,
      value: { notice: "Turned that veil into pixels so it can be changed." },
    });
    expect(engine.strokeBegin("D2", sample, opts)).toEqual({ ok: false, error: "That veil is locked." });
    expect(engine.strokeInput([sample, { ...sample, x: 5, t: 20 }])).toBe(true);
    expect(batches).toEqual([[sample, { ...sample, x: 5, t: 20 }]]);
    expect(engine.strokeEnd("HB Pencil", 1000)).toEqual({ ok: true, value: { pushed: true } });
    expect(seen).toEqual(["history:D1"]);
  });
});
