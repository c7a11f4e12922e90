#pragma once
// A picture in memory: width × height straight (non-premultiplied) RGBA8, transparent when made.
//
// Rows live in bands of kBandRows rows. Each band is an immutable, reference-counted buffer, and
// the list of band pointers is itself shared, so copying a Surface costs one counter increment
// and never allocates. Writing goes through beginWrite(), which first gives this surface its own
// band list (band pointers only) and then its own copy of each band the write touches; bands
// outside the written rows stay shared. Every write advances generation(), so a cache can key on
// (the surface it holds, generation).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "raster/result.h"

namespace kindra {

inline constexpr int kBandRows = 64;
inline constexpr int kBandShift = 6;
// Longest side a picture may have.
inline constexpr int kMaxSurfaceSide = 30000;
// Most pixels a picture may have: 2^28 px = 1 GiB of RGBA, a quarter of the 4 GiB WebAssembly
// heap, leaving room for a full copy-on-write duplicate plus the rest of the studio.
inline constexpr std::int64_t kMaxSurfaceArea = std::int64_t{1} << 28;

struct IntRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Straight RGBA8 pixels owned by someone else (e.g. handed in by the page). Rows are `stride`
// bytes apart.
struct PixelView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

namespace detail {
struct Band;
struct BandTable;
}  // namespace detail

class Surface {
 public:
  // Checked: a side outside 1…kMaxSurfaceSide, an area over kMaxSurfaceArea or a failed
  // allocation returns the error text instead of a surface.
  static Result<Surface> make(int width, int height);

  Surface(const Surface& other) noexcept;
  Surface(Surface&& other) noexcept;
  Surface& operator=(const Surface& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  ~Surface();

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint64_t generation() const { return generation_; }

  int bandCount() const;
  // The band's buffer address: equal for two surfaces exactly when they share that band.
  const void* bandIdentity(int band) const;
  std::size_t bandBytes(int band) const;
  // True when this surface and `other` share the list of band pointers (a fresh copy).
  bool sharesStorageWith(const Surface& other) const { return table_ == other.table_; }

  // Row y (0 ≤ y < height), width×4 bytes of straight RGBA.
  const std::uint8_t* row(int y) const;

  // Makes rows [y0, y1) writable: copies each shared band they fall in (and only those) and
  // advances the generation. Fails only when memory runs out; the surface is then unchanged
  // apart from bands already made private, which hold the same pixels.
  Status beginWrite(int y0, int y1);
  // A row inside the range of the last successful beginWrite().
  std::uint8_t* writableRow(int y);

  // Copies the rectangle into `out` (width×height×4 bytes, rows packed). Pixels outside the
  // surface read as transparent (0,0,0,0), as getImageData does.
  void readPixels(IntRect rect, std::uint8_t* out) const;
  // Writes straight RGBA into the rectangle, clipped to the surface; `stride` is the byte
  // distance between source rows (0 = packed).
  Status writePixels(IntRect rect, const std::uint8_t* rgba, std::size_t stride = 0);
  // Same from wider types: every value is clamped to 0…255 (floats are rounded, NaN gives 0).
  Status writePixels(IntRect rect, const std::int32_t* rgba);
  Status writePixels(IntRect rect, const float* rgba);

  // Read-only view of the band pointers, for the drawing kernels.
  const std::uint8_t* const* bandData() const;

 private:
  Surface(int width, int height, detail::BandTable* table);
  template <class T, class Convert>
  Status writeConverted(IntRect rect, const T* rgba, std::size_t stride, Convert convert);

  int width_ = 0;
  int height_ = 0;
  std::uint64_t generation_ = 0;
  detail::BandTable* table_ = nullptr;
};

// Makes a transparent max(1, round(w)) × max(1, round(h)) surface; NaN and values below 1 give
// 1, infinities and sides over the cap give the "too large" error.
Result<Surface> mkCanvas(double width, double height);

// Bytes of pixel memory held by the given surfaces, counting a band shared between several of
// them (or appearing twice) once.
std::size_t uniqueBandBytes(std::span<const Surface* const> surfaces);

}  // namespace kindra
