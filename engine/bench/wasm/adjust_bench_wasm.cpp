// The adjustment, filter and resampling workloads as plain exported functions, for
// run_adjust_bench.mjs to time in Chromium. Timing happens in the page (performance.now); this
// side only runs the work.
#include <emscripten/emscripten.h>

#include <new>

#include "adjust_workloads.h"

namespace {
kindra::bench::AdjustWorkloads* workloads = nullptr;
bool failed = false;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int benchSetup() {
  if (workloads == nullptr) workloads = new (std::nothrow) kindra::bench::AdjustWorkloads;
  return workloads != nullptr && workloads->ready();
}

EMSCRIPTEN_KEEPALIVE int benchCount() { return kindra::bench::kAdjustWorkloadCount; }

EMSCRIPTEN_KEEPALIVE const char* benchName(int w) {
  return kindra::bench::adjustWorkloadName(static_cast<kindra::bench::AdjustWorkload>(w));
}

EMSCRIPTEN_KEEPALIVE void benchRun(int w, int times) {
  for (int i = 0; i < times; ++i)
    if (!workloads->run(static_cast<kindra::bench::AdjustWorkload>(w))) failed = true;
}

// Non-zero once any run failed (out of memory), so the runner does not report a refusal's time.
EMSCRIPTEN_KEEPALIVE int benchFailed() { return failed; }
}
