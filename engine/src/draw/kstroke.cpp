#include "draw/kstroke.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "raster/context.h"

namespace kindra {

void DirtyRect::add(double x, double y, double half) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(half)) return;
  if (empty) {
    x0 = x - half, y0 = y - half, x1 = x + half, y1 = y + half;
    empty = false;
    return;
  }
  x0 = std::min(x0, x - half), y0 = std::min(y0, y - half);
  x1 = std::max(x1, x + half), y1 = std::max(y1, y + half);
}

std::optional<IntRect> DirtyRect::pixels(int width, int height) const {
  if (empty) return std::nullopt;
  const double l = std::max(0.0, std::floor(x0)), t = std::max(0.0, std::floor(y0));
  const double r = std::min<double>(width, std::ceil(x1)), b = std::min<double>(height, std::ceil(y1));
  if (r <= l || b <= t) return std::nullopt;
  return IntRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
}

Result<LiveStroke> KStroke::standalone(const Surface& canvas, const Brush& brush, const StandaloneOptions& options) {
  auto buf = Surface::make(canvas.width(), canvas.height());
  if (!buf.ok()) return Status::failure(buf.error());
  StrokeInk ink(canvas, std::move(buf).value());
  ink.dualTip = lib_.dualTipFor(brush);
  if (ink.dualTip) {
    auto dual = Surface::make(canvas.width(), canvas.height());
    if (!dual.ok()) return Status::failure(dual.error());
    ink.dual = std::move(dual).value();
  }
  ink.tips = lib_.tipCanvases(brush);
  ink.color = options.color.value_or(std::array<int, 3>{0, 0, 0});
  ink.white = options.erase && !isBlender(brush);
  ink.r = Rnd(options.seed);
  StrokeSetup setup;
  setup.size = options.size.value_or(brush.size);
  setup.opacity = brush.opacity / 100;
  setup.stab = Steady::Off;
  setup.curve = false;
  return LiveStroke{StrokeState(brush, std::move(setup)), std::move(ink), true};
}

Status KStroke::input(const PenSample& sample, bool first) {
  if (!s) return {};
  s->state.input(sample, first);
  return stampPending();
}

Status KStroke::path(double x, double y, double p) {
  if (!s) return {};
  s->state.path(x, y, p);
  return stampPending();
}

Status KStroke::drain(bool finishing) {
  if (!s) return {};
  s->state.drain(finishing);
  return stampPending();
}

Status KStroke::stampPending() {
  for (const Dab& d : s->state.takeDabs())
    if (Status st = stamp(*s, d); !st.ok()) return st;
  return {};
}

void KStroke::markAllDirty() {
  if (!s) return;
  s->ink.dirty.add(s->ink.target.width() / 2.0, s->ink.target.height() / 2.0,
                   std::max(s->ink.target.width(), s->ink.target.height()) / 2.0 + 1);
}

Result<Surface> KStroke::tinted(StrokeInk& ink, const Surface& tip, const std::array<int, 3>& color) {
  const std::array<int, 3> c = ink.white ? std::array<int, 3>{255, 255, 255} : color;
  const std::string hex = rgbHex(c[0], c[1], c[2]);
  const void* key = tip.bandIdentity(0);
  if (auto it = ink.tints.find({key, hex}); it != ink.tints.end()) return it->second;
  // Many jittered colours: start the tip's cache afresh rather than let it grow.
  if (++ink.tintCount[key] > 48) {
    std::erase_if(ink.tints, [&](const auto& e) { return e.first.first == key; });
    ink.tintCount[key] = 1;
  }
  Surface out = tip;
  if (Status st = out.beginWrite(0, out.height()); !st.ok()) return st;
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* row = out.writableRow(y);
    for (int x = 0; x < out.width(); ++x) {
      row[x * 4] = static_cast<std::uint8_t>(c[0]);
      row[x * 4 + 1] = static_cast<std::uint8_t>(c[1]);
      row[x * 4 + 2] = static_cast<std::uint8_t>(c[2]);
    }
  }
  return ink.tints.emplace(std::pair{key, hex}, std::move(out)).first->second;
}

