// Times the raster workloads natively (build/engine/kindra-bench) and as WebAssembly inside
// Debian's Chromium (build/wasm/kindra-bench-wasm.{js,wasm}), then prints one table with each
// workload's time, its ratio to a memcpy of the same destination size, and wasm/native.
//
//   node engine/bench/wasm/run_bench.mjs        (`make bench` builds both first)
import { nativeTimes, wasmTimes } from "./timing.mjs";

const native = nativeTimes("runWorkload");
const wasm = await wasmTimes("kindra-bench-wasm.js", 0.5);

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
  // Stamping has no memcpy beside it: its ratio columns stay empty.
  const m = memcpyFor(wasm, r);
  const nm = m ? native.get(m.name) : undefined;
  const isCopy = r.name.startsWith("memcpy");
  console.log(
    pad(r.name, 36) + pad(ms(n), 11) + pad(isCopy ? "" : fmt(n / nm, 1), 10) + pad(ms(r.ms), 10) +
      pad(isCopy || !m ? "" : fmt(r.ms / m.ms, 1), 10) + pad(fmt(r.ms / n, 2), 13) +
      pad(isCopy ? "" : ms(n128), 15) + (isCopy ? "" : fmt(r.ms / n128, 2)),
  );
}

// Dabs per second for the stamping workloads.
for (const r of wasm.filter((x) => x.stamps > 0)) {
  const n = native.get(r.name);
  const rate = (t) => (t === undefined ? "-" : Math.round((r.stamps * 1000) / t).toLocaleString("en"));
  console.log(`${pad(r.name, 36)}native ${rate(n)} stamps/s, wasm ${rate(r.ms)} stamps/s`);
}
