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
export interface EngineModule {
  engineVersion(): string;
  engineInfo(): EngineInfo;
  drainEvents(): RawEngineEvent[];
  debugQueueEvent(name: string, payload: string): void;
}

type EngineFactory = (options?: Record<string, unknown>) => Promise<EngineModule>;

export interface Engine {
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
