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

export interface RectRecord {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** One history step as the history panel shows it. */
export interface StepRecord {
  label: string;
  icon: string;
  /** Milliseconds, as the page's clock gave them when the step was pushed. */
  t: number;
}

/** An open document as the page sees it. */
export interface DocRecord extends DocRef {
  name: string;
  w: number;
  h: number;
  dpi: number;
  mode: string;
  dirty: boolean;
  active: string | null;
  selected: string[];
  history: StepRecord[];
  hIndex: number;
  /** Pixel memory the history holds, each shared band counted once. */
  historyBytes: number;
  created: number;
}

export type LayerKind = "raster" | "group" | "text" | "fill" | "vector" | "smart" | "filter";

/** A layer as the page sees it; the list comes bottom first, parents before their children. */
export interface LayerRecord {
  id: string;
  name: string;
  type: LayerKind;
  /** Id of the parent layer; "root" for top-level layers. */
  parent: string;
  index: number;
  depth: number;
  visible: boolean;
  opacity: number;
  fill: number;
  blend: string;
  locks: { pixels: boolean; position: boolean; all: boolean };
  link: string | null;
  x: number;
  y: number;
  clip: boolean;
  /** Painting keeps the layer's alpha (locked transparency). */
  alphaLock: boolean;
  /** The layer's mask and whether it is switched on; null without a mask. */
  mask: "on" | "off" | null;
  /** Where the layer's pixels lie; a group's covers its children. */
  rect: RectRecord | null;
  /** Where the layer has visible content. */
  bounds: RectRecord | null;
  expanded?: boolean;
  passThrough?: boolean;
}

export interface NewDocOptions {
  w: number;
  h: number;
  dpi?: number;
  name?: string;
  /** A colour for the single layer, or "transparent". */
  bg?: string;
  created?: number;
}

export type Prefs = Record<string, unknown>;

/** One preference as the engine's table defines it. */
export interface PrefSpec {
  key: string;
  kind: "number" | "flag" | "choice" | "colour" | "text";
  /** The default; null for keys that are off until set. */
  fallback: boolean | number | string | null;
  min?: number;
  max?: number;
  choices?: string[];
}

export interface PrefsLoad {
  prefs: Prefs;
  /** Written to the settings store at once when present (first-run steps). */
  storeNow?: Prefs;
  /** The first-run steps saved the record: listeners of `prefs` should hear of it. */
  emitPrefs: boolean;
}

/** What a composite redid: the rectangle to upload and the composite's count. */
export interface RenderRecord extends RectRecord {
  compVer: number;
}

/** Guide positions: horizontal guides by y, vertical ones by x. */
export interface Guides {
  h: number[];
  v: number[];
}

/** An engine operation's outcome: its value, or the reason it refused, in the user's words. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

type Raw<T> = T | { error: string };

function outcome<T>(raw: Raw<T>): Outcome<T> {
  if (typeof raw === "object" && raw !== null && "error" in raw) return { ok: false, error: raw.error };
  return { ok: true, value: raw };
}

/** One pointer sample: document and screen position, pressure 0…1, tilt 0…1, time stamp in ms. */
export interface StrokeSample {
  x: number;
  y: number;
  sx: number;
  sy: number;
  pressure: number;
  tilt: number;
  t: number;
}

/** What a stroke starts with: the tool (its brush is the tool's current one) and KIN's settings. */
export interface StrokeOptions {
  tool: "kbrush" | "keraser";
  mode: "paint" | "erase";
  /** Foreground colour "#rrggbb". */
  color: string;
  zoom: number;
  /** A random number from the page: the engine reads no randomness of its own. */
  seed: number;
  stab: "off" | "smooth" | "rope";
  stabAmt: number;
  sym: string;
  symN: number;
  symMirror: boolean;
  /** Symmetry centre as fractions of the document's width and height. */
  symX: number;
  symY: number;
}

export interface StrokeModule {
  strokeBegin(docId: string, sample: StrokeSample, opts: StrokeOptions): Raw<{ notice?: string }>;
  strokeInput(samples: StrokeSample[]): boolean;
  strokeBeforeDraw(): boolean;
  strokeEnd(label: string, nowMs: number): Raw<{ pushed: boolean }>;
  strokeCancel(): void;
  stroking(): boolean;
  brushPreview(id: string, width: number, height: number, color: string): Uint8Array | null;
  strokeWarmUp(tool: string, docId: string | null): void;
}

export interface StrokeEngine {
  /**
   * Starts a stroke on the document's active layer (its mask while masks are edited) with the
   * first sample. A refusal's error is the message to show; `notice` tells of a layer turned
   * into pixels on the way.
   */
  strokeBegin(docId: string, sample: StrokeSample, opts: StrokeOptions): Outcome<{ notice?: string }>;
  /** Feeds a move's samples in order; true when paint waits for the next frame (request one). */
  strokeInput(samples: StrokeSample[]): boolean;
  /**
   * At the start of every frame, before renderDoc: puts pending paint on the layer; true when it
   * marked part of the composite out of date (the frame then recomposites).
   */
  strokeBeforeDraw(): boolean;
  /** Finishes the stroke; `pushed` tells whether a history step named `label` was recorded. */
  strokeEnd(label: string, nowMs: number): Outcome<{ pushed: boolean }>;
  /** Drops the stroke and restores the layer exactly. */
  strokeCancel(): void;
  /** Whether a stroke is in progress. */
  stroking(): boolean;
  /** The brush drawing an S-curve, as PNG bytes; null for an unknown brush or a failed encode. */
  brushPreview(id: string, width: number, height: number, color: string): Uint8Array | null;
  /** Builds the tool's tips, and stroke buffers the size the first stroke grows the active layer to. */
  strokeWarmUp(tool: string, docId: string | null): void;
}

function strokeCalls(mod: StrokeModule, call: <T>(fn: () => T) => T): StrokeEngine {
  return {
    strokeBegin: (docId, sample, opts) => call(() => outcome(mod.strokeBegin(docId, sample, opts))),
    strokeInput: (samples) => call(() => mod.strokeInput(samples)),
    strokeBeforeDraw: () => call(() => mod.strokeBeforeDraw()),
    strokeEnd: (label, nowMs) => call(() => outcome(mod.strokeEnd(label, nowMs))),
    strokeCancel: () => call(() => mod.strokeCancel()),
    stroking: () => call(() => mod.stroking()),
    brushPreview: (id, width, height, color) => call(() => mod.brushPreview(id, width, height, color)),
    strokeWarmUp: (tool, docId) => call(() => mod.strokeWarmUp(tool, docId)),
  };
}

/** What the generated module exports (see engine/bridge/bridge.cpp). */
export interface EngineModule extends BrushModule, StrokeModule, SelectionModule, AdjustModule {
  engineVersion(): string;
  engineInfo(): EngineInfo;
  drainEvents(): RawEngineEvent[];
  debugQueueEvent(name: string, payload: string): void;

