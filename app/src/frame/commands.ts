// The command registry: every user action that is not a direct manipulation on the canvas is a
// command with a name pair, an optional shortcut and a function. Menus, context menus and keys
// all run commands through `Commands.run`, which applies the same guards and error reporting.
import { App, Hooks } from "./app";
import type { DocRef } from "./bus";
import { NOT_IN_KINDRA } from "./edition";
import { Menus } from "./menus";
import { log, toast } from "./messages";
import { isMac } from "./util";

export interface Command {
  /** Witchy name, shown unless Dizediv mode is on. */
  fun: string;
  /** Plain name. */
  plain: string;
  /** Shortcut ("Ctrl+Alt+Shift+S", "F1", "/"), or "" for none. */
  key: string;
  /** Receives the active document (null when none is open) and any extra arguments. */
  run: (doc: DocRef | null, ...args: unknown[]) => unknown;
  /** Needs an open document. */
  doc: boolean;
  /** Needs a selection in the active document. */
  sel: boolean;
  /** Its result shows as a check mark in menus. */
  check?: () => boolean;
  /** False disables the command. */
  when?: (doc: DocRef | null) => boolean;
  /** Runs without first committing an active free transform. */
  duringTransform: boolean;
}

export type CommandOptions = Partial<Pick<Command, "doc" | "sel" | "check" | "when" | "duringTransform">>;

export const GUARD_NO_DOC = "Open or summon a scroll first.";
export const GUARD_NO_SEL = "Make a ward (selection) first.";
export const FAIL_PREFIX = "Something went wrong: ";
export const FAIL_MS = 6000;

/**
 * Keys that belong to one command alone: another command declaring one of them is registered
 * without a key. Free transform keeps Ctrl+Alt+T, as the Edit menu and the help advertise.
 */
const KEY_OWNERS: ReadonlyMap<string, string> = new Map([["Ctrl+Alt+T", "edit.transform"]]);

/** A shortcut in the keymap's form: a single-character final key is upper-cased. */
export function normKey(key: string): string {
  const cut = key.lastIndexOf("+", key.length - 2);
  const last = key.slice(cut + 1);
  return key.slice(0, cut + 1) + (last.length === 1 ? last.toUpperCase() : last);
}

/** A shortcut as shown: with the Mac symbols on Apple platforms, as written elsewhere. */
export function prettyKey(key: string, mac: boolean = isMac): string {
  if (!mac) return key;
  return key.replace("Ctrl+", "⌘").replace("Alt+", "⌥").replace("Shift+", "⇧");
}

const list = new Map<string, Command>();
let keymap: Map<string, string> | null = null;
const loggedClashes = new Set<string>();

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

function fail(id: string, text: string, shown: string): void {
  toast(shown, FAIL_MS);
  log(`${id}: ${text}`);
}

export const Commands = {
  list: list as ReadonlyMap<string, Command>,

  /** Registers a command; an id defined again replaces its record. */
  def(id: string, record: Partial<Command> & Pick<Command, "fun" | "plain" | "run">): void {
    let key = record.key ?? "";
    const owner = KEY_OWNERS.get(normKey(key));
    if (owner !== undefined && owner !== id) key = "";
    list.set(id, { doc: true, sel: false, duringTransform: false, ...record, key });
    keymap = null;
    showCommandControlsSoon();
  },

  has(id: string): boolean {
    return list.has(id);
  },

  /**
   * Whether a control for the command is shown: it is registered and this edition offers it.
   * Menus, buttons and cards all follow this one rule, so nothing visible runs a command that
   * does not exist yet.
   */
  offered(id: string): boolean {
    return list.has(id) && !NOT_IN_KINDRA.has(id);
  },

  /** False when the id is unknown, its document or selection is missing, or `when` says no. */
  enabled(id: string): boolean {
    const c = list.get(id);
    if (!c) return false;
    const doc = App.doc;
    if (c.doc && !doc) return false;
    if (c.sel && !(doc && Hooks.hasSelection(doc))) return false;
    return c.when ? c.when(doc) !== false : true;
  },

  /**
   * Runs a command with its guards. Open menus close first. A failure, thrown or asynchronous,
   * is shown for 6000 ms and logged as "id: message"; nothing escapes to the caller.
   */
  run(id: string, ...args: unknown[]): void {
    const c = list.get(id);
    if (!c) {
      console.warn(`No command "${id}" is registered.`);
      return;
    }
    Menus.close();
    const doc = App.doc;
    if (c.doc && !doc) {
      toast(GUARD_NO_DOC);
      return;
    }
    if (c.sel && !(doc && Hooks.hasSelection(doc))) {
      toast(GUARD_NO_SEL);
      return;
    }
    try {
      Hooks.beforeRun(id);
      if (id !== "edit.undo") {
        if (!c.duringTransform && Hooks.transformActive()) Hooks.commitTransform();
        if (Hooks.textEditing()) Hooks.commitText();
      }
      const result = c.run(doc, ...args);
      if (result instanceof Promise) {
        result.catch((err: unknown) => {
          console.error(err);
          fail(id, message(err), message(err));
        });
      }
    } catch (err) {
      console.error(err);
      fail(id, message(err), FAIL_PREFIX + message(err));
    }
  },

  /**
   * The command a normalised shortcut runs, or undefined. The map is built from the registered
   * commands on first use after any change; when two commands declare one key, the later one
   * takes it and the clash is logged. The photo edition's commands take no key.
   */
  forKey(combo: string): string | undefined {
    if (!keymap) keymap = buildKeymap();
    return keymap.get(combo);
  },

  /** Forgets the keymap so the next key press builds it from the commands as they are now. */
  rekey(): void {
    keymap = null;
  },
};

/**
 * Ties a button to the command it runs: clicking runs it through `Commands.run`, and the button
 * stays hidden until the command is offered (commands of later parts register after the page is
 * built).
 */
export function commandControl<T extends HTMLElement>(el: T, id: string): T {
  el.dataset.command = id;
  el.hidden = !Commands.offered(id);
  el.addEventListener("click", () => Commands.run(id));
  return el;
}

let showQueued = false;

/** Shows the controls whose command now exists, once for a burst of registrations. */
function showCommandControlsSoon(): void {
  if (showQueued || typeof document === "undefined") return;
  showQueued = true;
  queueMicrotask(() => {
    showQueued = false;
    for (const el of document.querySelectorAll<HTMLElement>("[data-command]"))
      el.hidden = !Commands.offered(el.dataset.command ?? "");
  });
}

function buildKeymap(): Map<string, string> {
  const map = new Map<string, string>();
  for (const [id, c] of list) {
    if (!c.key || NOT_IN_KINDRA.has(id)) continue;
    const key = normKey(c.key);
    const before = map.get(key);
    if (before !== undefined && !loggedClashes.has(`${key}|${before}|${id}`)) {
      loggedClashes.add(`${key}|${before}|${id}`);
      log(`Shortcut ${key} is declared by ${before} and ${id}; ${id} takes it.`);
    }
    map.set(key, id);
  }
  return map;
}

/** Registers a command: id, witchy name, plain name, shortcut, function and flags. */
export function C(
  id: string,
  fun: string,
  plain: string,
  key: string,
  run: Command["run"],
  options: CommandOptions = {},
): void {
  Commands.def(id, { fun, plain, key, run, ...options });
}
