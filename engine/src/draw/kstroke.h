#pragma once
// The live stroke and its paint: dabs from StrokeState become particles stamped into a stroke
// buffer (and a second tip into the dual mask); flush puts the buffer onto the target from its
// pre-stroke pixels, so overlapping dabs never exceed the stroke's opacity. KStroke holds the
// one live stroke; standalone strokes for previews and the scribble pad are run through
// withState.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "draw/library.h"
#include "draw/procedural.h"
#include "draw/stroke.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// A rectangle in target pixels grown by squares around stamped points; empty until the first.
struct DirtyRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(double x, double y, double half);
  // Rounded outwards to whole pixels and clipped to width × height; empty when outside.
  std::optional<IntRect> pixels(int width, int height) const;
};

// How a stroke paints: the stroke buffer, the optional dual mask, resolved tips and the
// per-stroke tint cache.
struct StrokeInk {
  // `base` starts as the target: copy-on-write keeps it as it was when the target is painted.
  StrokeInk(Surface targetCanvas, Surface buffer) : target(targetCanvas), base(targetCanvas), buf(std::move(buffer)) {}
  Surface target, base, buf;
  std::optional<Surface> dual, dualTip;
  std::vector<Surface> tips;  // empty: the round tip of the brush's hardness
  std::array<int, 3> color{0, 0, 0};
  bool white = false;  // erasing and masks stamp white tips
  Rnd r{99};
  DirtyRect dirty;
  std::map<std::pair<const void*, std::string>, Surface> tints;  // (tip pixels, colour) → tinted tip
  std::map<const void*, int> tintCount;                           // colours cached per tip
};

// One stroke: placement and paint.
struct LiveStroke {
  StrokeState state;
  StrokeInk ink;
  bool preview = false;
};

// What a standalone stroke may be told; absent fields come from the brush.
struct StandaloneOptions {
  std::optional<double> size;
  std::optional<std::array<int, 3>> color;
  bool erase = false;
  std::uint32_t seed = 99;
};

class KStroke {
 public:
  explicit KStroke(BrushLibrary& library) : lib_(library) {}

  // The live stroke, or nothing.
  std::optional<LiveStroke> s;

  // A stroke state on a loose canvas: no steadying, no curve smoothing, only the identity copy,
  // its own stroke buffer (and dual mask when the brush has a second tip). Fails only when the
  // buffers cannot be made.
  Result<LiveStroke> standalone(const Surface& canvas, const Brush& brush, const StandaloneOptions& options = {});
  // Runs `action` with `state` as the live stroke, then puts the previous live stroke back, also
  // when the action fails; `state` receives what the action did to it.
  template <class Action>
  Status withState(LiveStroke& state, Action&& action) {
    std::optional<LiveStroke> previous = std::move(s);
    s = std::move(state);
    struct Restore {
      KStroke& k;
      LiveStroke& state;
      std::optional<LiveStroke>& previous;
      ~Restore() {
        if (k.s) state = std::move(*k.s);
        k.s = std::move(previous);
      }
    } restore{*this, state, previous};
    return action();
  }

  // On the live stroke (nothing without one): a raw pen sample, a curve point in document
  // pixels, drawing the queue, and putting the dirty part of the buffer on the target.
  Status input(const PenSample& sample, bool first = false);
  Status path(double x, double y, double p);
  Status drain(bool finishing);
  Status flush();
  // Marks the whole target dirty (standalone callers do before their flush).
  void markAllDirty();

  // Stamps one dab's particles into the stroke buffer and the dual mask.
  Status stamp(LiveStroke& st, const Dab& dab);

 private:
  Status stampPending();
  Result<Surface> tinted(StrokeInk& ink, const Surface& tip, const std::array<int, 3>& color);

  BrushLibrary& lib_;
};

}  // namespace kindra
