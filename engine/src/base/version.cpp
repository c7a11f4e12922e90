#include "base/version.h"

#include <png.h>
#include <zlib.h>

#include "kindra/build_info.h"

namespace kindra {

std::string engineVersion() { return KINDRA_ENGINE_VERSION; }

EngineInfo engineInfo() {
  // Ask the linked libraries themselves, so a mismatch between headers and archives shows up.
  return {engineVersion(), zlibVersion(), png_get_libpng_ver(nullptr)};
}

}  // namespace kindra
