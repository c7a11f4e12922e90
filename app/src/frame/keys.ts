// The keyboard: one dispatcher for key presses anywhere on the page. Handlers registered with
// `addKeyHandler` (overlays, search, workspace keys) see a key first; then the dispatcher's
// steps run in order, from "a dialog is open" down to tool letters.
import { App, DEFAULT_BG, DEFAULT_FG, Hooks } from "./app";
import { Bus } from "./bus";
import { Commands } from "./commands";
import { Menus } from "./menus";
import { isBusy } from "./messages";
import { clamp, isTyping } from "./util";

/** Shifted characters fold back to their key, so shortcuts are written unshifted. */
const FOLD: Readonly<Record<string, string>> = { "+": "=", _: "-", "{": "[", "}": "]", ":": ";", '"': "'", "|": "\\" };

/** The combination of a key press in the keymap's form: "Ctrl+Alt+Shift+S", "Space", "Ctrl+Shift+]". */
export function combo(e: KeyboardEvent): string {
  let out = "";
  if (e.ctrlKey || e.metaKey) out += "Ctrl+";
  if (e.altKey) out += "Alt+";
  if (e.shiftKey) out += "Shift+";
  let key = e.key === " " ? "Space" : e.key;
  if (key.length === 1) key = FOLD[key] ?? key.toUpperCase();
  return out + key;
}

/** The brush size after ] (grow) or [ (shrink), within 1…1000. */
export function nextSize(size: number, grow: boolean): number {
  return grow ? clamp(Math.round(size * 1.15) + 1, 1, 1000) : clamp(Math.round(size / 1.15) - 1, 1, 1000);
}

const ARROWS: Readonly<Record<string, [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

const earlyHandlers: ((e: KeyboardEvent) => boolean)[] = [Menus.key];

/** Adds a handler that sees every key press before the dispatcher; true means it used the key. */
export function addKeyHandler(handler: (e: KeyboardEvent) => boolean): void {
  earlyHandlers.push(handler);
}

function setSpace(on: boolean): void {
  App.space = on;
  document.documentElement.classList.toggle("space-hand", on);
}

function pickTool(letter: string, shift: boolean): void {
  const tools = Hooks.tools;
  if (!tools) return;
  const candidates = tools.candidates(letter);
  if (candidates.length === 0) return;
  const at = candidates.indexOf(App.toolId);
  if (at >= 0) {
    if (!shift) return;
    const next = candidates[(at + 1) % candidates.length] as string;
    tools.select(next);
    tools.cycled?.(next);
    return;
  }
  const first = candidates[0] as string;
  const last = tools.lastInGroup(first);
  tools.select(last !== undefined && candidates.includes(last) ? last : first);
}

/** The dispatcher for one key press. */
export function onKeyDown(e: KeyboardEvent): void {
  // Work under the busy overlay is reading or changing the document: no key starts another
  // command or reaches a tool until it is done. Shortcuts are still kept from the browser, so
  // Ctrl+S cannot open the browser's own save dialog meanwhile.
  if (isBusy()) {
    if (Commands.forKey(combo(e)) !== undefined) e.preventDefault();
    return;
  }
  for (const handler of earlyHandlers) {
    if (handler(e)) {
      e.preventDefault();
      return;
    }
  }
  if (Hooks.modalOpen()) return;
  if (isTyping(e.target)) return;
  if (e.key === "Escape" && Menus.isOpen()) {
    e.preventDefault();
    Menus.close();
    return;
  }
  if (App.doc && Hooks.tools?.onKey(e)) return;
  if (e.key === " " && !e.ctrlKey && !e.metaKey && !e.altKey) {
    e.preventDefault();
    if (!e.repeat) setSpace(true);
    return;
  }

  const key = combo(e);
  // The paste event decides what Ctrl+V pastes.
  if (key === "Ctrl+V") return;
  const id = Commands.forKey(key);
  const done = (): void => e.preventDefault();
  if (id !== undefined) {
    done();
    Commands.run(id);
    return;
  }
  if (key === "Ctrl+`") {
    done();
    Hooks.nextTab();
    return;
  }
  // Only a bare Backspace or Delete clears: with a modifier they mean something else or nothing.
  if (key === "Backspace" || key === "Delete") {
    if (App.doc && Commands.has("edit.clear")) {
      done();
      Commands.run("edit.clear");
    }
    return;
  }
  if (e.key === "?") {
    done();
    if (Commands.has("help.keys")) Commands.run("help.keys");
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey) return;

  const arrow = ARROWS[e.key];
  if (arrow) {
    if (App.doc && (App.toolId === "move" || Hooks.hasSelection(App.doc))) {
      done();
      const step = e.shiftKey ? 10 : 1;
      Hooks.nudge(arrow[0] * step, arrow[1] * step);
    }
    return;
  }
  if (key === "X" || key === "D") {
    done();
    [App.fg, App.bg] = key === "X" ? [App.bg, App.fg] : [DEFAULT_FG, DEFAULT_BG];
    Bus.emit("colors");
    return;
  }
  if (key === "[" || key === "]") {
    const size = Hooks.tools?.size();
    if (size !== undefined) {
      done();
      Hooks.tools?.setSize(nextSize(size, key === "]"));
    }
    return;
  }
  if (key === "H") {
    const tools = Hooks.tools;
    if (!tools) return;
    done();
    if (App.toolId !== "hand") {
      App.beforeHand = App.toolId;
      tools.select("hand");
    } else if (App.beforeHand !== undefined) {
      tools.select(App.beforeHand);
    }
    return;
  }
  const letter = /^(Shift\+)?([A-Z])$/.exec(key);
  if (letter) {
    done();
    pickTool((letter[2] as string).toLowerCase(), letter[1] !== undefined);
  }
}

function onKeyUp(e: KeyboardEvent): void {
  if (e.key === " " && App.space) setSpace(false);
}

/**
 * Starts listening to the keyboard. Leaving the window also lets go of the space bar, since its
 * release happens elsewhere and would leave the hand tool stuck.
 */
export function installKeys(): void {
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", () => {
    if (App.space) setSpace(false);
  });
}