  newDoc(options: NewDocOptions): Raw<DocRecord>;
  closeDoc(id: string): boolean;
  dupDoc(id: string, nowMs: number): Raw<DocRecord>;
  docRecord(id: string): DocRecord | null;
  layerRecords(docId: string): LayerRecord[] | null;
  addLayer(docId: string, kind: string, name: string | null): Raw<{ id: string }>;
  deleteLayer(docId: string, layerId: string): Raw<object>;
  debugFillRect(docId: string, layerId: string, x: number, y: number, w: number, h: number, colour: string): Raw<object>;
  layerPixel(docId: string, layerId: string, x: number, y: number): Raw<number[]>;
  pushHistory(docId: string, label: string, icon: string, nowMs: number): boolean;
  undo(docId: string): boolean;
  redo(docId: string): boolean;
  jumpHistory(docId: string, index: number): boolean;
  prefsTable(): PrefSpec[];
  loadPrefs(stored: unknown): PrefsLoad;
  prefs(): Prefs;
  setPref(key: string, value: unknown): Raw<{ value: unknown }>;
  savePrefs(): Prefs;

  renderDoc(docId: string): Raw<RenderRecord>;
  compositePixel(docId: string, x: number, y: number): Raw<number[]>;
  layerClip(docId: string, nowMs: number): Raw<object>;
  layerAlphaLock(docId: string, nowMs: number): Raw<object>;

