// The shared foundations every other part of the page builds on.
export { App, DEFAULT_BG, DEFAULT_FG, Hooks, type AppState, type DocEntry, type FrameHooks, type PanelEntry, type ToolHooks } from "./app";
export { Bus, EventBus, type BusEventName, type BusEvents, type DocRef, type Measure } from "./bus";
export { C, type Command, type CommandOptions, Commands, normKey, prettyKey } from "./commands";
export { EDITION, kinKeep, NOT_IN_KINDRA, PANELS_NOT_IN_KINDRA } from "./edition";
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
export { installScreen } from "./screen";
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
