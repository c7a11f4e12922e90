// Telling the user things: the message log (background work reports here), the toast strip
// (operations the user started report here) and the busy overlay.
//
// Messages are plain text unless they are Markup made by html`` (which escapes what it
// interpolates): names that come from files, such as a layer or brush name, are shown as text.
import { Bus } from "./bus";
import { clamp, isMarkup, type Markup, sleep } from "./util";

/** At most this many lines are kept; adding one more drops the oldest. */
export const LOG_LIMIT = 300;

/** The message log, oldest line first: "[" + local time of day + "] " + message. */
export const LOG: string[] = [];

/** Appends a line to the log and emits the `log` event with it. */
export function log(message: string): void {
  const line = `[${new Date().toLocaleTimeString()}] ${message}`;
  LOG.push(line);
  if (LOG.length > LOG_LIMIT) LOG.splice(0, LOG.length - LOG_LIMIT);
  Bus.emit("log", line);
}

export const TOAST_MS = 3200;

let toastTimer: ReturnType<typeof setTimeout> | undefined;

function overlay(id: string, build: () => HTMLElement): HTMLElement {
  const found = document.getElementById(id);
  if (found) return found;
  const el = build();
  el.id = id;
  document.body.append(el);
  return el;
}

function toastStrip(): HTMLElement {
  return overlay("toast", () => {
    const el = document.createElement("div");
    el.className = "toast";
    el.setAttribute("role", "status");
    el.setAttribute("aria-live", "polite");
    el.hidden = true;
    return el;
  });
}

/** Sets an element's content: plain text as text, Markup as markup. */
function setContent(el: HTMLElement, message: string | Markup): void {
  if (isMarkup(message)) el.innerHTML = message.value;
  else el.textContent = message;
}

/**
 * Shows a message in the toast strip for `ms` milliseconds. A new toast replaces the one showing
 * and restarts the timer. Text is shown as text; pass html`` for markup.
 */
export function toast(message: string | Markup, ms: number = TOAST_MS): void {
  const el = toastStrip();
  setContent(el, message);
  el.hidden = false;
  if (toastTimer !== undefined) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = undefined;
    el.hidden = true;
  }, ms);
}

export const BUSY_TEXT = "Working…";

function busyOverlay(): HTMLElement {
  return overlay("busy", () => {
    const el = document.createElement("div");
    el.className = "busy";
    el.hidden = true;
    el.setAttribute("role", "alert");
    el.setAttribute("aria-busy", "true");
    el.innerHTML =
      '<div class="busy-box"><div class="busy-spinner"></div><p class="busy-text"></p>' +
      '<div class="busy-bar" hidden><div class="busy-fill"></div></div></div>';
    return el;
  });
}

/** True while the busy overlay shows. */
export function isBusy(): boolean {
  const el = document.getElementById("busy");
  return el !== null && !el.hidden;
}

/**
 * busy() hides the busy overlay. busy(text) shows it with the text; with a fraction (0…1) it also
 * shows a progress bar round(fraction × 100) percent wide, without one the bar is hidden.
 */
export function busy(text?: string, fraction?: number): void {
  const el = busyOverlay();
  if (text === undefined) {
    el.hidden = true;
    return;
  }
  const label = el.querySelector<HTMLElement>(".busy-text");
  const bar = el.querySelector<HTMLElement>(".busy-bar");
  const fill = el.querySelector<HTMLElement>(".busy-fill");
  if (label) label.textContent = text || BUSY_TEXT;
  if (bar && fill) {
    bar.hidden = fraction === undefined;
    if (fraction !== undefined) fill.style.width = `${Math.round(clamp(fraction, 0, 1) * 100)}%`;
  }
  el.hidden = false;
}

/**
 * Shows the busy overlay with `text`, waits 30 ms so the browser paints it before the work
 * starts, runs `action`, and hides the overlay whether the action succeeded or failed. Yields the
 * action's result or rethrows its failure.
 */
export async function busyWhile<T>(text: string, action: () => Promise<T> | T): Promise<T> {
  busy(text);
  try {
    await sleep(30);
    return await action();
  } finally {
    busy();
  }
}
