/*
 * Generates the built-in tips and grains as white surfaces whose alpha holds coverage, computed
 * per pixel from distances, hatch lines and seeded noise, and turns outside pictures into such
 * masks. Most generators share one path: perPixel hands a coverage function to whiteFrom, which
 * evaluates it row by row into alpha bytes and writes them in one call. Round tips are a radial
 * gradient filled by Context2D instead. Personal masks go through decodeStoredMask, then fitWithin
 * inside maskFromImage.
 */
#include "draw/tips.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "draw/procedural.h"
#include "files/png.h"
#include "raster/context.h"
#include "raster/paint.h"
#include "raster/scale.h"

namespace kindra {

namespace {

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Coverage to an alpha byte, rounding halves to even as a clamped byte array stores them.
std::uint8_t alphaByte(double coverage) {
  const double a = coverage * 255;
  // a != a is true only for NaN, which maps to 0. Under the default rounding mode nearbyint rounds
  // halves to even, so 127.5 gives 128 and 126.5 gives 126.
  return std::uint8_t(std::nearbyint(a < 0 || a != a ? 0 : a > 255 ? 255 : a));
}

// A white side × side surface whose alpha rows come from `alphaAt(x, y)`, evaluated rows outer
// and columns inner (the order in which generators draw their random numbers).
Result<Surface> whiteFrom(int width, int height, const std::function<std::uint8_t(int, int)>& alphaAt) {
  auto made = Surface::make(width, height);
  if (!made.ok()) return made;
  // Every byte starts at 255 so the colour channels stay white; only the fourth byte of each pixel
  // is overwritten below.
  std::vector<std::uint8_t> px(std::size_t(width) * height * 4, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[(std::size_t(y) * width + x) * 4 + 3] = alphaAt(x, y);
  // A failed write hands back its error and drops the surface.
  if (Status s = made.value().writePixels({0, 0, width, height}, px.data()); !s.ok()) return s;
  return made;
}

Result<Surface> perPixel(int side, const std::function<double(int, int)>& f) {
  return whiteFrom(side, side, [&](int x, int y) { return alphaByte(f(x, y)); });
}

double dist(double x, double y, double cx, double cy) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)); }

// Opaque discs painted over each other, each edge anti-aliased by how far the pixel centre lies
// inside the circle (coverage = radius − distance + 0.5, clamped).
Result<Surface> splatter() {
  constexpr int kSide = 128;
  struct Disc { double cx, cy, r; };
  std::vector<Disc> discs;
  // A fresh generator with a fixed seed on each call, so the discs land in the same places every
  // time.
  Rnd rnd(23);
  for (int i = 0; i < 26; ++i) {
    const double r1 = rnd.next(), r2 = rnd.next(), r3 = rnd.next();
    double s = 0, c = 0;
    detSinCosTurns(r1, s, c);
    // A disc centre lies at most 0.44 · 128 ≈ 56.3 px from (64, 64).
    const double d = detPow(r2, 0.7) * 0.44 * kSide;
    // Cubing r3 favours small discs: r3 = 0.5 gives a radius of 1 + 12 · 0.125 = 2.5 px, and the
    // largest is 13 px.
    discs.push_back({64 + d * c, 64 + d * s, 1 + 12 * r3 * r3 * r3});
  }
  return perPixel(kSide, [&](int x, int y) {
    double a = 0;
    for (const Disc& disc : discs) {
      // A pixel centre exactly on the circle gets 0.5; one 0.5 px or more inside gets 1.
      const double cover = clamp01(disc.r - dist(x + 0.5, y + 0.5, disc.cx, disc.cy) + 0.5);
      // Source-over: two discs of 0.5 each give 0.5 + 0.5 · 0.5 = 0.75, and the sum never passes
      // 1.
      a += cover * (1 - a);
    }
    return a;
  });
}

constexpr double kTurn = 6.28318530717958647692;

