// History: the cost of a push and of undo/redo in a large document, and the memory 50 small
// strokes on a 12-megapixel layer hold. Run: build/engine/kindra-bench --benchmark_filter=History
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "model/history.h"

namespace {

using namespace kindra;

constexpr int kLayers = 200, kSteps = 200;

struct Scene {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;
  double clock = 0;
};

// A 2000 × 1500 document with 200 layers of 256 × 256 and a full history of 200 steps.
Scene& largeDocument() {
  static Scene* scene = [] {
    auto* s = new Scene;
    s->app.prefs.set("historyStates", kSteps);
    s->app.prefs.set("memoryMB", 16000);
    NewDocOptions o;
    o.w = 2000, o.h = 1500;
    s->doc = newDoc(s->app, o).value();
    for (int i = 1; i < kLayers; ++i) {
      Layer l = newLayer(s->app, LayerKind::Raster);
      l.canvas = Surface::make(256, 256).value();
      l.x = (i * 37) % 1700, l.y = (i * 53) % 1200;
      s->doc->root.children.push_back(std::move(l));
    }
    for (int i = 0; i < kSteps; ++i) pushHistory(*s->doc, s->app.prefs, s->events, "Brush", "brush", s->clock += 1);
    s->events.drain();
    return s;
  }();
  return *scene;
}

void dot(Layer& layer, int x, int y, int side) {
  std::vector<std::uint8_t> px(std::size_t(side) * side * 4, 128);
  (void)cow(layer)->writePixels({x, y, side, side}, px.data());
}

// One stroke's worth of history: a dot on one layer, then the push (which also trims the
// oldest step and measures the history's memory).
void BM_HistoryPush200Layers200Steps(benchmark::State& state) {
  Scene& s = largeDocument();
  int i = 0;
  for (auto _ : state) {
    Layer& l = s.doc->root.children[std::size_t(1 + i++ % (kLayers - 1))];
    dot(l, i % 200, i % 200, 8);
    pushHistory(*s.doc, s.app.prefs, s.events, "Brush", "brush", s.clock += 1);
    s.events.drain();
  }
  state.counters["steps"] = double(s.doc->history.size());
}
BENCHMARK(BM_HistoryPush200Layers200Steps)->Unit(benchmark::kMicrosecond);

void BM_HistoryUndoRedo200Layers(benchmark::State& state) {
  Scene& s = largeDocument();
  for (auto _ : state) {
    undo(*s.doc, s.events);
    redo(*s.doc, s.events);
    s.events.drain();
  }
}
BENCHMARK(BM_HistoryUndoRedo200Layers)->Unit(benchmark::kMicrosecond);

void BM_HistoryBytes200Layers200Steps(benchmark::State& state) {
  Scene& s = largeDocument();
  for (auto _ : state) benchmark::DoNotOptimize(historyBytes(*s.doc));
}
BENCHMARK(BM_HistoryBytes200Layers200Steps)->Unit(benchmark::kMicrosecond);

double residentMB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * 4096 / 1048576;
}

// A measurement, not a timing: 50 strokes, each touching a 64 × 64 area somewhere on a
// 4000 × 3000 layer, each followed by a push. Reports what the history holds against the
// layer's own size, and the process's resident memory before and after.
void BM_HistoryMemory50StrokesOn4000x3000(benchmark::State& state) {
  for (auto _ : state) {
    const double rssBefore = residentMB();
    App app;
    app.prefs.set("historyStates", 60);  // every step kept
    EventQueue events;
    NewDocOptions o;
    o.w = 4000, o.h = 3000, o.bg = "#ffffff";
    auto doc = newDoc(app, o).value();
    double clock = 0;
    pushHistory(*doc, app.prefs, events, "Opened", "open", clock += 1);
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
      dot(doc->root.children[0], int(rng() % 3936), int(rng() % 2936), 64);
      pushHistory(*doc, app.prefs, events, "Brush", "brush", clock += 1);
    }
    const double layerMB = 4000.0 * 3000 * 4 / 1048576;
    const double historyMB = double(historyBytes(*doc)) / 1048576;
    state.counters["layerMB"] = layerMB;
    state.counters["historyMB"] = historyMB;
    state.counters["xLayer"] = historyMB / layerMB;
    state.counters["rssGrowthMB"] = residentMB() - rssBefore;
    state.counters["steps"] = double(doc->history.size());
  }
}
BENCHMARK(BM_HistoryMemory50StrokesOn4000x3000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