Status KStroke::stamp(LiveStroke& st, const Dab& dab) {
  const Brush& B = st.state.brush();
  StrokeInk& ink = st.ink;
  Rnd& r = ink.r;
  Context2D ctx(ink.buf);
  const int count = std::max(1, static_cast<int>(B.count));
  for (int i = 0; i < count; ++i) {
    const double sz = dab.size * B.psize / 100 * (1 + (r.next() - 0.5) * 2 * B.jSize / 100);
    if (!(sz >= 0.3)) continue;
    double x = dab.x, y = dab.y;
    if (B.scatter > 0) {
      const double rad = std::sqrt(r.next()) * dab.size * B.scatter / 100, a = 2 * M_PI * r.next();
      x += std::cos(a) * rad, y += std::sin(a) * rad;
    }
    double rot = (dab.flipped ? -B.angle : B.angle) * M_PI / 180;
    if (B.follow) rot += dab.angle;
    if (B.jAngle > 0) rot += (r.next() - 0.5) * 2 * B.jAngle * M_PI / 180;
    std::array<int, 3> color = ink.color;
    if (B.hueJ > 0 || B.valJ > 0) {
      auto [h, sat, v] = rgbHsv(color[0], color[1], color[2]);
      h = std::fmod(h + (r.next() - 0.5) * B.hueJ * 3.6 + 360, 360);
      v = std::clamp(v + (r.next() - 0.5) * B.valJ / 100, 0.0, 1.0);
      const auto rgb = hsvRgb(h, sat, v);
      for (int k = 0; k < 3; ++k) color[k] = static_cast<int>(std::clamp(std::round(rgb[k]), 0.0, 255.0));
    }
    std::optional<Surface> tip;
    if (ink.tips.empty()) {
      auto round = lib_.roundTip(B.hard, sz);
      if (!round.ok()) return Status::failure(round.error());
      tip = std::move(round).value();
    } else {
      const std::size_t n = ink.tips.size();
      tip = ink.tips[n > 1 ? std::min(n - 1, static_cast<std::size_t>(r.next() * n)) : 0];
    }
    auto tint = tinted(ink, *tip, color);
    if (!tint.ok()) return Status::failure(tint.error());
    const double th = sz * tip->height() / tip->width() * B.round / 100;

    ctx.setTransform(1, 0, 0, 1, x, y);
    ctx.rotate(rot);
    if (dab.flipped) ctx.scale(-1, 1);
    ctx.setGlobalAlpha(dab.alpha);
    if (Status s2 = ctx.drawImage(tint.value(), -sz / 2, -th / 2, sz, th); !s2.ok()) return s2;
    ink.dirty.add(x, y, std::max(sz, th) * 0.75 + 2);

    if (ink.dual && ink.dualTip) {
      const auto& dual = *B.dual;
      const double ds = std::max(1.0, sz * dual.size / 100);
      const double off = std::sqrt(r.next()) * ds * dual.scatter / 100, a = 2 * M_PI * r.next();
      const double dx = x + std::cos(a) * off, dy = y + std::sin(a) * off;
      Context2D dctx(*ink.dual);
      dctx.setTransform(1, 0, 0, 1, dx, dy);
      dctx.rotate(2 * M_PI * r.next());
      if (Status s2 = dctx.drawImage(*ink.dualTip, -ds / 2, -ds / 2, ds, ds); !s2.ok()) return s2;
      ink.dirty.add(x, y, ds * 0.75 + off + 2);
    }
  }
  return {};
}

Status KStroke::flush() {
  if (!s) return {};
  StrokeInk& ink = s->ink;
  const auto rect = ink.dirty.pixels(ink.target.width(), ink.target.height());
  ink.dirty = {};
  if (!rect) return {};
  const IntRect rc = *rect;
  // Rebuilt from the pre-stroke pixels every time: the stroke as a whole gets the opacity.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(rc.width) * rc.height * 4);
  ink.base.readPixels(rc, px.data());
  if (Status st = ink.target.writePixels(rc, px.data()); !st.ok()) return st;
  // The dirty part of the buffer, masked by the second tip.
  ink.buf.readPixels(rc, px.data());
  auto made = Surface::make(rc.width, rc.height);
  if (!made.ok()) return Status::failure(made.error());
  Surface part = std::move(made).value();
  if (Status st = part.writePixels({0, 0, rc.width, rc.height}, px.data()); !st.ok()) return st;
  if (ink.dual) {
    Context2D m(part);
    m.setGlobalCompositeOperation("destination-in");
    if (Status st = m.drawImage(*ink.dual, rc.x, rc.y, rc.width, rc.height, 0, 0, rc.width, rc.height); !st.ok())
      return st;
  }
  Context2D ctx(ink.target);
  ctx.setGlobalAlpha(s->state.setup().opacity);
  ctx.setGlobalCompositeOperation(ink.white ? "destination-out" : s->state.brush().blend);
  return ctx.drawImage(part, rc.x, rc.y);
}

}  // namespace kindra