  compositeBand(docId: string, band: number): Uint8Array | null;
  docGuides(docId: string): Guides | null;
  addGuide(docId: string, axis: "h" | "v", pos: number): boolean;
  projectBytes(docId: string): Raw<ProjectArchive>;
  openProject(bytes: Uint8Array, fileName: string): Raw<DocRecord>;
  markSaved(docId: string, name: string | null, token: number): boolean;
}

/**
 * A document as project archive bytes, with the file name they are saved under and the token
 * that lets markSaved tell whether the document changed after the bytes were taken.
 */
export interface ProjectArchive {
  bytes: Uint8Array;
  name: string;
  token: number;
}

type EngineFactory = (options?: Record<string, unknown>) => Promise<EngineModule>;

export interface Engine extends BrushEngine, StrokeEngine, SelectionEngine, AdjustEngine {
  version(): string;
  info(): EngineInfo;
  /**
   * Debug hook: has the engine queue an event as if one of its operations had caused it; it
   * reaches the bus when this call returns. Used by the end-to-end test of the event path and
   * from the developer console.
   */
  debugQueueEvent(name: string, payload?: string): void;

  /** Opens a new document (one layer, active and selected); it becomes the active document. */
  newDoc(options: NewDocOptions): Outcome<DocRecord>;
  closeDoc(id: string): boolean;
  /** Opens a twin of a document: " twin" named, sharing its pixels until either side paints. */
  dupDoc(id: string, nowMs?: number): Outcome<DocRecord>;
  /** The document's record, or null when it is not open. */
  doc(id: string): DocRecord | null;
  /** The document's layers bottom first, or null when it is not open. */
  layers(docId: string): LayerRecord[] | null;
  /** Adds a picture layer or a group above the active layer; yields its id. */
  addLayer(docId: string, kind: "raster" | "group", name?: string): Outcome<string>;
  deleteLayer(docId: string, layerId: string): Outcome<void>;
  /** Debug hook: paints a rectangle into a layer as a brush would. */
  debugFillRect(docId: string, layerId: string, rect: RectRecord, colour: string): Outcome<void>;
  /** One pixel of a layer, [r, g, b, a], in document coordinates. */
  layerPixel(docId: string, layerId: string, x: number, y: number): Outcome<number[]>;
  /** Records the document as it is now; call once after a change is complete. */
  pushHistory(docId: string, label: string, icon: string, nowMs?: number): boolean;
  undo(docId: string): boolean;
  redo(docId: string): boolean;
  jumpHistory(docId: string, index: number): boolean;
  /** Every preference with its default and the values it may take. */
  prefsTable(): PrefSpec[];
  /** Hands the stored record to the engine; the answer is valid against the table. */
  loadPrefs(stored: unknown): PrefsLoad;
  prefs(): Prefs;
  /** Sets one preference, made valid against the table; yields the value kept. */
  setPref(key: string, value: unknown): Outcome<unknown>;
  /** Hands the whole record to `persist`, then `prefs` is emitted. */
  savePrefs(persist: (record: Prefs) => void): void;

  /** Composites what is out of date; yields the rectangle redone, which is all to upload. */
  renderDoc(docId: string): Outcome<RenderRecord>;
  /** One pixel of the composite, [r, g, b, a]. */
  compositePixel(docId: string, x: number, y: number): Outcome<number[]>;
  /** Clips the selected layers to the layer below, or releases them when all are clipped. */
  layerClip(docId: string, nowMs?: number): Outcome<void>;
  /** Locks or unlocks the transparent pixels of the active layer. */
  layerAlphaLock(docId: string, nowMs?: number): Outcome<void>;

  /**
   * Rows 64·band… of the composite (packed, width × 4 bytes each) as a view into the engine's
   * memory; null before the first composite. Valid until the next engine call: upload, then drop.
   */
  compositeBand(docId: string, band: number): Uint8Array | null;
  /** The document's guides in document pixels, or null when it is not open. */
  docGuides(docId: string): Guides | null;
  /** Appends a guide; the caller records the history step. */
  addGuide(docId: string, axis: "h" | "v", pos: number): boolean;

