#include "base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

namespace kindra {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, CheckValues) {
  EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes("")), 0u);
  EXPECT_EQ(crc32(bytes("a")), 0xE8B7BE43u);
  EXPECT_EQ(crc32(bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

// Every length up to 40 and every split point, against zlib: covers the eight-byte steps, the
// byte tail and continuing a checksum.
TEST(Crc32, MatchesZlibForAnyLengthAndSplit) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(40);
  for (auto& b : data) b = std::uint8_t(rng());
  for (std::size_t n = 0; n <= data.size(); ++n) {
    const std::span<const std::uint8_t> all(data.data(), n);
    const auto want = std::uint32_t(::crc32(0, data.data(), uInt(n)));
    ASSERT_EQ(crc32(all), want) << n;
    for (std::size_t cut = 0; cut <= n; ++cut)
      ASSERT_EQ(crc32Update(crc32(all.first(cut)), all.subspan(cut)), want) << n << " cut " << cut;
  }
}

}  // namespace
}  // namespace kindra
