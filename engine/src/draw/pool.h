#pragma once
// Scratch canvases for strokes. A stroke buffer and a dual mask the size of the layer are too
// costly to make for every stroke, so one of each name is kept and handed out again; giving one
// back clears only the area the stroke touched. The shared stamp canvas holds the masked part of
// the stroke buffer during a flush; it only ever grows.
//
// A canvas handed out is moved out of the pool (the pool keeps no handle to it), so writing to
// it never copies a band.
#include <map>
#include <optional>
#include <string>

#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// A canvas lent by the pool; `pooled` is false for a one-off made while the pooled canvas of
// that name was already lent out.
struct Lent {
  Surface canvas;
  bool pooled = false;
};

class KPool {
 public:
  // The pooled canvas of that name when it is free and exactly width × height; otherwise a new
  // canvas, which becomes the pooled one unless the pooled one is lent out. Fails (changing
  // nothing) when the canvas cannot be made.
  Result<Lent> get(const std::string& name, int width, int height);
  // Takes a canvas back: the rectangle grown by 4 px on every side is cleared (the whole canvas
  // without one) and the pooled canvas of that name is free again. One-offs are dropped.
  void put(const std::string& name, Lent lent, std::optional<IntRect> touched = std::nullopt);
  // The shared stamp canvas, at least width × height (grown to max(needed, current, 256) each
  // way), with (0, 0, width + 1, height + 1) cleared.
  Result<Surface*> stamp(int width, int height);

  // Whether the pooled canvas of that name exists and is lent out; for tests and the warm-up.
  bool busy(const std::string& name) const;
  // The pooled canvas of that name while it sits in the pool.
  const Surface* pooled(const std::string& name) const;

 private:
  struct Entry {
    std::optional<Surface> canvas;  // absent while lent out
    int width = 0, height = 0;
    bool busy = false;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::optional<Surface> stamp_;
};

// Makes the rectangle (clipped to the surface) transparent.
void clearRect(Surface& s, IntRect r);

}  // namespace kindra
