// Compares the engine's compositing and image drawing with pixels Chromium's own 2D canvas
// produced for the same inputs (oracle/make_fixtures.mjs).
//
// Chromium stores canvas pixels premultiplied in 8 bits, so the straight colour it reads back
// for a pixel of alpha a carries up to ±255/(2a) of rounding that an exact computation does not
// have. Colours are therefore compared premultiplied (c·a/255), where both sides are exact to
// rounding; alpha is compared directly. For opaque results this is the plain straight colour.
// The fixture inputs are chosen so that Chromium's premultiplied storage holds them exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "fixtures.h"
#include "raster/context.h"

namespace kindra {
namespace {

using testing::FixtureRecord;
using testing::loadFixtures;

Surface surfaceFrom(const FixtureRecord& r) {
  Surface s = Surface::make(r.width, r.height).value();
  EXPECT_TRUE(s.writePixels({0, 0, r.width, r.height}, r.bytes.data()).ok());
  return s;
}

struct Difference {
  double worst = 0;  // largest channel difference, premultiplied
  int over = 0;      // pixels beyond the tolerance
  int channels = 0;
  int withinOne = 0;  // channels within ±1
  std::string first;
};

Difference compare(const Surface& got, const FixtureRecord& want, double tolerance) {
  Difference d;
  std::vector<std::uint8_t> px(std::size_t(got.width()) * got.height() * 4);
  got.readPixels({0, 0, got.width(), got.height()}, px.data());
  for (int i = 0; i < got.width() * got.height(); ++i) {
    const std::uint8_t* g = &px[i * 4];
    const std::uint8_t* w = &want.bytes[i * 4];
    double diff[4];
    for (int c = 0; c < 3; ++c) diff[c] = std::abs(g[c] * g[3] / 255.0 - w[c] * w[3] / 255.0);
    diff[3] = std::abs(g[3] - w[3]);
    const double worst = *std::max_element(diff, diff + 4);
    for (double v : diff) d.withinOne += v <= 1.0, ++d.channels;
    d.worst = std::max(d.worst, worst);
    if (worst > tolerance && d.over++ == 0) {
      std::ostringstream os;
      os << "pixel (" << i % got.width() << "," << i / got.width() << ") got " << int(g[0]) << "," << int(g[1])
         << "," << int(g[2]) << "," << int(g[3]) << " want " << int(w[0]) << "," << int(w[1]) << ","
         << int(w[2]) << "," << int(w[3]);
      d.first = os.str();
    }
  }
  return d;
}

// The fixed-point kernels reproduce Chromium's premultiplied 8-bit arithmetic, and the float ones
// round to premultiplied bytes where it does, so what remains is each side's rounding of the
// straight colour it reads back: measured worst 0 to 1.0 unit (premultiplied) for every operation.
// Allowed: 1 unit, and at least 99.5% of all channels within ±1 (measured 100%). These were 2 and
// 3 units and 95% with float kernels that rounded once per pixel.
TEST(Oracle, EveryCompositeOperationMatchesChromium) {
  const auto fx = loadFixtures("composite.bin");
  ASSERT_FALSE(fx.empty()) << "composite.bin missing";
  int cases = 0, channels = 0, withinOne = 0;
  for (const auto& [name, want] : fx) {
    const auto at = name.find('@');
    if (at == std::string::npos) continue;
    ++cases;
    const std::string opName = name.substr(0, at);
    const CompositeOp op = parseCompositeOp(opName).value();
    for (KernelPath path : {KernelPath::Simd, KernelPath::Scalar}) {
      Surface dst = surfaceFrom(fx.at("dst"));
      const Surface src = surfaceFrom(fx.at("src"));
      Context2D ctx(dst);
      ctx.setKernelPath(path);
      ctx.setGlobalCompositeOperation(opName);
      ASSERT_EQ(ctx.globalCompositeOperation(), opName);
      ctx.setGlobalAlpha(std::stod(name.substr(at + 1)));
      ASSERT_TRUE(ctx.drawImage(src, 1, 1).ok());
      const Difference d = compare(dst, want, 1.0);
      EXPECT_EQ(d.over, 0) << name << ": " << d.over << " pixels off, worst " << d.worst << "; " << d.first;
      if (std::getenv("KINDRA_ORACLE_REPORT")) std::printf("%-24s worst %.3f\n", name.c_str(), d.worst);
      channels += d.channels;
      withinOne += d.withinOne;
    }
  }
  EXPECT_EQ(cases, 2 * kCompositeOpCount);
  EXPECT_GE(withinOne, channels * 995 / 1000) << withinOne << " of " << channels << " channels within ±1";
  if (std::getenv("KINDRA_ORACLE_REPORT")) std::printf("%d of %d channels within ±1\n", withinOne, channels);
}

// Image draws, with a tolerance per case (premultiplied units):
//  - 2 where Chromium samples in float: nearest, rotated draws (any filter), upscaling with
//    "medium" and "high", and the anti-aliased edges (supersampled there, exact area here);
//  - "low" on an axis-aligned scale runs Chromium's 8-bit fixed-point bilinear filter, whose
//    weights lean towards the nearer texel; it differs most where a transparent texel meets an
//    opaque one: 18 for the enlarged sub-rectangle, 10 for the shrink;
//  - shrinking with "medium"/"high" samples box-filtered levels built in 8 bits: 5.
struct ImageCase {
  const char* name;
  double tolerance;
};

class OracleImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(OracleImages, MatchesChromium) {
  static const auto fx = loadFixtures("images.bin");
  ASSERT_FALSE(fx.empty()) << "images.bin missing";
  const ImageCase& c = GetParam();
  std::istringstream in(fx.at(std::string("case:") + c.name).text());
  std::string image, quality, op, bar;
  int backdrop;
  double alpha, t[6];
  in >> image >> backdrop >> quality >> alpha >> op >> bar;
  for (double& v : t) in >> v;
  in >> bar;
  std::vector<double> args;
  for (double v; in >> v;) args.push_back(v);

