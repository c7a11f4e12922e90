/*
 * Tests the pixel filters sharpenID and addNoise against checks computed here, and the hex table
 * (hexes, findHex, runHex) that drives them by key with slider values. Pixels come from the seeded
 * randomPixels helper. surfaceFrom turns them into a Surface, and readAll reads them back so
 * results can be compared byte for byte.
 */
#include "model/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/blur.h"
#include "raster/blur_canvas.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::randomPixels;
using test::readAll;
using test::surfaceFrom;

TEST(Sharpen, HaloGuardKeepsEveryValueInsideItsNeighbourhood) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // Pictures one and two pixels wide or high repeat their edges on both sides.
    const int w = seed <= 6 ? 31 : seed == 7 ? 1 : 2, h = seed <= 6 ? 22 : 9;
    const bool opaque = seed % 2 == 0;
    const auto px = randomPixels(w, h, seed, opaque);
    Surface s = surfaceFrom(w, h, px);
    // The last argument turns on the halo guard. With it, every colour channel must stay between
    // the minimum and maximum of its 3 × 3 neighbourhood, and alpha must stay unchanged.
    ASSERT_TRUE(sharpenID(s, 3.0, 1.0 + seed * 0.7, true).ok());
    const auto out = readAll(s);
    EXPECT_NE(out, px);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (std::size_t(y) * w + x) * 4;
        ASSERT_EQ(out[i + 3], px[i + 3]);
        for (int c = 0; c < 3; ++c) {
          int lo = 255, hi = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              // Clamping the neighbour coordinates repeats the edge pixels, which is also what
              // keeps the 1- and 2-pixel pictures inside the buffer.
              const int v = px[(std::size_t(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)) * 4 + c];
              lo = std::min(lo, v), hi = std::max(hi, v);
            }
          ASSERT_GE(out[i + c], lo) << x << "," << y;
          ASSERT_LE(out[i + c], hi) << x << "," << y;
        }
      }
  }
}

TEST(Sharpen, NoAmountChangesNothing) {
  const auto px = randomPixels(17, 9, 4, false);
  // Zero, negative and NaN amounts must all leave the pixels alone.
  for (double amount : {0.0, -1.0, std::nan("")}) {
    Surface s = surfaceFrom(17, 9, px);
    // This copy shares storage with s, so any write through s would separate them.
    const Surface before = s;
    ASSERT_TRUE(sharpenID(s, amount, 2, true).ok());
    EXPECT_EQ(readAll(s), px);
    EXPECT_TRUE(s.sharesStorageWith(before));  // not even a copy for writing
  }
}

// On an opaque picture the premultiplied blur is the plain one: each channel plane blurred by
// gauss1, then v + amount·(v − blurred), rounded.
TEST(Sharpen, OpaquePicturesGetThePlainPerChannelResult) {
  const int w = 40, h = 27;
  const auto px = randomPixels(w, h, 9, true);
  for (double sigma : {0.8, 1.2, 4.0}) {
    Surface s = surfaceFrom(w, h, px);
    ASSERT_TRUE(sharpenID(s, 0.8, sigma, false).ok());
    const auto out = readAll(s);
    for (int c = 0; c < 3; ++c) {
      FloatPlane plane = FloatPlane::make(w, h).value();
      for (int i = 0; i < w * h; ++i) plane.data[i] = px[std::size_t(i) * 4 + c];
      ASSERT_TRUE(gauss1(plane, sigma).ok());
      for (int i = 0; i < w * h; ++i) {
        const float v = px[std::size_t(i) * 4 + c];
        // The expectation is computed in float, rounded half up with floor(x + 0.5) and clamped to
        // 0..255. Exact equality therefore also checks that the filter rounds the same way.
        const double want = std::clamp(std::floor(double(v + 0.8f * (v - plane.data[i])) + 0.5), 0.0, 255.0);
        ASSERT_EQ(out[std::size_t(i) * 4 + c], want) << "sigma " << sigma << " channel " << c << " at " << i;
      }
    }
  }
}

// A soft-edged orange disc on transparent black: blurring straight colour would mix the black
// into the edge and sharpening would then push the edge pixels away from orange.
TEST(Sharpen, SoftEdgesOnTransparencyKeepTheirColour) {
  const int n = 40;
  std::vector<std::uint8_t> px(std::size_t(n) * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double d = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0);
      // Alpha is clamp(14 − d, 0, 1) · 255, so only pixels between 13 and 14 from the centre are
      // partial; farther ones stay fully zero.
      const double a = std::clamp(14 - d, 0.0, 1.0) * 255;  // a one-pixel soft rim
      if (a <= 0) continue;
      std::uint8_t* p = &px[(std::size_t(y) * n + x) * 4];
      p[0] = 255, p[1] = 128, p[2] = 0, p[3] = std::uint8_t(std::lround(a));
    }
  Surface s = surfaceFrom(n, n, px);
  ASSERT_TRUE(sharpenID(s, 3.0, 2.0, false).ok());
  // Every visible pixel has the same colour, so a premultiplied blur returns that colour
  // unchanged. Sharpening then adds nothing, and the output must equal the input exactly.
  EXPECT_EQ(readAll(s), px);
}

