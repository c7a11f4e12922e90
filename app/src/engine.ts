// The one bridge between the page and the WebAssembly engine. Everything the page asks of the
// engine goes through the typed functions here; nothing else imports the generated module.
//
// The engine queues the bus events its operations cause. Every call made through this wrapper
// goes through `call`, which drains that queue afterwards and emits the events on the page's bus,
// so listeners run after the engine has returned and see its new state.
import { Bus, type BusEvents, type DocRef, EventBus, log } from "./frame";

export interface EngineInfo {
  /** The engine's own version, "major.minor.patch". */
  version: string;
  /** Version of the zlib linked into the module. */
  zlib: string;
  /** Version of the libpng linked into the module. */
  libpng: string;
}

/** An event as the engine queues it: the bus event's name and a document id or payload text. */
export interface RawEngineEvent {
  name: string;
  payload: string;
}

/** What the generated module exports (see engine/bridge/bridge.cpp). */
export interface EngineModule extends BrushModule {
  engineVersion(): string;
  engineInfo(): EngineInfo;
  drainEvents(): RawEngineEvent[];
  debugQueueEvent(name: string, payload: string): void;
}

type EngineFactory = (options?: Record<string, unknown>) => Promise<EngineModule>;

export interface Engine extends BrushEngine {
  version(): string;
  info(): EngineInfo;
  /**
   * Debug hook: has the engine queue an event as if one of its operations had caused it; it
   * reaches the bus when this call returns. Used by the end-to-end test of the event path and
   * from the developer console.
   */
  debugQueueEvent(name: string, payload?: string): void;
}

/** How engine document ids become the records listeners receive; the model replaces it. */
export type DocResolver = (id: string) => DocRef;

const docById: DocResolver = (id) => ({ id });

type Decoders = { [K in keyof BusEvents]?: (payload: string, doc: DocResolver) => BusEvents[K] };

const none = (): [] => [];
const forDoc = (payload: string, doc: DocResolver): [DocRef] => [doc(payload)];
const json = <T>(payload: string): [T?] => (payload === "" ? [] : [JSON.parse(payload) as T]);

/** The events an engine operation can cause, and how each payload becomes its arguments. */
const DECODE: Decoders = {
  docs: none,
  layers: forDoc,
  selection: forDoc,
  history: forDoc,
  zoom: forDoc,
  render: forDoc,
  kbrushes: none,
  wet: (p) => json<unknown>(p),
  measure: (p) => json(p),
};

export interface WrapOptions {
  bus?: EventBus<BusEvents>;
  resolveDoc?: DocResolver;
}

/**
 * Wraps an instantiated module. Events drained from the engine are emitted in the order the
 * engine caused them, even when a listener calls the engine again while they are delivered: the
 * nested call's events queue behind the ones still waiting.
 */
export function wrapModule(mod: EngineModule, options: WrapOptions = {}): Engine {
  const bus = options.bus ?? Bus;
  const resolveDoc = options.resolveDoc ?? docById;
  const waiting: RawEngineEvent[] = [];
  let delivering = false;

  function deliver(): void {
    waiting.push(...mod.drainEvents());
    if (delivering) return;
    delivering = true;
    try {
      for (let e = waiting.shift(); e; e = waiting.shift()) emitOne(e);
    } finally {
      delivering = false;
    }
  }

  function emitOne({ name, payload }: RawEngineEvent): void {
    const decode = Object.hasOwn(DECODE, name) ? DECODE[name as keyof BusEvents] : undefined;
    if (!decode) {
      log(`The engine sent an event the page does not know: "${name}"`);
      return;
    }
    let args: unknown[];
    try {
      args = decode(payload, resolveDoc);
    } catch (err) {
      log(`The engine sent a "${name}" event with an unreadable payload: ${String(err)}`);
      return;
    }
    (bus.emit as (n: string, ...a: unknown[]) => void).call(bus, name, ...args);
  }

  /** Every engine call goes through here, so nothing the engine queues is left undelivered. */
  function call<T>(fn: () => T): T {
    try {
      return fn();
    } finally {
      deliver();
    }
  }

  return {
    version: () => call(() => mod.engineVersion()),
    info: () =>
      call(() => {
        const raw = mod.engineInfo();
        return { version: raw.version, zlib: raw.zlib, libpng: raw.libpng };
      }),
    debugQueueEvent: (name, payload = "") => call(() => mod.debugQueueEvent(name, payload)),
    ...brushCalls(mod, call),
  };
}

