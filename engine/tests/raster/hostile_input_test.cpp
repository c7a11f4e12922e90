// Numbers the page may send and geometry far off the canvas: every call returns normally, with no
// undefined float-to-int conversion or int overflow on the way (build with
// -fsanitize=address,undefined,float-cast-overflow to see that), and draws what it should.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "raster/context.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// Shared by the cases below; every case draws on a kW×kH canvas.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kW = 40, kH = 30;

// An opaque w×h surface of one colour; the test canvas starts as solid green, so red ink is easy
// to tell from it.
Surface solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

// What a case requires of the canvas once its call has returned ok.
enum class Expect {
  Unchanged,  // every byte as before
  Changed,    // some pixel differs
  AllRed,     // every pixel opaque red (the image, the fill colour)
  Cleared,    // every pixel transparent
  Anything,   // only that the call returns normally
};

// The name doubles as the gtest parameter name after sanitising, so each name must stay distinct.
struct HostileCase {
  const char* name;
  std::function<Status(Context2D&)> call;
  Expect expect;
};

// Built once and shared by every case; solid opaque red, so any part that lands shows as red.
const Surface& redImage() {
  static const Surface img = solid(8, 6, 255, 0, 0);
  return img;
}

// Fills the axis-aligned quadrilateral with corners (x0,y0) and (x1,y1) as a four-point path; fill
// closes it.
Status fillQuad(Context2D& ctx, double x0, double y0, double x1, double y1) {
  ctx.beginPath();
  ctx.moveTo(x0, y0), ctx.lineTo(x1, y0), ctx.lineTo(x1, y1), ctx.lineTo(x0, y1);
  return ctx.fill();
}

