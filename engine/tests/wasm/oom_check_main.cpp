// Running out of memory in the WebAssembly build, where exceptions are compiled away and a throwing
// allocation would abort the module (and the page's every open document with it). Linked with a
// small heap (-sMAXIMUM_MEMORY, -sABORTING_MALLOC=0), the check fills that heap with malloc until it
// returns null, gives a little back so that small allocations still succeed but no picture-sized
// one can, and then runs each case's operation: it must return its refusal text, leave what it
// worked on as it was, and leave the module running. With the heap released, the same operation
// must succeed: that proves the refusal really came from memory. Built only under emcmake; run with
//   node --no-experimental-fetch build/wasm/kindra-wasm-oom-check.cjs
// One line per case, then "N passed, M failed"; the exit status is non-zero on any failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/project.h"
#include "model/composite.h"
#include "model/document.h"
#include "model/effects.h"
#include "model/filters.h"
#include "model/layer_filter.h"
#include "model/selection.h"
#include "raster/context.h"

namespace {

using namespace kindra;

// ---- The heap hog ----

// Every block malloc will still give, largest first, down to 64 bytes. The pointers live in a
// fixed array: growing a container here would need the memory being taken.
class Hog {
 public:
  void fill() {
    for (std::size_t size = std::size_t{1} << 26; size >= 64; size /= 2)
      while (count_ < kSlots) {
        void* p = std::malloc(size);
        if (p == nullptr) break;
        blocks_[count_] = p, sizes_[count_] = size, ++count_;
      }
  }
  // Gives back the most recent (smallest) blocks, about `bytes` in all: enough for the small
  // allocations of ordinary work (an error text, a small surface), never for a picture.
  void giveBack(std::size_t bytes) {
    std::size_t freed = 0;
    while (count_ > 0 && freed < bytes) freed += sizes_[--count_], std::free(blocks_[count_]);
  }
  void release() { giveBack(SIZE_MAX); }

