#pragma once
// Compositing workloads measured natively (composite_bench.cpp) and as WebAssembly in Chromium
// (wasm/composite_bench_wasm.cpp).
#include <memory>

#include "draw/kstroke.h"
#include "draw/library.h"
#include "model/composite.h"

namespace kindra::bench {

enum class CompositeWorkload : int {
  Full,            // 4000×3000, 20 document-sized normal layers, whole composite
  Dirty,           // the same document, one 128×128 dirty rectangle
  DirtyGroupClip,  // 128×128 with an isolated group (5 layers) and a clipping run (base + 3)
  FullGroupClip,   // that document composited whole
  Shadow,          // a drop shadow (default settings) on a 2000×2000 layer, cache emptied
  StrokeFlush,     // a live stroke's 512×512 dirty rectangle onto a 4000×3000 layer, with paper
                   // grain, a second tip and a soft selection
};
inline constexpr int kCompositeWorkloadCount = 6;
const char* compositeWorkloadName(CompositeWorkload w);

class CompositeWorkloads {
 public:
  CompositeWorkloads();
  ~CompositeWorkloads();
  // False when a document could not be made (out of memory).
  bool ready() const { return ready_; }
  void run(CompositeWorkload w);

 private:
  bool ready_ = false;
  App app_;
  // The grouped document twice, so whole and incremental runs each keep their scratch sizes.
  std::unique_ptr<Document> plain_, grouped_, groupedWhole_, shadow_, painted_;
  BrushLibrary brushes_;
  KStroke strokes_{brushes_};
  EventQueue events_;
  int step_ = 0;
};

}  // namespace kindra::bench
