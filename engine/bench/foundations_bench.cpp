// Blur, distance map and PNG encoding on 12-megapixel layers. Run: build/engine/kindra-bench
// --benchmark_filter='Blur|Chamfer|Png'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/chamfer.h"
#include "files/png.h"
#include "raster/blur_canvas.h"
#include "raster/surface.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A painted layer: a few hundred soft-edged strokes of flat colour along wandering paths on a
// transparent ground, the kind of content a layer holds (not noise).
const kindra::Surface& paintedLayer() {
  // Built once on first call from a fixed seed, so every benchmark and every run sees the same 48
  // MB picture.
  static const kindra::Surface layer = [] {
    std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4, 0);
    std::mt19937 rng(2024);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (int stroke = 0; stroke < 300; ++stroke) {
      const std::uint8_t colour[3] = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
      const double radius = uni(4, 30);
      double x = uni(0, kW), y = uni(0, kH), heading = uni(0, 6.28);
      // 300 strokes of 40 steps, each step 25 px long with the heading turning by at most 0.4 rad.
      for (int step = 0; step < 40; ++step) {
        heading += uni(-0.4, 0.4);
        const double nx = x + std::cos(heading) * 25, ny = y + std::sin(heading) * 25;
        // The segment's bounding box, widened by the radius plus one pixel and clipped to the
        // canvas.
        const int x0 = std::max(0, int(std::min(x, nx) - radius - 1)), x1 = std::min(kW - 1, int(std::max(x, nx) + radius + 1));
        const int y0 = std::max(0, int(std::min(y, ny) - radius - 1)), y1 = std::min(kH - 1, int(std::max(y, ny) + radius + 1));
        for (int py = y0; py <= y1; ++py)
          for (int qx = x0; qx <= x1; ++qx) {
            // Distance to the segment, turned into soft coverage over the last 1.5 px.
            const double dx = nx - x, dy = ny - y;
            // The projection onto the segment, clamped to its ends; the denominator is about 625
            // (a 25 px step squared), never zero.
            const double t = std::clamp(((qx - x) * dx + (py - y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double d = std::hypot(qx - (x + t * dx), py - (y + t * dy));
            // For example, radius 10 and d = 9.25 give cover 0.5 and alpha 128; within radius −
            // 1.5 the cover is full.
            const double cover = std::clamp((radius - d) / 1.5, 0.0, 1.0);
            std::uint8_t* p = &px[(std::size_t(py) * kW + qx) * 4];
            const auto a = std::uint8_t(std::lround(cover * 255));
            // Keeps whichever stroke covers a pixel more, instead of blending, so overlaps stay
            // flat colour.
            if (a > p[3]) p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = a;
          }
        x = nx, y = ny;
      }
    }
    kindra::Surface s = kindra::Surface::make(kW, kH).value();
    (void)s.writePixels({0, 0, kW, kH}, px.data());
    return s;
  }();
  return layer;
}

void BM_BlurCanvas(benchmark::State& state) {
  const kindra::Surface& layer = paintedLayer();
  // Run at sigma 5 and 50.
  const double sigma = double(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kindra::blurCanvas(layer, sigma).ok());
  // Counting pixels reports throughput in pixels per second alongside the time.
  state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
}
BENCHMARK(BM_BlurCanvas)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Chamfer(benchmark::State& state) {
  const kindra::Surface& layer = paintedLayer();
  std::vector<std::uint8_t> alpha(std::size_t(kW) * kH);
  // The alpha plane is pulled out once, before timing, so only the distance map is measured.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) alpha[std::size_t(y) * kW + x] = layer.row(y)[x * 4 + 3];
  // Arg 0: a fresh plane each time (allocation and first touch included); 1: the plane reused.
  kindra::FloatPlane out;
  for (auto _ : state) {
    if (state.range(0) == 0) benchmark::DoNotOptimize(kindra::chamfer(alpha, kW, kH, 64).ok());
    else benchmark::DoNotOptimize(kindra::chamfer(alpha, kW, kH, 64, true, out).ok());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
  state.SetLabel(state.range(0) == 0 ? "fresh plane" : "reused plane");
}
BENCHMARK(BM_Chamfer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state) {
  const kindra::Surface& layer = paintedLayer();
  const auto level = state.range(0) == 0 ? kindra::PngLevel::Fast : kindra::PngLevel::Small;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = kindra::encodePng(layer, level);
    // Keeps the size from the last iteration, or 0 if encoding failed.
    bytes = png.ok() ? png.value().size() : 0;
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
  // Decimal megabytes of the encoded file.
  state.counters["MB"] = double(bytes) / 1e6;
  state.SetLabel(level == kindra::PngLevel::Fast ? "fast" : "small");
}
BENCHMARK(BM_PngEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecode(benchmark::State& state) {
  // Encoded once, before timing, at the fast level, so only decoding is measured.
  const auto png = kindra::encodePng(paintedLayer(), kindra::PngLevel::Fast);
  for (auto _ : state) benchmark::DoNotOptimize(kindra::decodePng(png.value()).ok());
  state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
