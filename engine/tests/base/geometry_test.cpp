/*
 * Checks fitInto's downscaling and the rect helpers rectUnion, rectInter and rectRound, including
 * how each treats nullopt.
 */
#include "base/geometry.h"

#include <gtest/gtest.h>

namespace kindra {
namespace {

TEST(FitInto, ShrinksToTheLongerSideAndNeverEnlarges) {
  struct Case {
    double w, h, max;
    Fit want;
  } cases[] = {
      {4000, 1000, 160, {160, 40, 0.04}},
      {50, 20, 160, {50, 20, 1}},
      {1000, 4000, 64, {16, 64, 0.016}},
      {3, 1000, 100, {1, 100, 0.1}},  // a side that rounds to 0 keeps one pixel
      {160, 160, 160, {160, 160, 1}},
  };
  for (const Case& c : cases) {
    // k is max over the longer side, capped at 1. So 4000×1000 into 160 gives k = 0.04 and 160×40,
    // while 3×1000 into 100 scales the 3 to 0.3, which is kept at 1.
    const Fit f = fitInto(c.w, c.h, c.max);
    EXPECT_EQ(f.w, c.want.w) << c.w << "×" << c.h;
    EXPECT_EQ(f.h, c.want.h) << c.w << "×" << c.h;
    EXPECT_DOUBLE_EQ(f.k, c.want.k) << c.w << "×" << c.h;
  }
}

TEST(Rects, UnionInterAndRound) {
  const Rect a{0, 0, 10, 10}, b{5, 5, 10, 10};
  EXPECT_EQ(rectUnion(a, b), (Rect{0, 0, 15, 15}));
  EXPECT_EQ(rectUnion(std::nullopt, b), b);
  EXPECT_EQ(rectUnion(a, std::nullopt), a);
  EXPECT_EQ(rectUnion(std::nullopt, std::nullopt), std::nullopt);

  EXPECT_EQ(rectInter(a, b), (Rect{5, 5, 5, 5}));
  EXPECT_EQ(rectInter(a, Rect{2, 3, 1, 1}), (Rect{2, 3, 1, 1}));
  // Rects that share only an edge or a corner have no area in common and intersect to nullopt.
  EXPECT_EQ(rectInter(a, Rect{10, 0, 5, 5}), std::nullopt);  // touching along an edge
  EXPECT_EQ(rectInter(a, Rect{0, 10, 5, 5}), std::nullopt);
  EXPECT_EQ(rectInter(a, Rect{10, 10, 5, 5}), std::nullopt);  // touching at a corner
  EXPECT_EQ(rectInter(a, Rect{20, 20, 5, 5}), std::nullopt);
  EXPECT_EQ(rectInter(a, std::nullopt), std::nullopt);

  // The near edges round down and the far edges round up: x 1.5 → 1, y −0.5 → −1, 3.7 → 4 and 0.5
  // → 1. That gives width 3 and height 2.
  EXPECT_EQ(rectRound(Rect{1.5, -0.5, 2.2, 1.0}), (Rect{1, -1, 3, 2}));  // far edges 3.7 → 4, 0.5 → 1
  EXPECT_EQ(rectRound(Rect{2, 3, 4, 5}), (Rect{2, 3, 4, 5}));
}

}  // namespace
}  // namespace kindra
