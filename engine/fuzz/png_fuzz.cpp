// libFuzzer target for the PNG decoder: any input must decode or give an error text, without
// crashes, leaks or reads out of bounds (AddressSanitizer). Both the 8- and 16-bit paths run,
// and whatever decodes is encoded again and must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto surface = kindra::decodePng(bytes);
  (void)kindra::decodePng16(bytes);
  if (!surface.ok()) return 0;
  const kindra::Surface& s = surface.value();
  auto png = kindra::encodePng(s, kindra::PngLevel::Fast);
  if (!png.ok()) std::abort();
  auto back = kindra::decodePng(png.value());
  if (!back.ok() || back.value().width() != s.width() || back.value().height() != s.height()) std::abort();
  for (int y = 0; y < s.height(); ++y)
    for (std::size_t i = 0; i < std::size_t(s.width()) * 4; ++i)
      if (back.value().row(y)[i] != s.row(y)[i]) std::abort();
  return 0;
}
