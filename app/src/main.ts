// Start page entry: loads the engine and says whether it is ready. The studio's chrome is
// built on top of this as its modules arrive.
import { loadEngine } from "./engine";
import { Bus, installKeys, installMenus, installScreen, log } from "./frame";
import { loadPrefs } from "./model";

async function boot(): Promise<void> {
  const status = document.getElementById("engine-status");
  if (!status) return;
  try {
    const engine = await loadEngine();
    loadPrefs(engine);
    const info = engine.info();
    status.textContent = `Engine ${info.version} ready (zlib ${info.zlib}, libpng ${info.libpng})`;
    status.dataset.state = "ready";
    log(status.textContent);
  } catch (err) {
    status.textContent = `The engine could not start: ${err instanceof Error ? err.message : String(err)}`;
    status.dataset.state = "failed";
    log(status.textContent);
  }
}

void boot();

// The frame: commands, the menu bar and the keyboard. Until the viewport exists, the canvas
// area raises the canvas context menu itself.
installScreen();
const menubar = document.getElementById("menubar");
if (menubar) installMenus(menubar);
installKeys();
document.getElementById("canvas-area")?.addEventListener("contextmenu", (e) => Bus.emit("canvasMenu", e));

// The page's bus and engine, reachable as exports of this module rather than as globals: the
// developer console and the end-to-end tests get them with import("/js/main.js"), which yields
// this same module instance.
export { App, Bus, Commands, Hooks, LOG, Menus, store } from "./frame";
export { loadPrefs, savePrefs } from "./model";
export { loadEngine };
