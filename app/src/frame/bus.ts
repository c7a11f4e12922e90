// The event bus that lets parts of the page hear about each other's changes without knowing
// each other. Synchronous and ordered; listeners stay for the life of the page.

/**
 * The page's handle on an open document, as events carry it. The document record of the model
 * extends this; until a part registers how engine document ids map to records, events from the
 * engine carry just the id.
 */
export interface DocRef {
  readonly id: string;
}

/** A measuring-tool result: distance in document pixels and angle in degrees. */
export interface Measure {
  d: number;
  ang: number;
}

/**
 * Every event and the arguments its listeners receive. Payload types that belong to parts not
 * built yet (pointer samples, the wet-paint state, latency records) are `unknown` here and
 * narrowed by their owners.
 */
export interface BusEvents {
  /** The set of open documents or the active one changed, or a document was saved. */
  docs: [];
  /** The layer list or a layer's properties changed. */
  layers: [doc: DocRef];
  /** The selection changed. */
  selection: [doc: DocRef];
  /** The history list or position changed. */
  history: [doc: DocRef];
  /** The view transform changed. */
  zoom: [doc: DocRef];
  /** The paper's rotation on screen changed. */
  rotate: [doc: DocRef];
  /** Document pixels changed and must be composited again. */
  render: [doc: DocRef];
  /** The active tool changed. */
  tool: [toolId: string];
  /** The foreground or background colour changed. */
  colors: [];
  /** Preferences were saved. */
  prefs: [];
  /** Pointer position over the canvas; no argument when the pointer left. */
  cursor: [sample?: unknown];
  /** Context click on the canvas. */
  canvasMenu: [event: PointerEvent | MouseEvent];
  /** Measuring-tool result, or nothing when the measurement was cleared. */
  measure: [result?: Measure];
  /** The recent-files list changed. */
  recent: [];
  /** The recent-colours list changed. */
  recentColors: [];
  /** The brush library changed. */
  kbrushes: [];
  /** Wet paint started (with its state) or ended (no argument). */
  wet: [state?: unknown];
  /** A safety copy of the document was written. */
  safety: [doc: DocRef];
  /** A latency measurement finished. */
  laglab: [record: unknown];
  /** A line was added to the message log (the line as stored). */
  log: [line: string];
  /** The engine has something to tell the user, such as a layer it cannot draw (told once). */
  notice: [text: string];
}

export type BusEventName = keyof BusEvents;

type Listener<A extends unknown[]> = (...args: A) => void;

export class EventBus<E extends { [K in keyof E]: unknown[] }> {
  private readonly listeners = new Map<keyof E, Listener<never[]>[]>();

  /** Adds a listener; it stays for the life of the bus. */
  on<K extends keyof E>(name: K, listener: Listener<E[K]>): void {
    let list = this.listeners.get(name);
    if (!list) this.listeners.set(name, (list = []));
    list.push(listener as unknown as Listener<never[]>);
  }

  /**
   * Calls every listener of `name` now, in the order they were added. A listener that throws is
   * reported on the console and the others still run. Listeners added while the event is being
   * delivered hear only later emits.
   */
  emit<K extends keyof E>(name: K, ...args: E[K]): void {
    const list = this.listeners.get(name);
    if (!list) return;
    for (const listener of list.slice()) {
      try {
        (listener as unknown as Listener<E[K]>)(...args);
      } catch (err) {
        console.error(`A listener of the "${String(name)}" event failed:`, err);
      }
    }
  }
}

/** The page's one bus. */
export const Bus = new EventBus<BusEvents>();
