#include "raster/composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/composite_op.h"

namespace kindra {
namespace {

std::vector<std::uint8_t> randomPixels(std::mt19937& rng, int n) {
  std::vector<std::uint8_t> px(std::size_t(n) * 4);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 9);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = std::uint8_t(byte(rng));
    const int k = kind(rng);  // opaque, transparent and in-between alphas all common
    px[i * 4 + 3] = k < 3 ? 255 : k < 5 ? 0 : std::uint8_t(byte(rng));
  }
  return px;
}

// The SIMD kernels (widest and 128-bit) and the scalar ones must agree to the byte, for every
// operation, both source forms, several alphas and a length that leaves a partial group.
TEST(Composite, SimdAndScalarPathsGiveIdenticalBytes) {
  std::mt19937 rng(1234);
  constexpr int n = 1003;
  const auto dst = randomPixels(rng, n);
  const auto src = randomPixels(rng, n);
  std::vector<std::uint8_t> premul(std::size_t(n) * 4);
  for (int i = 0; i < n; ++i) {
    const unsigned a = premultiply(src[i * 4 + 3], 204);  // with some extra coverage
    for (int c = 0; c < 3; ++c) premul[i * 4 + c] = premultiply(src[i * 4 + c], a);
    premul[i * 4 + 3] = std::uint8_t(a);
  }
  for (int k = 0; k < kCompositeOpCount; ++k) {
    const auto op = static_cast<CompositeOp>(k);
    for (float alpha : {1.0f, 0.6f, 0.0f}) {
      auto scalar = dst;
      compositeStraight(op, src.data(), alpha, scalar.data(), n, KernelPath::Scalar);
      for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128}) {
        auto simd = dst;
        compositeStraight(op, src.data(), alpha, simd.data(), n, path);
        ASSERT_EQ(simd, scalar) << compositeOpName(op) << " straight, alpha " << alpha << ", path " << int(path);
      }
    }
    auto scalar = dst;
    compositePremul(op, premul.data(), scalar.data(), n, KernelPath::Scalar);
    for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128}) {
      auto simd = dst;
      compositePremul(op, premul.data(), simd.data(), n, path);
      ASSERT_EQ(simd, scalar) << compositeOpName(op) << " premultiplied, path " << int(path);
    }
  }
}

// What keeps a painting from drifting over many edits: nothing composited changes nothing
// (even colour kept under alpha 0), and an opaque source lands exactly.
TEST(Composite, IdentitiesAreExact) {
  std::mt19937 rng(99);
  constexpr int n = 517;
  const auto dst = randomPixels(rng, n);
  const std::vector<std::uint8_t> clear(std::size_t(n) * 4, 0);
  auto src = randomPixels(rng, n);
  for (int i = 0; i < n; ++i) src[i * 4 + 3] = 255;
  for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128, KernelPath::Scalar}) {
    for (int k = 0; k < kCompositeOpCount; ++k) {
      const auto op = static_cast<CompositeOp>(k);
      if (affectsWholeCanvas(op)) continue;
      auto out = dst;
      for (int round = 0; round < 200; ++round) compositeStraight(op, clear.data(), 1.0f, out.data(), n, path);
      ASSERT_EQ(out, dst) << compositeOpName(op) << " with a transparent source";
      out = dst;
      compositeStraight(op, src.data(), 0.0f, out.data(), n, path);
      ASSERT_EQ(out, dst) << compositeOpName(op) << " at global alpha 0";
    }
    auto out = dst;
    compositeStraight(CompositeOp::SourceOver, src.data(), 1.0f, out.data(), n, path);
    EXPECT_EQ(out, src);
    out = dst;
    compositeStraight(CompositeOp::Copy, src.data(), 1.0f, out.data(), n, path);
    EXPECT_EQ(out, src);
  }
}

