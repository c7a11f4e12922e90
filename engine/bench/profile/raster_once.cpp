// Runs one raster workload once after a warm-up run, for instruction counts under callgrind:
//   valgrind --tool=callgrind --toggle-collect=measuredRun build/engine/kindra-raster-once 1
// counts only the second run (the first makes bands private and touches pages). The workload
// numbers are those of raster_workloads.h. An optional second argument repeats the measured run
// that many times (for sampling profilers such as perf).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "raster_workloads.h"

[[gnu::noinline]] void measuredRun(kindra::bench::RasterWorkloads& all, kindra::bench::Workload w) { all.run(w); }

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <workload 0..%d> [repeats]\n", argv[0], kindra::bench::kWorkloadCount - 1);
    return 2;
  }
  const int w = std::atoi(argv[1]);
  if (w < 0 || w >= kindra::bench::kWorkloadCount) return 2;
  const auto workload = static_cast<kindra::bench::Workload>(w);
  kindra::bench::RasterWorkloads all;
  all.run(workload);
  const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
  for (int i = 0; i < repeats; ++i) measuredRun(all, workload);
  std::printf("%s: %lld pixels\n", kindra::bench::workloadName(workload),
              static_cast<long long>(kindra::bench::workloadPixels(workload)));
  return 0;
}
