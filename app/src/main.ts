// Start page entry: builds the page, starts the frame, then loads the engine; documents can open
// once it answers.
import { installElixirs } from "./chrome/elixirs";
import { startBrushes } from "./draw/brushes";
import { loadKIN } from "./draw/kin";
import { installToolStrip } from "./draw/strip";
import { installBrushTools } from "./draw/tools";
import { loadEngine } from "./engine";
import { installProjectFiles } from "./files/io";
import { buildLayout, engineReady, init, log } from "./frame";
import { engineFailed } from "./frame/docs";
import { installStage, loadPrefs } from "./model";
import { installSelection } from "./model/selection";

const layout = buildLayout(document.body);
init(layout);
installProjectFiles();

async function boot(): Promise<void> {
  const status = layout.engineStatus;
  try {
    const engine = await loadEngine();
    loadPrefs(engine);
    engineReady(engine);
    installStage(layout.docArea, engine);
    installSelection(engine);
    installElixirs(engine);
    loadKIN();
    installBrushTools(engine);
    installToolStrip(layout.options, engine);
    startBrushes(engine).catch((err: unknown) => log(`The personal brushes could not be loaded: ${String(err)}`));
    const info = engine.info();
    status.textContent = `Engine ${info.version} ready (zlib ${info.zlib}, libpng ${info.libpng})`;
    status.dataset.state = "ready";
    log(status.textContent);
  } catch (err) {
    status.textContent = `The engine could not start: ${err instanceof Error ? err.message : String(err)}`;
    status.dataset.state = "failed";
    log(status.textContent);
    engineFailed(status.textContent);
  }
}

void boot();

// The page's bus and engine, reachable as exports of this module rather than as globals: the
// developer console and the end-to-end tests get them with import("/js/main.js"), which yields
// this same module instance.
export { App, Bus, Commands, Hooks, LOG, Menus, store } from "./frame";
export { loadPrefs, paperOf, requestDraw, savePrefs, TOOLS, VIEW, ViewHooks } from "./model";
export { loadEngine };
