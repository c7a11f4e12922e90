#include "raster/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

Surface filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

// A w×h image of distinct opaque pixels.
Surface numbered(int w, int h) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) px[i * 4] = std::uint8_t(i * 7), px[i * 4 + 1] = std::uint8_t(i), px[i * 4 + 3] = 255;
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

TEST(Context, StateSavesRestoresAndIgnoresInvalidValues) {
  Surface s = Surface::make(4, 4).value();
  Context2D ctx(s);
  ctx.translate(10, 20);
  ctx.scale(2, 3);
  EXPECT_EQ(ctx.getTransform(), (Matrix{2, 0, 0, 3, 10, 20}));
  ctx.save();
  ctx.rotate(std::numbers::pi / 2);
  ctx.setGlobalAlpha(0.25);
  ctx.setGlobalCompositeOperation("multiply");
  ctx.setImageSmoothingEnabled(false);
  ctx.setImageSmoothingQuality("high");
  EXPECT_NEAR(ctx.getTransform().b, 3, 1e-12);
  EXPECT_NEAR(ctx.getTransform().c, -2, 1e-12);
  // Ignored, as a canvas ignores them.
  ctx.setGlobalAlpha(1.5);
  ctx.setGlobalAlpha(-0.1);
  ctx.setGlobalAlpha(std::nan(""));
  ctx.setGlobalCompositeOperation("plus");
  ctx.setImageSmoothingQuality("best");
  ctx.setTransform(1, 0, 0, 1, std::nan(""), 0);
  ctx.translate(INFINITY, 0);
  EXPECT_EQ(ctx.globalAlpha(), 0.25);
  EXPECT_EQ(ctx.globalCompositeOperation(), "multiply");
  EXPECT_EQ(ctx.imageSmoothingQuality(), "high");
  EXPECT_NEAR(ctx.getTransform().b, 3, 1e-12);
  ctx.restore();
  EXPECT_EQ(ctx.getTransform(), (Matrix{2, 0, 0, 3, 10, 20}));
  EXPECT_EQ(ctx.globalAlpha(), 1.0);
  EXPECT_EQ(ctx.globalCompositeOperation(), "source-over");
  EXPECT_TRUE(ctx.imageSmoothingEnabled());
  EXPECT_EQ(ctx.imageSmoothingQuality(), "low");
  ctx.restore();  // unmatched: nothing happens
  EXPECT_EQ(ctx.getTransform(), (Matrix{2, 0, 0, 3, 10, 20}));
  ctx.setGlobalCompositeOperation("normal");
  EXPECT_EQ(ctx.globalCompositeOperation(), "source-over");
}

