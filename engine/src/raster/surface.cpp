/*
 * Stores a surface's RGBA8 pixels in bands of kBandRows rows, each band a separate
 * reference-counted allocation listed in a reference-counted table, so copying a Surface shares
 * every pixel and costs one atomic increment. Every change goes through beginWrite, which first
 * gives the surface a private table if its table is shared, then copies each still-shared band in
 * the touched rows, and bumps generation_. Reads index the table by y >> kBandShift. make
 * validates the size and allocates zeroed bands; uniqueBandBytes counts a band shared by several
 * surfaces once.
 */
#include "raster/surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "raster/buffer.h"

namespace kindra {
namespace detail {

// A band is one allocation: this header, padded to 64 bytes, then the pixels. The table keeps
// pointers to the pixels; the header sits just before them.
struct alignas(64) Band {
  // refs counts the tables holding this band; bytes is the pixel size, read by bandBytes and by
  // beginWrite's copy.
  std::atomic<std::uint32_t> refs;
  std::uint32_t bytes;
};
// With the 64-byte-aligned allocation, a 64-byte header keeps the pixels that follow it 64-byte
// aligned too.
static_assert(sizeof(Band) == 64);

struct BandTable {
  // Counts the Surfaces sharing this table.
  std::atomic<std::uint32_t> refs;
  std::uint32_t count;
  std::uint8_t* pixels[1];  // `count` entries; allocated past the struct's end
};

namespace {

// Valid only for pointers returned by allocBand, whose pixels start exactly one Band past the
// allocation.
Band* headerOf(std::uint8_t* pixels) { return reinterpret_cast<Band*>(pixels) - 1; }

std::uint8_t* allocBand(std::uint32_t bytes) {
  // nothrow: running out of memory yields nullptr, which callers turn into a Status rather than an
  // exception.
  void* p = ::operator new(sizeof(Band) + bytes, std::align_val_t{64}, std::nothrow);
  if (p == nullptr) return nullptr;
  Band* band = new (p) Band;
  band->refs.store(1, std::memory_order_relaxed);
  band->bytes = bytes;
  return reinterpret_cast<std::uint8_t*>(band + 1);
}

void retainBand(std::uint8_t* pixels) { headerOf(pixels)->refs.fetch_add(1, std::memory_order_relaxed); }

void releaseBand(std::uint8_t* pixels) {
  Band* band = headerOf(pixels);
  // fetch_sub returns the previous count, so 1 means this was the last reference; acq_rel makes
  // the other owners' writes visible before the memory is freed.
  if (band->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    band->~Band();
    ::operator delete(band, std::align_val_t{64});
  }
}

BandTable* allocTable(std::uint32_t count) {
  const std::size_t bytes = offsetof(BandTable, pixels) + sizeof(std::uint8_t*) * count;
  void* p = ::operator new(bytes, std::nothrow);
  if (p == nullptr) return nullptr;
  BandTable* t = new (p) BandTable;
  t->refs.store(1, std::memory_order_relaxed);
  t->count = count;
  // Null entries let releaseTable free a table that make filled only partway before an allocation
  // failed.
  for (std::uint32_t i = 0; i < count; ++i) t->pixels[i] = nullptr;
  return t;
}

void releaseTable(BandTable* t) {
  if (t == nullptr) return;
  // Only the last owner of the table releases its bands.
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  for (std::uint32_t i = 0; i < t->count; ++i)
    if (t->pixels[i] != nullptr) releaseBand(t->pixels[i]);
  t->~BandTable();
  ::operator delete(t);
}

std::string dims(double w, double h) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f × %.0f", w, h);
  return buf;
}

}  // namespace
}  // namespace detail

using detail::BandTable;

Surface::Surface(int width, int height, BandTable* table) : width_(width), height_(height), table_(table) {}

