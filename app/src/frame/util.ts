// Small helpers every part of the page uses: text escaping and safe markup, numbers, timing,
// the element builder and identifiers.

const ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

/** Escapes text for use inside markup, attribute values included. */
export function esc(text: unknown): string {
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c] ?? c);
}

const markupBrand: unique symbol = Symbol("markup");

/**
 * Markup the page built itself. Only `html` (which escapes everything it interpolates) and
 * `trustedMarkup` (for the page's own constant markup, such as the icon sheet) make one, so a
 * name read from a file cannot become markup by accident: places that render markup accept a
 * Markup, and plain strings are always shown as text.
 */
export interface Markup {
  readonly [markupBrand]: true;
  readonly value: string;
  toString(): string;
}

function makeMarkup(value: string): Markup {
  return { [markupBrand]: true, value, toString: () => value };
}

export function isMarkup(x: unknown): x is Markup {
  return typeof x === "object" && x !== null && markupBrand in x;
}

/** Wraps markup that is part of the page's own code. Never pass text that came from outside. */
export function trustedMarkup(value: string): Markup {
  return makeMarkup(value);
}

/**
 * Tagged template for markup: html`<b>${name}</b> saved` escapes `name`. Interpolated Markup
 * (from another html`` or an icon) is kept as markup; arrays are joined after the same rule;
 * null, undefined and false interpolate as nothing.
 */
export function html(strings: TemplateStringsArray, ...values: unknown[]): Markup {
  let out = strings[0] ?? "";
  values.forEach((v, i) => {
    out += interpolate(v) + (strings[i + 1] ?? "");
  });
  return makeMarkup(out);
}

function interpolate(v: unknown): string {
  if (v === null || v === undefined || v === false) return "";
  if (isMarkup(v)) return v.value;
  if (Array.isArray(v)) return v.map(interpolate).join("");
  return esc(v);
}

export const clamp = (v: number, a: number, b: number): number => Math.min(b, Math.max(a, v));

export const lerp = (a: number, b: number, t: number): number => a + (b - a) * t;

/** Smoothstep of x between edges a and b: t²(3 − 2t) with t = (x − a)/(b − a) clamped to 0…1. */
export function smooth(a: number, b: number, x: number): number {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
}

/** Trailing debounce: only the last call within `ms` of quiet runs, with its arguments. */
export function debounce<A extends unknown[]>(fn: (...args: A) => void, ms: number): (...args: A) => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (...args: A) => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      fn(...args);
    }, ms);
  };
}

export const sleep = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

/** True on Apple platforms, where shortcuts are shown with the Mac symbols. */
export const isMac: boolean =
  typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform ?? "");

/** Inputs that take no typing (sliders, switches, buttons, colour wells). */
const NOT_TYPING = new Set(["range", "checkbox", "radio", "button", "submit", "reset", "color"]);

/**
 * True when keys pressed in the target are its own: text fields, text areas, lists (whose arrow
 * and letter keys pick an entry) and editable content.
 */
export function isTyping(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement) return !NOT_TYPING.has(target.type);
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

/** Input types that hold text the user can select, cut, copy and paste. */
const TEXT_INPUTS = new Set(["text", "search", "email", "url", "tel", "password", "number"]);

/**
 * True when the target holds editable text: text fields, text areas and editable content. A list
 * (`<select>`) is not one, though it takes keys: it has no text to cut or paste into.
 */
export function isTextEntry(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement) return TEXT_INPUTS.has(target.type) && !target.readOnly && !target.disabled;
  if (target instanceof HTMLTextAreaElement) return !target.readOnly && !target.disabled;
  return target instanceof HTMLElement && target.isContentEditable;
}

const KB = 1024;
const MB = 1048576;
const GB = 1073741824;

/** A byte count for people: "12 KB", "3.4 MB", "1.2 GB" (a unit is used only once n exceeds it). */
export function fmtBytes(n: number): string {
  if (n > GB) return `${(n / GB).toFixed(1)} GB`;
  if (n > MB) return `${(n / MB).toFixed(1)} MB`;
  return `${Math.round(n / KB)} KB`;
}

let uidCounter = 0;

/**
 * A new identifier: "L", a page-wide counter in base 36, then 13 base-36 characters holding 64
 * bits from the platform's cryptographic generator. The counter keeps ids of one page load
 * apart; the random tail keeps ids of different sessions apart, since they are stored in project
 * files and the object store and meet again when those are reopened. The tail has a fixed width,
 * so the counter and the tail can always be told apart.
 */
export function uid(): string {
  uidCounter += 1;
  const r = new Uint32Array(2);
  crypto.getRandomValues(r);
  const bits = (BigInt(r[0] ?? 0) << 32n) | BigInt(r[1] ?? 0);
  return `L${uidCounter.toString(36)}${bits.toString(36).padStart(13, "0")}`;
}

type Child = Node | string | number | null | undefined | false | Child[];

export interface ElementAttrs {
  /** Markup to set as the content; plain text goes through `text`. */
  html?: Markup;
  text?: string | number;
  style?: Partial<CSSStyleDeclaration> | string;
  [name: string]: unknown;
}

/**
 * Builds an element. `spec` is "tag.class.class#id" with every part optional (the tag defaults to
 * div). Attributes named on… become event listeners (onclick → "click"), `html` and `text` set
 * the content, a `style` record is merged into the element's style, other names are set as
 * properties when the element has one and as attributes otherwise (null, undefined and false
 * are skipped). Children may be nodes, text or nested lists; null, undefined and false are skipped.
 */
export function h(spec: string, attrs?: ElementAttrs | null, ...children: Child[]): HTMLElement {
  const m = /^([a-z][a-z0-9-]*)?((?:[.#][\w-]+)*)$/i.exec(spec);
  if (!m) throw new Error(`h: bad element spec "${spec}"`);
  const el = document.createElement(m[1] || "div");
  for (const part of m[2]?.match(/[.#][\w-]+/g) ?? []) {
    if (part[0] === "#") el.id = part.slice(1);
    else el.classList.add(part.slice(1));
  }
  for (const [name, value] of Object.entries(attrs ?? {})) {
    if (value === null || value === undefined || value === false) continue;
    if (name.startsWith("on") && typeof value === "function") {
      el.addEventListener(name.slice(2).toLowerCase(), value as EventListener);
    } else if (name === "html") {
      if (!isMarkup(value)) throw new TypeError("h: `html` takes Markup (use html`` or `text`)");
      el.innerHTML = value.value;
    } else if (name === "text") {
      el.textContent = String(value);
    } else if (name === "class") {
      el.classList.add(...String(value).split(/\s+/).filter(Boolean));
    } else if (name === "style") {
      if (typeof value === "string") el.style.cssText = value;
      else Object.assign(el.style, value);
    } else if (name in el) {
      (el as unknown as Record<string, unknown>)[name] = value;
    } else {
      el.setAttribute(name, value === true ? "" : String(value));
    }
  }
  append(el, children);
  return el;
}

function append(el: HTMLElement, children: Child[]): void {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    if (Array.isArray(c)) append(el, c);
    else el.append(typeof c === "number" ? String(c) : c);
  }
}
