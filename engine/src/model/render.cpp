/*
 * Renders text and fill layers into surfaces and caches them. renderText and renderFill first call
 * recall, which finds a matching entry, moves it to the recent end and tags it with the current
 * pass and owner. On a miss they draw: text goes through a TextRasterizer laid out by textMetrics
 * and textFont, and fills go through Context2D. The result then goes to remember, which evicts
 * from the front within count and byte budgets. alphaBoundsOf and forgetOwner work on those same
 * entries.
 */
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

// A missing, NaN or infinite value becomes the fallback, so the clamps below never see NaN.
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

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// An opaque (or, for the stand-in text, colour-text) rectangle through the raster context, so
// fills here are drawn exactly as every other fill in the studio.
Status fillRect(Surface& s, double x, double y, double w, double h, std::string_view colour) {
  Context2D ctx(s);
  // A colour that does not parse falls back to black.
  if (!ctx.setFillStyle(colour)) ctx.setFillStyle("#000000");
  return ctx.fillRect(x, y, w, h);
}

// Four bytes per pixel; each side is widened to size_t before multiplying, so the product does not
// overflow int.
std::size_t surfaceBytes(const Surface& s) { return std::size_t(s.width()) * std::size_t(s.height()) * 4; }

template <class Entry>
std::size_t bytesOf(const std::deque<Entry>& cache) {
  std::size_t total = 0;
  for (const Entry& e : cache) total += surfaceBytes(e.surface);
  return total;
}

// An empty owner is not recorded, and an owner already on the entry is not added twice.
void addOwner(SourceCache::Entry& e, std::string_view owner) {
  if (!owner.empty() && std::find(e.owners.begin(), e.owners.end(), owner) == e.owners.end())
    e.owners.emplace_back(owner);
}

// The entry `match` accepts, moved to the back (the most recently used end) with `owner` added.
template <class Entry, class Match>
Entry* recall(std::deque<Entry>& cache, std::uint64_t pass, std::string_view owner, Match match) {
  const auto it = std::find_if(cache.begin(), cache.end(), match);
  if (it == cache.end()) return nullptr;
  // An entry that is already last is left in place.
  if (std::next(it) != cache.end()) {
    Entry used = std::move(*it);
    cache.erase(it);
    cache.push_back(std::move(used));
  }
  addOwner(cache.back(), owner);
  cache.back().usedIn = pass;
  return &cache.back();
}

// Adds the entry, then drops the least recently used while the cache holds more than `most`
// entries or `budget` bytes. The new entry itself always stays, and so does every entry the
// running composite (`pass`, when non-zero) has drawn: those sit at the recent end.
template <class Entry>
void remember(std::deque<Entry>& cache, Entry entry, std::uint64_t pass, std::string_view owner, std::size_t most,
              std::size_t budget) {
  addOwner(entry, owner);
  entry.usedIn = pass;
  cache.push_back(std::move(entry));
  // The byte total is summed once and then reduced as entries leave, rather than summed again on
  // each loop.
  std::size_t bytes = bytesOf(cache);
  // Example: the 17th fill added outside a composite evicts the oldest fill, since kFillEntries is
  // 16. Inside a pass, eviction stops at the first front entry tagged with that pass.
  while (cache.size() > 1 && (pass == 0 || cache.front().usedIn != pass) && (cache.size() > most || bytes > budget)) {
    bytes -= surfaceBytes(cache.front().surface);
    cache.pop_front();
  }
}

// The product is taken in double, so w * h cannot overflow.
bool fitsSurface(double w, double h) {
  return w <= kMaxSurfaceSide && h <= kMaxSurfaceSide && w * h <= double(kMaxSurfaceArea);
}

constexpr const char* kTooLargeText = "This text is too large to draw.";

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
  // Example: "héllo" at 48 px with letter 2 is 5 × (28.8 + 2) = 154 px.
  return double(codePoints(line)) * (0.6 * fontSize(font) + letter);
}

