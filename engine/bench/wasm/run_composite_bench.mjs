// Times the compositing workloads natively (build/engine/kindra-bench, BM_Composite) and as
// WebAssembly inside Debian's Chromium (build/wasm/kindra-composite-bench-wasm.{js,wasm}), then
// prints one table with each workload's time in both and wasm/native.
//
//   node engine/bench/wasm/run_composite_bench.mjs        (`make bench` builds both first)
import { nativeTimes, wasmTimes } from "./timing.mjs";

const native = nativeTimes("BM_Composite");
const wasm = await wasmTimes("kindra-composite-bench-wasm.js", 1);

const pad = (s, n) => String(s).padEnd(n);
const ms = (v) => (v === undefined ? "-" : v.toPrecision(3));
console.log("\n" + pad("workload", 44) + pad("native ms", 11) + pad("wasm ms", 10) + "wasm/native");
for (const r of wasm) {
  const n = native.get(r.name);
  console.log(pad(r.name, 44) + pad(ms(n), 11) + pad(ms(r.ms), 10) + (n ? (r.ms / n).toFixed(2) : "-"));
}
