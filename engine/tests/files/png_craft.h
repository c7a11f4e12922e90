#pragma once
// Builds PNG files byte by byte for the decoder tests: any colour type and bit depth, optional
// PLTE and tRNS, Adam7 interlacing for 8-bit images, and hooks to damage the result.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/crc32.h"

namespace kindra::craft {

using Bytes = std::vector<std::uint8_t>;

inline void be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

inline void chunk(Bytes& out, const char* type, const Bytes& data) {
  be32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(std::span<const std::uint8_t>(out.data() + start, out.size() - start)));
}

inline Bytes deflate(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6);
  out.resize(size);
  return out;
}

struct Image {
  std::uint32_t width = 1, height = 1;
  int depth = 8;
  int colour = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  Bytes plte, trns;
  // Samples per pixel row-major, one value per channel (palette: the index), each at `depth`.
  std::vector<std::uint32_t> samples;
};

inline int channels(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Packs the given pixels of one row (filter type 0 in front).
inline void packRow(Bytes& raw, const Image& im, std::uint32_t y, std::uint32_t x0, std::uint32_t step) {
  raw.push_back(0);
  const int ch = channels(im.colour);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint32_t x = x0; x < im.width; x += step)
    for (int c = 0; c < ch; ++c) {
      const std::uint32_t v = im.samples[(std::size_t(y) * im.width + x) * ch + c];
      if (im.depth == 16) {
        raw.push_back(std::uint8_t(v >> 8));
        raw.push_back(std::uint8_t(v));
      } else {
        acc = acc << im.depth | v;
        bits += im.depth;
        if (bits == 8) raw.push_back(std::uint8_t(acc)), acc = 0, bits = 0;
      }
    }
  if (bits > 0) raw.push_back(std::uint8_t(acc << (8 - bits)));
}

inline Bytes scanlines(const Image& im) {
  Bytes raw;
  if (!im.interlaced) {
    for (std::uint32_t y = 0; y < im.height; ++y) packRow(raw, im, y, 0, 1);
    return raw;
  }
  const std::uint32_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const auto& p : pass)
    if (p[0] < im.width)
      for (std::uint32_t y = p[1]; y < im.height; y += p[3]) packRow(raw, im, y, p[0], p[2]);
  return raw;
}

inline Bytes ihdr(const Image& im) {
  Bytes d;
  be32(d, im.width);
  be32(d, im.height);
  d.push_back(std::uint8_t(im.depth));
  d.push_back(std::uint8_t(im.colour));
  d.push_back(0);
  d.push_back(0);
  d.push_back(im.interlaced ? 1 : 0);
  return d;
}

inline const Bytes kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// A complete file; `idat` replaces the compressed data when given.
inline Bytes file(const Image& im, const Bytes* idat = nullptr) {
  Bytes out = kSignature;
  chunk(out, "IHDR", ihdr(im));
  if (!im.plte.empty()) chunk(out, "PLTE", im.plte);
  if (!im.trns.empty()) chunk(out, "tRNS", im.trns);
  chunk(out, "IDAT", idat ? *idat : deflate(scanlines(im)));
  chunk(out, "IEND", {});
  return out;
}

}  // namespace kindra::craft
