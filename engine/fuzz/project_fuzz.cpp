// libFuzzer target for the project reader: any bytes must open or give an error text, without
// crashes, leaks or reads out of bounds (AddressSanitizer). Whatever opens is saved again and
// must reopen with the same layer ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/png.h"
#include "files/project.h"
#include "model/tree.h"

namespace {

std::vector<std::string> ids(kindra::Document& doc) {
  std::vector<std::string> out;
  for (const kindra::Listed& l : kindra::allLayers(doc)) out.push_back(l.layer->id);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kindra::App app;
  auto doc = kindra::readProject(app, {data, size}, "fuzz.gpell");
  if (!doc.ok()) return 0;
  // Small documents only: the round trip renders a thumbnail.
  if (std::int64_t(doc.value()->w) * doc.value()->h > 1 << 20) return 0;
  auto fast = [](const kindra::Surface& s) { return kindra::encodePng(s, kindra::PngLevel::Fast); };
  auto blob = kindra::projectBlob(app, *doc.value(), fast);
  if (!blob.ok()) return 0;  // e.g. a layer too large to draw
  auto back = kindra::readProject(app, blob.value(), "again.gpell");
  if (!back.ok() || ids(*back.value()) != ids(*doc.value())) std::abort();
  return 0;
}
