// The shared foundations every other part of the page builds on.
export { App, DEFAULT_BG, DEFAULT_FG, Hooks, type AppState, type DocEntry, type FrameHooks, type PanelEntry, type Picture, type ToolHooks } from "./app";
export { Bus, EventBus, type BusEventName, type BusEvents, type DocRef, type Measure } from "./bus";
export { C, type Command, type CommandOptions, Commands, normKey, prettyKey } from "./commands";
export { type DialogButton, type DialogOptions, dialogOpen, modal, promptNumber } from "./dialog";
export { anyDirty, closeDoc, closeEach, cycleDoc, dupDoc, moveDoc, openDoc, record, switchDoc, useEngine } from "./docs";
export { handleDrop, pasteRoute, planDrop, samePicture } from "./drop";
export { EDITION, editionStart, kinKeep, NOT_IN_KINDRA, PANELS_NOT_IN_KINDRA, Profile, setWorkspace, tierAllowsPanel } from "./edition";
export { applyChrome, applyUiScale, buildLayout, engineReady, init, type Layout, PAGE_TITLE } from "./init";
export { dlgNewDoc, freshDrawing, newDocument } from "./newdoc";
export { cycleScreen, toggleFull, togglePanels } from "./screen";
export { type RecentCard, type RecoveryCard, renderStart, StartSources } from "./start";
export { moonLine, moonPhase, renderStatus, undoTips } from "./status";
export { renderTabs, TAB_DRAG_TYPE } from "./tabs";
export { DB_NAME, DB_VERSION, IDB, familyRange, type StoreName } from "./idb";
export { icon, ICON_IDS } from "./icons";
export { addKeyHandler, combo, installKeys, nextSize } from "./keys";
export {
  type Anchor,
  buildMenus,
  contributeMenus,
  getRecent,
  insertAt,
  installMenus,
  type Menu,
  type MenuEntry,
  type MenuItem,
  MENUS,
  Menus,
  openRecent,
  type RecentRecord,
  recentMenu,
} from "./menus";
export { BUSY_TEXT, busy, busyWhile, LOG, LOG_LIMIT, log, TOAST_MS, toast } from "./messages";
export { nm, nmT, VOCAB } from "./names";
export { REVOKE_MS, saveBlob, type SaveBytes } from "./save";
export { STORE_KEY, store, type StoreSetOptions } from "./store";
export {
  clamp,
  debounce,
  esc,
  fmtBytes,
  h,
  html,
  isMac,
  isMarkup,
  lerp,
  type Markup,
  sleep,
  smooth,
  trustedMarkup,
  uid,
} from "./util";
