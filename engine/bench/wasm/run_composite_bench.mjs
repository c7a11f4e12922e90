// Times the compositing workloads natively (build/engine/kindra-bench, BM_Composite) and as
// WebAssembly inside Debian's Chromium (build/wasm/kindra-composite-bench-wasm.{js,wasm}), then
// prints one table with each workload's time in both and wasm/native.
//
//   node engine/bench/wasm/run_composite_bench.mjs        (`make bench` builds both first)
import { chromium } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const wasmDir = join(root, "build/wasm");

const nativeJson = execFileSync(
  join(root, "build/engine/kindra-bench"),
  ["--benchmark_filter=BM_Composite", "--benchmark_format=json"],
  { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 24 },
);
const native = new Map();
for (const b of JSON.parse(nativeJson).benchmarks) {
  const ms = b.real_time * ({ ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit] ?? 1);
  native.set(b.label, ms);
}

// --no-liftoff: see run_bench.mjs; the optimised code is compiled before anything is timed.
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--js-flags=--no-liftoff"],
});
const page = await browser.newPage();
const origin = "http://kindra.bench";
await page.route(`${origin}/**`, (route) => {
  const name = new URL(route.request().url()).pathname.slice(1) || "index.html";
  const headers = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };
  if (name === "index.html")
    return route.fulfill({ body: "<!doctype html><title>bench</title>", contentType: "text/html", headers });
  const type = name.endsWith(".wasm") ? "application/wasm" : "text/javascript";
  return route.fulfill({ body: readFileSync(join(wasmDir, name)), contentType: type, headers });
});
await page.goto(`${origin}/index.html`);
const wasm = await page.evaluate(async () => {
  const create = (await import("/kindra-composite-bench-wasm.js")).default;
  const m = await create();
  if (!m._benchSetup()) throw new Error("benchmark setup ran out of memory");
  const out = [];
  for (let w = 0; w < m._benchCount(); w++) {
    m._benchRun(w, 1);  // warm up (and size the scratch surfaces)
    // Batches of at least 10 ms, repeated for a second and at least three batches; the median
    // batch divided by its runs.
    let runs = 1;
    for (;;) {
      const t = performance.now();
      m._benchRun(w, runs);
      if (performance.now() - t >= 10) break;
      runs *= 2;
    }
    const times = [];
    const start = performance.now();
    while (times.length < 3 || performance.now() - start < 1000) {
      const t = performance.now();
      m._benchRun(w, runs);
      times.push((performance.now() - t) / runs);
    }
    times.sort((a, b) => a - b);
    out.push({ name: m.UTF8ToString(m._benchName(w)), ms: times[times.length >> 1] });
  }
  return out;
});
await browser.close();

const pad = (s, n) => String(s).padEnd(n);
const ms = (v) => (v === undefined ? "-" : v.toPrecision(3));
console.log("\n" + pad("workload", 44) + pad("native ms", 11) + pad("wasm ms", 10) + "wasm/native");
for (const r of wasm) {
  const n = native.get(r.name);
  console.log(pad(r.name, 44) + pad(ms(n), 11) + pad(ms(r.ms), 10) + (n ? (r.ms / n).toFixed(2) : "-"));
}
