/*
 * Builds the adjustment, filter and resampling workloads on one 4000×3000 picture and runs one of
 * them per call. The constructor makes the picture, a private working copy of it, and a document
 * holding the picture with a preview session open. ready() turns true only when all of these
 * succeeded, and run() dereferences them without checking, so run() must only follow a true
 * ready(). The in-place workloads write to the working copy, while blur, resampling and band
 * copying take the shared layer.
 */
#include "adjust_workloads.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/adjust.h"
#include "model/filters.h"
#include "model/resample.h"
#include "raster/buffer.h"

namespace kindra::bench {
namespace {

// 12 million pixels, 48 MB at four bytes each.
constexpr int kW = 4000, kH = 3000;

// A photo stand-in: broad colour waves across and down the picture under per-pixel grain, so no
// two neighbours are alike and every channel spans most of its range.
Result<Surface> photoLike(int w, int h) {
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface& s = made.value();
  Buffer<float> across, down;
  if (!across.resize(std::size_t(w) * 3) || !down.resize(std::size_t(h) * 3)) return Status::failure("no memory");
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) across[std::size_t(x) * 3 + c] = float(60 * std::sin(x / (310.0 + 70 * c) + c));
  for (int y = 0; y < h; ++y)
    for (int c = 0; c < 3; ++c) down[std::size_t(y) * 3 + c] = float(50 * std::cos(y / (230.0 + 90 * c) - c));
  if (Status st = s.beginWrite(0, h); !st.ok()) return st;
  // The grain adds −16..15 to waves of ±60 across and ±50 down about 128, keeping every channel
  // within 2..253.
  std::uint32_t state = 0x9e3779b9u;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = s.writableRow(y);
    for (int x = 0; x < w; ++x, p += 4) {
      // One 32-bit xorshift step per pixel, so neighbouring pixels take different grain.
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      const float grain = float(int(state & 31) - 16);
      for (int c = 0; c < 3; ++c) {
        const float v = 128 + across[std::size_t(x) * 3 + c] + down[std::size_t(y) * 3 + c] + grain;
        p[c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
      p[3] = 255;
    }
  }
  return made;
}

constexpr AdjValues kColourWork{.bright = 8, .contrast = 20, .sat = 25, .hue = 30, .warmth = 20};
constexpr AdjValues kToneWork{.bright = 8, .contrast = 20, .shadows = 15, .gamma = 1.2};

// A copy of `source` with bands of its own.
std::optional<Surface> privateCopy(const Surface& source) {
  // The copy starts out sharing bands with `source`; beginWrite over every row gives it its own,
  // so timed runs on it never pay for copying.
  Surface copy = source;
  if (!copy.beginWrite(0, copy.height()).ok()) return std::nullopt;
  return copy;
}

}  // namespace

const char* adjustWorkloadName(AdjustWorkload w) {
  switch (w) {
    case AdjustWorkload::Adjust: return "applyAdjust tone + hue + saturation + warmth";
    case AdjustWorkload::ToneCurve: return "applyAdjust tone curve alone";
    case AdjustWorkload::Preview: return "the same adjustment previewed";
    case AdjustWorkload::Blur6: return "Mist (blur) radius 6";
    case AdjustWorkload::Blur150: return "Mist (blur) radius 150";
    case AdjustWorkload::Sharpen: return "Crisp Sight (sharpen) 80 %, radius 1.2";
    case AdjustWorkload::Resample: return "resampleCanvas to 8000×6000 photo";
    case AdjustWorkload::CopyBands: return "copy-on-write of every band (context)";
  }
  return "";
}

AdjustWorkloads::AdjustWorkloads() {
  Result<Surface> layer = photoLike(kW, kH);
  // Each early return leaves ready_ false.
  if (!layer.ok()) return;
  layer_ = std::move(layer).value();
  work_ = privateCopy(*layer_);
  NewDocOptions options;
  options.w = kW, options.h = kH;
  Result<std::unique_ptr<Document>> doc = newDoc(app_, options);
  if (!doc.ok()) return;
  doc_ = std::move(doc).value();
  // Relies on newDoc leaving at least one child; the last one takes the picture, so the preview
  // works on the same pixels as the other workloads.
  doc_->root.children.back().canvas = *layer_;
  Result<FilterSession> session = openFilterSession(app_, *doc_);
  if (!session.ok()) return;
  session_ = std::move(session).value();
  // work_ is checked only here, so a failed private copy still leaves the workloads unready.
  ready_ = work_.has_value();
}

bool AdjustWorkloads::run(AdjustWorkload w) {
  switch (w) {
    case AdjustWorkload::Adjust: return applyAdjust(*work_, kColourWork).ok();
    case AdjustWorkload::ToneCurve: return applyAdjust(*work_, kToneWork).ok();
    case AdjustWorkload::Preview: {
      const bool shown = previewFilter(*doc_, events_, *session_, adjustment(kColourWork)).ok();
      // Drained on every call, whether or not the preview succeeded, so the queue does not grow
      // across iterations.
      events_.drain();
      return shown;
    }
    case AdjustWorkload::Blur6:
    case AdjustWorkload::Blur150: {
      Value params = Value::object();
      params.set("r", w == AdjustWorkload::Blur6 ? 6.0 : 150.0);
      return runHex(*layer_, "blur", params, 0).ok();
    }
    case AdjustWorkload::Sharpen: return sharpenID(*work_, 0.8, 1.2, true).ok();
    case AdjustWorkload::Resample: return resampleCanvas(*layer_, 8000, 6000, "photo", 35).ok();
    // Each call makes and discards a fresh private copy, timing the copy of every band on its own.
    case AdjustWorkload::CopyBands: return privateCopy(*layer_).has_value();
  }
  // Reached only for an int cast to the enum that names none of its values.
  return false;
}

}  // namespace kindra::bench
