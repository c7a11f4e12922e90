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

Result<Lent> KPool::get(const std::string& name, int width, int height, bool colours) {
  Entry& e = entries_[name];
  if (!e.busy && e.buffer && e.width == width && e.height == height) {
    if (colours)
      if (Status st = e.buffer->addColours(); !st.ok()) return st;
    e.busy = true;
    Lent out{std::move(*e.buffer), true};
    e.buffer.reset();
    return out;
  }
  // A free pooled buffer of another size goes first, so the two are never held together.
  if (!e.busy) e.buffer.reset();
  auto made = StrokeBuffer::make(width, height, colours);
  if (!made.ok()) {
    if (!e.buffer && !e.busy) entries_.erase(name);
    return Status::failure(made.error());
  }
  if (e.busy) return Lent{std::move(made).value(), false};
  e.width = width, e.height = height, e.busy = true;
  return Lent{std::move(made).value(), true};
}

void KPool::put(const std::string& name, Lent lent) {
  if (!lent.pooled) return;
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.busy) return;
  Entry& e = it->second;
  StrokeBuffer& b = lent.buffer;
  b.clear();
  // Colour planes are for the rare jittered brush; keeping one would triple the pool's memory.
  b.dropColours();
  e.busy = false;
  if (b.width() == e.width && b.height() == e.height) e.buffer = std::move(b);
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

const StrokeBuffer* KPool::pooled(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.buffer ? &*it->second.buffer : nullptr;
}

}  // namespace kindra
