// Pins the exact bytes the compositing kernels, the image samplers and the path drawing produce
// today, as hashes
// of results over deterministic pseudo-random pixels. The oracle tests allow a unit of difference
// from Chromium; these allow none, so a faster kernel that changes any byte anywhere fails here.
// The cases and hashes live in pinned_cases.h, shared with the WebAssembly check. If a change in
// output is intended, the hashes are updated in the same commit that explains why.
#include <gtest/gtest.h>

#include "pinned_cases.h"

namespace kindra {
namespace {

using namespace pinned;

TEST(PinnedOutput, CompositingKernels) {
  for (int k = 0; k < kCompositeOpCount; ++k) {
    const auto op = static_cast<CompositeOp>(k);
    for (KernelPath path : kPaths)
      EXPECT_EQ(compositeHash(op, path), kCompositeHashes[k]) << compositeOpName(op) << pathName(path);
  }
}

TEST(PinnedOutput, ImageDraws) {
  for (const DrawCase& c : drawCases()) {
    for (KernelPath path : kPaths) {
      std::uint64_t hash = 0;
      ASSERT_TRUE(drawHash(c, path, hash)) << c.name << pathName(path);
      EXPECT_EQ(hash, c.hash) << c.name << pathName(path);
    }
  }
}

TEST(PinnedOutput, Paths) {
  for (const PathCase& c : pathCases()) {
    for (KernelPath path : kPaths) {
      std::uint64_t hash = 0;
      ASSERT_TRUE(pathHash(c, path, hash)) << c.name << pathName(path);
      EXPECT_EQ(hash, c.hash) << c.name << pathName(path) << std::hex << " got 0x" << hash;
    }
  }
}

}  // namespace
}  // namespace kindra