 private:
  static constexpr std::size_t kSlots = 1 << 17;
  void* blocks_[kSlots];
  std::size_t sizes_[kSlots];
  std::size_t count_ = 0;
};

Hog hog;  // static: its slot arrays are not on the stack
constexpr std::size_t kLeftFree = 512 * 1024;

// ---- Cases ----

std::uint64_t hashOf(const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height(); ++y) {
    const std::uint8_t* p = s.row(y);
    for (std::size_t i = 0; i < std::size_t(s.width()) * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return h;
}

std::uint32_t pixelAt(const Surface& s, int x, int y) {
  const std::uint8_t* p = s.row(y) + std::size_t(x) * 4;
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// What one case works on, made while memory is plentiful.
struct Prepared {
  std::function<Status()> run;        // the operation; run under the hog, then again without it
  std::function<bool()> unchanged;    // after the refusal: its target is as the operation found it
  std::function<bool()> took;         // after the second run: its effect is there
};

struct OomCase {
  const char* name;
  std::function<Prepared()> prepare;
};

// A surface with its own context, kept alive by whatever captures it.
struct Canvas {
  Surface surface;
  Context2D ctx;
  explicit Canvas(Surface s) : surface(std::move(s)), ctx(surface) {}
};

std::shared_ptr<Canvas> canvas(int w, int h) { return std::make_shared<Canvas>(Surface::make(w, h).value()); }

// Pixels unchanged and, after the second run, changed.
Prepared onPixels(std::shared_ptr<Canvas> c, std::function<Status(Context2D&)> op) {
  const std::uint64_t before = hashOf(c->surface);
  return {[c, op] { return op(c->ctx); }, [c, before] { return hashOf(c->surface) == before; },
          [c, before] { return hashOf(c->surface) != before; }};
}

// A studio with one document: a transparent page with an opaque block in its middle.
struct Studio {
  App app;
  std::unique_ptr<Document> doc;
  EventQueue events;
};

std::shared_ptr<Studio> studio(int w, int h) {
  auto s = std::make_shared<Studio>();
  NewDocOptions options;
  options.w = w, options.h = h, options.bg = "transparent";
  s->doc = newDoc(s->app, options).value();
  Context2D ctx(*s->doc->root.children.back().canvas);
  ctx.setFillStyle("#b04020");
  (void)ctx.fillRect(w / 8, h / 8, w * 3 / 4, h * 3 / 4);
  return s;
}

Status composite(Studio& s) {
  auto done = renderDoc(s.app, *s.doc);
  return done.ok() ? Status{} : Status::failure(done.error());
}

// A pixel function applied to the document's layer as one step: the layer and history are as
// they were after a refusal, and the step is there after the second run.
Prepared onLayerStep(std::shared_ptr<Studio> s, PixelFunction fn) {
  const std::uint64_t before = hashOf(*s->doc->root.children.back().canvas);
  Prepared p;
  p.run = [s, fn] {
    auto done = applyToLayer(s->app, *s->doc, s->events, fn, "Changed", 1);
    return done.ok() ? Status{} : Status::failure(done.error());
  };
  p.unchanged = [s, before] {
    return hashOf(*s->doc->root.children.back().canvas) == before && s->doc->history.empty();
  };
  p.took = [s, before] {
    return hashOf(*s->doc->root.children.back().canvas) != before && s->doc->history.size() == 1;
  };
  return p;
}

// Raster's rows first, then the document's: a composite, an edge effect and a project open.
std::vector<OomCase> cases() {
  return {
      // The blurred shadow's plane covers the shape and its margin: picture-sized.
      {"shadow",
       [] {
         auto c = canvas(1500, 1500);
         c->ctx.setShadowColor("rgba(0, 0, 0, 0.5)");
         c->ctx.setShadowBlur(20);
         c->ctx.setShadowOffsetX(8);
         c->ctx.setFillStyle("#3060c0");
         return onPixels(c, [](Context2D& ctx) { return ctx.fillRect(100, 100, 1300, 1300); });
       }},
      // A clip's coverage mask covers the path's bounds on a big surface. The clip must stay as
      // it was: a fill afterwards still reaches the corner the refused clip would have cut off.
      {"clip",
       [] {
         auto c = canvas(3000, 2000);
         Prepared p;
         p.run = [c] {
           c->ctx.beginPath();
           if (Status s = c->ctx.arc(1500, 1000, 990, 0, 6.283185307179586); !s.ok()) return s;
           return c->ctx.clip();
         };
         p.unchanged = [c] {
           c->ctx.setFillStyle("#ff0000");
           return c->ctx.fillRect(0, 0, 3000, 2000).ok() && pixelAt(c->surface, 2, 2) == 0xff0000ffu;
         };
         p.took = [c] {
           c->ctx.setFillStyle("#0000ff");
           return c->ctx.fillRect(0, 0, 3000, 2000).ok() && pixelAt(c->surface, 2, 2) == 0xff0000ffu &&
                  pixelAt(c->surface, 1500, 1000) == 0xffff0000u;
         };
         return p;
       }},
      // A zigzag of 400 long edges across a 3000 px canvas: over a million rasterizer cells.
      {"large path fill",
       [] {
         auto c = canvas(3000, 2000);
         c->ctx.setFillStyle("#208040");
         return onPixels(c, [](Context2D& ctx) {
           ctx.beginPath();
           ctx.moveTo(0, 0);
           for (int i = 1; i <= 400; ++i) ctx.lineTo(i % 2 ? 3000 : 0, i * 5);
           ctx.lineTo(0, 2000);
           return ctx.fill();
         });
       }},
      // Shrinking with "medium" samples a box-filtered copy of the source rectangle first.
      {"drawImage with scaling",
       [] {
         auto image = canvas(2000, 1500);
         image->ctx.setFillStyle("#c08020");
         (void)image->ctx.fillRect(0, 0, 2000, 1500);
         auto c = canvas(800, 600);
         c->ctx.setImageSmoothingQuality("medium");
         return onPixels(c, [image](Context2D& ctx) { return ctx.drawImage(image->surface, 0, 0, 800, 600); });
       }},
      // A first composite makes the document-sized composite surface; refused, the whole
      // document stays marked so the next frame redoes it.
      {"composite",
       [] {
         auto s = studio(2000, 1500);
         Prepared p;
         p.run = [s] { return composite(*s); };
         p.unchanged = [s] { return s->doc->needsRender; };
         p.took = [s] { return !s->doc->needsRender && s->doc->comp && pixelAt(*s->doc->comp, 1000, 750) != 0; };
         return p;
       }},
      // Burnt edges need distance and noise planes the size of the layer.
      {"edge effect",
       [] {
         auto s = studio(1600, 1200);
         (void)composite(*s);
         (void)setFx(s->doc->root.children.back(), "burnt", true);
         markForRedraw(*s->doc);
         const std::uint64_t before = hashOf(*s->doc->comp);
         Prepared p;
         p.run = [s] { return composite(*s); };
         p.unchanged = [s] { return s->doc->needsRender; };
         p.took = [s, before] { return !s->doc->needsRender && hashOf(*s->doc->comp) != before; };
         return p;
       }},
      // Opening decodes every layer's picture; refused, nothing of the document is left.
      {"project open",
       [] {
         auto s = studio(1500, 1500);
         auto data = std::make_shared<Bytes>(projectBlob(s->app, *s->doc).value());
         auto opened = std::make_shared<std::unique_ptr<Document>>();
         Prepared p;
         p.run = [s, data, opened] {
           auto doc = readProject(s->app, {data->data(), data->size()}, "big.gpell");
           if (!doc.ok()) return Status::failure(doc.error());
           *opened = std::move(doc).value();
           return Status{};
         };
         p.unchanged = [opened] { return *opened == nullptr; };
         p.took = [opened] { return *opened != nullptr && (*opened)->w == 1500; };
         return p;
       }},
      // Growing a selection builds a document-sized mask and its outline; refused, the document
      // keeps its selection and history as they were.
      {"selection grow",
       [] {
         auto s = studio(2000, 1500);
         (void)rectSel(s->app, *s->doc, s->events, Rect{300, 200, 1200, 900}, SelMode::New, 0, 1);
         const auto before = s->doc->sel;
         const std::size_t steps = s->doc->history.size();
         Prepared p;
         p.run = [s] { return growSel(s->app, *s->doc, s->events, 50, 2); };
         p.unchanged = [s, before, steps] { return s->doc->sel == before && s->doc->history.size() == steps; };
         p.took = [s, before] {
           return s->doc->sel && s->doc->sel != before && s->doc->history.back().label == "Ward grown";
         };
         return p;
       }},
      // A colour region fills a document-sized mask from an explicit stack of runs.
      {"colour region",
       [] {
         auto s = studio(2000, 1500);
         Prepared p;
         p.run = [s] {
           auto region = colorRegion(s->app, *s->doc, 1000, 750, 32, true, false, &s->doc->root.children.back());
           if (!region.ok()) return Status::failure(region.error());
           return combineSel(s->app, *s->doc, s->events, std::move(*region.value()), SelMode::New, 3);
         };
         p.unchanged = [s] { return !s->doc->sel && s->doc->history.empty(); };
         p.took = [s] { return s->doc->sel && s->doc->sel->bounds == Rect{250, 187, 1500, 1125}; };
         return p;
       }},
      // An adjustment and a filter copy the whole layer before changing it; the blur adds its planes.
      {"adjustment",
       [] { return onLayerStep(studio(2000, 1500), [](Surface& block, const Rect&) {
           AdjValues v;
           v.hue = 90, v.sat = 30;
           return applyAdjust(block, v);
         }); }},
      {"filter",
       [] { return onLayerStep(studio(2000, 1500), [](Surface& block, const Rect&) {
           Value params = Value::object();
           params.set("r", 20.0);
           auto out = runHex(block, "blur", params, 7);
           if (!out.ok()) return Status::failure(out.error());
           block = std::move(out.value());
           return Status{};
         }); }},
  };
}

// Ordinary work still possible under the hog: a small surface, a small fill.
bool smallWorkRuns() {
  auto made = Surface::make(16, 16);
  if (!made.ok()) return false;
  Context2D ctx(made.value());
  return ctx.fillRect(2, 2, 8, 8).ok() && made.value().row(4)[4 * 4 + 3] == 255;
}

}  // namespace

int main() {
  std::printf("out-of-memory refusals (heap filled, %zu KiB left free)\n", kLeftFree / 1024);
  std::fflush(stdout);
  int passed = 0, failed = 0;
  for (const OomCase& c : cases()) {
    Prepared p = c.prepare();
    hog.fill();
    hog.giveBack(kLeftFree);
    const Status refused = p.run();
    const bool alive = smallWorkRuns();
    hog.release();
    const bool same = refused.ok() || p.unchanged();
    const Status again = p.run();
    const bool took = again.ok() && p.took();
    const bool ok = !refused.ok() && !refused.message().empty() && alive && same && took;
    (ok ? passed : failed) += 1;
    if (ok) {
      std::printf("pass  %s: refused (\"%s\"), left unchanged, then done with memory back\n", c.name,
                  refused.message().c_str());
    } else {
      std::printf("FAIL  %s: %s%s%s%s\n", c.name,
                  refused.ok() ? "not refused with the heap full; " : "",
                  alive ? "" : "small work failed under the hog; ", same ? "" : "changed by the refusal; ",
                  took ? "" : ("failed with memory back: " + again.message()).c_str());
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
