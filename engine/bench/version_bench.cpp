#include <benchmark/benchmark.h>

#include "base/version.h"

// Keeps the benchmark executable honest until the raster kernels bring real workloads.
static void BM_EngineInfo(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kindra::engineInfo());
}
BENCHMARK(BM_EngineInfo);