// 70 white discs of varying opacity painted over each other in an elliptic cloud, generator 11.
Result<Surface> bristle() {
  constexpr int kSide = 128;
  auto made = Surface::make(kSide, kSide);
  if (!made.ok()) return made;
  Context2D ctx(made.value());
  (void)ctx.setFillStyle("#ffffff");
  Rnd rnd(11);
  for (int i = 0; i < 70; ++i) {
    const double r1 = rnd.next(), r2 = rnd.next(), r3 = rnd.next(), r4 = rnd.next();
    double s = 0, c = 0;
    detSinCosTurns(r1, s, c);
    // The square root spreads the discs evenly over the area rather than crowding the centre; the
    // 0.55 below flattens the cloud vertically.
    const double d = std::sqrt(r2) * 0.46 * kSide;
    // Opacity runs from 0.35 to 0.95 and radius from 2 to 6 px.
    ctx.setGlobalAlpha(0.35 + 0.6 * r3);
    ctx.beginPath();
    if (Status st = ctx.arc(64 + d * c, 64 + 0.55 * d * s, 2 + 4 * r4, 0, kTurn); !st.ok()) return st;
    if (Status st = ctx.fill(); !st.ok()) return st;
  }
  return made;
}

// 1 at whole multiples of the period, falling to 0 midway between them; period 12 and v = 6.5 give
// |6.5 − 6| / 6 ≈ 0.083.
double hatchLine(double v, double period) {
  const double half = period / 2;
  return std::fabs(std::fmod(v, period) - half) / half;
}

// sin(πx/4) at whole x, from its eight exact values rather than libm.
double sinQuarterPi(int x) {
  const double r = std::sqrt(0.5);
  static const double table[8] = {0, r, 1, r, 0, -r, -1, -r};
  // C++ % keeps the sign of x, so adding 8 and taking % again keeps the index in 0…7: x = −3 gives
  // index 5, sin(−3π/4) = −√½.
  return table[((x % 8) + 8) % 8];
}

// Noise coordinates for a 256 px tile: `cells` lattice cells across the tile, so the noise
// repeats exactly once per tile.
double onTile(int v, int cells) { return double(v) * cells / kGrainSide; }

}  // namespace

bool isBuiltinTip(std::string_view id) { return std::find(kTipIds.begin(), kTipIds.end(), id) != kTipIds.end(); }
bool isBuiltinGrain(std::string_view id) {
  return std::find(kGrainIds.begin(), kGrainIds.end(), id) != kGrainIds.end();
}