TEST(Noise, SeededGrainOnVisiblePixelsOnly) {
  const int w = 50, h = 20;
  std::vector<std::uint8_t> px = randomPixels(w, h, 2, false);
  // Pixels are made grey in 40..209, so noise of up to ±51 never clips at either end.
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = std::uint8_t(40 + px[i] % 170);
  auto noisy = [&](double amount, bool mono, std::uint32_t seed) {
    Surface s = surfaceFrom(w, h, px);
    EXPECT_TRUE(addNoise(s, amount, mono, seed).ok());
    return readAll(s);
  };
  // The same seed gives the same grain, a different seed gives different grain, and amount 0
  // changes nothing.
  EXPECT_EQ(noisy(30, false, 7), noisy(30, false, 7));
  EXPECT_NE(noisy(30, false, 7), noisy(30, false, 8));
  EXPECT_EQ(noisy(0, false, 7), px);
  for (bool mono : {true, false}) {
    const auto out = noisy(40, mono, 3);
    int coloured = 0, largest = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      ASSERT_EQ(out[i + 3], px[i + 3]);
      // Fully transparent pixels keep their colour bytes as well as their alpha.
      if (px[i + 3] == 0) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(out[i + c], px[i + c]);
        continue;
      }
      coloured += out[i] != out[i + 1] || out[i + 1] != out[i + 2];
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(out[i + c] - px[i + c]);
        ASSERT_LE(d, 51);  // |n| ≤ 0.5 · 40 · 2.55
        largest = std::max(largest, d);
      }
    }
    EXPECT_EQ(coloured == 0, mono);  // grey stays grey only in monochrome
    // A largest change of at least 45 shows the grain comes close to its 51 limit, not just to
    // small values.
    EXPECT_GE(largest, 45);
  }
}

TEST(Hexes, RunsEachFilterWithItsSliders) {
  const auto px = randomPixels(24, 18, 5, false);
  const Surface source = surfaceFrom(24, 18, px);
  auto run = [&](std::string_view key, const Value& params) {
    // runHex works on a copy of the source, with 99 as the noise seed.
    Result<Surface> out = runHex(source, key, params, 99);
    EXPECT_TRUE(out.ok()) << out.error();
    return readAll(out.value());
  };
  // Applies a filter directly to a copy of the source, as the reference result for runHex.
  auto by = [&](auto change) {
    Surface s = source;
    EXPECT_TRUE(change(s).ok());
    return readAll(s);
  };
  Value none = Value::object(), params = Value::object();
  // Missing fields take the defaults: amount 80, radius 1.2, guard on; amount 12, grey.
  EXPECT_EQ(run("sharpen", none), by([](Surface& s) { return sharpenID(s, 0.8, 1.2, true); }));
  EXPECT_EQ(run("noise", none), by([](Surface& s) { return addNoise(s, 12, true, 99); }));
  // Blur's default radius is 6.
  EXPECT_EQ(run("blur", none), readAll(blurCanvas(source, 6).value()));
  // Out of range is clamped; a field of the wrong kind is the default.
  params.set("amt", 1000.0);
  params.set("r", "wide");
  params.set("clean", 0.0);
  // An amount of 1000 is clamped to the sharpen maximum (3.0). The string "wide" for r falls back
  // to 1.2, and clean 0 turns the guard off.
  EXPECT_EQ(run("sharpen", params), by([](Surface& s) { return sharpenID(s, 3.0, 1.2, false); }));
  params.set("r", 0.1);
  // For blur, the same r of 0.1 is raised to its minimum of 0.5.
  EXPECT_EQ(run("blur", params), readAll(blurCanvas(source, 0.5).value()));
  params.set("mono", 0.0);
  // For noise, the same amt of 1000 is clamped to 100, and mono 0 gives coloured grain.
  EXPECT_EQ(run("noise", params), by([](Surface& s) { return addNoise(s, 100, false, 99); }));
  EXPECT_EQ(readAll(source), px);  // filters work on a copy

  const Result<Surface> unknown = runHex(source, "melt", none, 1);
  ASSERT_FALSE(unknown.ok());
  // The error for an unknown key names that key.
  EXPECT_NE(unknown.error().find("melt"), std::string::npos);
}

TEST(Hexes, DialogTable) {
  ASSERT_EQ(hexes().size(), 3u);
  const PixelDialog* sharpen = findHex("sharpen");
  ASSERT_NE(sharpen, nullptr);
  EXPECT_EQ(sharpen->name, "Crisp Sight");
  EXPECT_EQ(sharpen->plain, "Sharpen (unsharp mask)");
  ASSERT_EQ(sharpen->sliders.size(), 3u);
  EXPECT_EQ(sharpen->sliders[1].step, 0.1);
  EXPECT_EQ(sharpen->sliders[1].start, 1.2);
  EXPECT_EQ(sharpen->sliders[2].label, "Halo guard (0 = off, 1 = on)");
  EXPECT_EQ(findHex("blur")->sliders[0].step, 0.5);
  EXPECT_EQ(findHex("blur")->sliders[0].max, 150);
  EXPECT_EQ(findHex("noise")->name, "Grave Dust");
  EXPECT_EQ(findHex("noise")->sliders[0].start, 12);
  // A key that is not in the table gives nullptr.
  EXPECT_EQ(findHex("light"), nullptr);
}

}  // namespace
}  // namespace kindra
