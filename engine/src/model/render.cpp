#include "model/render.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/colour.h"
#include "raster/bounds.h"
#include "raster/context.h"
#include "raster/paint.h"

namespace kindra {
namespace {

double finiteOr(std::optional<double> v, double fallback) {
  return v && std::isfinite(*v) ? *v : fallback;
}

// Size, line pitch and spacing as rendering uses them: clamped, so a record from a file can
// neither ask for an absurd surface nor divide by nothing.
double textSize(const TextSpec& t) { return std::clamp(finiteOr(t.size, 48), kMinTextSize, kMaxTextSize); }
double lineHeightOf(const TextSpec& t) {
  return std::clamp(finiteOr(t.lineHeight, 1.2), kMinLineHeight, kMaxLineHeight);
}
double letterOf(const TextSpec& t) { return std::clamp(finiteOr(t.letter, 0), -kMaxLetter, kMaxLetter); }

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// An opaque (or, for the stand-in text, colour-text) rectangle through the raster context, so
// fills here are drawn exactly as every other fill in the studio.
Status fillRect(Surface& s, double x, double y, double w, double h, std::string_view colour) {
  Context2D ctx(s);
  if (!ctx.setFillStyle(colour)) ctx.setFillStyle("#000000");
  return ctx.fillRect(x, y, w, h);
}

template <class Entry>
void remember(std::deque<Entry>& cache, Entry entry, std::size_t limit) {
  cache.push_back(std::move(entry));
  while (cache.size() > limit) cache.pop_front();
}

}  // namespace

double FixedMetricText::fontSize(std::string_view font) {
  // The number just before "px".
  const std::size_t px = font.find("px");
  if (px == std::string_view::npos) return 0;
  std::size_t start = font.rfind(' ', px);
  start = start == std::string_view::npos ? 0 : start + 1;
  return std::strtod(std::string(font.substr(start, px - start)).c_str(), nullptr);
}

double FixedMetricText::measure(std::string_view font, std::string_view line, double letter) {
  return double(codePoints(line)) * (0.6 * fontSize(font) + letter);
}

Status FixedMetricText::fillLine(Surface& target, std::string_view font, std::string_view line, double x, double y,
                                 std::string_view color, double letter) {
  const double size = fontSize(font), advance = 0.6 * size + letter;
  const int top = int(std::lround(y - 0.35 * size)), bottom = int(std::lround(y + 0.35 * size));
  double pen = x;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = 1;
    while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) ++len;
    if (line[i] != ' ') {
      const int left = int(std::lround(pen)), right = int(std::lround(pen + 0.6 * size));
      if (Status s = fillRect(target, left, top, right - left, bottom - top, color); !s.ok()) return s;
    }
    pen += advance;
    i += len;
  }
  return {};
}

std::string textFont(const TextSpec& t, double scale) {
  char size[32];
  std::snprintf(size, sizeof size, "%g", textSize(t) * scale);
  return std::string(t.italic ? "italic " : "") + (t.bold ? "700 " : "400 ") + size + "px \"" + t.family +
         "\", serif";
}