// Built once on first use; INSTANTIATE_TEST_SUITE_P below reads it through ValuesIn.
const std::vector<HostileCase>& hostileCases() {
  static const std::vector<HostileCase> cases = {
      {"drawImage far right", [](Context2D& c) { return c.drawImage(redImage(), 1e12, 2); }, Expect::Unchanged},
      {"drawImage far up and left", [](Context2D& c) { return c.drawImage(redImage(), -1e12, -1e12); }, Expect::Unchanged},
      {"drawImage at 1e300", [](Context2D& c) { return c.drawImage(redImage(), 1e300, 1e300); }, Expect::Unchanged},
      {"drawImage at NaN", [](Context2D& c) { return c.drawImage(redImage(), kNaN, 0); }, Expect::Unchanged},
      {"drawImage infinitely wide", [](Context2D& c) { return c.drawImage(redImage(), 0, 0, kInf, 10); }, Expect::Unchanged},
      {"drawImage past a double's range", [](Context2D& c) { return c.drawImage(redImage(), 1e308, 0, 1e308, 10); },
       Expect::Unchanged},
      {"drawImage over everything", [](Context2D& c) { return c.drawImage(redImage(), -1e300, -1e300, 2e300, 2e300); },
       Expect::AllRed},
      {"drawImage of a huge source rectangle",
       [](Context2D& c) { return c.drawImage(redImage(), -1e308, -1e308, 1.7e308, 1.7e308, 0, 0, kW, kH); },
       Expect::Anything},
      {"drawImage shrunk to nothing", [](Context2D& c) { return c.drawImage(redImage(), 5, 5, 1e-300, 1e-300); },
       Expect::Unchanged},
      {"drawImage scaled by 1e150",
       [](Context2D& c) {
         // Each image pixel spans 1e150 device pixels from the origin, so the 8×6 image covers the
         // whole 40×30 canvas.
         c.setTransform(1e150, 0, 0, 1e150, 0, 0);
         return c.drawImage(redImage(), 0, 0);
       },
       Expect::AllRed},
      {"drawImage through an overflowing transform",
       [](Context2D& c) {
         // With both axes at 1e200, the transform's determinant would be 1e400, beyond a double's
         // range; nothing may be drawn.
         c.setTransform(1e200, 0, 0, 1e200, 0, 0);
         return c.drawImage(redImage(), 0, 0);
       },
       Expect::Unchanged},
      {"drawImage through a needle-thin transform",
       [](Context2D& c) {
         // The image comes out 8e300 wide but only 6e-300 high, under any pixel's coverage, so
         // nothing changes.
         c.setTransform(1e300, 0, 0, 1e-300, 0, 0);
         return c.drawImage(redImage(), 0, 0);
       },
       Expect::Unchanged},
      {"drawImage smoothed from far away",
       [](Context2D& c) {
         c.setImageSmoothingQuality("high");
         c.rotate(0.5);
         return c.drawImage(redImage(), 1e12, -1e12, 3e12, 5e12);
       },
       Expect::Anything},
      {"drawImage far off back onto the canvas",
       [](Context2D& c) {
         // In doubles 1e12 + (−1e12 + 5) is exactly 5, so the image lands at device x 5 and must
         // show.
         c.translate(1e12, 0);
         return c.drawImage(redImage(), -1e12 + 5, 5);
       },
       Expect::Changed},
      {"copy far away clears the canvas",
       [](Context2D& c) {
         // Copy clears everything outside the drawn image; with the image far off, every pixel
         // ends transparent.
         c.setGlobalCompositeOperation("copy");
         return c.drawImage(redImage(), 1e12, 0);
       },
       Expect::Cleared},
      {"fillRect far away", [](Context2D& c) { return c.fillRect(1e12, 0, 10, 10); }, Expect::Unchanged},
      {"fillRect over everything", [](Context2D& c) { return c.fillRect(-1e300, -1e300, 2e300, 2e300); },
       Expect::AllRed},
      {"fillRect past a double's range", [](Context2D& c) { return c.fillRect(1e308, 1e308, 1e308, 1e308); },
       Expect::Unchanged},
      {"fill with corners at the ends of a double",
       [](Context2D& c) { return fillQuad(c, -1.7e308, -1.7e308, 1.7e308, 1.7e308); }, Expect::AllRed},
      {"fill with edges across a double's range",
       [](Context2D& c) {
         c.beginPath();
         // The long edges rise 15 pixels over 2e300, so their slope is about 7.5e-300; the shape
         // still covers the lower canvas.
         c.moveTo(-1e300, 0), c.lineTo(1e300, 15), c.lineTo(1e300, 40), c.lineTo(-1e300, 40);
         return c.fill();
       },
       Expect::Changed},
      {"fill with nearly flat far edges",
       [](Context2D& c) {
         c.beginPath();
         c.moveTo(-1e300, 10), c.lineTo(1e300, 10 + 1e-300), c.lineTo(5, 20);
         return c.fill();
       },
       Expect::Anything},
      {"clearRect far away", [](Context2D& c) { return c.clearRect(1e12, 1e12, 5, 5); }, Expect::Unchanged},
      {"clearRect of everything", [](Context2D& c) { return c.clearRect(-1e300, -1e300, 2e300, 2e300); },
       Expect::Cleared},
      {"clearRect past a double's range", [](Context2D& c) { return c.clearRect(1e308, 0, 1e308, 5); },
       Expect::Unchanged},
      {"clearRect through a huge transform",
       [](Context2D& c) {
         // The rectangle maps to device x −1e150…1e150; only a normal return is checked.
         c.setTransform(1e150, 0, 0, 1e150, -1e150, 0);
         return c.clearRect(0, 0, 2, 2);
       },
       Expect::Anything},
      {"curve with far control points",
       [](Context2D& c) {
         c.beginPath();
         c.moveTo(0, 0), c.bezierCurveTo(1e300, 1e300, -1e300, 1e300, 20, 20);
         return c.stroke();
       },
       Expect::Anything},
      {"arc of radius 1e300",
       [](Context2D& c) {
         c.beginPath();
         // A failing arc status is passed on, so the test reports its message rather than filling.
         if (Status s = c.arc(20, 15, 1e300, 0, 1); !s.ok()) return s;
         return c.fill();
       },
       Expect::Anything},
      {"line 1e300 wide",
       [](Context2D& c) {
         // A 1e300-wide stroke around points on the canvas covers every pixel with the stroke
         // colour.
         c.setLineWidth(1e300);
         c.setLineJoin("round");
         c.beginPath();
         c.moveTo(0, 0), c.lineTo(10, 10), c.lineTo(0, 20);
         return c.stroke();
       },
       Expect::AllRed},
      {"clip far away, then fill",
       [](Context2D& c) {
         // The clip shuts out the whole canvas, so the following full-canvas fill must draw
         // nothing.
         c.beginPath();
         c.rect(1e12, 1e12, 10, 10);
         if (Status s = c.clip(); !s.ok()) return s;
         return c.fillRect(0, 0, kW, kH);
       },
       Expect::Unchanged},
      {"shadow offset 1e300",
       [](Context2D& c) {
         c.setShadowColor("blue");
         // The shadow is sent far off the canvas, but the rectangle itself still draws, hence
         // Changed.
         c.setShadowOffsetX(1e300);
         return c.fillRect(5, 5, 10, 10);
       },
       Expect::Changed},
      {"shadow of a far shape brought back",
       [](Context2D& c) {
         c.setShadowColor("blue");
         c.setShadowBlur(3);
         // The shape sits 1e12 to the right; only its shadow, offset back by −1e12, lands on the
         // canvas.
         c.setShadowOffsetX(-1e12);
         return c.fillRect(1e12 + 5, 5, 10, 10);
       },
       Expect::Changed},
      {"shadow of a far image brought back",
       [](Context2D& c) {
         c.setShadowColor("blue");
         c.setShadowOffsetX(-1e12);
         return c.drawImage(redImage(), 1e12 + 5, 5);
       },
       Expect::Changed},
      {"shadow blur 1e300",
       [](Context2D& c) {
         c.setShadowColor("blue");
         // Blur far past the cap; the shadow still draws, as
         // ShadowBlurBeyondTheLimitDrawsAsTheLimit checks more closely.
         c.setShadowBlur(1e300);
         return c.fillRect(5, 5, 10, 10);
       },
       Expect::Changed},
  };
  return cases;
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Fill and stroke are set to red so that AllRed means the shape or image covered the whole canvas.
TEST_P(HostileInput, ReturnsNormallyAndDrawsWhatItShould) {
  const HostileCase& c = GetParam();
  Surface s = solid(kW, kH, 0, 160, 80);
  const std::vector<std::uint8_t> before = readAll(s);
  Context2D ctx(s);
  ctx.setFillStyle("red");
  ctx.setStrokeStyle("red");
  const Status st = c.call(ctx);
  // Every case must return ok first; the expectation on the pixels is checked only after that.
  ASSERT_TRUE(st.ok()) << st.message();
  const std::vector<std::uint8_t> after = readAll(s);
  switch (c.expect) {
    case Expect::Unchanged: EXPECT_EQ(after, before); break;
    case Expect::Changed: EXPECT_NE(after, before); break;
    case Expect::AllRed:
      // Checks every pixel's four bytes, stopping at the first pixel that is not opaque red.
      for (std::size_t i = 0; i < after.size(); i += 4)
        ASSERT_TRUE(after[i] == 255 && after[i + 1] == 0 && after[i + 2] == 0 && after[i + 3] == 255) << "pixel " << i / 4;
      break;
    case Expect::Cleared:
      // Only alpha bytes are checked, starting at index 3 and stepping one pixel at a time.
      for (std::size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], 0) << "pixel " << i / 4;
      break;
    case Expect::Anything: break;
  }
}