// Turning a premultiplied result back to straight alpha is exact for every pair c ≤ a, through the
// SIMD and scalar kernels (copy of a premultiplied source) as well as the single-channel helper,
// and premultiplying again gives back the same premultiplied value, so results stay put when
// composited again.
TEST(Composite, UnpremultiplyIsExactForEveryPremultipliedPair) {
  std::vector<std::uint8_t> premul;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c <= a; ++c) {
      const unsigned want = a == 0 ? 0 : (510 * c + a) / (2 * a);  // round(c·255/a), halves up
      ASSERT_EQ(unpremultiply(c, a), want) << "c " << c << " a " << a;
      if (a > 0) ASSERT_EQ(premultiply(want, a), c) << "c " << c << " a " << a;
      premul.insert(premul.end(), {std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 2), std::uint8_t(a)});
    }
  const int n = int(premul.size() / 4);
  for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128, KernelPath::Scalar}) {
    std::vector<std::uint8_t> out(premul.size(), 7);
    compositePremul(CompositeOp::Copy, premul.data(), out.data(), n, path);
    for (int i = 0; i < n; ++i) {
      const unsigned a = premul[i * 4 + 3];
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(out[i * 4 + ch], unpremultiply(premul[i * 4 + ch], a)) << "pixel " << i << " channel " << ch;
      ASSERT_EQ(out[i * 4 + 3], a);
    }
  }
}

// Source-over onto a fully transparent pixel is the source itself: every straight colour at every
// alpha 1…254 lands exactly (a round trip through premultiplied bytes would not, below alpha 255),
// at global alpha 1 and, with its alpha scaled, below it. Transparent and visible destination
// pixels are interleaved so each kernel's groups mix both.
TEST(Composite, SourceOverOntoTransparentKeepsTheSourceColourExactly) {
  std::vector<std::uint8_t> src, dst;
  for (unsigned a = 1; a < 255; ++a)
    for (unsigned c = 0; c < 256; ++c) {
      src.insert(src.end(), {std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t((c * 37 + a) & 255), std::uint8_t(a)});
      const bool bare = c % 3 != 1;  // junk colour under alpha 0, or a visible pixel
      dst.insert(dst.end(), {std::uint8_t(c * 5), std::uint8_t(a), 9, std::uint8_t(bare ? 0 : 40 + c % 200)});
    }
  const int n = int(src.size() / 4);
  for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128, KernelPath::Scalar}) {
    for (float alpha : {1.0f, 0.6f, 0.05f}) {
      auto out = dst;
      compositeStraight(CompositeOp::SourceOver, src.data(), alpha, out.data(), n, path);
      for (int i = 0; i < n; ++i) {
        if (dst[i * 4 + 3] != 0) continue;
        const std::uint8_t* got = &out[i * 4];
        const std::uint8_t* want = &src[i * 4];
        if (alpha == 1.0f) {
          ASSERT_TRUE(std::equal(got, got + 4, want)) << "pixel " << i << " path " << int(path);
        } else if (got[3] == 0) {
          ASSERT_EQ(got[0] | got[1] | got[2], 0) << "pixel " << i << " alpha " << alpha;
        } else {
          ASSERT_TRUE(std::equal(got, got + 3, want)) << "pixel " << i << " alpha " << alpha << " path " << int(path);
          ASSERT_LE(got[3], want[3]);
        }
      }
    }
  }
}

TEST(Composite, OperationNamesRoundTripAndUnknownNamesAreRejected) {
  for (int k = 0; k < kCompositeOpCount; ++k) {
    const auto op = static_cast<CompositeOp>(k);
    EXPECT_EQ(parseCompositeOp(compositeOpName(op)), op);
  }
  EXPECT_EQ(parseCompositeOp("normal"), CompositeOp::SourceOver);
  for (const char* bad : {"", "Multiply", "plus-lighter", "source-over "}) EXPECT_FALSE(parseCompositeOp(bad)) << bad;
}

TEST(Composite, BlendTableInMenuOrder) {
  const char* keys[] = {"normal", "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn",
                        "hard-light", "soft-light", "difference", "exclusion", "hue", "saturation", "color",
                        "luminosity"};
  const char* labels[] = {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "Color Dodge",
                          "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion", "Hue",
                          "Saturation", "Color", "Luminosity"};
  ASSERT_EQ(BLENDS.size(), 16u);
  for (std::size_t i = 0; i < BLENDS.size(); ++i) {
    EXPECT_EQ(BLENDS[i].key, keys[i]);
    EXPECT_EQ(BLENDS[i].label, labels[i]);
    EXPECT_EQ(BLENDS[i].operation, i == 0 ? "source-over" : keys[i]);
    EXPECT_EQ(GCO(BLENDS[i].key), BLENDS[i].operation);
    EXPECT_TRUE(parseCompositeOp(BLENDS[i].operation));
  }
  EXPECT_EQ(GCO("dissolve"), "source-over");
  EXPECT_EQ(GCO(""), "source-over");
}

}  // namespace
}  // namespace kindra
