// The stroke pipeline: pen samples to dabs for one brush of each category. Run:
// build/engine/kindra-bench --benchmark_filter='Stroke'
#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "draw/brush.h"
#include "draw/stroke.h"

namespace {

// A 2000-sample scribble across a 2000 × 1500 page: loops with varying pressure, 4 ms apart.
std::vector<kindra::PenSample> scribble() {
  std::vector<kindra::PenSample> out;
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 0.01;
    const double x = 1000 + 800 * std::sin(t * 0.7) + 120 * std::cos(t * 5);
    const double y = 750 + 600 * std::sin(t * 1.1) + 120 * std::sin(t * 5);
    out.push_back({x, y, x, y, 0.5 + 0.4 * std::sin(t * 3), 0.2, i * 4.0});
  }
  return out;
}

// The first brush of the category with this index in KCATS.
void SamplesToDabs(benchmark::State& state) {
  const std::string_view cat = kindra::KCATS[static_cast<std::size_t>(state.range(0))].first;
  const kindra::Brush* brush = nullptr;
  for (const kindra::Brush& b : kindra::KBRUSHES)
    if (b.cat == cat) {
      brush = &b;
      break;
    }
  if (!brush) return state.SkipWithError("no brush in this category");
  state.SetLabel(brush->id);
  const auto samples = scribble();
  std::size_t dabs = 0;
  for (auto _ : state) {
    kindra::StrokeSetup setup;
    setup.size = brush->size;
    setup.maps = kindra::symmetryMaps("off", 0, false);
    kindra::StrokeState s(*brush, setup);
    for (std::size_t i = 0; i < samples.size(); ++i) s.input(samples[i], i == 0);
    s.finish();
    dabs = s.dabs().size();
    benchmark::DoNotOptimize(s.dabs().data());
  }
  state.counters["dabs"] = static_cast<double>(dabs);
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs * state.iterations()), benchmark::Counter::kIsRate);
}
// Categories 1…9 of KCATS: sketch to erase.
BENCHMARK(SamplesToDabs)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond);

// Stamping speed is measured with the raster workloads (raster_workloads.h), natively and as wasm.

}  // namespace