Result<Surface> generateTip(std::string_view id) {
  if (id == "pencil") {
    // Each call starts the generator afresh, so the pencil's grain is the same every time.
    Rnd rnd(7);
    return perPixel(64, [&](int x, int y) {
      const double d = dist(x, y, 31.5, 31.5) / 32;
      if (d > 1) return 0.0;
      return (1 - smooth(0.55, 1, d)) * (0.55 + 0.45 * rnd.next());
    });
  }
  if (id == "chisel")
    return perPixel(96, [](int x, int y) {
      // The distance is the larger of two normalised offsets, so its contours are rectangles, 92 ×
      // 26 px at d = 1.
      return 1 - smooth(0.82, 1, std::max(std::fabs(x - 47.5) / 46, std::fabs(y - 47.5) / 13));
    });
  if (id == "bristle") return bristle();
  if (id == "splatter") return splatter();
  if (id == "charcoal")
    return perPixel(96, [](int x, int y) {
      const double a = detAtan2(y - 48, x - 48), d = dist(x, y, 48, 48) / 48;
      // The edge radius varies with the angle around the centre, which gives the charcoal its
      // ragged outline.
      const double edge = 0.78 + 0.18 * tnoise(3 * a + 9, 1, 64, 3);
      if (d > edge) return 0.0;
      return (0.35 + 0.65 * tfbm(x / 6.0, y / 6.0, 64, 5, 3)) * (1 - smooth(edge - 0.25, edge, d));
    });
  if (id == "chalk")
    return perPixel(96, [](int x, int y) {
      const double d = dist(x, y, 48, 48) / 48, n = tfbm(x / 4.0, y / 4.0, 64, 17, 3);
      if (d > 1) return 0.0;
      // Noise above 0.45 covers fully; below it coverage is 1.2 · n, so n = 0.3 gives 0.36.
      return (n > 0.45 ? 1 : 1.2 * n) * (1 - smooth(0.7, 1, d));
    });
  if (id == "dot") return perPixel(32, [](int x, int y) { return 1 - smooth(0.7, 1, dist(x, y, 15.5, 15.5) / 16); });
  if (id == "flat")
    return perPixel(96, [](int x, int y) {
      return (1 - smooth(0.75, 1, std::fabs(x - 47.5) / 46)) * (1 - smooth(0.6, 1, std::fabs(y - 47.5) / 30));
    });
  if (id == "hatch")
    return perPixel(96, [](int x, int y) {
      // l depends on x only, so the hatch lines are vertical; l is smallest (0.5 / 6 ≈ 0.083) at
      // columns 5 and 6, 17 and 18 and so on.
      const double d = dist(x, y, 47.5, 47.5) / 48, l = hatchLine(x + 0.5, 12);
      if (d > 1) return 0.0;
      return (1 - smooth(0.12, 0.45, l)) * (1 - smooth(0.7, 1, d)) * (0.75 + 0.25 * tnoise(x / 3.0, y / 9.0, 32, 21));
    });
  if (id == "crosshatch")
    return perPixel(96, [](int x, int y) {
      const double d = dist(x, y, 47.5, 47.5) / 48;
      // The two diagonal families; adding 96.5 keeps x − y + 96.5 positive (at least 1.5) for x
      // and y in 0…95.
      const double l1 = hatchLine(x + y + 0.5, 14), l2 = hatchLine(x - y + 96.5, 14);
      const double v = std::max(1 - smooth(0.1, 0.4, l1), 1 - smooth(0.1, 0.4, l2));
      if (d > 1) return 0.0;
      return v * (1 - smooth(0.7, 1, d)) * (0.75 + 0.25 * tnoise(x / 4.0, y / 4.0, 32, 22));
    });
  if (id == "wash")
    return perPixel(128, [](int x, int y) {
      const double d = dist(x, y, 64, 64) / 64;
      if (d > 1) return 0.0;
      return (0.55 + 0.45 * smooth(0.55, 0.95, d)) * (1 - smooth(0.9, 1, d)) *
             (0.75 + 0.25 * tfbm(x / 10.0, y / 10.0, 64, 41, 3));
    });
  // An unknown id is an error rather than a blank tip.
  return Status::failure("Unknown tip: " + std::string(id));
}

std::optional<double> grainCoverage(std::string_view id, int x, int y) {
  // Coverage is clamp((f − 0.22) · 1.6): f ≤ 0.22 leaves a hole and f ≥ 0.845 covers fully.
  if (id == "paper") return clamp01((tfbm(onTile(x, 85), onTile(y, 85), 85, 1, 3) - 0.22) * 1.6);
  if (id == "rough") return clamp01((tfbm(onTile(x, 51), onTile(y, 51), 51, 9, 4) - 0.38) * 3.2);
  if (id == "canvas") {
    const double a = 0.5 + 0.5 * sinQuarterPi(x), b = 0.5 + 0.5 * sinQuarterPi(y);
    // Whether the 4 × 4 px cell sum is odd picks a checkerboard of x-running and y-running
    // threads; sinQuarterPi has a period of 8 px, which divides 256.
    const int cell = int(std::floor(x / 4.0)) + int(std::floor(y / 4.0));
    const double w = (cell & 1) ? a : b;
    return 0.45 + 0.55 * w * (0.7 + 0.3 * tnoise(x / 2.0, y / 2.0, 128, 4));
  }
  if (id == "hatch" || id == "crosshatch") {
    // Adding 256 and 512 keeps the arguments positive for x and y in 0…255; the 8 px period
    // divides 256, so the lines repeat once per tile.
    const double a = 1 - smooth(0.25, 0.75, hatchLine(x + y + 256, 8));
    const double lines = id == "hatch" ? a : std::max(a, 1 - smooth(0.25, 0.75, hatchLine(x - y + 512, 8)));
    return lines * (0.8 + 0.2 * tnoise(onTile(x, 85), onTile(y, 85), 85, id == "hatch" ? 31 : 32));
  }
  if (id == "watercolor") return 0.4 + 0.6 * tfbm(onTile(x, 11), onTile(y, 11), 11, 13, 4);
  return std::nullopt;
}

