// The raster kernels' bytes as built for WebAssembly: the pinned compositing, image-draw and path
// hashes on every kernel path, the SIMD kernels against the scalar ones, and the unpremultiply
// for every premultiplied pair. Built only under emcmake; run with
//   node --no-experimental-fetch build/wasm/kindra-wasm-raster-check.cjs
// Exit status 0 when everything matches; each mismatch is printed.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "../raster/pinned_cases.h"

namespace {

using namespace kindra;
using namespace kindra::pinned;

int failures = 0;

void fail(const char* what, std::string_view name, const char* path) {
  std::printf("MISMATCH %s: %.*s%s\n", what, int(name.size()), name.data(), path);
  ++failures;
}

void checkPinnedComposites() {
  for (int k = 0; k < kCompositeOpCount; ++k) {
    const auto op = static_cast<CompositeOp>(k);
    for (KernelPath path : kPaths)
      if (compositeHash(op, path) != kCompositeHashes[k]) fail("pinned compositing", compositeOpName(op), pathName(path));
  }
}

void checkPinnedDraws() {
  for (const DrawCase& c : drawCases())
    for (KernelPath path : kPaths) {
      std::uint64_t hash = 0;
      if (!drawHash(c, path, hash) || hash != c.hash) fail("pinned draw", c.name, pathName(path));
    }
}

void checkPinnedPaths() {
  for (const PathCase& c : pathCases())
    for (KernelPath path : kPaths) {
      std::uint64_t hash = 0;
      if (!pathHash(c, path, hash) || hash != c.hash) fail("pinned path", c.name, pathName(path));
    }
}

// SIMD and scalar kernels byte for byte, on pixels other than the pinned ones and a length that
// leaves a partial group, straight at several alphas and premultiplied.
void checkSimdMatchesScalar() {
  constexpr int n = 1003;
  const auto dst = pixels(7, n), src = pixels(8, n), premul = premultiplied(pixels(9, n));
  for (int k = 0; k < kCompositeOpCount; ++k) {
    const auto op = static_cast<CompositeOp>(k);
    for (float alpha : {1.0f, 0.6f, 0.2f, 0.0f}) {
      auto scalar = dst;
      compositeStraight(op, src.data(), alpha, scalar.data(), n, KernelPath::Scalar);
      for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128}) {
        auto simd = dst;
        compositeStraight(op, src.data(), alpha, simd.data(), n, path);
        if (simd != scalar) fail("simd vs scalar, straight", compositeOpName(op), pathName(path));
      }
    }
    auto scalar = dst;
    compositePremul(op, premul.data(), scalar.data(), n, KernelPath::Scalar);
    for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128}) {
      auto simd = dst;
      compositePremul(op, premul.data(), simd.data(), n, path);
      if (simd != scalar) fail("simd vs scalar, premultiplied", compositeOpName(op), pathName(path));
    }
  }
}

// Every pair c ≤ a through a premultiplied copy: round(c·255/a), halves up.
void checkUnpremultiply() {
  std::vector<std::uint8_t> premul;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c <= a; ++c)
      premul.insert(premul.end(), {std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 2), std::uint8_t(a)});
  const int n = int(premul.size() / 4);
  for (KernelPath path : kPaths) {
    std::vector<std::uint8_t> out(premul.size(), 7);
    compositePremul(CompositeOp::Copy, premul.data(), out.data(), n, path);
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
      const unsigned a = premul[i * 4 + 3];
      for (int ch = 0; ch < 3; ++ch) {
        const unsigned c = premul[i * 4 + ch];
        const unsigned want = a == 0 ? 0 : (510 * c + a) / (2 * a);
        if (out[i * 4 + ch] != want) ++wrong;
      }
      if (out[i * 4 + 3] != a) ++wrong;
    }
    if (wrong) fail("unpremultiply", "copy of every premultiplied pair", pathName(path));
  }
}

}  // namespace

int main() {
  checkPinnedComposites();
  checkPinnedDraws();
  checkPinnedPaths();
  checkSimdMatchesScalar();
  checkUnpremultiply();
  if (failures) {
    std::printf("%d raster check(s) failed in WebAssembly\n", failures);
    return 1;
  }
  std::printf("raster output identical to the pinned native bytes\n");
  return 0;
}