// ---- Brushes, tips and grains ----

/** A brush as the engine holds it; fields and ranges are the engine's (engine/src/draw/brush.h). */
export interface BrushRecord {
  id: string;
  name: string;
  cat: string;
  builtin?: true;
  source?: string;
  added?: number;
  kind: "paint" | "wet" | "smudge" | "blur";
  tip: string;
  tipIds?: string[];
  grain: string | null;
  dual: { tip: string; size: number; scatter: number } | null;
  blend: string;
  stab: [mode: string, amount: number] | null;
  follow: boolean;
  [numberField: string]: unknown;
}

/** KIN's share of the brush library: the tools' chosen brushes and the built-ins' overrides. */
export interface BrushSettings {
  brushFor: Record<string, string>;
  over: Record<string, Record<string, unknown>>;
}

/** White pixels whose alpha is the coverage, copied out of the engine. */
export interface TipPixels {
  width: number;
  height: number;
  pixels: Uint8Array;
}

/** An engine operation that may refuse: the value, or the reason as the user will read it. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

type Refusable<T> = T | { error: string };

function outcome<T>(raw: Refusable<T>): Outcome<T> {
  if (raw !== null && typeof raw === "object" && "error" in raw && typeof raw.error === "string") {
    return { ok: false, error: raw.error };
  }
  return { ok: true, value: raw as T };
}

/** A value as JSON text for the engine; what JSON cannot hold (cycles, BigInt) goes as null. */
function jsonText(value: unknown): string {
  try {
    return JSON.stringify(value) ?? "null";
  } catch {
    return "null";
  }
}

export interface BrushModule {
  brushSetSettings(brushFor: string, over: string): void;
  brushSettings(): BrushSettings;
  brushById(id: string): BrushRecord | null;
  brushAll(): BrushRecord[];
  brushNow(toolId: string): BrushRecord;
  brushCats(): [id: string, label: string][];
  brushSetProp(id: string, field: string, value: string): Refusable<{ builtin: boolean; record: Record<string, unknown> }>;
  brushReset(id: string): string;
  brushLoadMine(defs: string, freshIds: string): (string | null)[];
  brushAddMine(def: string, freshId: string, nowMs: number): Refusable<BrushRecord>;
  brushDeleteMine(id: string): Refusable<{ droppedTips: string[] }>;
  brushAddImage(kind: "tip" | "grain", imageId: string, png: Uint8Array): string;
  brushNewImage(kind: "tip" | "grain", imageId: string, pixels: Uint8Array | Uint8ClampedArray, w: number, h: number): Refusable<{ id: string; png: Uint8Array }>;
  brushMaskFromImage(pixels: Uint8Array | Uint8ClampedArray, w: number, h: number, mode: string, max: number): Refusable<TipPixels>;
  brushTipPixels(id: string): TipPixels | null;
  brushGrainPixels(id: string): TipPixels | null;
  brushRoundTip(hard: number, size: number): Refusable<TipPixels>;
}

