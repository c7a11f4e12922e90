// The two halves every benchmark runner here needs: the native figures from Google Benchmark's
// JSON, and the same workloads timed as WebAssembly inside Debian's Chromium. A wasm benchmark
// module exports _benchSetup, _benchCount, _benchName, _benchRun(workload, runs) and, where
// workloads have a size, _benchPixels; where they stamp dabs, _benchStamps; where a run can be
// refused, _benchFailed.
import { chromium } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const wasmDir = join(root, "build/wasm");

/** Milliseconds per run of every native benchmark matching `filter`, by its label. */
export function nativeTimes(filter) {
  const json = execFileSync(
    join(root, "build/engine/kindra-bench"),
    [`--benchmark_filter=${filter}`, "--benchmark_format=json"],
    { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 24 },
  );
  const times = new Map();
  for (const b of JSON.parse(json).benchmarks) {
    times.set(b.label, b.real_time * ({ ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit] ?? 1));
  }
  return times;
}

/**
 * Times each workload of build/wasm/`script` in Chromium: batches of at least 10 ms (the page's
 * clock is coarse), repeated for `seconds` and at least three batches; the median batch divided
 * by its runs. Yields [{name, ms, pixels, stamps}] in the module's order.
 */
export async function wasmTimes(script, seconds) {
  // --no-liftoff: compile the module with the optimising tier up front. Otherwise the timed runs
  // can still be executing baseline code while the optimised kernels compile in the background
  // (measured 3-4x slower for the fixed-point kernels on a busy machine).
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--js-flags=--no-liftoff"],
  });
  try {
    const page = await browser.newPage();
    const origin = "http://kindra.bench";
    // Served from disk through request interception, cross-origin isolated.
    await page.route(`${origin}/**`, (route) => {
      const name = new URL(route.request().url()).pathname.slice(1) || "index.html";
      const headers = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };
      if (name === "index.html")
        return route.fulfill({ body: "<!doctype html><title>bench</title>", contentType: "text/html", headers });
      const type = name.endsWith(".wasm") ? "application/wasm" : "text/javascript";
      return route.fulfill({ body: readFileSync(join(wasmDir, name)), contentType: type, headers });
    });
    await page.goto(`${origin}/index.html`);
    return await page.evaluate(
      async ({ script, seconds }) => {
        const create = (await import(`/${script}`)).default;
        const m = await create();
        if (!m._benchSetup()) throw new Error("benchmark setup ran out of memory");
        const out = [];
        for (let w = 0; w < m._benchCount(); w++) {
          m._benchRun(w, 1);  // warm up (and size any scratch surfaces)
          let runs = 1;
          for (;;) {
            const t = performance.now();
            m._benchRun(w, runs);
            if (performance.now() - t >= 10) break;
            runs *= 2;
          }
          const times = [];
          const start = performance.now();
          while (times.length < 3 || performance.now() - start < seconds * 1000) {
            const t = performance.now();
            m._benchRun(w, runs);
            times.push((performance.now() - t) / runs);
          }
          // A run that was refused (out of memory) would be timed as a fast one.
          if (m._benchFailed?.()) throw new Error(`${m.UTF8ToString(m._benchName(w))}: a run failed`);
          times.sort((a, b) => a - b);
          const pixels = m._benchPixels ? m._benchPixels(w) : 0;
          const stamps = m._benchStamps ? m._benchStamps(w) : 0;
          out.push({ name: m.UTF8ToString(m._benchName(w)), ms: times[times.length >> 1], pixels, stamps });
        }
        return out;
      },
      { script, seconds },
    );
  } finally {
    await browser.close();
  }
}
