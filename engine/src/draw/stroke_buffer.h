#pragma once
// What a stroke has stamped so far, kept at 16 bits per channel. A low-flow brush adds only
// 1–5 / 255 of coverage per dab; an 8-bit buffer rounds most of that away on every dab, so
// airbrushes and glazes barely paint. Coverage builds up here and is rounded once, when the
// stroke lands on its layer.
//
// The buffer always holds coverage. It holds colour only when its particles vary in colour
// (hue or value jitter); otherwise every particle has the stroke's colour and coverage is all
// there is to keep. Colour is premultiplied, in the same units as coverage.
//
// The buffer remembers the rectangle it has stamped since it was last cleared, so whoever gives
// it back clears exactly what was painted, whatever became of the layer meanwhile.
#include <array>
#include <cstdint>
#include <optional>

#include "raster/buffer.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

inline constexpr std::uint32_t kFullCoverage = 65535;

// The smallest rectangle holding both.
IntRect spanOf(const IntRect& a, const IntRect& b);

class StrokeBuffer {
 public:
  // A transparent width × height buffer, with a colour plane when `colours`. Checked: fails with
  // the error text when the size is out of range or memory runs out.
  static Result<StrokeBuffer> make(int width, int height, bool colours);

  int width() const { return width_; }
  int height() const { return height_; }
  bool hasColours() const { return colour_.size() > 0; }
  // Adds a transparent colour plane (nothing when there is one); fails when memory runs out.
  Status addColours();
  // Gives the colour plane's memory back; it must be transparent (cleared) already.
  void dropColours() { colour_.release(); }

  // Source-over of one particle. `patch` holds the particle's coverage in its alpha from (0, 0);
  // patch pixel (u, v) lands on buffer pixel (area.x + u, area.y + v) for the area's extent,
  // which must lie inside the buffer and the patch. `alpha` (0…1) scales the coverage; `rgb` is
  // the particle's colour (ignored without a colour plane).
  void stamp(const Surface& patch, IntRect area, double alpha, const std::array<int, 3>& rgb);

  // Coverage in 0…kFullCoverage, one value per pixel of row y.
  const std::uint16_t* coverageRow(int y) const { return alpha_.data() + std::size_t(y) * std::size_t(width_); }
  // Premultiplied colour, three values per pixel of row y, each at most that pixel's coverage.
  const std::uint16_t* colourRow(int y) const { return colour_.data() + std::size_t(y) * std::size_t(width_) * 3; }
  std::uint32_t coverageAt(int x, int y) const { return coverageRow(y)[x]; }

  // Everything stamped since the buffer was made or last cleared; nothing when untouched.
  std::optional<IntRect> stamped() const { return stamped_; }
  // Makes what was stamped transparent again.
  void clear();

 private:
  int width_ = 0, height_ = 0;
  Buffer<std::uint16_t> alpha_, colour_;
  std::optional<IntRect> stamped_;
};

}  // namespace kindra
