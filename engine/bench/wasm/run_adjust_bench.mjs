// Times the adjustment, filter and resampling workloads natively (build/engine/kindra-bench,
// BM_Adjust) and as WebAssembly inside Debian's Chromium
// (build/wasm/kindra-adjust-bench-wasm.{js,wasm}), then prints one table with each workload's
// time in both, its target and wasm/native.
//
//   node engine/bench/wasm/run_adjust_bench.mjs        (`make bench` builds both first)
import { nativeTimes, wasmTimes } from "./timing.mjs";

// Targets in ms, native / WebAssembly, for a 4000×3000 layer.
const targets = new Map([
  ["applyAdjust tone + hue + saturation + warmth", [80, 160]],
  ["applyAdjust tone curve alone", [25, 50]],
  // The dialog's whole preview call: the layer's bands copied and adjusted at full size, limited
  // and shown; it is the same work as the line above plus the copy.
  ["the same adjustment previewed", [80, 160]],
  ["Mist (blur) radius 6", [200, 400]],
  ["Mist (blur) radius 150", [400, 800]],
  ["Crisp Sight (sharpen) 80 %, radius 1.2", [200, 400]],
  ["resampleCanvas to 8000×6000 photo", [1500, 3000]],
]);

const native = nativeTimes("BM_Adjust");
const wasm = await wasmTimes("kindra-adjust-bench-wasm.js", 3);

const pad = (s, n) => String(s).padEnd(n);
const ms = (v) => (v === undefined ? "-" : v.toPrecision(3));
console.log("\n" + pad("workload", 46) + pad("native ms", 11) + pad("wasm ms", 10) + pad("target", 13) + "wasm/native");
for (const r of wasm) {
  const n = native.get(r.name);
  const t = targets.get(r.name);
  console.log(
    pad(r.name, 46) + pad(ms(n), 11) + pad(ms(r.ms), 10) + pad(t ? `${t[0]} / ${t[1]}` : "-", 13) +
      (n ? (r.ms / n).toFixed(2) : "-"),
  );
}