// The three drawImage forms, a source rectangle clipped to the image (destination shrunk in
// proportion), negative sizes, and arguments that draw nothing.
TEST(Context, DrawImageFormsAndRectangles) {
  const Surface img = numbered(4, 3);
  auto draw = [&](auto&& call) {
    Surface s = Surface::make(8, 6).value();
    Context2D ctx(s);
    ctx.setImageSmoothingEnabled(false);
    EXPECT_TRUE(call(ctx).ok());
    return s;
  };
  auto pixel = [](const Surface& s, int x, int y) {
    const std::uint8_t* p = s.row(y) + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  auto texel = [&](int x, int y) { return pixel(img, x, y); };

  const Surface three = draw([&](Context2D& c) { return c.drawImage(img, 2, 1); });
  EXPECT_EQ(pixel(three, 2, 1), texel(0, 0));
  EXPECT_EQ(pixel(three, 5, 3), texel(3, 2));
  EXPECT_EQ(pixel(three, 1, 1)[3], 0);

  const Surface five = draw([&](Context2D& c) { return c.drawImage(img, 0, 0, 8, 6); });
  EXPECT_EQ(pixel(five, 7, 5), texel(3, 2));
  EXPECT_EQ(pixel(five, 2, 2), texel(1, 1));

  // Source x from −2 to 2 covers image columns 0…1 only; destination x 0…4 shrinks to 2…4.
  const Surface clipped = draw([&](Context2D& c) { return c.drawImage(img, -2, 0, 4, 3, 0, 0, 4, 3); });
  EXPECT_EQ(pixel(clipped, 1, 0)[3], 0);
  EXPECT_EQ(pixel(clipped, 2, 0), texel(0, 0));
  EXPECT_EQ(pixel(clipped, 3, 2), texel(1, 2));
  EXPECT_EQ(pixel(clipped, 4, 0)[3], 0);

  // Negative sizes name the same rectangles from the other corner.
  const Surface negative = draw([&](Context2D& c) { return c.drawImage(img, 4, 3, -4, -3, 6, 4, -4, -3); });
  EXPECT_EQ(readAll(negative), readAll(draw([&](Context2D& c) { return c.drawImage(img, 2, 1); })));

  for (auto call : std::vector<std::function<Status(Context2D&)>>{
           [&](Context2D& c) { return c.drawImage(img, NAN, 0); },
           [&](Context2D& c) { return c.drawImage(img, 0, 0, INFINITY, 2); },
           [&](Context2D& c) { return c.drawImage(img, 0, 0, 0, 2); },
           [&](Context2D& c) { return c.drawImage(img, 5, 0, 2, 2, 0, 0, 4, 4); }}) {
    const Surface s = draw(call);
    EXPECT_EQ(s.generation(), 0u);
    for (std::uint8_t v : readAll(s)) ASSERT_EQ(v, 0);
  }
}

TEST(Context, PixelBuffersDrawLikeSurfaces) {
  const Surface img = numbered(5, 4);
  const std::vector<std::uint8_t> bytes = readAll(img);
  Surface a = Surface::make(12, 12).value(), b = Surface::make(12, 12).value();
  for (Surface* s : {&a, &b}) {
    Context2D ctx(*s);
    ctx.rotate(0.3);
    ctx.scale(1.7, 1.3);
    ctx.setImageSmoothingQuality("high");
    const Status st = s == &a ? ctx.drawImage(img, 1, 0) : ctx.drawImage(PixelView{bytes.data(), 5, 4, 20}, 1, 0);
    ASSERT_TRUE(st.ok());
  }
  EXPECT_EQ(readAll(a), readAll(b));
}

// Drawing a surface onto itself reads the pixels as they were before the draw.
TEST(Context, DrawingASurfaceOntoItselfReadsTheOldPixels) {
  Surface s = numbered(6, 70);
  const Surface before = s;
  Context2D ctx(s);
  ASSERT_TRUE(ctx.drawImage(s, 1, 1).ok());
  Surface expected = before;
  Context2D ref(expected);
  ASSERT_TRUE(ref.drawImage(Surface(before), 1, 1).ok());
  EXPECT_EQ(readAll(s), readAll(expected));
  EXPECT_EQ(s.row(1)[4], before.row(0)[0]);
}

// A draw into a copy copies only the bands it writes.
TEST(Context, DrawingCopiesOnlyTheBandsItTouches) {
  const Surface original = filled(8, 200, 10, 20, 30, 255);
  Surface copy = original;
  Context2D ctx(copy);
  ASSERT_TRUE(ctx.drawImage(filled(2, 2, 255, 0, 0, 255), 3, 130).ok());
  for (int i = 0; i < original.bandCount(); ++i) EXPECT_EQ(copy.bandIdentity(i) == original.bandIdentity(i), i != 2);
  EXPECT_EQ(original.row(130)[3 * 4], 10);
  EXPECT_EQ(copy.row(130)[3 * 4], 255);
}

// Drawing an image at whole pixels onto a transparent canvas copies it: every colour at every alpha
// 1…254 comes back as it was, on every kernel path (pasting a layer must not change it).
TEST(Context, ImagesLandExactlyOnTransparentPixels) {
  Surface img = Surface::make(256, 254).value();
  std::vector<std::uint8_t> px;
  for (int a = 1; a < 255; ++a)
    for (int c = 0; c < 256; ++c) px.insert(px.end(), {std::uint8_t(c), std::uint8_t(c ^ 0x5a), std::uint8_t(a * 3), std::uint8_t(a)});
  ASSERT_TRUE(img.writePixels({0, 0, 256, 254}, px.data()).ok());
  for (KernelPath path : {KernelPath::Simd, KernelPath::Simd128, KernelPath::Scalar}) {
    Surface canvas = Surface::make(262, 300).value();
    Context2D ctx(canvas);
    ctx.setKernelPath(path);
    ASSERT_TRUE(ctx.drawImage(img, 3, 40).ok());
    std::vector<std::uint8_t> back(px.size());
    canvas.readPixels({3, 40, 256, 254}, back.data());
    EXPECT_EQ(back, px) << "path " << int(path);
  }
}

// Operations applied over the whole canvas clear everything outside the drawn image, in every band.
TEST(Context, WholeCanvasOperationsClearOutsideTheImage) {
  for (const char* op : {"destination-in", "source-in", "copy", "source-out", "destination-atop"}) {
    Surface s = filled(9, 150, 0, 200, 0, 255);
    Context2D ctx(s);
    ctx.setGlobalCompositeOperation(op);
    ASSERT_TRUE(ctx.drawImage(filled(2, 2, 0, 0, 255, 255), 4, 100).ok());
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= 4 && x < 6 && y >= 100 && y < 102;
        if (!inside) ASSERT_EQ(s.row(y)[x * 4 + 3], 0) << op << " at " << x << "," << y;
      }
  }
}

// Filtering happens premultiplied: spreading one opaque red texel over transparent neighbours
// gives pure red at every alpha, never a darkened edge.
TEST(Context, FilteredDrawsHaveNoDarkFringes) {
  Surface img = Surface::make(3, 3).value();
  const std::uint8_t red[4] = {255, 0, 0, 255};
  ASSERT_TRUE(img.writePixels({1, 1, 1, 1}, red).ok());
  for (const char* quality : {"low", "medium", "high"}) {
    Surface s = Surface::make(30, 30).value();
    Context2D ctx(s);
    ctx.setImageSmoothingQuality(quality);
    ctx.rotate(0.2);
    ASSERT_TRUE(ctx.drawImage(img, 3, 0, 24, 24).ok());
    int seen = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        const std::uint8_t* p = s.row(y) + x * 4;
        if (p[3] < 4) continue;  // colour is barely defined at alpha 1…3
        ++seen;
        ASSERT_GE(p[0], 254) << quality << " at " << x << "," << y;
        ASSERT_LE(p[1], 1);
        ASSERT_LE(p[2], 1);
      }
    EXPECT_GT(seen, 50) << quality;
  }
}

}  // namespace
}  // namespace kindra
