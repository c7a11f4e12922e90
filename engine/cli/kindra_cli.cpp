// kindra-cli: headless jobs on the engine (rendering, converting, inspecting projects).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/version.h"
#include "describe.h"
#include "files/png.h"
#include "files/project.h"
#include "model/composite.h"

namespace {

// Goes to stderr and returns 2, so a bad invocation can be told apart from a failed job, which
// returns 1.
int usage() {
  std::fprintf(stderr,
               "usage: kindra-cli version\n"
               "       kindra-cli info FILE.gpell\n"
               "       kindra-cli render FILE.gpell OUT.png\n");
  return 2;
}

// Splits only on '/', so "dir/a.gpell" gives "a.gpell"; a path without a slash comes back whole,
// and one ending in '/' gives an empty name.
std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole file into memory before parsing, and hands readProject only the base name;
// messages built here show the base name rather than the full path.
kindra::Result<std::unique_ptr<kindra::Document>> open(kindra::App& app, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kindra::Status::failure("Could not open " + baseName(path) + ": it cannot be read");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return kindra::readProject(app, bytes, baseName(path));
}

int info(const std::string& path) {
  kindra::App app;
  auto doc = open(app, path);
  // The comma operator prints the message and then returns 1; the reader's error text goes through
  // terminalSafe before it reaches the terminal.
  if (!doc.ok()) return std::fprintf(stderr, "%s\n", kindra::cli::terminalSafe(doc.error()).c_str()), 1;
  std::fputs(kindra::cli::describe(*doc.value()).c_str(), stdout);
  return 0;
}

int render(const std::string& path, const std::string& out) {
  kindra::App app;
  auto doc = open(app, path);
  if (!doc.ok()) return std::fprintf(stderr, "%s\n", kindra::cli::terminalSafe(doc.error()).c_str()), 1;
  auto done = kindra::renderDoc(app, *doc.value());
  if (!done.ok()) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
  auto png = kindra::encodePng(*doc.value()->comp);
  if (!png.ok()) return std::fprintf(stderr, "%s\n", png.error().c_str()), 1;
  // A file that cannot be created and a write that fails both leave the stream in a failed state,
  // so the single check after the write catches either.
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
  if (!file) return std::fprintf(stderr, "Could not write %s\n", out.c_str()), 1;
  return 0;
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
  // Each command needs its exact argument count; "info" with an extra argument falls through to
  // usage.
  if (command == "info" && argc == 3) return info(argv[2]);
  if (command == "render" && argc == 4) return render(argv[2], argv[3]);
  return usage();
}