// gtest accepts only letters, digits and underscores in parameter names; every other character
// becomes an underscore, e.g. "drawImage at 1e300" becomes drawImage_at_1e300.
INSTANTIATE_TEST_SUITE_P(Raster, HostileInput, ::testing::ValuesIn(hostileCases()), [](const auto& info) {
  std::string n;
  for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

// The page's numbers go straight into reads and writes (compositePixel(x, y) among them):
// rectangles anywhere in int's range read as transparent beyond the surface and write nothing
// there, without x + width overflowing.
TEST(HostileInput, PixelRectanglesNearTheEndsOfInt) {
  Surface s = solid(4, 3, 10, 20, 30);
  const std::vector<std::uint8_t> before = readAll(s);
  // Each rectangle lies wholly off the 4×3 surface, and most sit where x + width or y + height
  // would pass INT_MAX, e.g. {INT_MAX, 0, 1, 1}.
  const IntRect outside[] = {{INT_MAX, 0, 1, 1},       {0, INT_MAX, 1, 1},          {INT_MAX - 1, INT_MAX - 1, 2, 2},
                             {INT_MIN, 0, 2, 1},       {0, INT_MIN, 1, 2},          {INT_MAX, INT_MIN, 3, 1},
                             {INT_MIN + 1, 0, 2, 1}};
  for (const IntRect& r : outside) {
    // Pre-filled with 0xee, so all zeros prove the read wrote transparent into every byte.
    std::vector<std::uint8_t> got(std::size_t(r.width) * r.height * 4, 0xee);
    s.readPixels(r, got.data());
    EXPECT_EQ(got, std::vector<std::uint8_t>(got.size(), 0)) << r.x << "," << r.y;
    const std::vector<std::uint8_t> ink(got.size(), 0x77);
    EXPECT_TRUE(s.writePixels(r, ink.data()).ok());
    // The int32 form of writePixels must equally write nothing and succeed.
    const std::vector<std::int32_t> wide(got.size(), 77);
    EXPECT_TRUE(s.writePixels(r, wide.data()).ok());
  }
  // Neither the byte nor the int32 writes may have reached the surface.
  EXPECT_EQ(readAll(s), before);
  // A rectangle reaching from far left into the surface still reads and writes its part.
  std::vector<std::uint8_t> edge(3 * 4, 0xee);
  // Column −1 is off the surface and reads as zero; columns 0 and 1 read the fill colour.
  s.readPixels({-1, 1, 3, 1}, edge.data());
  EXPECT_EQ(edge, (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 255, 10, 20, 30, 255}));
}

// Past a million dashes a stroke draws solid instead of cutting itself into pieces nobody can
// see (a pattern of thousandths of a pixel along a line ten million pixels long would make ten
// billion); below that it is still dashed.
TEST(HostileInput, DashesBeyondTheBoundDrawSolid) {
  // Strokes a 4-wide horizontal line ending at the canvas's right edge, with or without 0.001-on,
  // 0.001-off dashes, and returns the pixels.
  auto stroke = [](double length, bool dashed) {
    Surface s = Surface::make(kW, kH).value();
    Context2D ctx(s);
    ctx.setLineWidth(4);
    if (dashed) EXPECT_TRUE(ctx.setLineDash(std::vector<double>{0.001, 0.001}).ok());
    ctx.beginPath();
    ctx.moveTo(-length + kW, 15), ctx.lineTo(kW, 15);
    EXPECT_TRUE(ctx.stroke().ok());
    return readAll(s);
  };
  // 1e7 pixels at a 0.002 period would be 5e9 dash pairs, past the bound, so the result must equal
  // the solid stroke.
  EXPECT_EQ(stroke(1e7, true), stroke(1e7, false));
  // 100 / 0.002 = 50 000 pairs, under the bound, so the dashes must still show.
  EXPECT_NE(stroke(100, true), stroke(100, false));  // 50 000 dashes
}

// Shadow blur is held to sigma 128, so any larger number draws as 256 does (and needs no more
// memory than that).
TEST(HostileInput, ShadowBlurBeyondTheLimitDrawsAsTheLimit) {
  // Fills a black-shadowed 20×20 square on a transparent 60×50 surface, with the given blur, and
  // returns the pixels.
  auto shadowed = [](double blur) {
    Surface s = Surface::make(60, 50).value();
    Context2D ctx(s);
    ctx.setShadowColor("black");
    ctx.setShadowBlur(blur);
    EXPECT_TRUE(ctx.fillRect(20, 15, 20, 20).ok());
    return readAll(s);
  };
  // Blur 256 corresponds to sigma 128, the cap, so any larger blur must give the same bytes.
  const auto limit = shadowed(256);
  EXPECT_EQ(shadowed(1e300), limit);
  EXPECT_EQ(shadowed(1e6), limit);
  // Blur 100 is below the cap and must look different.
  EXPECT_NE(shadowed(100), limit);
}

}  // namespace
}  // namespace kindra
