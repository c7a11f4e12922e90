// Generated tips and grains, and the brush look-ups every dab makes. Run:
// build/engine/kindra-bench --benchmark_filter='Brush|Generate'
#include <benchmark/benchmark.h>

#include "draw/library.h"
#include "draw/tips.h"

namespace {

// Every built-in tip and grain made afresh, as the first strokes of a session make them.
void GenerateAllTipsAndGrains(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view id : kindra::kTipIds) benchmark::DoNotOptimize(kindra::generateTip(id));
    for (std::string_view id : kindra::kGrainIds) benchmark::DoNotOptimize(kindra::generateGrain(id));
  }
}
BENCHMARK(GenerateAllTipsAndGrains)->Unit(benchmark::kMillisecond);

// A built-in with an override, as brushNow resolves it for every dab.
void BrushByIdWithOverride(benchmark::State& state) {
  kindra::BrushLibrary lib;
  (void)lib.setBrushProp("gpen", "size", 20);
  kindra::EventQueue events;
  lib.loadMyBrushes(kindra::Json::parse(R"([{"id":"my-a"},{"id":"my-b"},{"id":"my-c"}])"), {}, events);
  for (auto _ : state) benchmark::DoNotOptimize(lib.brushById("gpen"));
}
BENCHMARK(BrushByIdWithOverride);

void BrushNow(benchmark::State& state) {
  kindra::BrushLibrary lib;
  lib.setSettings(kindra::Json{{"kbrush", "oil"}}, kindra::Json::object());
  for (auto _ : state) benchmark::DoNotOptimize(&lib.brushNow("kbrush"));
}
BENCHMARK(BrushNow);

}  // namespace
