#pragma once
// PNG files: decoding any PNG to straight RGBA (8 or 16 bits per channel) and encoding straight
// RGBA8 or RGBA16 losslessly. Hostile or damaged files give an error text, never a crash, and
// the declared size is checked against the surface limits before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/bytes.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// How hard the encoder works: Fast for copies made in the background (zlib level 1, the Up row
// filter), Small for files the user saves (zlib level 6, adaptive row filters).
enum class PngLevel : unsigned char { Fast, Small };

// Straight RGBA at 16 bits per channel, four samples per pixel, rows packed.
struct Rgba16Image {
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint16_t[]> samples;

  // Uninitialised samples; sizes are checked like a surface's.
  static Result<Rgba16Image> make(int width, int height);
  std::uint16_t* row(int y) { return samples.get() + std::size_t(y) * std::size_t(width) * 4; }
  const std::uint16_t* row(int y) const { return samples.get() + std::size_t(y) * std::size_t(width) * 4; }
};

// Every colour type and bit depth, interlaced or not, expanded to straight RGBA8: grey becomes
// r = g = b, palettes are looked up (tRNS gives their alpha), 16-bit samples are scaled to 8
// bits with rounding, images without alpha are opaque. No gamma or colour-profile conversion.
Result<Surface> decodePng(std::span<const std::uint8_t> bytes);
// The same expansion to 16 bits: 8-bit and lower samples are scaled to 16 bits (v × 65535 / max).
Result<Rgba16Image> decodePng16(std::span<const std::uint8_t> bytes);

// The size a PNG's header declares, read from its first kPngHeaderBytes without decoding
// anything; the signature and the size are checked as decodePng checks them.
struct PngSize {
  int width = 0;
  int height = 0;
};
inline constexpr std::size_t kPngHeaderBytes = 24;
Result<PngSize> pngSize(std::span<const std::uint8_t> header);

// Encodes every pixel exactly. Fully opaque pictures are written without the alpha channel.
Result<Bytes> encodePng(const Surface& surface, PngLevel level = PngLevel::Small);
Result<Bytes> encodePng16(const Rgba16Image& image, PngLevel level = PngLevel::Small);

// A preview: the surface fitted into max × max (never enlarged, high-quality resampling),
// encoded as PNG.
Result<Bytes> thumbPng(const Surface& surface, int max = 64);

}  // namespace kindra
