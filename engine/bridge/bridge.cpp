// The engine's JavaScript surface. Only this file knows about embind; app/src/engine.ts
// wraps what it exports in typed functions and drains the event queue after every call.
#include <emscripten/bind.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/events.h"
#include "base/version.h"
#include "draw/library.h"
#include "draw/tips.h"
#include "files/png.h"

namespace {

// The events engine calls caused since the page last drained. One per module instance: every
// operation exported here that changes something pushes into this queue.
kindra::EventQueue& pageEvents() {
  static kindra::EventQueue queue;
  return queue;
}

emscripten::val engineInfoValue() {
  const kindra::EngineInfo info = kindra::engineInfo();
  emscripten::val out = emscripten::val::object();
  out.set("version", info.version);
  out.set("zlib", info.zlib);
  out.set("libpng", info.libpng);
  return out;
}

// [{name, payload}, ...] oldest first; the queue is empty afterwards.
emscripten::val drainEvents() {
  emscripten::val out = emscripten::val::array();
  unsigned i = 0;
  for (const kindra::EngineEvent& e : pageEvents().drain()) {
    emscripten::val item = emscripten::val::object();
    item.set("name", e.name);
    item.set("payload", e.payload);
    out.set(i++, item);
  }
  return out;
}

// Debug hook: queues an event as if an engine operation had caused it, so the path from the
// engine's queue to the page's bus can be exercised in the real page before operations that
// cause events exist (and from the developer console afterwards).
void debugQueueEvent(std::string name, std::string payload) {
  pageEvents().push(std::move(name), std::move(payload));
}


// ---- Brushes, tips and grains ----
// Records cross as plain objects (made from the engine's JSON by JSON.parse); the page hands
// records in as JSON text. Refusals come back as {error: text}, never as an exception.

kindra::BrushLibrary& brushes() {
  static kindra::BrushLibrary library;
  return library;
}

emscripten::val fromJson(const kindra::Json& j) {
  return emscripten::val::global("JSON").call<emscripten::val>(
      "parse", j.dump(-1, ' ', false, kindra::Json::error_handler_t::replace));
}

// Page text that does not parse reads as null, which every brush operation treats as "nothing".
kindra::Json toJson(const std::string& text) { return kindra::Json::parse(text, nullptr, false, false); }

emscripten::val failure(const std::string& message) {
  emscripten::val out = emscripten::val::object();
  out.set("error", message);
  return out;
}

emscripten::val brushRecord(const kindra::Brush* b) {
  if (!b) return emscripten::val::null();
  kindra::Json j = kindra::brushToJson(*b);
  if (b->builtin) j["builtin"] = true;
  return fromJson(j);
}

// A copy of the surface's pixels as {width, height, pixels: Uint8Array}, row by row.
emscripten::val pixelsOf(const kindra::Surface& s) {
  const std::size_t rowBytes = std::size_t(s.width()) * 4;
  emscripten::val px = emscripten::val::global("Uint8Array").new_(rowBytes * s.height());
  for (int y = 0; y < s.height(); ++y)
    px.call<void>("set", emscripten::val(emscripten::typed_memory_view(rowBytes, s.row(y))), double(rowBytes * y));
  emscripten::val out = emscripten::val::object();
  out.set("width", s.width());
  out.set("height", s.height());
  out.set("pixels", px);
  return out;
}

emscripten::val pixelsOrNull(const std::optional<kindra::Surface>& s) {
  return s ? pixelsOf(*s) : emscripten::val::null();
}

bool isByteArray(const emscripten::val& v) {
  return v.instanceof(emscripten::val::global("Uint8Array")) ||
         v.instanceof(emscripten::val::global("Uint8ClampedArray"));
}

// Straight RGBA rows handed in by the page, checked against width × height × 4 before anything
// is allocated, copied row by row into a checked surface.
kindra::Result<kindra::Surface> surfaceFromPage(const emscripten::val& pixels, double width, double height) {
  if (!isByteArray(pixels)) return kindra::Status::failure("The picture's pixels are missing");
  if (kindra::Status st = kindra::checkRgbaSize(pixels["length"].as<double>(), width, height); !st.ok()) return st;
  const int w = int(width), h = int(height);
  auto made = kindra::Surface::make(w, h);
  if (!made.ok()) return made;
  kindra::Surface& s = made.value();
  if (kindra::Status st = s.beginWrite(0, h); !st.ok()) return st;
  const std::size_t rowBytes = std::size_t(w) * 4;
  for (int y = 0; y < h; ++y) {
    emscripten::val row = pixels.call<emscripten::val>("subarray", double(rowBytes * y), double(rowBytes * (y + 1)));
    emscripten::val(emscripten::typed_memory_view(rowBytes, s.writableRow(y))).call<void>("set", row);
  }
  return made;
}

constexpr double kMaxImageFileBytes = 64.0 * 1024 * 1024;

void brushSetSettings(std::string brushFor, std::string over) {
  brushes().setSettings(toJson(brushFor), toJson(over));
}

emscripten::val brushSettings() { return fromJson(brushes().settings()); }

emscripten::val brushById(std::string id) { return brushRecord(brushes().brushById(id)); }

emscripten::val brushAll() {
  emscripten::val out = emscripten::val::array();
  unsigned i = 0;
  for (const kindra::Brush* b : brushes().allBrushes()) out.set(i++, brushRecord(b));
  return out;
}

emscripten::val brushNow(std::string toolId) { return brushRecord(&brushes().brushNow(toolId)); }

emscripten::val brushCats() {
  kindra::Json out = kindra::Json::array();
  for (const auto& [id, label] : kindra::KCATS) out.push_back({std::string(id), std::string(label)});
  return fromJson(out);
}

emscripten::val brushSetProp(std::string id, std::string field, std::string valueJson) {
  auto change = brushes().setBrushProp(id, field, toJson(valueJson));
  if (!change.ok()) return failure(change.error());
  return fromJson({{"builtin", change.value().builtin}, {"record", change.value().record}});
}

std::string brushReset(std::string id) { return brushes().resetBrush(id).message(); }

emscripten::val brushLoadMine(std::string defs, std::string freshIds) {
  std::vector<std::string> ids;
  const kindra::Json fresh = toJson(freshIds);
  if (fresh.is_array())
    for (const kindra::Json& f : fresh)
      if (f.is_string()) ids.push_back(f.get<std::string>());
  return fromJson(brushes().loadMyBrushes(toJson(defs), ids, pageEvents()));
}

emscripten::val brushAddMine(std::string def, std::string freshId, double nowMs) {
  auto made = brushes().addMyBrush(toJson(def), freshId, nowMs, pageEvents());
  if (!made.ok()) return failure(made.error());
  return brushRecord(&made.value());
}

emscripten::val brushDeleteMine(std::string id) {
  auto dropped = brushes().deleteMyBrush(id, pageEvents());
  if (!dropped.ok()) return failure(dropped.error());
  return fromJson({{"droppedTips", dropped.value()}});
}

// A stored tip or grain picture (PNG bytes from the object store) registered under its id.
std::string brushAddImage(std::string kind, std::string imageId, emscripten::val png) {
  if (!png.instanceof(emscripten::val::global("Uint8Array"))) return "The picture's bytes are missing";
  const double length = png["length"].as<double>();
  if (length > kMaxImageFileBytes) return "The picture is too large for a tip or grain";
  kindra::Bytes bytes;
  if (!bytes.reserve(std::size_t(length))) return "Out of memory";
  std::uint8_t chunk[8192];  // small: the WebAssembly stack is 64 KiB
  for (double at = 0; at < length; at += sizeof chunk) {
    const double n = std::min<double>(sizeof chunk, length - at);
    emscripten::val(emscripten::typed_memory_view(std::size_t(n), chunk))
        .call<void>("set", png.call<emscripten::val>("subarray", at, at + n));
    if (!bytes.append(chunk, std::size_t(n))) return "Out of memory";
  }
  auto surface = kindra::decodePng(bytes);
  if (!surface.ok()) return surface.error();
  if (kind == "tip") return brushes().addTip(imageId, std::move(surface).value()).message();
  if (kind == "grain") return brushes().addGrain(imageId, std::move(surface).value()).message();
  return "Unknown picture kind: " + kind;
}

// A new personal tip or grain from page pixels: registered at once under "my:" + imageId, and
// handed back as PNG bytes for the object store.
emscripten::val brushNewImage(std::string kind, std::string imageId, emscripten::val pixels, double width, double height) {
  auto surface = surfaceFromPage(pixels, width, height);
  if (!surface.ok()) return failure(surface.error());
  auto png = kindra::encodePng(surface.value(), kindra::PngLevel::Fast);
  if (!png.ok()) return failure(png.error());
  kindra::Status added = kind == "tip"     ? brushes().addTip(imageId, surface.value())
                         : kind == "grain" ? brushes().addGrain(imageId, surface.value())
                                           : kindra::Status::failure("Unknown picture kind: " + kind);
  if (!added.ok()) return failure(added.message());
  emscripten::val out = emscripten::val::object();
  out.set("id", "my:" + imageId);
  out.set("png", emscripten::val(emscripten::typed_memory_view(png.value().size(), png.value().data())).call<emscripten::val>("slice"));
  return out;
}

emscripten::val brushMaskFromImage(emscripten::val pixels, double width, double height, std::string mode, int max) {
  const auto m = kindra::maskModeFromName(mode);
  if (!m) return failure("Unknown mask mode: " + mode);
  auto surface = surfaceFromPage(pixels, width, height);
  if (!surface.ok()) return failure(surface.error());
  auto mask = kindra::maskFromImage(surface.value(), *m, max);
  if (!mask.ok()) return failure(mask.error());
  return pixelsOf(mask.value());
}

emscripten::val brushTipPixels(std::string id) { return pixelsOrNull(brushes().tipById(id)); }

emscripten::val brushGrainPixels(std::string id) {
  kindra::Brush b = kindra::BRUSH_BASE;
  b.grain = id;
  return pixelsOrNull(brushes().grainCanvas(b));
}

emscripten::val brushRoundTip(double hard, double size) {
  auto tip = brushes().roundTip(hard, size);
  if (!tip.ok()) return failure(tip.error());
  return pixelsOf(tip.value());
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_engine) {
  emscripten::function("engineVersion", &kindra::engineVersion);
  emscripten::function("engineInfo", &engineInfoValue);
  emscripten::function("drainEvents", &drainEvents);
  emscripten::function("debugQueueEvent", &debugQueueEvent);

  // Brushes, tips and grains.
  emscripten::function("brushSetSettings", &brushSetSettings);
  emscripten::function("brushSettings", &brushSettings);
  emscripten::function("brushById", &brushById);
  emscripten::function("brushAll", &brushAll);
  emscripten::function("brushNow", &brushNow);
  emscripten::function("brushCats", &brushCats);
  emscripten::function("brushSetProp", &brushSetProp);
  emscripten::function("brushReset", &brushReset);
  emscripten::function("brushLoadMine", &brushLoadMine);
  emscripten::function("brushAddMine", &brushAddMine);
  emscripten::function("brushDeleteMine", &brushDeleteMine);
  emscripten::function("brushAddImage", &brushAddImage);
  emscripten::function("brushNewImage", &brushNewImage);
  emscripten::function("brushMaskFromImage", &brushMaskFromImage);
  emscripten::function("brushTipPixels", &brushTipPixels);
  emscripten::function("brushGrainPixels", &brushGrainPixels);
  emscripten::function("brushRoundTip", &brushRoundTip);
}
