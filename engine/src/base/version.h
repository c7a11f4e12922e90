#pragma once
#include <string>

namespace kindra {

// What the engine is built from: its own version and the codec libraries linked into it.
struct EngineInfo {
  std::string version;
  std::string zlib;
  std::string libpng;
};

std::string engineVersion();
EngineInfo engineInfo();

}  // namespace kindra
