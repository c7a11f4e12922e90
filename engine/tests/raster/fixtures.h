/*
 * Loads one zlib-deflated fixture file from the KINDRA_RASTER_FIXTURES directory and splits it
 * into named records in a map keyed by name. The inflated stream is a run of records: a one-byte
 * name length, the name, little-endian 16-bit width and height, then a 32-bit byte count stored as
 * two 16-bit halves, low half first, and that many payload bytes.
 */
#pragma once
// Reads the deflated record files made by oracle/make_fixtures.mjs.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kindra::testing {

struct FixtureRecord {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
  std::string text() const { return {bytes.begin(), bytes.end()}; }
};

// Empty when the file is missing or damaged.
inline std::map<std::string, FixtureRecord> loadFixtures(const std::string& file) {
  std::map<std::string, FixtureRecord> out;
  std::ifstream in(std::string(KINDRA_RASTER_FIXTURES) + "/" + file, std::ios::binary);
  const std::vector<std::uint8_t> packed{std::istreambuf_iterator<char>(in), {}};
  if (packed.empty()) return out;
  std::vector<std::uint8_t> raw;
  // The output buffer starts at 1 MiB and doubles whenever uncompress reports it too small; a file
  // needing more than 256 MiB, or any other zlib error, gives an empty map.
  for (std::size_t cap = std::size_t(1) << 20;; cap *= 2) {
    raw.resize(cap);
    uLongf size = raw.size();
    const int z = uncompress(raw.data(), &size, packed.data(), packed.size());
    if (z == Z_BUF_ERROR && cap < (std::size_t(1) << 28)) continue;
    if (z != Z_OK) return out;
    raw.resize(size);
    break;
  }
  std::size_t p = 0;
  auto u16 = [&](std::size_t at) { return raw[at] | raw[at + 1] << 8; };
  while (p < raw.size()) {
    const std::size_t nameLen = raw[p];
    std::string name(raw.begin() + p + 1, raw.begin() + p + 1 + nameLen);
    p += 1 + nameLen;
    FixtureRecord r;
    r.width = u16(p);
    r.height = u16(p + 2);
    // For example, halves 0x0010 then 0x0001 give 0x10010, which is 65552 payload bytes.
    const std::size_t len = u16(p + 4) | std::size_t(u16(p + 6)) << 16;
    p += 8;
    r.bytes.assign(raw.begin() + p, raw.begin() + p + len);
    p += len;
    out.emplace(std::move(name), std::move(r));
  }
  return out;
}

}  // namespace kindra::testing