Status FixedMetricText::fillLine(Surface& target, std::string_view font, std::string_view line, double x, double y,
                                 std::string_view color, double letter) {
  const double size = fontSize(font), advance = 0.6 * size + letter;
  // The box spans 0.35 × size above and below y. At 48 px with y = 40, top = round(23.2) = 23 and
  // bottom = round(56.8) = 57.
  const int top = int(std::lround(y - 0.35 * size)), bottom = int(std::lround(y + 0.35 * size));
  double pen = x;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = 1;
    while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) ++len;
    // Only the ASCII space draws nothing. The box is 0.6 × size wide without the letter spacing,
    // so spacing shows as gaps.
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
  // %g writes 48 as "48" and 36.5 as "36.5", a form fontSize reads back.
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
    // One line per newline plus one, so "a\nb\n" gives "a", "b" and an empty last line.
    m.lines.push_back(t.str.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  double widest = 1;
  for (const std::string& line : m.lines) {
    // An empty line is measured as one space. widest starts at 1 and ignores non-finite widths,
    // though those widths are still stored raw.
    const double w = raster.measure(font, line.empty() ? " " : line, letter);
    m.widths.push_back(w);
    widest = std::max(widest, std::isfinite(w) ? w : 1.0);
  }
  m.pad = std::ceil(0.35 * size);
  m.lh = size * lineHeightOf(t);
  // The cap of kMaxSurfaceSide + 1 keeps the int conversion in range while still failing
  // fitsSurface. Example: size 48 at 1.2 gives pad 17 and lh 57.6, so two lines with widest 100.3
  // make a 135 × 150 surface.
  m.w = int(std::min<double>(std::ceil(widest) + 2 * m.pad, kMaxSurfaceSide + 1));
  m.h = int(std::min<double>(std::ceil(double(m.lines.size()) * m.lh) + 2 * m.pad, kMaxSurfaceSide + 1));
  return m;
}

Result<RenderedText> renderText(SourceCache& cache, TextRasterizer* raster, const TextSpec& t,
                                std::string_view owner) {
  // A hit needs every TextSpec field to be equal, so any change renders again.
  if (const auto* e = recall(cache.texts, cache.pass, owner, [&](const SourceCache::TextEntry& e) { return e.spec == t; }))
    return RenderedText{e->surface, {}};
  // Nothing is cached here, so the text is drawn once a rasteriser is supplied.
  if (raster == nullptr) return RenderedText{{}, "Text cannot be drawn until the fonts are ready."};
  // More lines than the tallest picture can hold are refused before the text is split into them.
  const double lines = 1 + double(std::count(t.str.begin(), t.str.end(), '\n'));
  // lines × size × pitch is checked before textMetrics, so an oversize string is never split or
  // measured.
  if (lines * textSize(t) * lineHeightOf(t) > kMaxSurfaceSide) return RenderedText{{}, kTooLargeText};
  const TextMetrics m = textMetrics(t, *raster);
  if (!fitsSurface(m.w, m.h)) return RenderedText{{}, kTooLargeText};
  Result<Surface> made = Surface::make(m.w, m.h);
  if (!made.ok()) return Status::failure(made.error());
  Surface surface = std::move(made).value();
  const std::string font = textFont(t);
  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    const double width = m.widths[i];
    // Center splits the spare width evenly, and any other value than "center" or "right" aligns
    // left. Line i is centred in its own band of height lh.
    const double left = t.align == "center" ? m.pad + (m.w - 2 * m.pad - width) / 2
                        : t.align == "right" ? m.w - m.pad - width
                                             : m.pad;
    const double middle = m.pad + double(i) * m.lh + m.lh / 2;
    if (Status s = raster->fillLine(surface, font, m.lines[i], left, middle, t.color, letterOf(t)); !s.ok())
      return s;
  }
  // The new entry starts with no owners, no bounds and pass 0; remember sets the owner and pass.
  remember(cache.texts, SourceCache::TextEntry{{surface, {}, {}, 0}, t}, cache.pass, owner, SourceCache::kTextEntries,
           SourceCache::kTextBytes);
  return RenderedText{std::move(surface), {}};
}

