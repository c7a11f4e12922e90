#include "draw/symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kindra {
namespace {

TEST(Symmetry, CopyCounts) {
  struct Case {
    const char* mode;
    double n;
    bool mirror;
    std::size_t copies;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{"off", 6, true, 1}, Case{"v", 6, false, 2}, Case{"h", 6, false, 2},
                        Case{"quad", 6, true, 4}, Case{"radial", 6, false, 6}, Case{"radial", 6, true, 12},
                        Case{"radial", 1, false, 2}, Case{"radial", 30, false, 24}, Case{"radial", 30, true, 48},
                        Case{"radial", 5.9, false, 5}, Case{"radial", nan, false, 2}, Case{"spiral", 6, true, 1}}) {
    const auto maps = symmetryMaps(c.mode, c.n, c.mirror);
    EXPECT_EQ(maps.size(), c.copies) << c.mode << " " << c.n << " " << c.mirror;
    EXPECT_EQ(maps.front(), SymMap{}) << "identity first";
  }
}

TEST(Symmetry, MirrorsAndRotations) {
  const auto quad = symmetryMaps("quad", 0, false);
  EXPECT_TRUE(quad[1].mirrored());
  EXPECT_TRUE(quad[2].mirrored());
  EXPECT_FALSE(quad[3].mirrored());  // a half turn, not a mirror

  // Six spokes: rotations by 60° steps, then reflections; every copy of the point (1, 0) lies on
  // the unit circle, the rotated ones at k·60°.
  const auto radial = symmetryMaps("radial", 6, true);
  for (std::size_t k = 0; k < radial.size(); ++k) {
    const SymMap& m = radial[k];
    EXPECT_EQ(m.mirrored(), k >= 6) << k;
    EXPECT_NEAR(m.a * m.a + m.c * m.c, 1, 1e-12);
    if (k < 6) {
      EXPECT_NEAR(m.a, std::cos(k * M_PI / 3), 1e-12) << k;
      EXPECT_NEAR(m.c, std::sin(k * M_PI / 3), 1e-12) << k;
    }
  }
  // The first reflection is left ⇄ right.
  EXPECT_NEAR(radial[6].a, -1, 1e-12);
  EXPECT_NEAR(radial[6].d, 1, 1e-12);
}

}  // namespace
}  // namespace kindra
