#pragma once
// What fills and strokes paint with: a colour, a linear or radial gradient, or a repeating
// pattern, and the rows of premultiplied pixels each produces for a draw.
//
// Colours are CSS colour texts as a canvas accepts them: "#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa", rgb()/rgba() and hsl()/hsla() (comma or space syntax, numbers or percentages,
// alpha as a number or a percentage), "transparent" and the CSS named colours, in any case.
//
// Gradients follow the canvas: colours are interpolated unpremultiplied between stops (sorted by
// offset, equal offsets kept in the order added), padded beyond the ends, evaluated at pixel
// centres in float, premultiplied, and dithered as Chromium's raster pipeline does (an 8×8
// ordered dither of just under ±½ unit on the colour channels, none on alpha). A radial gradient
// is the canvas's two-circle cone: a pixel takes the colour of the largest ω whose circle
// (centre c0 + ω·(c1 − c0), radius r0 + ω·(r1 − r0) ≥ 0) passes through it, and stays
// transparent where no circle does. A linear gradient with equal points, or a radial one with
// equal circles, paints nothing.
//
// Patterns repeat an image in both directions, one or none, under their own transform (applied
// before the context's); they are sampled nearest or bilinear (the context's smoothing setting),
// in premultiplied colour.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raster/buffer.h"
#include "raster/matrix.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// Straight RGBA8.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::optional<Rgba> parseColour(std::string_view text);
// The canvas's serialisation: "#rrggbb" when opaque, otherwise "rgba(r, g, b, a)".
std::string colourText(Rgba c);

struct ColorStop {
  double offset;
  Rgba colour;
};

// Stops come one per call, as many as the caller adds, so they are stored checked: a gradient
// that runs out of memory (adding or copying) is marked failed and refused when drawn.
class Gradient {
 public:
  enum class Kind : unsigned char { Linear, Radial };
  static Gradient linear(double x0, double y0, double x1, double y1);
  // Fails with the canvas's IndexSizeError text for a negative radius.
  static Result<Gradient> radial(double x0, double y0, double r0, double x1, double y1, double r1);

  Gradient() = default;  // linear from (0, 0) to (0, 0): paints nothing
  Gradient(const Gradient& other);
  Gradient& operator=(const Gradient& other);
  Gradient(Gradient&&) noexcept = default;
  Gradient& operator=(Gradient&&) noexcept = default;

  // Fails (and adds nothing) for an offset outside 0…1, a colour text that does not parse, or
  // when memory runs out.
  Status addColorStop(double offset, std::string_view colour);
  // An offset outside 0…1 adds nothing; running out of memory marks the gradient failed.
  void addColorStop(double offset, Rgba colour);

  Kind kind() const { return kind_; }
  const Buffer<ColorStop>& stops() const { return stops_; }
  bool failed() const { return failed_; }
  // Linear: the two points. Radial: the two centres and radii.
  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;

 private:
  // Inserts after the stops at or before `offset`; false when memory runs out.
  bool insert(double offset, Rgba colour);

  Kind kind_ = Kind::Linear;
  Buffer<ColorStop> stops_;
  bool failed_ = false;
};

enum class Repetition : unsigned char { Repeat, RepeatX, RepeatY, NoRepeat };

class Pattern {
 public:
  // "repeat" (or empty), "repeat-x", "repeat-y" or "no-repeat"; anything else fails with the
  // canvas's SyntaxError text.
  static Result<Pattern> make(const Surface& image, std::string_view repetition);
  void setTransform(const Matrix& m) { transform_ = m; }
  const Matrix& transform() const { return transform_; }
  const Surface& image() const { return image_; }
  Repetition repetition() const { return repetition_; }

 private:
  Pattern(const Surface& image, Repetition r) : image_(image), repetition_(r) {}
  Surface image_;  // a snapshot: later changes to the source do not show
  Repetition repetition_;
  Matrix transform_;
};

// A fill or stroke style.
struct PaintStyle {
  enum class Kind : unsigned char { Colour, Gradient, Pattern };
  Kind kind = Kind::Colour;
  Rgba colour{0, 0, 0, 255};
  std::shared_ptr<const Gradient> gradient;
  std::shared_ptr<const Pattern> pattern;
};

// One draw's paint in device space: premultiplied RGBA8 pixels along rows.
class PaintRows {
 public:
  // `ctm`: the context's transform at the draw. `smoothing`: patterns sample bilinear.
  PaintRows(const PaintStyle& style, const Matrix& ctm, bool smoothing);
  // False when memory ran out copying a gradient's stops; such paint must not be used.
  bool ok() const { return ok_; }
  // A single colour (premultiplied in solid()) everywhere, including "nothing" (transparent).
  bool isSolid() const { return solid_; }
  const std::uint8_t* solid() const { return solidPremul_; }
  // Every pixel fill() gives is opaque (a linear gradient whose stops are all opaque).
  bool isOpaque() const { return opaque_; }
  // Premultiplied pixels x … x + n − 1 of row y.
  void fill(int y, int x, int n, std::uint8_t* out) const;

 private:
  void fillGradient(int y, int x, int n, std::uint8_t* out) const;
  void fillPattern(int y, int x, int n, std::uint8_t* out) const;

  bool ok_ = true;
  bool solid_ = true;
  bool opaque_ = false;
  std::uint8_t solidPremul_[4] = {0, 0, 0, 0};
  const Gradient* gradient_ = nullptr;
  const Pattern* pattern_ = nullptr;
  Matrix inverse_;  // device → gradient or pattern space
  bool smoothing_ = true;
  // Stops as straight float colours 0…1.
  struct Stop {
    float offset, r, g, b, a;
  };
  Buffer<Stop> stops_;
};

}  // namespace kindra