Result<Surface> generateGrain(std::string_view id) {
  if (id == "speckle") {
    Rnd rnd(5);
    // Draws one number per pixel in row order: above 0.42 covers fully, otherwise 0.15.
    return perPixel(kGrainSide, [&](int, int) { return rnd.next() > 0.42 ? 1.0 : 0.15; });
  }
  // Every other built-in grain has a grainCoverage branch, so after this check the optional below
  // always holds a value.
  if (!isBuiltinGrain(id)) return Status::failure("Unknown grain: " + std::string(id));
  return perPixel(kGrainSide, [&](int x, int y) { return *grainCoverage(id, x, y); });
}

int roundTipHardness(double hard) {
  // !(hard > 0) also sends NaN to 0. Steps round to the nearest 5: 37 gives floor(7.9) · 5 = 35,
  // 38 gives floor(8.1) · 5 = 40.
  const double h = !(hard > 0) ? 0 : hard > 100 ? 100 : hard;
  return int(std::floor(h / 5 + 0.5)) * 5;
}

int roundTipResolution(double size) {
  int res = 8;
  while (res < 512 && res < size) res *= 2;
  return res;
}

Result<Surface> drawRoundTip(int hardness, int resolution) {
  auto made = Surface::make(resolution, resolution);
  if (!made.ok()) return made;
  const double c = resolution / 2.0;
  auto gradient = Gradient::radial(c, c, 0, c, c, c);
  if (!gradient.ok()) return Status::failure(gradient.error());
  Gradient& g = gradient.value();
  // The cap keeps the opaque stop below the rim, so hardness 100 still fades over the last 1.5 %
  // of the radius.
  const double h = std::min(0.985, hardness / 100.0);
  const Rgba white{255, 255, 255, 255};
  g.addColorStop(0, white);
  g.addColorStop(h, white);
  // Hardness 50 gives h = 0.5 and a 0.32 stop at 0.75; from h = 0.9 on, the fade runs straight
  // from opaque to transparent.
  if (h < 0.9)
    if (Status st = g.addColorStop(h + (1 - h) / 2, "rgba(255,255,255,0.32)"); !st.ok()) return st;
  g.addColorStop(1, Rgba{255, 255, 255, 0});
  Context2D ctx(made.value());
  ctx.setFillStyle(std::make_shared<const Gradient>(std::move(g)));
  ctx.beginPath();
  if (Status st = ctx.arc(c, c, c, 0, kTurn); !st.ok()) return st;
  if (Status st = ctx.fill(); !st.ok()) return st;
  return made;
}

Result<Surface> grainWithDepth(const Surface& grain, double depth) {
  // Depth is held to 0…100 and NaN counts as 0; depth 50 turns a fully transparent valley into 1 −
  // 0.5 = 0.5, byte 128 (127.5 rounded to even).
  const double k = !(depth > 0) ? 0 : depth > 100 ? 1 : depth / 100;
  return whiteFrom(grain.width(), grain.height(), [&](int x, int y) {
    return alphaByte(1 - k * (1 - grain.row(y)[x * 4 + 3] / 255.0));
  });
}

