/*
 * Exercises Surface and mkCanvas. New surfaces start transparent. Pixel writes and reads
 * round-trip exactly across band boundaries and are clipped to the surface. Wider integer and
 * float inputs are clamped and rounded to bytes. Copies share row bands until a write copies only
 * the band it touches, and out-of-range sizes come back as error results rather than aborts. The
 * band checks rely on bands of 64 rows, so a 200-row surface has four.
 */
#include "raster/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

TEST(Surface, StartsTransparent) {
  const Surface s = Surface::make(70, 130).value();
  for (std::uint8_t v : readAll(s)) ASSERT_EQ(v, 0);
}

// Every value of every channel, with every alpha (1…254 included), across band boundaries.
TEST(Surface, WriteThenReadIsExactForEveryValue) {
  Surface s = Surface::make(256, 256).value();
  std::vector<std::uint8_t> px(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      std::uint8_t* p = &px[(y * 256 + x) * 4];
      // Alpha x + y wraps through 0…255, so every alpha meets many colour values, and even the
      // alpha-0 pixels must read their colour back exactly.
      p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(255 - x), p[3] = std::uint8_t(x + y);
    }
  ASSERT_TRUE(s.writePixels({0, 0, 256, 256}, px.data()).ok());
  EXPECT_EQ(readAll(s), px);
  // A rectangle straddling bands reads the same bytes.
  std::vector<std::uint8_t> part(3 * 70 * 4);
  // Columns 10…12 and rows 30…99 cross the band boundary at row 64; each row of part is 12 bytes,
  // three pixels.
  s.readPixels({10, 30, 3, 70}, part.data());
  for (int y = 0; y < 70; ++y)
    for (int i = 0; i < 12; ++i) ASSERT_EQ(part[y * 12 + i], px[((30 + y) * 256 + 10) * 4 + i]);
}

TEST(Surface, WritesClipAndReadsOutsideAreTransparent) {
  Surface s = Surface::make(4, 4).value();
  const std::vector<std::uint8_t> red(3 * 3 * 4, 200);
  ASSERT_TRUE(s.writePixels({-1, 2, 3, 3}, red.data()).ok());  // only (0..1, 2..3) lands
  std::vector<std::uint8_t> out(6 * 6 * 4, 77);
  // The read starts at (-1,-1), so surface pixel (x,y) lands at (x+1,y+1), and every byte outside
  // the surface is written as 0 over the 77 fill.
  s.readPixels({-1, -1, 6, 6}, out.data());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool painted = x >= 1 && x <= 2 && y >= 3 && y <= 4;
      for (int c = 0; c < 4; ++c) ASSERT_EQ(out[(y * 6 + x) * 4 + c], painted ? 200 : 0) << x << "," << y;
    }
}

