// The browser's own context menu offers Back, Reload and Print, and Reload throws away every open
// document's view; the studio keeps it only where it helps: in editable text (cut, copy, paste,
// spelling), not on lists or sliders, and everywhere in debug mode, which the shell turns on by
// adding `debug` to the page's address when TARNEL_DEBUG is set.
import { isTextEntry } from "./util";

/** Debug mode: the page's address carries `debug`, whatever its value. */
export function debugMode(search: string = location.search): boolean {
  return new URLSearchParams(search).has("debug");
}

/** Whether the browser may show its own menu for a context click on this target. */
export function browserMenuAllowed(target: EventTarget | null, debug: boolean): boolean {
  return debug || isTextEntry(target);
}

/**
 * Refuses the browser's menu outside editable text. It listens last (window, bubbling), so the
 * studio's own menus, which cancel the event themselves, are not affected.
 */
export function installBrowserMenuGuard(debug: boolean = debugMode()): void {
  window.addEventListener("contextmenu", (e) => {
    if (!browserMenuAllowed(e.target, debug)) e.preventDefault();
  });
}