Surface::Surface(const Surface& o) noexcept
    : width_(o.width_), height_(o.height_), generation_(o.generation_), table_(o.table_) {
  // The source already holds a reference, so a relaxed increment is enough.
  if (table_ != nullptr) table_->refs.fetch_add(1, std::memory_order_relaxed);
}

Surface::Surface(Surface&& o) noexcept
    : width_(o.width_), height_(o.height_), generation_(o.generation_), table_(o.table_) {
  // The moved-from surface keeps a null table, which releaseTable accepts.
  o.table_ = nullptr;
}

Surface& Surface::operator=(const Surface& o) noexcept {
  if (this != &o) {
    // Retaining before releasing keeps the table alive when both surfaces already share it.
    if (o.table_ != nullptr) o.table_->refs.fetch_add(1, std::memory_order_relaxed);
    detail::releaseTable(table_);
    width_ = o.width_;
    height_ = o.height_;
    generation_ = o.generation_;
    table_ = o.table_;
  }
  return *this;
}

Surface& Surface::operator=(Surface&& o) noexcept {
  if (this != &o) {
    detail::releaseTable(table_);
    width_ = o.width_;
    height_ = o.height_;
    generation_ = o.generation_;
    table_ = o.table_;
    o.table_ = nullptr;
  }
  return *this;
}

Surface::~Surface() { detail::releaseTable(table_); }

Result<Surface> Surface::make(int width, int height) {
  if (width < 1 || height < 1)
    return Status::failure("A picture needs at least one pixel each way, not " +
                           detail::dims(width, height) + " pixels.");
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return Status::failure("The picture is too large: " + detail::dims(width, height) +
                           " pixels. Each side can be at most 30000 pixels.");
  if (std::int64_t{width} * height > kMaxSurfaceArea)
    return Status::failure("The picture is too large: " + detail::dims(width, height) +
                           " pixels. A picture can have at most 268,435,456 pixels (for example "
                           "16384 × 16384).");
  // Rounds up: a height of 2·kBandRows + 1 gives 3 bands, the last holding one row.
  const auto bands = static_cast<std::uint32_t>((height + kBandRows - 1) / kBandRows);
  BandTable* table = detail::allocTable(bands);
  // Built before the allocations so that a failure partway frees the table and every band already
  // placed in it.
  Surface out(width, height, table);  // releases whatever was allocated on the way out
  const std::string noMemory =
      "There is not enough memory for a picture of " + detail::dims(width, height) + " pixels.";
  if (table == nullptr) return Status::failure(noMemory);
  const std::size_t stride = std::size_t(width) * 4;
  for (std::uint32_t b = 0; b < bands; ++b) {
    // Only the last band can be shorter than kBandRows.
    const int rows = std::min(kBandRows, height - int(b) * kBandRows);
    std::uint8_t* px = detail::allocBand(static_cast<std::uint32_t>(stride * rows));
    if (px == nullptr) return Status::failure(noMemory);
    // A new picture starts as all-zero bytes: transparent black.
    std::memset(px, 0, stride * rows);
    table->pixels[b] = px;
  }
  return out;
}

int Surface::bandCount() const { return int(table_->count); }

const void* Surface::bandIdentity(int band) const { return table_->pixels[band]; }

std::size_t Surface::bandBytes(int band) const { return detail::headerOf(table_->pixels[band])->bytes; }

const std::uint8_t* const* Surface::bandData() const { return table_->pixels; }

const std::uint8_t* Surface::row(int y) const {
  // The band comes from the high bits of y and the row within it from the low bits, which relies
  // on kBandRows being 1 << kBandShift.
  return table_->pixels[y >> kBandShift] + std::size_t(y & (kBandRows - 1)) * std::size_t(width_) * 4;
}

// Callers must first call beginWrite for a range covering y; otherwise the write would reach a
// band that other surfaces share.
std::uint8_t* Surface::writableRow(int y) {
  return table_->pixels[y >> kBandShift] + std::size_t(y & (kBandRows - 1)) * std::size_t(width_) * 4;
}

