// The raster workloads as plain exported functions, for run_bench.mjs to time in Chromium.
// Timing happens in the page (performance.now); this side only runs the work.
#include <emscripten/emscripten.h>

#include <new>

#include "raster_workloads.h"

namespace {
kindra::bench::RasterWorkloads* workloads = nullptr;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int benchSetup() {
  if (workloads == nullptr) workloads = new (std::nothrow) kindra::bench::RasterWorkloads;
  return workloads != nullptr;
}

EMSCRIPTEN_KEEPALIVE int benchCount() { return kindra::bench::kWorkloadCount; }

EMSCRIPTEN_KEEPALIVE const char* benchName(int w) {
  return kindra::bench::workloadName(static_cast<kindra::bench::Workload>(w));
}

EMSCRIPTEN_KEEPALIVE double benchPixels(int w) {
  return double(kindra::bench::workloadPixels(static_cast<kindra::bench::Workload>(w)));
}

EMSCRIPTEN_KEEPALIVE int benchStamps(int w) {
  return kindra::bench::workloadStamps(static_cast<kindra::bench::Workload>(w));
}

EMSCRIPTEN_KEEPALIVE void benchRun(int w, int times) {
  for (int i = 0; i < times; ++i) workloads->run(static_cast<kindra::bench::Workload>(w));
}
}
