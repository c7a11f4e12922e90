// The compositing workloads as plain exported functions, for run_composite_bench.mjs to time in
// Chromium. Timing happens in the page (performance.now); this side only runs the work.
#include <emscripten/emscripten.h>

#include <new>

#include "composite_workloads.h"

namespace {
kindra::bench::CompositeWorkloads* workloads = nullptr;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int benchSetup() {
  if (workloads == nullptr) workloads = new (std::nothrow) kindra::bench::CompositeWorkloads;
  return workloads != nullptr && workloads->ready();
}

EMSCRIPTEN_KEEPALIVE int benchCount() { return kindra::bench::kCompositeWorkloadCount; }

EMSCRIPTEN_KEEPALIVE const char* benchName(int w) {
  return kindra::bench::compositeWorkloadName(static_cast<kindra::bench::CompositeWorkload>(w));
}

EMSCRIPTEN_KEEPALIVE void benchRun(int w, int times) {
  for (int i = 0; i < times; ++i) workloads->run(static_cast<kindra::bench::CompositeWorkload>(w));
}
}