Status Surface::beginWrite(int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  // An empty range after clipping neither copies anything nor bumps generation_.
  if (y0 >= y1) return {};
  // Built only on failure: every draw comes through here, and the text itself allocates.
  auto noMemory = [&] {
    return Status::failure("There is not enough memory to change the picture (" + detail::dims(width_, height_) +
                           " pixels).");
  };
  // A count of 1 means only this surface holds the table; otherwise it is replaced before any band
  // is touched.
  if (table_->refs.load(std::memory_order_acquire) != 1) {
    // Shared band list: take a private one holding the same band pointers.
    BandTable* own = detail::allocTable(table_->count);
    if (own == nullptr) return noMemory();
    for (std::uint32_t i = 0; i < own->count; ++i) {
      own->pixels[i] = table_->pixels[i];
      // Each band gains a reference for the new table, so bands still shared elsewhere now show a
      // count above 1 and are copied below.
      detail::retainBand(own->pixels[i]);
    }
    detail::releaseTable(table_);
    table_ = own;
  }
  // Only bands overlapping [y0, y1) become private; the others stay shared.
  for (int b = y0 >> kBandShift; b <= (y1 - 1) >> kBandShift; ++b) {
    std::uint8_t* px = table_->pixels[b];
    if (detail::headerOf(px)->refs.load(std::memory_order_acquire) == 1) continue;
    const std::uint32_t bytes = detail::headerOf(px)->bytes;
    std::uint8_t* copy = detail::allocBand(bytes);
    // Bands copied before the failure stay copied; every entry still points at a complete band,
    // and generation_ is left unchanged.
    if (copy == nullptr) return noMemory();
    std::memcpy(copy, px, bytes);
    detail::releaseBand(px);
    table_->pixels[b] = copy;
  }
  // Changes on every successful non-empty write, so holders of an earlier value can tell the
  // pixels may differ.
  ++generation_;
  return {};
}

namespace {

// The part of [at, at + length) inside [0, limit), worked out in 64 bits: rectangles come from
// the page and may sit anywhere in int's range, where at + length would overflow.
struct Span1D {
  int from, to;  // empty when from ≥ to
};
Span1D inside(int at, int length, int limit) {
  // A negative length counts as zero, giving an empty span.
  const std::int64_t end = std::int64_t(at) + std::max(length, 0);
  // For example at −5, length 10, limit 8: end is 5, so the span is [0, 5).
  return {int(std::clamp<std::int64_t>(at, 0, limit)), int(std::clamp<std::int64_t>(end, 0, limit))};
}

}  // namespace

void Surface::readPixels(IntRect r, std::uint8_t* out) const {
  if (r.width <= 0 || r.height <= 0) return;
  const std::size_t outStride = std::size_t(r.width) * 4;
  const Span1D xs = inside(r.x, r.width, width_), ys = inside(r.y, r.height, height_);
  for (int j = 0; j < r.height; ++j) {
    std::uint8_t* dst = out + outStride * std::size_t(j);
    const std::int64_t y = std::int64_t(r.y) + j;
    // Rows outside the surface, or rows when the rectangle misses it sideways, are zero-filled;
    // out must hold r.width × r.height × 4 bytes.
    if (y < ys.from || y >= ys.to || xs.from >= xs.to) {
      std::memset(dst, 0, outStride);
      continue;
    }
    // before is the zero-filled part left of the surface: r.x = −3 gives xs.from 0 and 12 bytes.
    const std::size_t before = std::size_t(std::int64_t(xs.from) - r.x) * 4, inner = std::size_t(xs.to - xs.from) * 4;
    std::memset(dst, 0, before);
    std::memcpy(dst + before, row(int(y)) + std::size_t(xs.from) * 4, inner);
    std::memset(dst + before + inner, 0, outStride - before - inner);
  }
}

