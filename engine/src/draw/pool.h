#pragma once
// Scratch buffers for strokes. A stroke buffer and a dual mask the size of the layer are too
// costly to make for every stroke, so one of each name is kept and handed out again; giving one
// back clears what it stamped. The shared stamp canvas holds one particle's coverage while it is
// added to a buffer; it only ever grows.
#include <map>
#include <optional>
#include <string>

#include "draw/stroke_buffer.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// A buffer lent by the pool; `pooled` is false for a one-off made while the pooled buffer of
// that name was already lent out.
struct Lent {
  StrokeBuffer buffer;
  bool pooled = false;
};

class KPool {
 public:
  // The pooled buffer of that name when it is free and exactly width × height; otherwise a new
  // buffer, which becomes the pooled one unless the pooled one is lent out. `colours` asks for a
  // colour plane. Fails (changing nothing) when the buffer cannot be made.
  Result<Lent> get(const std::string& name, int width, int height, bool colours = false);
  // Takes a buffer back: everything it stamped is cleared, its colour plane let go, and the
  // pooled buffer of that name is free again. One-offs are dropped.
  void put(const std::string& name, Lent lent);
  // The shared stamp canvas, at least width × height (grown to max(needed, current, 256) each
  // way), with (0, 0, width + 1, height + 1) cleared.
  Result<Surface*> stamp(int width, int height);

  // Whether the pooled buffer of that name exists and is lent out; for tests and the warm-up.
  bool busy(const std::string& name) const;
  // The pooled buffer of that name while it sits in the pool.
  const StrokeBuffer* pooled(const std::string& name) const;

 private:
  struct Entry {
    std::optional<StrokeBuffer> buffer;  // absent while lent out
    int width = 0, height = 0;
    bool busy = false;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::optional<Surface> stamp_;
};

// Makes the rectangle (clipped to the surface) transparent.
void clearRect(Surface& s, IntRect r);

}  // namespace kindra