  /** The document as a project archive (".gpell") and its file name; changes nothing. */
  projectBytes(docId: string): Outcome<ProjectArchive>;
  /** Opens a project file's bytes as a new document; failures read "Could not open {name}: …". */
  openProject(bytes: Uint8Array, fileName: string): Outcome<DocRecord>;
  /**
   * After the archive taken with `token` is written: the document is renamed when a name is
   * given, and clean unless it changed after the archive was taken (an undo pressed while a large
   * file was written stays unsaved). True when it is clean.
   */
  markSaved(docId: string, token: number, name?: string): boolean;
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
  prefs: none,
  kbrushes: none,
  wet: (p) => json<unknown>(p),
  measure: (p) => json(p),
  notice: (p) => [p],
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

    newDoc: (options) => call(() => outcome(mod.newDoc(options))),
    closeDoc: (id) => call(() => mod.closeDoc(id)),
    dupDoc: (id, nowMs = Date.now()) => call(() => outcome(mod.dupDoc(id, nowMs))),
    doc: (id) => call(() => mod.docRecord(id)),
    layers: (docId) => call(() => mod.layerRecords(docId)),
    addLayer: (docId, kind, name) =>
      call(() => {
        const r = outcome(mod.addLayer(docId, kind, name ?? null));
        return r.ok ? { ok: true, value: r.value.id } : r;
      }),
    deleteLayer: (docId, layerId) => call(() => done(mod.deleteLayer(docId, layerId))),
    debugFillRect: (docId, layerId, r, colour) =>
      call(() => done(mod.debugFillRect(docId, layerId, r.x, r.y, r.w, r.h, colour))),
    layerPixel: (docId, layerId, x, y) => call(() => outcome(mod.layerPixel(docId, layerId, x, y))),
    pushHistory: (docId, label, icon, nowMs = Date.now()) => call(() => mod.pushHistory(docId, label, icon, nowMs)),
    undo: (docId) => call(() => mod.undo(docId)),
    redo: (docId) => call(() => mod.redo(docId)),
    jumpHistory: (docId, index) => call(() => mod.jumpHistory(docId, index)),
    prefsTable: () => call(() => mod.prefsTable()),
    loadPrefs: (stored) => call(() => mod.loadPrefs(stored)),
    prefs: () => call(() => mod.prefs()),
    setPref: (key, value) =>
      call(() => {
        const r = outcome(mod.setPref(key, value));
        return r.ok ? { ok: true, value: r.value.value } : r;
      }),
    savePrefs: (persist) => call(() => persist(mod.savePrefs())),

