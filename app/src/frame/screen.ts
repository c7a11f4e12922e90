// Full screen for the studio's window.
import { C } from "./commands";

/** Registers `view.full`: F11 enters full screen, or leaves it. */
export function installScreen(): void {
  C(
    "view.full",
    "Full Moon",
    "Full screen",
    "F11",
    () => (document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen()),
    { doc: false },
  );
}