  Surface dst = Surface::make(20, 20).value();
  if (backdrop) dst = surfaceFrom(fx.at("backdrop"));
  const Surface src = surfaceFrom(fx.at(image));
  Context2D ctx(dst);
  ctx.setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
  ctx.setGlobalAlpha(alpha);
  ctx.setGlobalCompositeOperation(op);
  ctx.setImageSmoothingEnabled(quality != "off");
  ctx.setImageSmoothingQuality(quality);
  Status s;
  if (args.size() == 2) s = ctx.drawImage(src, args[0], args[1]);
  else if (args.size() == 4) s = ctx.drawImage(src, args[0], args[1], args[2], args[3]);
  else s = ctx.drawImage(src, args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
  ASSERT_TRUE(s.ok());
  const Difference d = compare(dst, fx.at(std::string("out:") + c.name), c.tolerance);
  EXPECT_EQ(d.over, 0) << c.name << ": " << d.over << " pixels off, worst " << d.worst << "; " << d.first;
  if (std::getenv("KINDRA_ORACLE_REPORT"))
    std::printf("%-24s worst %.3f, %d of %d channels within ±1\n", c.name, d.worst, d.withinOne, d.channels);
  if (std::getenv("KINDRA_ORACLE_DUMP")) {
    std::vector<std::uint8_t> px(20 * 20 * 4);
    dst.readPixels({0, 0, 20, 20}, px.data());
    const auto& w = fx.at(std::string("out:") + c.name).bytes;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const int i = (y * 20 + x) * 4;
        std::printf("%3d/%3d/%3d ", px[i + 3], w[i + 3], std::abs(px[i] - w[i]));
      }
      std::printf("\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, OracleImages,
    ::testing::Values(ImageCase{"rotate-off", 2}, ImageCase{"rotate-low", 2}, ImageCase{"rotate-medium", 2},
                      ImageCase{"rotate-high", 2}, ImageCase{"subrect-off", 2}, ImageCase{"subrect-low", 18},
                      ImageCase{"subrect-medium", 2}, ImageCase{"subrect-high", 2}, ImageCase{"down-off", 2},
                      ImageCase{"down-low", 10}, ImageCase{"down-medium", 5}, ImageCase{"down-high", 5},
                      ImageCase{"translate-low", 2}, ImageCase{"upscale-high", 2},
                      ImageCase{"rotate-multiply", 2}, ImageCase{"rotate-destination-in", 2}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

}  // namespace
}  // namespace kindra
