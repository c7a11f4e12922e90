#pragma once
// The pinned compositing, image-draw and path outputs: deterministic pixels, the cases, and the
// FNV-1a hashes of today's bytes. Shared by pinned_output_test.cpp (native, every kernel path) and the
// WebAssembly check (tests/wasm/raster_check_main.cpp), which must reproduce the same bytes.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "canvas_script.h"
#include "raster/composite.h"
#include "raster/composite_op.h"
#include "raster/context.h"

namespace kindra::pinned {

inline constexpr KernelPath kPaths[] = {KernelPath::Simd, KernelPath::Simd128, KernelPath::Scalar};
inline const char* pathName(KernelPath p) {
  return p == KernelPath::Simd ? " simd" : p == KernelPath::Simd128 ? " simd128" : " scalar";
}

inline std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A fixed generator, so the pixels are the same with every standard library.
struct Lcg {
  std::uint32_t s;
  std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
  std::uint8_t byte() { return std::uint8_t(next() >> 24); }
};

// Runs of eight pixels that are all opaque, all transparent, all translucent or mixed, so the
// kernels' shortcuts and their general paths all run; random alphas elsewhere.
inline std::vector<std::uint8_t> pixels(std::uint32_t seed, int n) {
  Lcg rng{seed};
  std::vector<std::uint8_t> px(std::size_t(n) * 4);
  int kind = 0;
  for (int i = 0; i < n; ++i) {
    if (i % 8 == 0) kind = rng.byte() % 6;
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = rng.byte();
    const std::uint8_t r = rng.byte();
    px[i * 4 + 3] = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? std::uint8_t(1 + r % 254) : r;
  }
  return px;
}

inline std::vector<std::uint8_t> premultiplied(std::vector<std::uint8_t> px) {
  for (std::size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 3; ++c) px[i + c] = premultiply(px[i + c], px[i + 3]);
  return px;
}

// One hash per operation over all its forms: straight at global alpha 1, 0.6, 0.2 and 0, then
// premultiplied. A length of 2051 leaves a partial group at the end.
inline constexpr std::uint64_t kCompositeHashes[kCompositeOpCount] = {
    0x1d53f51ecb3092bd,  // source-over (over transparent pixels: the source colour exactly)
    0x17c150e2782a9b6d,  // source-in
    0xa74db372f51a2657,  // source-out
    0xef70af285e9baee4,  // source-atop
    0x3d678b5738ddefc6,  // destination-over
    0x9dc7d6ecdbc5a571,  // destination-in
    0xd2cf846c46d032d1,  // destination-out
    0xc7a36dc1e4498782,  // destination-atop
    0xf1b17a286b5ffe4e,  // lighter
    0x542cc0232afe97f2,  // copy
    0xe146b1efa1d0c770,  // xor
    0xd5f6a70299db80c1,  // multiply
    0xd38d62e66b630f2c,  // screen
    0x88218a434968e5e5,  // overlay
    0xe7db95a07c97ea44,  // darken
    0x3c9d09547dc4c2b8,  // lighten
    0xbb5ecb8c290c3959,  // color-dodge
    0xd1af8c3863e6d7c2,  // color-burn
    0x890e2de9feab9703,  // hard-light
    0x31e7c7822005e919,  // soft-light
    0xdabd3008bab329ab,  // difference
    0x09c679ee9e770067,  // exclusion
    0x61887f41402cf0de,  // hue
    0xf247894d9198fe73,  // saturation
    0x81dec0523969ae7e,  // color
    0xaaf082e3d8f3ffea,  // luminosity
};

// The bytes hashed for one operation on one path.
inline std::uint64_t compositeHash(CompositeOp op, KernelPath path) {
  constexpr int n = 2051;
  const auto dst = pixels(11, n), src = pixels(22, n), premul = premultiplied(pixels(33, n));
  std::vector<std::uint8_t> all;
  for (float alpha : {1.0f, 0.6f, 0.2f, 0.0f}) {
    auto out = dst;
    compositeStraight(op, src.data(), alpha, out.data(), n, path);
    all.insert(all.end(), out.begin(), out.end());
  }
  auto out = dst;
  compositePremul(op, premul.data(), out.data(), n, path);
  all.insert(all.end(), out.begin(), out.end());
  return fnv1a(all);
}

inline Surface noise(int w, int h, std::uint32_t seed) {
  Surface s = Surface::make(w, h).value();
  const auto px = pixels(seed, w * h);
  (void)s.writePixels({0, 0, w, h}, px.data());
  return s;
}

struct DrawCase {
  const char* name;
  Matrix transform;
  bool smoothing;
  const char* quality;
  double alpha;
  const char* op;
  double sx, sy, sw, sh, dx, dy, dw, dh;  // dw = 0: the whole image at its own size
  std::uint64_t hash;
};

// The image is 300×200 (four bands), the canvas 360×300. Built on first use: as inline variables
// the cases could be initialised before the rotation they read.
inline const std::vector<DrawCase>& drawCases() {
  static const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  static const std::vector<DrawCase> cases = {
      {"rotated bilinear", {c30, s30, -s30, c30, 150, -20}, true, "low", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0xa7bc605ba2c2760d},
      {"rotated nearest", {c30, s30, -s30, c30, 150, -20}, false, "low", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0xd40f8ee9dd742740},
      {"rotated multiply at 0.6", {c30, s30, -s30, c30, 150, -20}, true, "low", 0.6, "multiply", 0, 0, 300, 200, 0, 0, 0, 0, 0xed7f545e6fab9b1c},
      {"rotated destination-in", {c30, -s30, s30, c30, 20, 140}, true, "low", 1, "destination-in", 0, 0, 300, 200, 0, 0, 0, 0, 0x1fef78e464e927a5},
      {"enlarged bilinear", {1, 0, 0, 1, 0, 0}, true, "low", 1, "source-over", 10.3, 7.6, 90.2, 70.5, 3.25, 4.5, 340.7, 280.3, 0x184a79e8537c109b},
      {"enlarged nearest", {1, 0, 0, 1, 0, 0}, false, "low", 1, "source-over", 10.3, 7.6, 90.2, 70.5, 3.25, 4.5, 340.7, 280.3, 0x60ff9a30b0e35113},
      {"shrunk bilinear", {0.37, 0, 0, 0.41, 5.5, 3.3}, true, "low", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0xf9e8bc37e1ea5a7f},
      {"shrunk from a level", {0.23, 0, 0, 0.3, 5.5, 3.3}, true, "medium", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0x88a9d26042389152},
      {"rotated shrink from a level", {0.3 * c30, 0.3 * s30, -0.3 * s30, 0.3 * c30, 100, 10}, true, "medium", 0.8, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0x5abad99c0d9556b4},
      {"mirrored bilinear", {-1.3, 0, 0, 1.1, 350, 5}, true, "low", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0xb127be3587dee3c4},
      {"skewed sub-rectangle bilinear", {1, 0.2, 0.5, 1, 0, 0}, true, "low", 1, "source-over", 40.5, 30.25, 150, 120, 10, 20, 200, 180, 0x974021bcfa5e60b3},
      {"skewed sub-rectangle nearest", {1, 0.2, 0.5, 1, 0, 0}, false, "low", 1, "xor", 40.5, 30.25, 150, 120, 10, 20, 200, 180, 0x6cd317bed27ab0dc},
      {"quarter turn bilinear", {0, 1.2, -1.2, 0, 300, 4}, true, "low", 1, "screen", 0, 0, 300, 200, 0, 0, 0, 0, 0x333fbae14c5bd1f6},
      {"steep rotation nearest at 0.5", {0.2, 0.98, -0.98, 0.2, 250, -30}, false, "low", 0.5, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0xce22ff8280f196eb},
      {"bicubic", {1.7, 0.3, -0.2, 1.5, 2, 1}, true, "high", 1, "source-over", 0, 0, 300, 200, 0, 0, 0, 0, 0x92085f6f7409a1fb},
  };
  return cases;
}

// The canvas bytes after one draw on one path; false if the draw failed.
inline bool drawHash(const DrawCase& c, KernelPath path, std::uint64_t& hash) {
  static const Surface image = noise(300, 200, 44);
  Surface canvas = noise(360, 300, 55);
  Context2D ctx(canvas);
  ctx.setKernelPath(path);
  const Matrix& t = c.transform;
  ctx.setTransform(t.a, t.b, t.c, t.d, t.e, t.f);
  ctx.setImageSmoothingEnabled(c.smoothing);
  ctx.setImageSmoothingQuality(c.quality);
  ctx.setGlobalAlpha(c.alpha);
  ctx.setGlobalCompositeOperation(c.op);
  const bool ok = c.dw == 0 ? ctx.drawImage(image, 0, 0).ok()
                            : ctx.drawImage(image, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh).ok();
  if (!ok) return false;
  std::vector<std::uint8_t> px(std::size_t(canvas.width()) * canvas.height() * 4);
  canvas.readPixels({0, 0, canvas.width(), canvas.height()}, px.data());
  hash = fnv1a(px);
  return true;
}

// Paths, strokes, clips, gradients, patterns and shadows (canvas_script.h scripts) on a 200×160
// canvas of noise, every kernel path. Transforms are given as numbers, not computed, so the
// cases read the same everywhere.
struct PathCase {
  const char* name;
  const char* script;
  std::uint64_t hash;
};

inline const std::vector<PathCase>& pathCases() {
  static const std::vector<PathCase> cases = {
      {"star fills and a dashed round stroke",
       "fillStyle rgba(30,100,200,0.8)\nbeginPath\nmoveTo 100 8\nlineTo 153 152\nlineTo 14 62\nlineTo 186 62\n"
       "lineTo 47 152\nclosePath\nfill evenodd\nstrokeStyle #201008\nlineWidth 5.5\nlineJoin round\n"
       "lineCap round\nsetLineDash 14 6 2 6\nlineDashOffset 3\nstroke\n",
       0x63544fc58d8c1fc4},
      {"gradients",
       "gradient fill linear 10 10 190 150 0 #ff0000 0.35 rgba(0,255,0,0.5) 1 #0000ff\nfillRect 0 0 100 160\n"
       "gradient fill radial 140 70 6 150 80 60 0 #ffffff 0.5 #ff8000 1 rgba(0,0,64,0.3)\nfillRect 100 0 100 160\n"
       "gradient stroke radial 60 60 40 150 80 10 0 #00ff00 1 #ff00ff\nlineWidth 9\n"
       "strokeRect 20.5 20.5 160 120\n",
       0xa4d9baec8966772a},
      {"clip, pattern and shadow",
       "beginPath\narc 100 80 70 0 6.283185307179586 0\nclip\nsave\nsetTransform 0.8660254 0.5 -0.5 0.8660254 100 80\n"
       "beginPath\nellipse 0 0 80 40 0.3 0 6.283185307179586 0\nclip evenodd\n"
       "pattern fill tile repeat 2.5 0.8 -0.8 2.5 3 1\nfillRect -100 -100 200 200\nrestore\n"
       "shadowColor rgba(0,0,60,0.7)\nshadowBlur 7\nshadowOffsetX 6\nshadowOffsetY -4\nfillStyle #e0c020\n"
       "beginPath\nmoveTo 60 120\nquadraticCurveTo 100 10 140 120\nbezierCurveTo 120 150 80 90 60 120\nfill\n",
       0x6111636e49a5983},
      {"transformed strokes, alpha and multiply",
       "setTransform 1.7 0.4 -0.3 0.9 20 10\nglobalAlpha 0.7\nglobalCompositeOperation multiply\n"
       "strokeStyle #40c0ff\nlineWidth 6\nlineJoin miter\nmiterLimit 4\nbeginPath\nmoveTo 5 20\nlineTo 40 100\n"
       "lineTo 60 15\nlineTo 70 90\nlineTo 90 10\nstroke\nglobalCompositeOperation source-over\nlineJoin bevel\n"
       "lineCap square\nlineWidth 0.75\nbeginPath\nmoveTo 100 100\narcTo 80 140 10 140 12\nlineTo 5 60\nstroke\n"
       "globalCompositeOperation destination-out\nclearRect 40.5 30.25 20 20\nbeginPath\nrect 70 70 20 20\nfill\n",
       0x97ff693468bdf183},
      {"shadowed image in a clip, source-atop",
       "beginPath\nrect 10.5 10.5 120 100\nclip\nshadowColor #ff000080\nshadowBlur 2.5\nshadowOffsetX 3\n"
       "shadowOffsetY 3\nsetTransform 2.2 0.3 -0.3 2.2 30 5\ndrawImage sprite 0 0\nsetTransform 1 0 0 1 0 0\n"
       "globalCompositeOperation source-atop\nshadowColor transparent\nfillStyle rgba(0,128,0,0.5)\nbeginPath\n"
       "arc 100 90 25 0 4 0\nfill\n",
       0xafe08e9bde5f05dc},
  };
  return cases;
}

// The canvas bytes after one path case on one path; false if a call failed.
inline bool pathHash(const PathCase& c, KernelPath path, std::uint64_t& hash) {
  static const std::map<std::string, Surface> images = {{"tile", noise(7, 5, 66)}, {"sprite", noise(24, 20, 77)}};
  Surface canvas = noise(200, 160, 88);
  Context2D ctx(canvas);
  ctx.setKernelPath(path);
  if (!testing::runCanvasScript(ctx, c.script, images)) return false;
  std::vector<std::uint8_t> px(std::size_t(canvas.width()) * canvas.height() * 4);
  canvas.readPixels({0, 0, canvas.width(), canvas.height()}, px.data());
  hash = fnv1a(px);
  return true;
}

}  // namespace kindra::pinned
