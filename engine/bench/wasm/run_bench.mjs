// Times the raster workloads natively (build/engine/kindra-bench) and as WebAssembly inside
// Debian's Chromium (build/wasm/kindra-bench-wasm.{js,wasm}), then prints one table with each
// workload's time, its ratio to a memcpy of the same destination size, and wasm/native.
//
//   node engine/bench/wasm/run_bench.mjs        (`make bench` builds both first)
import { chromium } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const wasmDir = join(root, "build/wasm");

// Native: Google Benchmark's JSON, console table passed through on stderr.
const nativeJson = execFileSync(
  join(root, "build/engine/kindra-bench"),
  ["--benchmark_filter=runWorkload", "--benchmark_format=json"],
  { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 24 },
);
const native = new Map();
for (const b of JSON.parse(nativeJson).benchmarks) {
  const ms = b.real_time * ({ ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit] ?? 1);
  native.set(b.label, ms);
}

// WebAssembly: served from disk through request interception, cross-origin isolated.
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  // --no-liftoff: compile the module with the optimising tier up front. Otherwise the timed runs
  // can still be executing baseline code while the optimised kernels compile in the background
  // (measured 3-4x slower for the fixed-point kernels on a busy machine).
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
  const create = (await import("/kindra-bench-wasm.js")).default;
  const m = await create();
  if (!m._benchSetup()) throw new Error("benchmark setup ran out of memory");
  const out = [];
  for (let w = 0; w < m._benchCount(); w++) {
    m._benchRun(w, 1);  // warm up
    // Batches of at least 10 ms (the page's clock is coarse), repeated for half a second and at
    // least three batches; report the median batch divided by its runs.
    let runs = 1;
    for (;;) {
      const t = performance.now();
      m._benchRun(w, runs);
      if (performance.now() - t >= 10) break;
      runs *= 2;
    }
    const times = [];
    const start = performance.now();
    while (times.length < 3 || performance.now() - start < 500) {
      const t = performance.now();
      m._benchRun(w, runs);
      times.push((performance.now() - t) / runs);
    }
    times.sort((a, b) => a - b);
    out.push({ name: m.UTF8ToString(m._benchName(w)), ms: times[times.length >> 1], pixels: m._benchPixels(w) });
  }
  return out;
});
await browser.close();

// Each workload's memcpy is the one before it with the same pixel count.
const memcpyFor = (rows, r) => rows.find((x) => x.name.startsWith("memcpy") && x.pixels === r.pixels);
const fmt = (v, d = 2) => (v === undefined || !Number.isFinite(v) ? "-" : v.toFixed(d));
const ms = (v) => (v === undefined ? "-" : v.toPrecision(3));
const pad = (s, n) => String(s).padEnd(n);
// wasm/native against the widest native kernels (AVX2 where present) and against the native
// 128-bit ones, the vector width WebAssembly has.
console.log(
  "\n" + pad("workload", 36) + pad("native ms", 11) + pad("x memcpy", 10) + pad("wasm ms", 10) + pad("x memcpy", 10) +
    pad("wasm/native", 13) + pad("native-128 ms", 15) + "wasm/native-128",
);
for (const r of wasm) {
  const n = native.get(r.name);
  const n128 = native.get(`${r.name} [128-bit]`);
  const m = memcpyFor(wasm, r);
  const nm = native.get(m.name);
  const isCopy = r.name.startsWith("memcpy");
  console.log(
    pad(r.name, 36) + pad(ms(n), 11) + pad(isCopy ? "" : fmt(n / nm, 1), 10) + pad(ms(r.ms), 10) +
      pad(isCopy ? "" : fmt(r.ms / m.ms, 1), 10) + pad(fmt(r.ms / n, 2), 13) +
      pad(isCopy ? "" : ms(n128), 15) + (isCopy ? "" : fmt(r.ms / n128, 2)),
  );
}