TEST(Surface, WiderTypesAreClampedAndRounded) {
  Surface s = Surface::make(2, 1).value();
  const std::int32_t ints[8] = {-5, 0, 255, 300, 1, 128, 254, 100000};
  ASSERT_TRUE(s.writePixels({0, 0, 2, 1}, ints).ok());
  // Ints clamp: -5 gives 0, and 300 and 100000 give 255.
  EXPECT_EQ(readAll(s), (std::vector<std::uint8_t>{0, 0, 255, 255, 1, 128, 254, 255}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float floats[8] = {-0.4f, 12.5f, 254.6f, 1e9f, nan, 0.49f, 99.5f, 255.0f};
  ASSERT_TRUE(s.writePixels({0, 0, 2, 1}, floats).ok());
  // Floats round halves up (12.5 to 13, 99.5 to 100), clamp 1e9 to 255 and turn NaN into 0.
  EXPECT_EQ(readAll(s), (std::vector<std::uint8_t>{0, 13, 255, 255, 0, 0, 100, 255}));
}

TEST(Surface, CopiesShareBandsAndWritesCopyOnlyTheirBand) {
  Surface a = Surface::make(10, 200).value();  // bands of 64, 64, 64 and 8 rows
  ASSERT_EQ(a.bandCount(), 4);
  EXPECT_EQ(a.bandBytes(0), 10u * 64 * 4);
  EXPECT_EQ(a.bandBytes(3), 10u * 8 * 4);
  const std::uint8_t blue[4] = {0, 0, 255, 255};
  ASSERT_TRUE(a.writePixels({3, 5, 1, 1}, blue).ok());
  const std::size_t own = uniqueBandBytes(std::vector<const Surface*>{&a});
  EXPECT_EQ(own, 10u * 200 * 4);

  Surface b = a;
  EXPECT_TRUE(b.sharesStorageWith(a));
  EXPECT_EQ(b.generation(), a.generation());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.bandIdentity(i), a.bandIdentity(i));
  // Listing a and its copy b, even with a twice, adds no bytes, since shared bands count once.
  EXPECT_EQ(uniqueBandBytes(std::vector<const Surface*>{&a, &b, &a}), own);

  const auto before = readAll(a);
  const std::uint64_t generation = b.generation();
  const std::uint8_t green[4] = {0, 255, 0, 255};
  ASSERT_TRUE(b.writePixels({0, 70, 1, 1}, green).ok());  // row 70 is in band 1
  EXPECT_GT(b.generation(), generation);
  EXPECT_EQ(a.generation(), generation);
  EXPECT_FALSE(b.sharesStorageWith(a));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.bandIdentity(i) == a.bandIdentity(i), i != 1) << "band " << i;
  EXPECT_EQ(readAll(a), before);
  EXPECT_EQ(b.row(70)[1], 255);
  EXPECT_EQ(b.row(5)[3 * 4 + 2], 255);
  // The copied band adds 10 × 64 × 4 = 2560 bytes, while the other three bands stay shared.
  EXPECT_EQ(uniqueBandBytes(std::vector<const Surface*>{&a, &b}), own + b.bandBytes(1));

  // A second write to the same band copies nothing more.
  const void* band1 = b.bandIdentity(1);
  ASSERT_TRUE(b.writePixels({1, 71, 1, 1}, green).ok());
  EXPECT_EQ(b.bandIdentity(1), band1);
  // The generation still rises on each write, even when no band is copied.
  EXPECT_GT(b.generation(), generation + 1);
}

TEST(Surface, SizeLimitsGiveErrorsNotAborts) {
  struct Case {
    int w, h;
    const char* text;
  };
  // 16385 × 16384 = 268,451,840 stays under the side limit of 30000 but exceeds the
  // 268,435,456-pixel cap, so that case tests the cap alone.
  for (const Case& c : {Case{30001, 10, "The picture is too large: 30001 × 10 pixels"},
                        Case{10, 30001, "The picture is too large: 10 × 30001 pixels"},
                        Case{20000, 20000, "The picture is too large: 20000 × 20000 pixels"},
                        Case{16385, 16384, "at most 268,435,456 pixels"},
                        Case{0, 5, "at least one pixel"}, Case{-3, 5, "at least one pixel"}}) {
    const Result<Surface> r = Surface::make(c.w, c.h);
    ASSERT_FALSE(r.ok()) << c.w << "×" << c.h;
    EXPECT_NE(r.error().find(c.text), std::string::npos) << r.error();
  }
  const Result<Surface> edge = Surface::make(30000, 2);
  ASSERT_TRUE(edge.ok());
}

// Sizes are rounded, and anything below one pixel (zero, negative, NaN) becomes one.
TEST(Surface, MkCanvasRoundsAndKeepsAtLeastOnePixel) {
  struct Case {
    double w, h;
    int ew, eh;
  };
  const double nan = std::nan("");
  // 2.5 rounds up to 3, and 0.49 rounds to 0 and then rises to one pixel.
  for (const Case& c : {Case{0, 0, 1, 1}, Case{-7, 3, 1, 3}, Case{nan, 2.5, 1, 3}, Case{10.4, 0.49, 10, 1},
                        Case{29999.6, 1, 30000, 1}}) {
    const Result<Surface> r = mkCanvas(c.w, c.h);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().width(), c.ew);
    EXPECT_EQ(r.value().height(), c.eh);
  }
  const Result<Surface> inf = mkCanvas(std::numeric_limits<double>::infinity(), 4);
  ASSERT_FALSE(inf.ok());
  EXPECT_NE(inf.error().find("too large"), std::string::npos);
  // 30000.5 rounds to 30001, one past the side limit, so it is refused.
  EXPECT_FALSE(mkCanvas(30000.5, 1).ok());
}

}  // namespace
}  // namespace kindra
