// Builds the app tree the shell embeds: build/app/{index.html, css/, js/, engine/}.
// The engine's kindra-engine.{js,wasm} come from the WebAssembly build in build/wasm.
import { build } from "esbuild";
import { cpSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(root, "build", "app");
const wasmDir = join(root, "build", "wasm");

for (const f of ["kindra-engine.js", "kindra-engine.wasm"]) {
  if (!existsSync(join(wasmDir, f))) {
    console.error(`missing ${join(wasmDir, f)}: build the WebAssembly engine first (make wasm)`);
    process.exit(1);
  }
}

// Start clean so files removed from the sources leave the embedded tree too.
rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, "engine"), { recursive: true });

for (const f of ["index.html", "manifest.webmanifest"]) cpSync(join(root, "app", f), join(out, f));
for (const dir of ["css", "icons", "kindra-icons"]) {
  cpSync(join(root, "app", dir), join(out, dir), { recursive: true });
}
for (const f of ["kindra-engine.js", "kindra-engine.wasm"]) {
  cpSync(join(wasmDir, f), join(out, "engine", f));
}

await build({
  entryPoints: [join(root, "app", "src", "main.ts")],
  outdir: join(out, "js"),
  bundle: true,
  format: "esm",
  target: "es2022",
  sourcemap: true,
  minify: true,
  logLevel: "warning",
});
