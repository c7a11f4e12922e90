// The shared foundations every other part of the page builds on.
export { Bus, EventBus, type BusEventName, type BusEvents, type DocRef, type Measure } from "./bus";
export { DB_NAME, DB_VERSION, IDB, familyRange, type StoreName } from "./idb";
export { icon, ICON_IDS } from "./icons";
export { BUSY_TEXT, busy, busyWhile, LOG, LOG_LIMIT, log, TOAST_MS, toast } from "./messages";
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
