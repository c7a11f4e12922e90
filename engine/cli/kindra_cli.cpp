// kindra-cli: headless jobs on the engine (rendering, converting, inspecting projects).
#include <cstdio>
#include <string>

#include "base/version.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: kindra-cli version\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "version") {
    const kindra::EngineInfo info = kindra::engineInfo();
    std::printf("kindra engine %s (zlib %s, libpng %s)\n", info.version.c_str(), info.zlib.c_str(),
                info.libpng.c_str());
    return 0;
  }
  return usage();
}
