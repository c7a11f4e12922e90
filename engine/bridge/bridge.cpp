// The engine's JavaScript surface. Only this file knows about embind; app/src/engine.ts
// wraps what it exports in typed functions.
#include <emscripten/bind.h>

#include "base/version.h"

namespace {

emscripten::val engineInfoValue() {
  const kindra::EngineInfo info = kindra::engineInfo();
  emscripten::val out = emscripten::val::object();
  out.set("version", info.version);
  out.set("zlib", info.zlib);
  out.set("libpng", info.libpng);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_engine) {
  emscripten::function("engineVersion", &kindra::engineVersion);
  emscripten::function("engineInfo", &engineInfoValue);
}
