// Paint under the pen: stamping dabs into the stroke buffer, putting a region of it on the layer,
// and the time from pen-down to the first dab on a document. Run:
// build/engine/kindra-bench --benchmark_filter='Stamp|Flush|PenDown'
#include <benchmark/benchmark.h>

#include "draw/kstroke.h"
#include "model/history.h"
#include "model/tree.h"

namespace {

kindra::Brush softRound(double size) {
  kindra::Brush b = kindra::BRUSH_BASE;
  b.id = "bench-soft";
  b.hard = 0;
  b.size = size;
  b.flow = 20;
  b.spacing = 6;
  return b;
}

// Dabs of `size` px stamped one after another along a loop on a 2000 × 1500 canvas.
void Stamp(benchmark::State& state) {
  const double size = static_cast<double>(state.range(0));
  kindra::BrushLibrary lib;
  kindra::KStroke k(lib);
  auto canvas = kindra::Surface::make(2000, 1500);
  if (!canvas.ok()) return state.SkipWithError("no canvas");
  const kindra::Brush brush = softRound(size);
  auto made = k.standalone(canvas.value(), brush);
  if (!made.ok()) return state.SkipWithError("no stroke");
  kindra::LiveStroke st = std::move(made).value();
  kindra::Dab dab;
  dab.size = size;
  dab.alpha = 0.013;
  int i = 0;
  for (auto _ : state) {
    dab.x = 1000 + 600 * std::cos(i * 0.01);
    dab.y = 750 + 400 * std::sin(i * 0.013);
    ++i;
    if (!k.stamp(st, dab).ok()) return state.SkipWithError("stamp failed");
  }
  state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Stamp)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);

// A 512 × 512 region of a painted stroke buffer put on its canvas, through the paper grain.
void Flush512(benchmark::State& state) {
  kindra::BrushLibrary lib;
  kindra::KStroke k(lib);
  auto canvas = kindra::Surface::make(2000, 1500);
  if (!canvas.ok()) return state.SkipWithError("no canvas");
  kindra::Brush brush = softRound(180);
  brush.grain = "paper";
  brush.grainDepth = 60;
  auto made = k.standalone(canvas.value(), brush);
  if (!made.ok()) return state.SkipWithError("no stroke");
  kindra::LiveStroke st = std::move(made).value();
  kindra::Dab dab;
  dab.size = 180;
  dab.alpha = 0.05;
  for (int x = 700; x <= 1200; x += 12)
    for (int y = 500; y <= 1000; y += 60) {
      dab.x = x, dab.y = y;
      if (!k.stamp(st, dab).ok()) return state.SkipWithError("stamp failed");
    }
  for (auto _ : state) {
    st.ink.dirty = {};
    st.ink.dirty.add(950, 750, 256);
    const kindra::Status flushed = k.withState(st, [&] { return k.flush(); });
    if (!flushed.ok()) return state.SkipWithError("flush failed");
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(Flush512)->Unit(benchmark::kMicrosecond);

// Pen-down on a 3000 × 2000 page: the stroke begins (pool already warm), the first move arrives
// and the next frame puts the first dabs on the layer.
void PenDownToFirstDab(benchmark::State& state) {
  kindra::App app;
  kindra::EventQueue events;
  kindra::NewDocOptions o;
  o.w = 3000, o.h = 2000, o.bg = "#ffffff";
  auto doc = kindra::newDoc(app, o);
  if (!doc.ok()) return state.SkipWithError("no document");
  kindra::pushHistory(*doc.value(), app.prefs, events, "Opened", "new", 1);
  kindra::BrushLibrary lib;
  kindra::KStroke k(lib);
  const kindra::Brush brush = softRound(40);
  kindra::StrokeSettings set;
  k.warmUp("kbrush", doc.value().get());
  const kindra::PenSample pen{1500, 1000, 1500, 1000, 1, 0, 0};
  const kindra::PenSample moves[] = {{1503, 1001, 1503, 1001, 1, 0, 8}, {1506, 1002, 1506, 1002, 1, 0, 16}};
  for (auto _ : state) {
    auto begun = k.begin(app, *doc.value(), kindra::activeL(*doc.value()), pen, brush, kindra::StrokeMode::Paint, set,
                         events);
    if (!begun.ok()) return state.SkipWithError("begin failed");
    for (const kindra::PenSample& m : moves)
      if (!k.input(m).ok()) return state.SkipWithError("input failed");
    auto drawn = k.beforeDraw();
    if (!drawn.ok() || !drawn.value()) return state.SkipWithError("no dab landed");
    state.PauseTiming();
    k.cancel();
    events.drain();
    state.ResumeTiming();
  }
}
BENCHMARK(PenDownToFirstDab)->Unit(benchmark::kMicrosecond);

}  // namespace
