#pragma once
// Values that must come out bit-identical natively and in WebAssembly: noise, checksums of blur,
// distance and PNG results over a fixed picture, and of every generated brush tip and grain.
// Printed with 17 significant digits so any difference in the last bit shows. The native tests compare this report with kGolden, and
// tests/wasm/golden_main.cpp does the same under node.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/chamfer.h"
#include "base/crc32.h"
#include "base/noise.h"
#include "draw/tips.h"
#include "files/png.h"
#include "raster/blur_canvas.h"
#include "raster/surface.h"

namespace kindra::golden {

inline std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string line(const char* format, ...) {
  char buf[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return std::string(buf) + "\n";
}

// A 96 × 80 picture: soft diagonal bands of colour, alpha from 0 to 255 across, a hole.
inline Surface picture() {
  Surface s = Surface::make(96, 80).value();
  std::vector<std::uint8_t> px(96 * 80 * 4);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x) {
      std::uint8_t* p = &px[(y * 96 + x) * 4];
      const bool hole = (x - 60) * (x - 60) + (y - 30) * (y - 30) < 144;
      p[0] = std::uint8_t((x * 7 + y * 3) & 255);
      p[1] = std::uint8_t((x * y) & 255);
      p[2] = std::uint8_t(255 - y * 3);
      p[3] = hole ? 0 : std::uint8_t(std::min(255, x * 3));
    }
  (void)s.writePixels({0, 0, 96, 80}, px.data());
  return s;
}

inline std::uint32_t pixelCrc(const Surface& s) {
  std::vector<std::uint8_t> px(std::size_t(s.width()) * s.height() * 4);
  s.readPixels({0, 0, s.width(), s.height()}, px.data());
  return crc32(px);
}

inline std::string report() {
  std::string out;
  const int lattice[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 7}, {-1, -1, 1}, {12345, -6789, 42}, {2147483647, -2147483647 - 1, -1}};
  for (const auto& q : lattice) out += line("hash2 %d %d %d = %.17g", q[0], q[1], q[2], hash2(q[0], q[1], q[2]));
  const double points[][2] = {{0.5, 0.5}, {3.25, -1.75}, {-10.1, 7.9}, {1234.567, 89.01}};
  for (const auto& p : points) out += line("vnoise %g %g 3 = %.17g", p[0], p[1], vnoise(p[0], p[1], 3));
  for (int octaves : {0, 1, 5}) out += line("fbm 1.3 2.7 9 %d 0.5 = %.17g", octaves, fbm(1.3, 2.7, 9, octaves, 0.5));
  const Surface s = picture();
  for (double sigma : {2.5, 20.0}) {
    auto blurred = blurCanvas(s, sigma);
    out += line("blurCanvas %g crc = %08x", sigma, blurred.ok() ? pixelCrc(blurred.value()) : 0u);
  }
  std::vector<std::uint8_t> alpha(96 * 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x) alpha[y * 96 + x] = s.row(y)[x * 4 + 3];
  auto d = chamfer(alpha, 96, 80, 30.0);
  double sum = 0;
  if (d.ok())
    for (std::size_t i = 0; i < d.value().size(); ++i) sum += d.value().data[i];
  out += line("chamfer sum = %.17g", sum);
  auto png = encodePng(s, PngLevel::Fast);
  auto back = png.ok() ? decodePng(png.value()) : Result<Surface>(Status::failure(png.error()));
  out += line("png round trip crc = %08x", back.ok() ? pixelCrc(back.value()) : 0u);
  // Every generated tip and grain, by size and pixel checksum.
  auto generated = [&](const char* what, std::string_view id, const Result<Surface>& made) {
    if (!made.ok()) return line("%s %s = %s", what, std::string(id).c_str(), made.error().c_str());
    return line("%s %s %dx%d crc = %08x", what, std::string(id).c_str(), made.value().width(),
                made.value().height(), pixelCrc(made.value()));
  };
  for (std::string_view id : kTipIds) out += generated("tip", id, generateTip(id));
  for (std::string_view id : kGrainIds) out += generated("grain", id, generateGrain(id));
  for (const auto& [hard, res] : {std::pair{0, 64}, {50, 8}, {85, 512}, {100, 128}})
    out += generated("round tip", std::to_string(hard), drawRoundTip(hard, res));
  return out;
}

}  // namespace kindra::golden
