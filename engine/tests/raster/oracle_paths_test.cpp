// Compares paths, fills, strokes, clips, gradients, patterns and shadows with Chromium's 2D
// canvas (oracle/paths_cases.mjs, drawn by oracle/make_fixtures.mjs into paths.bin).
//
// Each case's script is replayed on a Context2D and compared pixel by pixel, colours
// premultiplied as in oracle_test.cpp. Pixels are split into two classes: anti-aliased edges
// (found by replaying the script in opaque white with shadows, alpha and operations off, and
// taking every pixel whose coverage is partial, with its neighbours) and the rest ("interiors").
// Interiors must match within ±1, the rounding of Chromium's 8-bit premultiplied storage
// (gradients included: their dither is Skia's); edges within each case's documented tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "canvas_script.h"
#include "fixtures.h"
#include "raster/context.h"

namespace kindra {
namespace {

using testing::FixtureRecord;
using testing::loadFixtures;

const std::map<std::string, FixtureRecord>& fixtures() {
  static const auto fx = loadFixtures("paths.bin");
  return fx;
}

Surface surfaceFrom(const FixtureRecord& r) {
  Surface s = Surface::make(r.width, r.height).value();
  EXPECT_TRUE(s.writePixels({0, 0, r.width, r.height}, r.bytes.data()).ok());
  return s;
}

const std::map<std::string, Surface>& images() {
  static const std::map<std::string, Surface> imgs = {
      {"tile", surfaceFrom(fixtures().at("tile"))}, {"sprite", surfaceFrom(fixtures().at("sprite"))}};
  return imgs;
}

// The script drawing only coverage: paints opaque white, no alpha or operation, shadows in
// white, and after every clip a fill of everything (so the clip's own edges show).
std::string coverageScript(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "gradient" || op == "pattern") {
      std::string target;
      words >> target;
      out << target << "Style #ffffff\n";
    } else if (op == "fillStyle" || op == "strokeStyle") {
      out << op << " #ffffff\n";
    } else if (op == "shadowColor") {
      out << "shadowColor #ffffff\n";
    } else if (op == "globalAlpha" || op == "globalCompositeOperation" || op == "backdrop") {
      continue;
    } else if (op == "clearRect") {
      out << "fillRect" << line.substr(op.size()) << "\n";
    } else if (op == "clip") {
      out << line << "\nsave\nsetTransform 1 0 0 1 0 0\nshadowColor rgba(0,0,0,0)\nfillStyle #ffffff\n"
          << "fillRect -1000 -1000 3000 3000\nrestore\n";
    } else {
      out << line << "\n";
    }
  }
  return out.str();
}