TextMetrics textMetrics(const TextSpec& t, TextRasterizer& raster) {
  TextMetrics m;
  const std::string font = textFont(t);
  const double size = textSize(t), letter = letterOf(t);
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = t.str.find('\n', start);
    m.lines.push_back(t.str.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  double widest = 1;
  for (const std::string& line : m.lines) {
    const double w = raster.measure(font, line.empty() ? " " : line, letter);
    m.widths.push_back(w);
    widest = std::max(widest, std::isfinite(w) ? w : 1.0);
  }
  m.pad = std::ceil(0.35 * size);
  m.lh = size * lineHeightOf(t);
  m.w = int(std::min<double>(std::ceil(widest) + 2 * m.pad, kMaxSurfaceSide + 1));
  m.h = int(std::min<double>(std::ceil(double(m.lines.size()) * m.lh) + 2 * m.pad, kMaxSurfaceSide + 1));
  return m;
}

Result<Surface> renderText(SourceCache& cache, TextRasterizer* raster, const TextSpec& t) {
  for (const SourceCache::TextEntry& e : cache.texts)
    if (e.spec == t) return e.surface;
  if (raster == nullptr) return Status::failure("Text cannot be drawn until the fonts are ready.");
  const TextMetrics m = textMetrics(t, *raster);
  Result<Surface> made = Surface::make(m.w, m.h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  const std::string font = textFont(t);
  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    const double width = m.widths[i];
    const double left = t.align == "center" ? m.pad + (m.w - 2 * m.pad - width) / 2
                        : t.align == "right" ? m.w - m.pad - width
                                             : m.pad;
    const double middle = m.pad + double(i) * m.lh + m.lh / 2;
    if (Status s = raster->fillLine(surface, font, m.lines[i], left, middle, t.color, letterOf(t)); !s.ok())
      return s;
  }
  remember(cache.texts, SourceCache::TextEntry{t, surface}, SourceCache::kTextEntries);
  return surface;
}

GradientLine linearGradientLine(std::optional<double> angle, double w, double h) {
  const double a = finiteOr(angle, 90) * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double half = (std::abs(w * c) + std::abs(h * s)) / 2;
  // y grows downwards, so a positive sine runs upwards.
  return {w / 2 - c * half, h / 2 + s * half, w / 2 + c * half, h / 2 - s * half};
}

GradientCircle radialGradientCircle(double w, double h) { return {w / 2, h / 2, 0, std::hypot(w, h) / 2}; }

// A gradient fill from c1 to c2 across the whole w × h surface, along the line or circle above.
Result<Surface> renderGradientFill(const FillSpec& spec, int w, int h) {
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  std::shared_ptr<Gradient> paint;
  if (spec.style == "radial") {
    const GradientCircle c = radialGradientCircle(w, h);
    Result<Gradient> radial = Gradient::radial(c.cx, c.cy, c.r0, c.cx, c.cy, c.r1);
    if (!radial.ok()) return Status::failure(radial.error());
    paint = std::make_shared<Gradient>(std::move(radial).value());
  } else {
    const GradientLine l = linearGradientLine(spec.angle, w, h);
    paint = std::make_shared<Gradient>(Gradient::linear(l.x0, l.y0, l.x1, l.y1));
  }
  // A colour that does not parse reads as black, as it does for solid fills.
  if (!paint->addColorStop(0, spec.c1).ok()) paint->addColorStop(0, "#000000");
  if (!paint->addColorStop(1, spec.c2).ok()) paint->addColorStop(1, "#000000");
  Context2D ctx(surface);
  ctx.setFillStyle(std::move(paint));
  if (Status s = ctx.fillRect(0, 0, w, h); !s.ok()) return s;
  return surface;
}

Result<Surface> renderFill(SourceCache& cache, const FillSpec& spec, int w, int h) {
  for (const SourceCache::FillEntry& e : cache.fills)
    if (e.spec == spec && e.w == w && e.h == h) return e.surface;
  Result<Surface> made = spec.kind == "gradient" ? renderGradientFill(spec, w, h) : Surface::make(w, h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  if (spec.kind != "gradient") {
    if (Status s = fillRect(surface, 0, 0, w, h, hexRgb(spec.color) ? spec.color : "#000000"); !s.ok()) return s;
  }
  remember(cache.fills, SourceCache::FillEntry{spec, w, h, surface}, SourceCache::kFillEntries);
  return surface;
}

std::optional<IntRect> SourceCache::alphaBoundsOf(const Surface& surface) {
  for (const BoundsEntry& e : bounds)
    if (e.surface.sharesStorageWith(surface) && e.generation == surface.generation()) return e.bounds;
  std::optional<IntRect> found = alphaBounds(surface);
  remember(bounds, BoundsEntry{surface, surface.generation(), found}, kBoundsEntries);
  return found;
}

}  // namespace kindra
