#include "raster/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kindra {
namespace {

TEST(Buffer, GrowsKeepingContentsAndZeroesNewElements) {
  Buffer<std::uint32_t> b;
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(b.push_back(i));
  ASSERT_TRUE(b.resize(150));
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(b[i], i);
  for (std::size_t i = 100; i < 150; ++i) ASSERT_EQ(b[i], 0u);
  b.clear();
  ASSERT_TRUE(b.resize(3));
  EXPECT_EQ(b[0] + b[1] + b[2], 0u);  // a reused buffer starts clean too
}

// A count whose byte size cannot exist is a refusal, not a throw (which would abort the module).
TEST(Buffer, AbsurdCountsAreRefused) {
  Buffer<double> b;
  ASSERT_TRUE(b.assign(4, 1.5));
  EXPECT_FALSE(b.resize(std::numeric_limits<std::size_t>::max() / 4));
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(b[3], 1.5);
  EXPECT_EQ(tryAlloc<std::uint64_t>(std::numeric_limits<std::size_t>::max() / 2), nullptr);
}

}  // namespace
}  // namespace kindra
