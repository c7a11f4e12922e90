#pragma once
// A float plane of w × h values with a checked allocation: running out of memory (or a size
// beyond the surface caps) is an error value, never an exception or an abort.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster/buffer.h"
#include "raster/result.h"

namespace kindra {

struct FloatPlane {
  int w = 0;
  int h = 0;
  std::unique_ptr<float[]> data;

  // Zero-filled unless `zeroed` is false (for callers that write every value anyway). Sides
  // must be 1…30000 and the area at most the surface area cap.
  static Result<FloatPlane> make(int w, int h, bool zeroed = true);
  float* row(int y) { return data.get() + std::size_t(y) * std::size_t(w); }
  const float* row(int y) const { return data.get() + std::size_t(y) * std::size_t(w); }
  float& at(int x, int y) { return row(y)[x]; }
  float at(int x, int y) const { return row(y)[x]; }
  std::size_t size() const { return std::size_t(w) * std::size_t(h); }
};

}  // namespace kindra
