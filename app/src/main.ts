// Start page entry: loads the engine and says whether it is ready. The studio's chrome is
// built on top of this as its modules arrive.
import { loadEngine } from "./engine";

async function boot(): Promise<void> {
  const status = document.getElementById("engine-status");
  if (!status) return;
  try {
    const engine = await loadEngine();
    const info = engine.info();
    status.textContent = `Engine ${info.version} ready (zlib ${info.zlib}, libpng ${info.libpng})`;
    status.dataset.state = "ready";
  } catch (err) {
    status.textContent = `The engine could not start: ${err instanceof Error ? err.message : String(err)}`;
    status.dataset.state = "failed";
  }
}

void boot();