GradientLine linearGradientLine(std::optional<double> angle, double w, double h) {
  // Degrees become radians; a missing or non-finite angle is 90.
  const double a = finiteOr(angle, 90) * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  // half is half the box's extent along the direction, so the line reaches the far corners.
  // Example: 0° on 200 × 100 runs (0,50)→(200,50); 90° runs (100,100)→(100,0).
  const double half = (std::abs(w * c) + std::abs(h * s)) / 2;
  // y grows downwards, so a positive sine runs upwards.
  return {w / 2 - c * half, h / 2 + s * half, w / 2 + c * half, h / 2 - s * half};
}

// The circle starts at radius 0 at the centre and ends at half the diagonal: 300 × 400 gives r1 =
// 250.
GradientCircle radialGradientCircle(double w, double h) { return {w / 2, h / 2, 0, std::hypot(w, h) / 2}; }

// A gradient fill from c1 to c2 across the whole w × h surface, along the line or circle above.
Result<Surface> renderGradientFill(const FillSpec& spec, int w, int h) {
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  std::shared_ptr<Gradient> paint;
  // Any style other than "radial" is drawn linear.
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
  if (!paint->addColorStop(0, spec.c1).ok()) (void)paint->addColorStop(0, "#000000");
  if (!paint->addColorStop(1, spec.c2).ok()) (void)paint->addColorStop(1, "#000000");
  Context2D ctx(surface);
  ctx.setFillStyle(std::move(paint));
  if (Status s = ctx.fillRect(0, 0, w, h); !s.ok()) return s;
  return surface;
}

Result<Surface> renderFill(SourceCache& cache, const FillSpec& spec, int w, int h, std::string_view owner) {
  // The size is part of the key, so the same spec at a new size renders again.
  if (const auto* e = recall(cache.fills, cache.pass, owner, [&](const SourceCache::FillEntry& e) {
        return e.spec == spec && e.w == w && e.h == h;
      }))
    return e->surface;
  // Any kind other than "gradient" is drawn as a solid fill.
  Result<Surface> made = spec.kind == "gradient" ? renderGradientFill(spec, w, h) : Surface::make(w, h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  if (spec.kind != "gradient") {
    // Here hexRgb decides whether the colour is used, before fillRect's own fallback.
    if (Status s = fillRect(surface, 0, 0, w, h, hexRgb(spec.color) ? spec.color : "#000000"); !s.ok()) return s;
  }
  remember(cache.fills, SourceCache::FillEntry{{surface, {}, {}, 0}, spec, w, h}, cache.pass, owner, SourceCache::kFillEntries,
           SourceCache::kFillBytes);
  return surface;
}

std::optional<IntRect> SourceCache::alphaBoundsOf(const Surface& surface) {
  auto held = [&](const Entry& e) {
    // Matches only an entry that shares storage with the surface and has the same generation
    // value.
    return e.surface.sharesStorageWith(surface) && e.surface.generation() == surface.generation();
  };
  auto memo = [](Entry& e) {
    // The outer optional marks whether the bounds were computed; an empty result from alphaBounds
    // is remembered too, so it is not scanned again.
    if (!e.bounds) e.bounds = alphaBounds(e.surface);
    return *e.bounds;
  };
  for (TextEntry& e : texts)
    if (held(e)) return memo(e);
  for (FillEntry& e : fills)
    if (held(e)) return memo(e);
  return alphaBounds(surface);
}

void SourceCache::forgetOwner(std::string_view owner) {
  // An entry is dropped only when `owner` was on it and was its last owner; entries with no owners
  // at all are kept.
  auto forget = [owner](Entry& e) {
    const auto it = std::find(e.owners.begin(), e.owners.end(), owner);
    if (it == e.owners.end()) return false;
    e.owners.erase(it);
    return e.owners.empty();
  };
  std::erase_if(texts, forget);
  std::erase_if(fills, forget);
}

// Summed over the deque on every call.
std::size_t SourceCache::textBytes() const { return bytesOf(texts); }
std::size_t SourceCache::fillBytes() const { return bytesOf(fills); }

}  // namespace kindra