export interface BrushEngine {
  /** Hands the stored KIN.brushFor and KIN.over to the engine, which normalises them. */
  setBrushSettings(settings: Partial<BrushSettings>): void;
  /** The brushFor and over records as they should be stored now. */
  brushSettings(): BrushSettings;
  brushById(id: string): BrushRecord | null;
  allBrushes(): BrushRecord[];
  brushNow(toolId: string): BrushRecord;
  brushCats(): [id: string, label: string][];
  /**
   * Changes one field. For a built-in, `record` is its whole new override; for a personal
   * brush, its storable definition.
   */
  setBrushProp(id: string, field: string, value: unknown): Outcome<{ builtin: boolean; record: Record<string, unknown> }>;
  /** Drops a built-in's override. */
  resetBrush(id: string): Outcome<void>;
  /** Stored definitions with one fresh id each; yields each one's id now (null: skipped). */
  loadMyBrushes(defs: unknown[], freshIds: string[]): (string | null)[];
  addMyBrush(def: unknown, freshId: string, nowMs: number): Outcome<BrushRecord>;
  /** Yields the image ids of the personal tips that nothing uses any more. */
  deleteMyBrush(id: string): Outcome<{ droppedTips: string[] }>;
  /** Registers a stored tip or grain picture (PNG bytes). */
  addBrushImage(kind: "tip" | "grain", imageId: string, png: Uint8Array): Outcome<void>;
  /** Registers a new tip or grain from straight RGBA pixels; yields its id and PNG bytes. */
  newBrushImage(kind: "tip" | "grain", imageId: string, pixels: Uint8Array | Uint8ClampedArray, w: number, h: number): Outcome<{ id: string; png: Uint8Array }>;
  maskFromImage(pixels: Uint8Array | Uint8ClampedArray, w: number, h: number, mode: "auto" | "light" | "dark", max: number): Outcome<TipPixels>;
  tipPixels(id: string): TipPixels | null;
  grainPixels(id: string): TipPixels | null;
  roundTip(hard: number, size: number): Outcome<TipPixels>;
}

function brushCalls(mod: BrushModule, call: <T>(fn: () => T) => T): BrushEngine {
  const done = (error: string): Outcome<void> => (error ? { ok: false, error } : { ok: true, value: undefined });
  return {
    setBrushSettings: (s) => call(() => mod.brushSetSettings(jsonText(s.brushFor ?? {}), jsonText(s.over ?? {}))),
    brushSettings: () => call(() => mod.brushSettings()),
    brushById: (id) => call(() => mod.brushById(id)),
    allBrushes: () => call(() => mod.brushAll()),
    brushNow: (toolId) => call(() => mod.brushNow(toolId)),
    brushCats: () => call(() => mod.brushCats()),
    setBrushProp: (id, field, value) => call(() => outcome(mod.brushSetProp(id, field, jsonText(value)))),
    resetBrush: (id) => call(() => done(mod.brushReset(id))),
    loadMyBrushes: (defs, freshIds) => call(() => mod.brushLoadMine(jsonText(defs), jsonText(freshIds))),
    addMyBrush: (def, freshId, nowMs) => call(() => outcome(mod.brushAddMine(jsonText(def), freshId, nowMs))),
    deleteMyBrush: (id) => call(() => outcome(mod.brushDeleteMine(id))),
    addBrushImage: (kind, imageId, png) => call(() => done(mod.brushAddImage(kind, imageId, png))),
    newBrushImage: (kind, imageId, pixels, w, h) => call(() => outcome(mod.brushNewImage(kind, imageId, pixels, w, h))),
    maskFromImage: (pixels, w, h, mode, max) => call(() => outcome(mod.brushMaskFromImage(pixels, w, h, mode, max))),
    tipPixels: (id) => call(() => mod.brushTipPixels(id)),
    grainPixels: (id) => call(() => mod.brushGrainPixels(id)),
    roundTip: (hard, size) => call(() => outcome(mod.brushRoundTip(hard, size))),
  };
}

/** Where the build puts kindra-engine.js and its .wasm, relative to the page's scripts. */
const ENGINE_SCRIPT = "../engine/kindra-engine.js";

let pending: Promise<Engine> | null = null;

/**
 * Loads and instantiates the engine once; later calls share the same instance. A failed load is
 * not cached, so a later call tries again.
 */
export function loadEngine(): Promise<Engine> {
  pending ??= instantiate().catch((err: unknown) => {
    pending = null;
    throw err;
  });
  return pending;
}

async function instantiate(): Promise<Engine> {
  const url = new URL(ENGINE_SCRIPT, import.meta.url).href;
  const factory = ((await import(/* @vite-ignore */ url)) as { default: EngineFactory }).default;
  return wrapModule(await factory());
}
