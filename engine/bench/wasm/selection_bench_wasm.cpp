// The selection workloads as plain exported functions, for run_selection_bench.mjs to time in
// Chromium. Timing happens in the page (performance.now); this side only runs the work.
#include <emscripten/emscripten.h>

#include <new>

#include "selection_workloads.h"

namespace {
kindra::bench::SelectionWorkloads* workloads = nullptr;
bool failed = false;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int benchSetup() {
  if (workloads == nullptr) workloads = new (std::nothrow) kindra::bench::SelectionWorkloads;
  return workloads != nullptr && workloads->ready();
}

EMSCRIPTEN_KEEPALIVE int benchCount() { return kindra::bench::kSelectionWorkloadCount; }

EMSCRIPTEN_KEEPALIVE const char* benchName(int w) {
  return kindra::bench::selectionWorkloadName(static_cast<kindra::bench::SelectionWorkload>(w));
}

EMSCRIPTEN_KEEPALIVE void benchRun(int w, int times) {
  for (int i = 0; i < times; ++i)
    if (!workloads->run(static_cast<kindra::bench::SelectionWorkload>(w))) failed = true;
}

// Non-zero once any run failed (out of memory), so the runner does not report a refusal's time.
EMSCRIPTEN_KEEPALIVE int benchFailed() { return failed; }
}