    renderDoc: (docId) => call(() => outcome(mod.renderDoc(docId))),
    compositePixel: (docId, x, y) => call(() => outcome(mod.compositePixel(docId, x, y))),
    layerClip: (docId, nowMs = Date.now()) => call(() => done(mod.layerClip(docId, nowMs))),
    layerAlphaLock: (docId, nowMs = Date.now()) => call(() => done(mod.layerAlphaLock(docId, nowMs))),
    // Causes no events, and is called once per band while uploading: no drain needed.
    compositeBand: (docId, band) => mod.compositeBand(docId, band),
    docGuides: (docId) => call(() => mod.docGuides(docId)),
    addGuide: (docId, axis, pos) => call(() => mod.addGuide(docId, axis, pos)),
    projectBytes: (docId) => call(() => outcome(mod.projectBytes(docId))),
    openProject: (bytes, fileName) => call(() => outcome(mod.openProject(bytes, fileName))),
    markSaved: (docId, token, name) => call(() => mod.markSaved(docId, name ?? null, token)),
    ...brushCalls(mod, call),
    ...strokeCalls(mod, call),
    ...selectionCalls(mod, call),
    ...adjustCalls(mod, call),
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
  brushSetProp(id: string, field: string, value: string): Raw<{ builtin: boolean; record: Record<string, unknown> }>;
  brushReset(id: string): string;
  brushLoadMine(defs: string, freshIds: string): (string | null)[];
  brushAddMine(def: string, freshId: string, nowMs: number): Raw<BrushRecord>;
  brushDeleteMine(id: string): Raw<{ droppedTips: string[] }>;
  brushAddImage(kind: "tip" | "grain", imageId: string, png: Uint8Array): string;
  brushNewImage(kind: "tip" | "grain", imageId: string, pixels: Uint8Array | Uint8ClampedArray, w: number, h: number): Raw<{ id: string; png: Uint8Array }>;
  brushMaskFromImage(pixels: Uint8Array | Uint8ClampedArray, w: number, h: number, mode: string, max: number): Raw<TipPixels>;
  brushTipPixels(id: string): TipPixels | null;
  brushGrainPixels(id: string): TipPixels | null;
  brushRoundTip(hard: number, size: number): Raw<TipPixels>;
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
  const refused = (error: string): Outcome<void> => (error ? { ok: false, error } : { ok: true, value: undefined });
  return {
    setBrushSettings: (s) => call(() => mod.brushSetSettings(jsonText(s.brushFor ?? {}), jsonText(s.over ?? {}))),
    brushSettings: () => call(() => mod.brushSettings()),
    brushById: (id) => call(() => mod.brushById(id)),
    allBrushes: () => call(() => mod.brushAll()),
    brushNow: (toolId) => call(() => mod.brushNow(toolId)),
    brushCats: () => call(() => mod.brushCats()),
    setBrushProp: (id, field, value) => call(() => outcome(mod.brushSetProp(id, field, jsonText(value)))),
    resetBrush: (id) => call(() => refused(mod.brushReset(id))),
    loadMyBrushes: (defs, freshIds) => call(() => mod.brushLoadMine(jsonText(defs), jsonText(freshIds))),
    addMyBrush: (def, freshId, nowMs) => call(() => outcome(mod.brushAddMine(jsonText(def), freshId, nowMs))),
    deleteMyBrush: (id) => call(() => outcome(mod.brushDeleteMine(id))),
    addBrushImage: (kind, imageId, png) => call(() => refused(mod.brushAddImage(kind, imageId, png))),
    newBrushImage: (kind, imageId, pixels, w, h) => call(() => outcome(mod.brushNewImage(kind, imageId, pixels, w, h))),
    maskFromImage: (pixels, w, h, mode, max) => call(() => outcome(mod.brushMaskFromImage(pixels, w, h, mode, max))),
    tipPixels: (id) => call(() => mod.brushTipPixels(id)),
    grainPixels: (id) => call(() => mod.brushGrainPixels(id)),
    roundTip: (hard, size) => call(() => outcome(mod.brushRoundTip(hard, size))),
  };
}

// ---- Selections (wards) ----

/** How a new shape meets the selection: replaces it, adds to it, takes away from it, or overlaps it. */
export type SelMode = "new" | "add" | "sub" | "int";

export interface SelectionModule {
  selAll(docId: string, nowMs: number): Raw<object>;
  selNone(docId: string, nowMs: number): Raw<object>;
  selInverse(docId: string, nowMs: number): Raw<object>;
  selFeather(docId: string, r: number, nowMs: number): Raw<object>;
  selGrow(docId: string, r: number, nowMs: number): Raw<object>;
  selFromLayer(docId: string, mode: SelMode, nowMs: number): Raw<object>;
  selRect(docId: string, x: number, y: number, w: number, h: number, mode: SelMode, feather: number, nowMs: number): Raw<object>;
  selEllipse(docId: string, x: number, y: number, w: number, h: number, mode: SelMode, feather: number, nowMs: number): Raw<object>;
  selPoly(docId: string, points: number[], mode: SelMode, feather: number, nowMs: number): Raw<object>;
  selColorRegion(
    docId: string, x: number, y: number, tolerance: number, contiguous: boolean, sampleAll: boolean, mode: SelMode, nowMs: number,
  ): Raw<object>;
  selInfo(docId: string): Raw<RectRecord | null>;
  selOutline(docId: string): Raw<Float32Array | null>;
}

/**
 * Each operation records its own history step and queues `selection` when the selection
 * changed; an operation with nothing to do (lifting no ward, softening by 0) succeeds silently.
 */
export interface SelectionEngine {
  /** Selects the whole document ("Ward the whole scroll"). */
  selAll(docId: string, nowMs?: number): Outcome<void>;
  /** Drops the selection ("Ward lifted"); nothing without one. */
  selNone(docId: string, nowMs?: number): Outcome<void>;
  /** Turns the selection inside out; with none, selects everything. */
  selInverse(docId: string, nowMs?: number): Outcome<void>;
  /** Softens the selection's edge by r px; r ≤ 0 does nothing. */
  selFeather(docId: string, r: number, nowMs?: number): Outcome<void>;
  /** Widens (r > 0) or narrows (r < 0) the selection by |r| px; 0 does nothing. */
  selGrow(docId: string, r: number, nowMs?: number): Outcome<void>;
  /** The active layer's shape (mask and effects included), combined with the selection by mode. */
  selFromLayer(docId: string, mode: SelMode, nowMs?: number): Outcome<void>;
  selRect(docId: string, rect: RectRecord, mode: SelMode, feather: number, nowMs?: number): Outcome<void>;
  /** The ellipse inscribed in the rectangle. */
  selEllipse(docId: string, rect: RectRecord, mode: SelMode, feather: number, nowMs?: number): Outcome<void>;
  /** A polygon of at least 3 points, [x0, y0, x1, y1, …], filled non-zero. */
  selPoly(docId: string, points: number[], mode: SelMode, feather: number, nowMs?: number): Outcome<void>;
  /** The colour region at (x, y) of the active layer, or of the picture as seen when `sampleAll`. */
  selColorRegion(
    docId: string, x: number, y: number, tolerance: number, contiguous: boolean, sampleAll: boolean, mode: SelMode, nowMs?: number,
  ): Outcome<void>;
  /** The selection's bounds (pixels above alpha 3), or null without a selection. */
  selInfo(docId: string): Outcome<RectRecord | null>;
  /**
   * A copy of the selection's outline: segment ends x1, y1, x2, y2, … in document pixels, or
   * null without a selection. The record never changes, so read it once per `selection` event.
   */
  selOutline(docId: string): Outcome<Float32Array | null>;
}

function selectionCalls(mod: SelectionModule, call: <T>(fn: () => T) => T): SelectionEngine {
  const now = (nowMs: number | undefined): number => nowMs ?? Date.now();
  return {
    selAll: (docId, nowMs) => call(() => done(mod.selAll(docId, now(nowMs)))),
    selNone: (docId, nowMs) => call(() => done(mod.selNone(docId, now(nowMs)))),
    selInverse: (docId, nowMs) => call(() => done(mod.selInverse(docId, now(nowMs)))),
    selFeather: (docId, r, nowMs) => call(() => done(mod.selFeather(docId, r, now(nowMs)))),
    selGrow: (docId, r, nowMs) => call(() => done(mod.selGrow(docId, r, now(nowMs)))),
    selFromLayer: (docId, mode, nowMs) => call(() => done(mod.selFromLayer(docId, mode, now(nowMs)))),
    selRect: (docId, r, mode, feather, nowMs) => call(() => done(mod.selRect(docId, r.x, r.y, r.w, r.h, mode, feather, now(nowMs)))),
    selEllipse: (docId, r, mode, feather, nowMs) =>
      call(() => done(mod.selEllipse(docId, r.x, r.y, r.w, r.h, mode, feather, now(nowMs)))),
    selPoly: (docId, points, mode, feather, nowMs) => call(() => done(mod.selPoly(docId, points, mode, feather, now(nowMs)))),
    selColorRegion: (docId, x, y, tolerance, contiguous, sampleAll, mode, nowMs) =>
      call(() => done(mod.selColorRegion(docId, x, y, tolerance, contiguous, sampleAll, mode, now(nowMs)))),
    selInfo: (docId) => call(() => outcome(mod.selInfo(docId))),
    selOutline: (docId) => call(() => outcome(mod.selOutline(docId))),
  };
}

// ---- Adjustments (elixirs) and filters (hexes) ----

/**
 * Adjustment values by name ({bright: 20, invert: true}); a missing name is neutral. The names
 * and their neutral values are the engine's (`AdjTables.neutral`).
 */
export type AdjValues = Record<string, number | boolean>;

/** Filter settings by slider name ({r: 6}); a missing one takes its default. */
export type HexParams = Record<string, number>;

/** One slider of an adjustment or filter dialog; `start` is the value the dialog opens with. */
export interface SliderSpec {
  key: string;
  label: string;
  min: number;
  max: number;
  step: number;
  start: number;
}

/** An adjustment ("adj." + key) or filter ("hex." + key): its witchy and plain names and sliders. */
export interface ElixirSpec {
  key: string;
  name: string;
  plain: string;
  sliders: SliderSpec[];
}

/** A preset look: only its own values, applied over neutral ones at a strength. */
export interface LookSpec {
  key: string;
  name: string;
  values: Record<string, number>;
}

export interface ResampleSpec {
  key: string;
  name: string;
  hint: string;
}

/** The engine's one source for what the dialogs offer. */
export interface AdjTables {
  /** In menu order; the sliders of "looks" are its strength alone (the looks grid stands for the rest). */
  elixirs: ElixirSpec[];
  looks: LookSpec[];
  hexes: ElixirSpec[];
  resample: ResampleSpec[];
  /** Every adjustment value at neutral. */
  neutral: AdjValues;
}

/** The layer an open adjustment or filter dialog changes. */
export interface FilterTarget {
  layerId: string;
  layerName: string;
  hasSelection: boolean;
}

export interface AdjustModule {
  adjTables(): AdjTables;
  filterOpen(docId: string): Raw<FilterTarget>;
  adjPreview(docId: string, values: AdjValues): Raw<object>;
  hexPreview(docId: string, key: string, params: HexParams, seed: number): Raw<object>;
  adjLookThumb(docId: string, lookKey: string, strength: number, size: number): Raw<ThumbPixels>;
  filterClose(docId: string): Raw<object>;
  adjApply(docId: string, values: AdjValues, label: string, nowMs: number): Raw<{ notice?: string }>;
  hexApply(docId: string, key: string, params: HexParams, seed: number, label: string, nowMs: number): Raw<{ notice?: string }>;
}

/** Straight RGBA pixels copied out of the engine, ready for an ImageData. */
export interface ThumbPixels {
  width: number;
  height: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/**
 * A dialog's preview session: `filterOpen` checks the document's active layer and starts it
 * (one at a time; opening another ends the one before), the previews show the layer changed on
 * screen only, and `filterClose` or an apply ends it. An apply records one history step, icon
 * "fx"; neutral values record none. `notice` tells of a layer turned into pixels on the way.
 */
export interface AdjustEngine {
  adjTables(): AdjTables;
  filterOpen(docId: string): Outcome<FilterTarget>;
  /** Shows the active layer adjusted (on a copy at most 1600 px long), within the selection. */
  adjPreview(docId: string, values: AdjValues): Outcome<void>;
  /** Shows the active layer filtered at full size, within the selection. */
  hexPreview(docId: string, key: string, params: HexParams, seed: number): Outcome<void>;
  /** The session's layer fitted into size × size (never enlarged), with the look applied. */
  adjLookThumb(docId: string, lookKey: string, strength: number, size: number): Outcome<ThumbPixels>;
  /** Drops the preview and ends the session; safe without one. */
  filterClose(docId: string): void;
  adjApply(docId: string, values: AdjValues, label: string, nowMs?: number): Outcome<{ notice?: string }>;
  hexApply(docId: string, key: string, params: HexParams, seed: number, label: string, nowMs?: number): Outcome<{ notice?: string }>;
}

function adjustCalls(mod: AdjustModule, call: <T>(fn: () => T) => T): AdjustEngine {
  return {
    adjTables: () => call(() => mod.adjTables()),
    filterOpen: (docId) => call(() => outcome(mod.filterOpen(docId))),
    adjPreview: (docId, values) => call(() => done(mod.adjPreview(docId, values))),
    hexPreview: (docId, key, params, seed) => call(() => done(mod.hexPreview(docId, key, params, seed))),
    adjLookThumb: (docId, lookKey, strength, size) => call(() => outcome(mod.adjLookThumb(docId, lookKey, strength, size))),
    filterClose: (docId) => call(() => void mod.filterClose(docId)),
    adjApply: (docId, values, label, nowMs) => call(() => outcome(mod.adjApply(docId, values, label, nowMs ?? Date.now()))),
    hexApply: (docId, key, params, seed, label, nowMs) =>
      call(() => outcome(mod.hexApply(docId, key, params, seed, label, nowMs ?? Date.now()))),
  };
}

function done(raw: Raw<object>): Outcome<void> {
  const r = outcome(raw);
  return r.ok ? { ok: true, value: undefined } : r;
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
  // Listeners of document events receive the document's record.
  return wrapModule(mod, { resolveDoc: (id) => mod.docRecord(id) ?? { id } });
}
