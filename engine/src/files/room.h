#pragma once
// Whether `bytes` can be allocated right now: asked before building standard containers (layer
// records, a manifest's Value tree) whose size a reader or writer knows in advance but whose
// growth cannot report failure, only abort the page's engine.
#include <cstddef>

#include "base/bytes.h"

namespace kindra {

// Asked through Bytes, on purpose: its reserve is realloc, compiled out of line. An allocation
// nothing uses may be dropped by the optimiser (clang does so for new-expressions in the
// WebAssembly build, making such a check always pass), and operator new, nothrow included,
// aborts there when the heap cannot grow instead of returning null.
inline bool roomFor(std::size_t bytes) {
  Bytes probe;
  return probe.reserve(bytes);
}

}  // namespace kindra
