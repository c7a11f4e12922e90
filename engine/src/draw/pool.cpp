#include "draw/pool.h"

#include <algorithm>
#include <cstring>

namespace kindra {

void clearRect(Surface& s, IntRect r) {
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  const int x1 = std::min(s.width(), r.x + r.width), y1 = std::min(s.height(), r.y + r.height);
  if (x1 <= x0 || y1 <= y0) return;
  // A surface the pool owns alone is written in place; beginWrite fails only when a band has to
  // be copied and memory runs out, and then those rows stay as they were.
  if (!s.beginWrite(y0, y1).ok()) return;
  for (int y = y0; y < y1; ++y) std::memset(s.writableRow(y) + std::size_t(x0) * 4, 0, std::size_t(x1 - x0) * 4);
}

Result<Lent> KPool::get(const std::string& name, int width, int height) {
  Entry& e = entries_[name];
  if (!e.busy && e.canvas && e.width == width && e.height == height) {
    e.busy = true;
    Lent out{std::move(*e.canvas), true};
    e.canvas.reset();
    return out;
  }
  auto made = Surface::make(width, height);
  if (!made.ok()) {
    if (!e.canvas && !e.busy) entries_.erase(name);
    return Status::failure(made.error());
  }
  if (e.busy) return Lent{std::move(made).value(), false};
  // The old pooled canvas (another size) is let go; the new one takes its place.
  e.canvas.reset();
  e.width = width, e.height = height, e.busy = true;
  return Lent{std::move(made).value(), true};
}

void KPool::put(const std::string& name, Lent lent, std::optional<IntRect> touched) {
  if (!lent.pooled) return;
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.busy) return;
  Entry& e = it->second;
  Surface& s = lent.canvas;
  if (touched)
    clearRect(s, {touched->x - 4, touched->y - 4, touched->width + 8, touched->height + 8});
  else
    clearRect(s, {0, 0, s.width(), s.height()});
  e.busy = false;
  if (s.width() == e.width && s.height() == e.height) e.canvas = std::move(s);
}

Result<Surface*> KPool::stamp(int width, int height) {
  if (!stamp_ || stamp_->width() < width || stamp_->height() < height) {
    const int w = std::max({width, stamp_ ? stamp_->width() : 0, 256});
    const int h = std::max({height, stamp_ ? stamp_->height() : 0, 256});
    auto made = Surface::make(w, h);
    if (!made.ok()) return Status::failure(made.error());
    stamp_ = std::move(made).value();
  } else {
    clearRect(*stamp_, {0, 0, width + 1, height + 1});
  }
  return &*stamp_;
}

bool KPool::busy(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.busy;
}

const Surface* KPool::pooled(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.canvas ? &*it->second.canvas : nullptr;
}

}  // namespace kindra