Status checkRgbaSize(double byteLength, double width, double height) {
  // Whole-number sides only, so a width of 2.5 fails; the area is compared in double, where the
  // product cannot overflow.
  const bool whole = width == std::floor(width) && height == std::floor(height);
  if (!(whole && width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide) ||
      width * height > double(kMaxSurfaceArea))
    return Status::failure("The picture's size is not usable");
  if (byteLength != width * height * 4) return Status::failure("The picture's pixels do not match its size");
  return {};
}

std::optional<MaskMode> maskModeFromName(std::string_view name) {
  if (name == "auto") return MaskMode::Auto;
  if (name == "light") return MaskMode::Light;
  if (name == "dark") return MaskMode::Dark;
  return std::nullopt;
}

Result<Surface> decodeStoredMask(std::span<const std::uint8_t> png) {
  // Only the header bytes go to pngSize, so an oversized picture is refused without reading its
  // data.
  auto size = pngSize(png.first(std::min(png.size(), kPngHeaderBytes)));
  if (!size.ok()) return Status::failure(size.error());
  // This limit is far below what decodePng itself accepts; larger stored masks fail here.
  if (size.value().width > kMaxStoredMaskSide || size.value().height > kMaxStoredMaskSide)
    return Status::failure("The picture is too large for a tip or grain");
  return decodePng(png);
}

Result<Surface> fitWithin(const Surface& picture, int max) {
  const int w = picture.width(), h = picture.height();
  // 1024 × 512 with max 256 gives k = 0.25 and a 256 × 128 result.
  const double k = std::min(1.0, double(max) / std::max(w, h));
  if (k >= 1) return picture;
  // Each side is rounded and kept at least 1: 1000 × 2 with max 256 gives 256 × 1 (0.512 rounds to
  // 1).
  return scaledCanvas(picture, std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k))), "high");
}

Result<Surface> maskFromImage(const Surface& picture, MaskMode mode, int max) {
  if (max < 1 || max > kMaxGrainSide) return Status::failure("A tip or grain picture is at most 512 px a side");
  Result<Surface> scaled = fitWithin(picture, max);
  if (!scaled.ok()) return scaled;
  const Surface& src = scaled.value();
  const int tw = src.width(), th = src.height();

  auto luma = [&](int x, int y) {
    const std::uint8_t* p = src.row(y) + x * 4;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  };
  std::int64_t seeThrough = 0;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) seeThrough += src.row(y)[x * 4 + 3] < 250;
  // For 100 × 100 px, more than 500 pixels with alpha below 250 make the picture's alpha the
  // coverage.
  const bool fromAlpha = seeThrough > 0.05 * double(tw) * th;

  bool invert = mode == MaskMode::Dark;
  if (mode == MaskMode::Auto && !fromAlpha) {
    // Border rows and columns; the corners are in both, so they count twice.
    double sum = 0;
    std::int64_t n = 0;
    for (int x = 0; x < tw; ++x) sum += luma(x, 0) + luma(x, th - 1), n += 2;
    for (int y = 0; y < th; ++y) sum += luma(0, y) + luma(tw - 1, y), n += 2;
    // A mean border luma above 127 means light paper, so luma is inverted and dark strokes cover.
    invert = sum / n > 127;
  }
  return whiteFrom(tw, th, [&](int x, int y) {
    const double l = luma(x, y), alpha = src.row(y)[x * 4 + 3];
    if (fromAlpha) {
      // Light keeps coverage where the pixel is light; Dark keeps it where dark, yet white still
      // keeps 15 % (1 − 0.85); Auto uses the alpha alone.
      const double keep = mode == MaskMode::Light ? l / 255 : mode == MaskMode::Dark ? 1 - 0.85 * l / 255 : 1.0;
      return alphaByte(alpha * keep / 255);
    }
    // Without usable alpha, luma itself is the coverage: a pixel of luma 51 on light paper is
    // inverted to 204 / 255 = 0.8.
    return alphaByte((invert ? 255 - l : l) / 255);
  });
}

}  // namespace kindra
