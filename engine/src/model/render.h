#pragma once
// Pixels of the layers that have no stored pixels: text layers (drawn through a rasteriser the
// page provides with its fonts) and fill layers. Both are rendered on demand and cached by the
// content of their records (SourceCache, bounded in entries and bytes).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

struct TextSpec {
  std::string str;
  std::string family = "serif";
  double size = 48;  // px
  std::string color = "#000000";
  bool bold = false;
  bool italic = false;
  std::string align = "left";        // "left", "center", "right"
  std::optional<double> lineHeight;  // multiple of size; 1.2 when absent
  std::optional<double> letter;      // extra letter spacing in px; 0 when absent
  friend bool operator==(const TextSpec&, const TextSpec&) = default;
};

// Sizes, line pitches and letter spacing read from files are clamped to these before use.
inline constexpr double kMinTextSize = 4, kMaxTextSize = 2000;
inline constexpr double kMinLineHeight = 0.1, kMaxLineHeight = 10;
inline constexpr double kMaxLetter = 1000;

struct FillSpec {
  std::string kind = "solid";  // "solid" or "gradient"
  std::string color = "#000000";
  std::string c1 = "#000000";
  std::string c2 = "#ffffff";
  std::optional<double> angle;  // degrees; 90 when absent
  std::string style = "linear";  // "linear" or "radial"
  friend bool operator==(const FillSpec&, const FillSpec&) = default;
};

// Draws text for renderText. The page implements it with browser fonts; natively a stand-in
// with fixed metrics serves.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // Advance width of `line` in px with `letter` px of extra spacing after each character.
  virtual double measure(std::string_view font, std::string_view line, double letter) = 0;
  // Fills `line` in `color` with its left edge at x and the middle of its em box at y.
  virtual Status fillLine(Surface& target, std::string_view font, std::string_view line, double x, double y,
                          std::string_view color, double letter) = 0;
};

// Fixed metrics: every character (UTF-8 code point) advances 0.6 × the font size plus the letter
// spacing, and a non-space character is drawn as a solid box 0.7 × size tall, centred on the
// line's middle. Gives tests exact, font-independent geometry.
class FixedMetricText final : public TextRasterizer {
 public:
  double measure(std::string_view font, std::string_view line, double letter) override;
  Status fillLine(Surface& target, std::string_view font, std::string_view line, double x, double y,
                  std::string_view color, double letter) override;
  // The px size inside a font text made by textFont.
  static double fontSize(std::string_view font);
};

// "[italic ]700|400 {size·scale}px \"{family}\", serif".
std::string textFont(const TextSpec& t, double scale = 1);

struct TextMetrics {
  std::vector<std::string> lines;
  std::vector<double> widths;
  double pad = 0;
  double lh = 0;
  int w = 1;
  int h = 1;
};
// Line widths, padding (ceil(0.35·size)), line pitch (size·lineHeight) and surface size.
TextMetrics textMetrics(const TextSpec& t, TextRasterizer& raster);

struct GradientLine {
  double x0, y0, x1, y1;
};
struct GradientCircle {
  double cx, cy, r0, r1;
};
// Where a linear gradient of `angle` degrees (90 when absent) runs across w × h: through the
// centre, long enough to reach the far corners; 0° runs left to right, 90° bottom to top.
GradientLine linearGradientLine(std::optional<double> angle, double w, double h);
// A radial fill's circle: centred, reaching the corners.
GradientCircle radialGradientCircle(double w, double h);

struct SourceCache;

// A rendered text: its surface, or why the record cannot be drawn at all (`unavailable`: no
// rasteriser yet, or larger than a picture may be), which compositing shows as nothing. Running
// out of memory on the way is an error instead: it may pass, and must not silently blank a layer.
struct RenderedText {
  std::optional<Surface> surface;
  std::string unavailable;
};

// The text surface, cached by the record's content for the document `owner` (an id; empty for
// none) among others.
Result<RenderedText> renderText(SourceCache& cache, TextRasterizer* raster, const TextSpec& t,
                                std::string_view owner = {});
// The pixels of a linear or radial fill from c1 to c2.
Result<Surface> renderGradientFill(const FillSpec& spec, int w, int h);
// The fill at w × h, cached by the record's content and size for the document `owner`.
Result<Surface> renderFill(SourceCache& cache, const FillSpec& spec, int w, int h, std::string_view owner = {});

// Content-keyed caches of rendered text and fill layers, shared by every open document. Each
// entry remembers which documents drew it, so closing a document lets go of what only it used.
// Both caches are bounded by entry count and by bytes; the newest entry is always kept, so a
// single rendering larger than the budget is still drawn once per change, not once per frame.
struct SourceCache {
  struct Entry {
    Surface surface;
    std::vector<std::string> owners;
    // Alpha bounds, worked out the first time they are asked for.
    std::optional<std::optional<IntRect>> bounds;
    // The composite that last drew it (see `pass`).
    std::uint64_t usedIn = 0;
  };
  struct TextEntry : Entry {
    TextSpec spec;
  };
  struct FillEntry : Entry {
    FillSpec spec;
    int w, h;
  };
  static constexpr std::size_t kTextEntries = 80;
  static constexpr std::size_t kFillEntries = 16;
  static constexpr std::size_t kTextBytes = std::size_t{64} << 20;
  static constexpr std::size_t kFillBytes = std::size_t{64} << 20;
  std::deque<TextEntry> texts;
  std::deque<FillEntry> fills;
  // Non-zero while a composite runs (renderDoc numbers each one). The budgets never drop an
  // entry that composite already drew: two document-sized fills larger than the budget together
  // would otherwise push each other out and be rendered again on every frame. What the live
  // layers of one composite need is the floor; the budget bounds everything else.
  std::uint64_t pass = 0;
  std::uint64_t passes = 0;

  // Alpha bounds of a surface this cache holds, remembered on its entry; any other surface is
  // scanned each time (the cache never takes a surface in just to remember its bounds).
  std::optional<IntRect> alphaBoundsOf(const Surface& surface);
  // Called when the page's fonts change: text drawn with a fallback face is drawn again.
  void dropTexts() { texts.clear(); }
  // Called when the document `owner` closes: entries no other document drew are dropped.
  void forgetOwner(std::string_view owner);
  // Pixel bytes held by each cache.
  std::size_t textBytes() const;
  std::size_t fillBytes() const;
};

}  // namespace kindra
