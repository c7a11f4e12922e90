#pragma once
// Selection workloads on a 4000×3000 document, measured natively (selection_bench.cpp) and as
// WebAssembly in Chromium (wasm/selection_bench_wasm.cpp). Each run starts from the same
// selection, so every run does the same work; history keeps two steps, so runs never pile up
// document-sized masks.
#include <memory>

#include "base/events.h"
#include "model/document.h"

namespace kindra::bench {

enum class SelectionWorkload : int {
  RectAdd,      // a 1500×1000 rectangle added to an ellipse selection: combine, makeSel, outline
  ColorRegion,  // contiguous colour region at tolerance 32 on a photo-like layer
  Grow,         // the ellipse grown by 50
  Feather,      // the ellipse feathered by 25
};
inline constexpr int kSelectionWorkloadCount = 4;
const char* selectionWorkloadName(SelectionWorkload w);

class SelectionWorkloads {
 public:
  SelectionWorkloads();
  // False when the document could not be made (out of memory).
  bool ready() const { return ready_; }
  // False when the operation failed.
  bool run(SelectionWorkload w);
  // Pixels the colour region selects from its seed, to show the fixture gives a real region.
  int regionPixels();

 private:
  bool ready_ = false;
  App app_;
  std::unique_ptr<Document> doc_;
  std::shared_ptr<const Selection> ellipse_;
  EventQueue events_;
  double clock_ = 0;
};

}  // namespace kindra::bench
