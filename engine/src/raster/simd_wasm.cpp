// The WebAssembly kernels' vector constants (simd.h explains why they live in memory).
#include "raster/simd.h"

#if KINDRA_SIMD_WASM

namespace kindra::simd {
namespace {

constexpr WasmConstants makeConstants() {
  WasmConstants c{};
  for (unsigned x = 0; x < 512; ++x)
    for (auto& lane : c.i16[x]) lane = std::uint16_t(x);
  for (int i = 0; i < 4; ++i) {
    c.exp23[i] = 0x4B000000u;
    c.unpremulNumerator[i] = __builtin_bit_cast(std::uint32_t, kUnpremulNumerator);
    c.roundingBias[i] = __builtin_bit_cast(std::uint32_t, kRoundingBias);
    c.alphaMask[i] = 0xff000000u;
  }
  return c;
}

}  // namespace

WasmConstants wasmConstants = makeConstants();

}  // namespace kindra::simd
#endif
