// Screen modes: standard, panels hidden, and panels hidden in full screen; and full screen on
// its own. Hiding the panels hides the docks, the toolbox, the options bar, the banner and the
// status bar (the style sheet does that from the body's class).
import { C } from "./commands";
import { toast } from "./messages";

export const SCREEN_TOASTS = [
  "Standard screen",
  "Panels hidden — press F again for full screen",
  "Full moon — press F to return",
] as const;

let mode: 0 | 1 | 2 = 0;

export function screenMode(): number {
  return mode;
}

function fullscreen(): boolean {
  return document.fullscreenElement != null;
}

function setFull(on: boolean): void {
  if (on === fullscreen()) return;
  const asked = on ? document.documentElement.requestFullscreen?.() : document.exitFullscreen?.();
  // A refusal (no user gesture, no platform support) leaves the window as it is.
  asked?.catch(() => {});
}

function setPanels(hidden: boolean): void {
  document.body.classList.toggle("panels-hidden", hidden);
}

/** Steps standard → panels hidden → full screen → standard, with a toast for each. */
export function cycleScreen(): void {
  mode = ((mode + 1) % 3) as 0 | 1 | 2;
  setPanels(mode > 0);
  setFull(mode === 2);
  toast(SCREEN_TOASTS[mode]);
}

export function toggleFull(): void {
  setFull(!fullscreen());
}

export function togglePanels(): void {
  setPanels(!document.body.classList.contains("panels-hidden"));
}

/** Registers `view.mode` (F), `view.panels` (Tab) and `view.full` (F11). */
export function installScreen(): void {
  C("view.mode", "Next Screen Mode", "Cycle screen modes", "F", cycleScreen, { doc: false });
  C("view.panels", "Hide / Show Panels", "Toggle panels", "Tab", togglePanels, { doc: false });
  C("view.full", "Full Moon", "Full screen", "F11", toggleFull, { doc: false });
}