// Tolerances. Chromium fills paths by supersampling (4 sample rows per pixel), so on a
// near-horizontal edge its coverage can differ from the exact area by a quarter of a pixel (64
// units); where several edges cross inside one pixel the two methods differ more. Edges are
// therefore held statistically: at most 1% of edge pixels beyond 64 units, a small mean
// difference, no bias (mean signed alpha difference) and the same ink (total alpha) within a
// few tenths of a percent to a couple of percent.
struct PathCase {
  const char* name;
  double interior = 1;  // per pixel, premultiplied units
  double mean = 6;      // mean |difference| over edge pixels
  double bias = 5;      // |mean signed alpha difference| over edge pixels
  double ink = 2.5;     // |total alpha difference|, percent
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class OraclePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(OraclePaths, MatchesChromium) {
  const PathCase& c = GetParam();
  const auto& fx = fixtures();
  ASSERT_FALSE(fx.empty()) << "paths.bin missing";
  const std::string script = fx.at(std::string("case:") + c.name).text();
  const FixtureRecord& want = fx.at(std::string("out:") + c.name);
  const int size = want.width;

  Surface got = script.rfind("backdrop", 0) == 0 ? surfaceFrom(fx.at("backdrop")) : Surface::make(size, size).value();
  {
    Context2D ctx(got);
    std::string error;
    ASSERT_TRUE(testing::runCanvasScript(ctx, script, images(), &error)) << error;
  }
  // Edge pixels: partial coverage in any one draw of the coverage script, and their neighbours.
  std::vector<bool> edge(std::size_t(size) * size, false);
  {
    Surface cover = Surface::make(size, size).value();
    Context2D ctx(cover);
    const std::vector<std::uint8_t> clear(std::size_t(size) * size * 4, 0);
    std::vector<std::uint8_t> cv(clear.size());
    std::string error;
    auto around = [&](bool before) {
      if (before) return (void)cover.writePixels({0, 0, size, size}, clear.data());
      cover.readPixels({0, 0, size, size}, cv.data());
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const std::uint8_t a = cv[(std::size_t(y) * size + x) * 4 + 3];
          if (a == 0 || a == 255) continue;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int xx = x + dx, yy = y + dy;
              if (xx >= 0 && yy >= 0 && xx < size && yy < size) edge[std::size_t(yy) * size + xx] = true;
            }
        }
    };
    ASSERT_TRUE(testing::runCanvasScript(ctx, coverageScript(script), images(), &error, around)) << error;
  }
  std::vector<std::uint8_t> px(std::size_t(size) * size * 4);
  got.readPixels({0, 0, size, size}, px.data());

  double worstEdge = 0, worstInterior = 0, sumEdge = 0, biasEdge = 0, inkGot = 0, inkWant = 0;
  int overEdge = 0, overInterior = 0, edges = 0;
  constexpr double kQuarterPixel = 64;
  std::string first;
  for (int i = 0; i < size * size; ++i) {
    const std::uint8_t* g = &px[std::size_t(i) * 4];
    const std::uint8_t* w = &want.bytes[std::size_t(i) * 4];
    double worst = std::abs(g[3] - w[3]);
    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(g[ch] * g[3] / 255.0 - w[ch] * w[3] / 255.0));
    const bool isEdge = edge[std::size_t(i)];
    edges += isEdge;
    inkGot += g[3], inkWant += w[3];
    if (isEdge) sumEdge += worst, biasEdge += g[3] - w[3];
    double& worstClass = isEdge ? worstEdge : worstInterior;
    worstClass = std::max(worstClass, worst);
    if (worst > (isEdge ? kQuarterPixel : c.interior)) {
      (isEdge ? overEdge : overInterior)++;
      if (first.empty()) {
        std::ostringstream os;
        os << (isEdge ? "edge" : "interior") << " pixel (" << i % size << "," << i / size << ") got " << int(g[0])
           << "," << int(g[1]) << "," << int(g[2]) << "," << int(g[3]) << " want " << int(w[0]) << "," << int(w[1])
           << "," << int(w[2]) << "," << int(w[3]);
        first = os.str();
      }
    }
  }
  const double mean = edges ? sumEdge / edges : 0, bias = edges ? biasEdge / edges : 0;
  const double ink = inkWant > 0 ? 100 * (inkGot - inkWant) / inkWant : 0;
  EXPECT_EQ(overInterior, 0) << c.name << ": worst interior " << worstInterior << "; " << first;
  EXPECT_LE(overEdge, edges / 100) << c.name << ": " << overEdge << " of " << edges << " edge pixels beyond "
                                   << kQuarterPixel << ", worst " << worstEdge << "; " << first;
  EXPECT_LE(mean, c.mean) << c.name;
  EXPECT_LE(std::fabs(bias), c.bias) << c.name;
  EXPECT_LE(std::fabs(ink), c.ink) << c.name;
  if (std::getenv("KINDRA_ORACLE_REPORT"))
    std::printf("%-28s interior %5.2f  edge worst %6.2f mean %5.2f bias %+5.2f (%4d px, %d over 64)  ink %+.3f%%\n",
                c.name, worstInterior, worstEdge, mean, bias, edges, overEdge, ink);
  if (const char* dir = std::getenv("KINDRA_ORACLE_DUMP")) {
    // Ours, Chromium's and the difference ×8 side by side, as a binary PPM over white.
    if (FILE* f = std::fopen((std::string(dir) + "/" + c.name + ".rgba").c_str(), "wb")) {
      std::fwrite(px.data(), 1, px.size(), f);
      std::fclose(f);
    }
    const std::string file = std::string(dir) + "/" + c.name + ".ppm";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", size * 3, size);
      for (int y = 0; y < size; ++y)
        for (int part = 0; part < 3; ++part)
          for (int x = 0; x < size; ++x) {
            const std::size_t i = (std::size_t(y) * size + x) * 4;
            for (int ch = 0; ch < 3; ++ch) {
              const double g = px[i + ch] * px[i + 3] / 255.0 + 255 - px[i + 3];
              const double w = want.bytes[i + ch] * want.bytes[i + 3] / 255.0 + 255 - want.bytes[i + 3];
              const double v = part == 0 ? g : part == 1 ? w : 255 - std::min(255.0, 8 * std::abs(g - w));
              std::fputc(int(v + 0.5), f);
            }
          }
      std::fclose(f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OraclePaths,
    ::testing::Values(
        PathCase{"star-nonzero"}, PathCase{"star-evenodd"}, PathCase{"star-rotated-translucent"},
        PathCase{"two-subpaths-nonzero"}, PathCase{"stroke-thick-miter"}, PathCase{"stroke-thick-round"},
        PathCase{"stroke-thick-bevel"},
        // Strokes at most one device pixel wide: Chromium draws them as hairlines, one pixel of
        // coverage across the line's minor axis scaled by the width, which carries less ink
        // than the stroke's true area on slanted lines (up to 1/√2 of it at 45°); these are
        // exact area here.
        PathCase{"stroke-thin-miter", 1, 12, 12, 30}, PathCase{"stroke-thin-round", 1, 12, 12, 30},
        PathCase{"stroke-thin-bevel", 1, 12, 12, 30}, PathCase{"hairlines", 1, 8, 8, 10},
        PathCase{"stroke-1.5-rotated"}, PathCase{"stroke-miter-limit"}, PathCase{"stroke-closed-shapes"},
        PathCase{"stroke-scaled"}, PathCase{"dashes"},
        // Skia measures dash lengths along curves on a coarse flattening, so its dashes drift
        // along a circle by up to about a pixel; held only by the statistics.
        PathCase{"dashes-curve"},
        PathCase{"nested-clips"}, PathCase{"clip-evenodd-image"}, PathCase{"clip-source-in"}, PathCase{"arcs"},
        PathCase{"ellipses"}, PathCase{"arcto-curves"}, PathCase{"linear-gradient"},
        PathCase{"linear-gradient-rotated"}, PathCase{"radial-concentric"}, PathCase{"radial-focal"},
        PathCase{"radial-cone"}, PathCase{"radial-shrinking"}, PathCase{"gradient-stroke"},
        // A circle's edge: Chromium flattens curves coarsely, its circles come out 0.3-0.7% short of
        // πr² (measured), so its edge pixels run a little lighter than exact ones.
        PathCase{"pattern-rotated-nearest", 1, 7, 7}, PathCase{"pattern-rotated-smooth"},
        // Shadows: the blur is Skia's (Gaussian kernel below σ 2, three boxes above), to within
        // float rounding of the sums.
        PathCase{"shadow-blur", 2}, PathCase{"shadow-hard"}, PathCase{"shadow-small-blur", 2},
        PathCase{"shadow-transformed-image", 2}, PathCase{"alpha-multiply"}, PathCase{"destination-in-circle"},
        PathCase{"rects"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-' || ch == '.') ch = '_';
      return n;
    });

}  // namespace
}  // namespace kindra
