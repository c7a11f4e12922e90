// The one bridge between the page and the WebAssembly engine. Everything the page asks of the
// engine goes through the typed functions here; nothing else imports the generated module.

export interface EngineInfo {
  /** The engine's own version, "major.minor.patch". */
  version: string;
  /** Version of the zlib linked into the module. */
  zlib: string;
  /** Version of the libpng linked into the module. */
  libpng: string;
}

/** What the generated module exports (see engine/bridge/bridge.cpp). */
interface EngineModule {
  engineVersion(): string;
  engineInfo(): EngineInfo;
}

type EngineFactory = (options?: Record<string, unknown>) => Promise<EngineModule>;

export interface Engine {
  version(): string;
  info(): EngineInfo;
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
  const mod = await factory();
  return {
    version: () => mod.engineVersion(),
    info: () => {
      const raw = mod.engineInfo();
      return { version: raw.version, zlib: raw.zlib, libpng: raw.libpng };
    },
  };
}
