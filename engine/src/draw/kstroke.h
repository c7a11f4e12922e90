#pragma once
// The live stroke and its paint: dabs from StrokeState become particles stamped into a stroke
// buffer (and a second tip into the dual mask); flush puts the buffer onto the target from its
// pre-stroke pixels, so overlapping dabs never exceed the stroke's opacity. KStroke holds the
// one live stroke; standalone strokes for previews and the scribble pad are run through
// withState.
//
// A stroke on a document paints its layer (or the layer's mask) in place: the layer keeps the
// only handle to the surface being painted, which it found again at every flush, and `base`
// shares the pre-stroke bands, so the first write to a band copies it once and history keeps
// the old one as the "before" picture.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/events.h"
#include "draw/library.h"
#include "draw/pool.h"
#include "draw/stroke_buffer.h"
#include "draw/procedural.h"
#include "draw/stroke.h"
#include "model/document.h"
#include "raster/buffer.h"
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

// How a stroke paints: the stroke buffer, the optional dual mask, resolved tips and grain, and
// how the buffer lands on its canvas.
struct StrokeInk {
  StrokeInk(Surface before, StrokeBuffer buffer) : base(std::move(before)), buf(std::move(buffer)) {}
  // The canvas's pixels before the stroke (grown to the document, turned into pixels): every
  // flush rebuilds the dirty part from them. Copy-on-write keeps them as they were.
  Surface base;
  StrokeBuffer buf;
  std::optional<StrokeBuffer> dual;
  std::optional<Surface> dualTip;
  std::vector<Surface> tips;  // empty: the round tip of the brush's hardness
  std::optional<Surface> grain;  // depth-adjusted paper grain, tiled from the document origin
  double grainScale = 1;
  std::shared_ptr<const Selection> sel;  // document-sized coverage; none: no masking
  std::array<int, 3> color{0, 0, 0};
  double gray = 1;       // the colour's luma / 255: how far painting a mask moves it
  bool white = false;    // erasing and masks stamp white
  bool erase = false;
  bool toMask = false;
  bool alphaLock = false;
  double ox = 0, oy = 0;  // the canvas's offset in the document
  Rnd r{99};
  DirtyRect dirty;
  std::optional<IntRect> total;  // everything flushed so far
};

// Where a document stroke paints, and the layer exactly as it was before the stroke: `begin` may
// turn it into pixels and grow it, and a stroke that changes nothing, or is cancelled, puts this
// record back whole (kind, fill, text and all).
struct StrokeOn {
  App* app = nullptr;
  Document* doc = nullptr;
  EventQueue* events = nullptr;
  std::string layerId;
  Layer before;
  bool pooledBuf = false, pooledDual = false;
};

// One stroke: placement and paint, on a loose canvas (`pad`) or on a document (`on`).
struct LiveStroke {
  StrokeState state;
  StrokeInk ink;
  std::optional<Surface> pad;
  std::optional<StrokeOn> on;
};

enum class StrokeMode { Paint, Erase };

// The surface a document stroke paints on the layer: its mask's, or its own pixels; nothing when
// the layer has none.
Surface* paintedSurface(Layer& L, bool toMask);

// What the page's drawing settings say about a stroke when it starts.
struct StrokeSettings {
  std::string color = "#000000";  // foreground, "#rrggbb"
  double zoom = 1;
  std::uint32_t seed = 1;  // the page's random number: the engine reads no randomness
  std::string stab = "off";  // off, smooth, rope
  double stabAmt = 0;
  std::string sym = "off";
  double symN = 6;
  bool symMirror = false;
  double symX = 0.5, symY = 0.5;  // symmetry centre as fractions of the document
};

struct StrokeBegun {
  std::optional<std::string> notice;  // e.g. the layer was turned into pixels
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

  // Starts the live stroke on `layer` (its mask when the document edits masks and the layer has
  // one) with the first sample, and flushes it. Refusals (no layer, a group, a locked layer, a
  // blender brush, a stroke already live, no memory for the buffers) change nothing and give the
  // message to show.
  Result<StrokeBegun> begin(App& app, Document& doc, Layer* layer, const PenSample& sample, const Brush& brush,
                            StrokeMode mode, const StrokeSettings& settings, EventQueue& events);
  // At the start of every frame: puts the live stroke's pending paint on its layer, marking the
  // document for redrawing without an event (the frame is being drawn already). Yields whether
  // it marked anything, so the frame recomposites only when paint landed.
  Result<bool> beforeDraw();
  // Finishes the live stroke and records it as one history step named `label`; yields whether a
  // step was pushed (a stroke that changed no pixel leaves the layer as it was and pushes none).
  Result<bool> end(const std::string& label, double nowMs);
  // Drops the live stroke and puts the layer back exactly as it was. No history step.
  void cancel();
  // Drops a live stroke on a document that is about to close (nothing is restored).
  void documentClosing(const Document& doc);

  // A PNG picture of the brush drawing an S-curve on a loose canvas, `color` "#rrggbb". A
  // failure while drawing still gives what was drawn. Leaves a live stroke untouched.
  Result<Bytes> brushPreview(const Brush& brush, int width = 150, int height = 38,
                             std::string_view color = "#e7e5e4");
  // Builds the tool's brush tips, grain and second tip, and the pool's buffers at the active
  // layer's size, ahead of the first stroke. Nothing while a stroke is live; failures ignored.
  void warmUp(std::string_view toolId, Document* doc);

  KPool& pool() { return pool_; }

 private:
  Status stampPending();
  Status flushStroke(LiveStroke& st, bool quiet);
  // The surface the stroke paints: its layer's (or mask's) for a document stroke, found again
  // each time; nothing when the layer is gone or no longer the size the stroke began on.
  Surface* canvasOf(LiveStroke& st);
  void release(LiveStroke& st);
  // Draws `tip` onto the stamp canvas as coverage and adds it to `into` at `alpha`, centred on
  // (x, y), rotated, mirrored when `flipped`, w × h.
  Status stampTip(StrokeBuffer& into, const Surface& tip, double x, double y, double rot,
                  bool flipped, double w, double h, double alpha, const std::array<int, 3>& color);

  BrushLibrary& lib_;
  KPool pool_;
  // One row of a flush: the stroke's alpha and straight colour per pixel.
  Buffer<float> rowAlpha_, rowColour_;
  std::string warmedKey_;
};

}  // namespace kindra
