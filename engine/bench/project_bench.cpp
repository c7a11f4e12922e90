// Project files: saving and opening a 4000 × 3000 document with 10 painted layers. Saving uses
// the studio's encoder (canvasPNG, the fast PNG level), and for comparison the small level; the
// composite is current, as the viewport keeps it.
// Run: build/engine/kindra-bench --benchmark_filter=Project
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "files/png.h"
#include "files/project.h"
#include "model/composite.h"

namespace {

using namespace kindra;

struct Scene {
  App app;
  std::unique_ptr<Document> doc;
};

// Each layer: soft colour fields over part of the canvas, transparent elsewhere, with fine
// variation, as painted layers have.
Surface painted(int w, int h, int seed) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  const double cx = w * (0.2 + 0.06 * seed), cy = h * (0.3 + 0.04 * seed), r = w * 0.3;
  (void)s.beginWrite(0, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy) / r;
      std::uint8_t* p = row.data() + std::size_t(x) * 4;
      const unsigned grain = unsigned(x * 7 + y * 13 + seed * 31) % 5;
      p[0] = std::uint8_t(128 + 100 * std::sin(x * 0.004 + seed) + grain);
      p[1] = std::uint8_t(128 + 100 * std::cos(y * 0.003 + seed));
      p[2] = std::uint8_t((x + y + seed * 20) / 28 % 256);
      p[3] = d < 1 ? std::uint8_t(255 * (1 - d * d)) : 0;
    }
    std::copy(row.begin(), row.end(), s.writableRow(y));
  }
  return s;
}

Scene& scene() {
  static Scene* s = [] {
    auto* sc = new Scene;
    NewDocOptions o;
    o.w = 4000, o.h = 3000;
    sc->doc = newDoc(sc->app, o).value();
    sc->doc->root.children[0].canvas = painted(4000, 3000, 0);
    for (int i = 1; i < 10; ++i) {
      Layer l = newLayer(sc->app, LayerKind::Raster);
      l.canvas = painted(4000, 3000, i);
      sc->doc->root.children.push_back(std::move(l));
    }
    (void)renderDoc(sc->app, *sc->doc);
    return sc;
  }();
  return *s;
}

void BM_ProjectSave(benchmark::State& state) {
  Scene& s = scene();
  const PngEncoder small = [](const Surface& sf) { return encodePng(sf, PngLevel::Small); };
  const PngEncoder& encoder = state.range(0) ? small : PngEncoder(canvasPNG);
  std::size_t size = 0;
  for (auto _ : state) {
    auto blob = projectBlob(s.app, *s.doc, encoder);
    if (!blob.ok()) state.SkipWithError(blob.error().c_str());
    else size = blob.value().size();
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_ProjectSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ProjectOpen(benchmark::State& state) {
  Scene& s = scene();
  const Bytes blob = projectBlob(s.app, *s.doc).value();
  for (auto _ : state) {
    auto doc = readProject(s.app, blob, "bench.gpell");
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
