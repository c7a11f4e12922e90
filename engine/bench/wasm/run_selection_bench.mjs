// Times the selection workloads natively (build/engine/kindra-bench, BM_Selection) and as
// WebAssembly inside Debian's Chromium (build/wasm/kindra-selection-bench-wasm.{js,wasm}), then
// prints one table with each workload's time in both, its target and wasm/native.
//
//   node engine/bench/wasm/run_selection_bench.mjs        (`make bench` builds both first)
import { nativeTimes, wasmTimes } from "./timing.mjs";

// Targets in ms, native / WebAssembly, for a 4000×3000 document.
const targets = new Map([
  ["selection rect added + makeSel + outline", [40, 80]],
  ["colour region contiguous, tolerance 32", [80, 160]],
  ["selection grow 50", [80, 160]],
  ["selection feather 25", [150, 300]],
]);

const native = nativeTimes("BM_Selection");
const wasm = await wasmTimes("kindra-selection-bench-wasm.js", 2);

const pad = (s, n) => String(s).padEnd(n);
const ms = (v) => (v === undefined ? "-" : v.toPrecision(3));
console.log("\n" + pad("workload", 44) + pad("native ms", 11) + pad("wasm ms", 10) + pad("target", 11) + "wasm/native");
for (const r of wasm) {
  const n = native.get(r.name);
  const t = targets.get(r.name);
  console.log(
    pad(r.name, 44) + pad(ms(n), 11) + pad(ms(r.ms), 10) + pad(t ? `${t[0]} / ${t[1]}` : "-", 11) +
      (n ? (r.ms / n).toFixed(2) : "-"),
  );
}