template <class T, class Convert>
Status Surface::writeConverted(IntRect r, const T* rgba, std::size_t stride, Convert convert) {
  const Span1D xs = inside(r.x, r.width, width_), ys = inside(r.y, r.height, height_);
  if (xs.from >= xs.to || ys.from >= ys.to) return {};
  // One beginWrite for the whole clipped row range, before any writableRow.
  if (Status s = beginWrite(ys.from, ys.to); !s.ok()) return s;
  for (int y = ys.from; y < ys.to; ++y) {
    // The source row is offset by stride bytes per row from the rectangle's top, then by 4
    // elements per pixel skipped on the left.
    const T* src = reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(rgba) +
                                              stride * std::size_t(std::int64_t(y) - r.y)) +
                   std::size_t(std::int64_t(xs.from) - r.x) * 4;
    convert(src, writableRow(y) + std::size_t(xs.from) * 4, std::size_t(xs.to - xs.from) * 4);
  }
  return {};
}

Status Surface::writePixels(IntRect r, const std::uint8_t* rgba, std::size_t stride) {
  // A stride of zero means tightly packed rows.
  if (stride == 0) stride = std::size_t(std::max(r.width, 0)) * 4;
  return writeConverted(r, rgba, stride, [](const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
    std::memcpy(d, s, n);
  });
}

Status Surface::writePixels(IntRect r, const std::int32_t* rgba) {
  // Stride in bytes: four channels of four bytes each per pixel.
  return writeConverted(r, rgba, std::size_t(std::max(r.width, 0)) * 16,
                        [](const std::int32_t* s, std::uint8_t* d, std::size_t n) {
                          for (std::size_t i = 0; i < n; ++i) d[i] = std::uint8_t(std::clamp(s[i], 0, 255));
                        });
}

Status Surface::writePixels(IntRect r, const float* rgba) {
  return writeConverted(r, rgba, std::size_t(std::max(r.width, 0)) * 16,
                        [](const float* s, std::uint8_t* d, std::size_t n) {
                          for (std::size_t i = 0; i < n; ++i) {
                            const float v = s[i];
                            // NaN fails both comparisons and lands on 0.
                            d[i] = v >= 255.0f ? 255 : v > 0.0f ? std::uint8_t(std::lround(v)) : 0;
                          }
                        });
}

Result<Surface> mkCanvas(double width, double height) {
  // NaN, negative and sub-pixel sizes become 1; +∞ passes through and fails the side check below.
  auto side = [](double v) -> double {
    if (std::isnan(v)) return 1;
    return std::max(1.0, std::round(v));
  };
  const double w = side(width), h = side(height);
  // Checked in double, before int(w), which could not hold a larger value.
  if (w > kMaxSurfaceSide || h > kMaxSurfaceSide)
    return Status::failure("The picture is too large: " + detail::dims(w, h) +
                           " pixels. Each side can be at most 30000 pixels.");
  return Surface::make(int(w), int(h));
}

std::size_t uniqueBandBytes(std::span<const Surface* const> surfaces) {
  std::size_t count = 0, all = 0;
  for (const Surface* s : surfaces) {
    // Sums every band as the fallback answer used when the sort buffer cannot be allocated.
    count += std::size_t(s->bandCount());
    for (int b = 0; b < s->bandCount(); ++b) all += s->bandBytes(b);
  }
  // Without memory to sort the bands, every band counts: an answer too large, never too small.
  auto bands = tryAlloc<std::pair<const void*, std::size_t>>(count);
  if (!bands) return all;
  std::size_t n = 0;
  for (const Surface* s : surfaces)
    for (int b = 0; b < s->bandCount(); ++b) bands[n++] = {s->bandIdentity(b), s->bandBytes(b)};
  // Sorting the pairs brings equal pixel pointers together, so a band shared by several surfaces
  // is counted once.
  std::sort(bands.get(), bands.get() + n);
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (i == 0 || bands[i].first != bands[i - 1].first) total += bands[i].second;
  return total;
}

}  // namespace kindra
