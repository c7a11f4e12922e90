// The page's shared state that commands and keys read, and the hooks through which later parts
// (documents, selections, tools, panels, transforms, text) tell the frame about themselves. Until
// a part fills its hook in, the frame behaves as if that part had nothing to offer: no document,
// no selection, no tools, no panels.
import type { DocRef } from "./bus";

/**
 * The page's state record. Only the fields the frame itself reads or writes are declared here;
 * the parts that own documents and tools add theirs (module augmentation of `AppState`).
 */
export interface AppState {
  /** The active document, or null when none is open. */
  doc: DocRef | null;
  /** The open documents in tab order. */
  docs: DocRef[];
  /** Id of the active tool. */
  toolId: string;
  /** Foreground and background colours, "#rrggbb". */
  fg: string;
  bg: string;
  /** The space bar is held: the hand tool stands in for the active tool. */
  space: boolean;
  /** The tool to return to when the hand key is pressed again. */
  beforeHand?: string;
}

export const DEFAULT_FG = "#e7e5e4";
export const DEFAULT_BG = "#0c0a09";

export const App: AppState = {
  doc: null,
  docs: [],
  toolId: "move",
  fg: DEFAULT_FG,
  bg: DEFAULT_BG,
  space: false,
};

/** What the key dispatcher asks of the tool registry. */
export interface ToolHooks {
  /** The active tool's key handler; true when it consumed the key. */
  onKey(e: KeyboardEvent): boolean;
  /** The active tool's `size` option, or undefined when it has none. */
  size(): number | undefined;
  /** Stores a new size for the active tool, saves the tool options and redraws them. */
  setSize(size: number): void;
  /** The visible tools picked by this lower-case letter, in toolbox group order. */
  candidates(letter: string): string[];
  /** The tool last used in the toolbox group of `toolId`, if any. */
  lastInGroup(toolId: string): string | undefined;
  /** Makes a tool active (sets `App.toolId` and emits `tool`). */
  select(toolId: string): void;
  /** Shift+letter cycled onto this tool (the marquee and lasso flip their shape here). */
  cycled?(toolId: string): void;
}

/** A dock panel as the Window menu lists it. */
export interface PanelEntry {
  id: string;
  fun: string;
  plain: string;
  hidden: boolean;
}

/** An open document as the Window menu lists it. */
export interface DocEntry {
  doc: DocRef;
  name: string;
  dirty: boolean;
}

export interface FrameHooks {
  /** True when the document has a selection. */
  hasSelection(doc: DocRef): boolean;
  /** A free transform is in progress; `commitTransform` applies it. */
  transformActive(): boolean;
  commitTransform(): void;
  /** Text is being edited on the canvas; `commitText` applies it. */
  textEditing(): boolean;
  commitText(): void;
  /** Runs before every command, after its guards (wet paint dries here). */
  beforeRun(id: string): void;
  /** A modal dialog is open; it handles its own keys. */
  modalOpen(): boolean;
  /** Moves the active layer or the selection by whole pixels. */
  nudge(dx: number, dy: number): void;
  /** Switches to the next document tab. */
  nextTab(): void;
  /** The dock panels in registry order, and showing or hiding one. */
  panels(): PanelEntry[];
  togglePanel(id: string): void;
  /** The open documents in tab order, and switching to one. */
  docs(): DocEntry[];
  switchDoc(doc: DocRef): void;
  /** Opens files as documents; absent until file opening exists (the recent list needs it). */
  openFiles?(files: File[]): void;
  /** The tool registry; null until tools exist. */
  tools: ToolHooks | null;

  // Document lifecycle: what the frame asks of the parts that save, recover, show and fill
  // documents. Each is absent until its part exists, and the frame says so instead of pretending.
  /** Saves the document as a project; true once the file is written, false when cancelled. */
  saveProject?(doc: DocRef): Promise<boolean>;
  /** Forgets the document's recovery copy. */
  dropRecovery?(doc: DocRef): void;
  /** The active tool hears that the active document is about to change. */
  docChanged?(): void;
  /** Fits a document's view to the window, and refits a fitted one (only when it is fitted). */
  fitView?(doc: DocRef): void;
  refitView?(doc: DocRef): void;
  /** The view's zoom of a document (1 = 100 %). */
  zoom?(doc: DocRef): number;
  /** The view draws a new frame: the chrome around it changed and with it the view's area. */
  redrawView?(): void;
  /** Mask painting is on for the document's active layer. */
  maskEditing?(doc: DocRef): boolean;
  /** The selection's bounds in document pixels, or null without a selection. */
  selectionBounds?(doc: DocRef): { x: number; y: number; w: number; h: number } | null;
  /** Places files into the active document as layers. */
  placeFiles?(files: File[]): void;
  /** Imports brush files and palette files. */
  importBrushes?(files: File[]): void;
  importPalettes?(files: File[]): void;
  /** The studio's own clipboard pixels (straight RGBA), or null when it holds none. */
  clipPixels?(): Picture | null;
  /** Pastes the studio's own clipboard at its copied position. */
  pasteClip?(): void;
  /** Adds a decoded picture to the document as a new layer with this name. */
  addPictureLayer?(doc: DocRef, picture: Picture, name: string): void;
  /** Opens a decoded picture as a new document with this name and history label. */
  openPicture?(picture: Picture, name: string, label: string): void;
}

/** Pixels as the page exchanges them: straight RGBA rows. */
export interface Picture {
  w: number;
  h: number;
  data: Uint8ClampedArray;
}

export const Hooks: FrameHooks = {
  hasSelection: () => false,
  transformActive: () => false,
  commitTransform: () => {},
  textEditing: () => false,
  commitText: () => {},
  beforeRun: () => {},
  modalOpen: () => false,
  nudge: () => {},
  nextTab: () => {},
  panels: () => [],
  togglePanel: () => {},
  docs: () => [],
  switchDoc: () => {},
  tools: null,
};
