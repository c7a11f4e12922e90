// The engine's JavaScript surface. Only this file knows about embind; app/src/engine.ts
// wraps what it exports in typed functions and drains the event queue after every call.
#include <emscripten/bind.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/colour.h"
#include "base/events.h"
#include "base/version.h"
#include "draw/kstroke.h"
#include "draw/library.h"
#include "draw/tips.h"
#include "files/png.h"
#include "files/project.h"
#include "files/zip.h"
#include "model/adjust.h"
#include "model/composite.h"
#include "model/effects.h"
#include "model/filters.h"
#include "model/history.h"
#include "model/layer_filter.h"
#include "model/layer_flags.h"
#include "model/prefs.h"
#include "model/resample.h"
#include "model/selection.h"
#include "model/tree.h"
#include "raster/buffer.h"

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

// ---- The document model ------------------------------------------------------------------
// Documents and layers cross as plain records (ids, names, flags, rectangles); the page names
// them by id in every operation. Refusals come back as {error: text}.

using emscripten::val;

kindra::App& app() {
  static kindra::App state;
  return state;
}

// Font files that came inside an opened project, by document id: written back on every save so
// a file's fonts survive being opened and saved here (a twin shares its original's), dropped
// when the document closes.
using CarriedFonts = std::shared_ptr<const std::vector<kindra::ProjectFont>>;
std::map<std::string, CarriedFonts>& carriedFonts() {
  static std::map<std::string, CarriedFonts> fonts;
  return fonts;
}

val failure(const std::string& message) {
  val out = val::object();
  out.set("error", message);
  return out;
}

val rectValue(const std::optional<kindra::Rect>& r) {
  if (!r) return val::null();
  val out = val::object();
  out.set("x", r->x);
  out.set("y", r->y);
  out.set("w", r->w);
  out.set("h", r->h);
  return out;
}

template <class T>
val optionalValue(const std::optional<T>& v) {
  return v ? val(*v) : val::null();
}

// JavaScript values in and out of the model's JSON-shaped records. Deeper than 64 levels is
// not a settings record; it is cut off rather than followed.
kindra::Value toValue(const val& v, int depth = 0) {
  const std::string type = v.typeOf().as<std::string>();
  if (type == "boolean") return v.as<bool>();
  if (type == "number") return v.as<double>();
  if (type == "string") return v.as<std::string>();
  if (type != "object" || v.isNull() || depth > 64) return {};
  if (val::global("Array").call<bool>("isArray", v)) {
    kindra::Value::Array items;
    const unsigned n = v["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) items.push_back(toValue(v[i], depth + 1));
    return items;
  }
  kindra::Value out = kindra::Value::object();
  const val keys = val::global("Object").call<val>("keys", v);
  const unsigned n = keys["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    const std::string key = keys[i].as<std::string>();
    out.set(key, toValue(v[key], depth + 1));
  }
  return out;
}

val fromValue(const kindra::Value& v) {
  if (v.isBool()) return val(v.asBool());
  if (v.isNumber()) return val(v.asNumber());
  if (v.isString()) return val(v.asString());
  if (v.isArray()) {
    val out = val::array();
    unsigned i = 0;
    for (const kindra::Value& item : v.items()) out.set(i++, fromValue(item));
    return out;
  }
  if (v.isObject()) {
    val out = val::object();
    for (const auto& [key, item] : v.fields()) out.set(key, fromValue(item));
    return out;
  }
  return val::null();
}

kindra::Document* docById(const std::string& id) {
  for (auto& d : app().docs)
    if (d->id == id) return d.get();
  return nullptr;
}

const std::string kNoDocument = "That document is not open.";
const std::string kNoLayer = "That layer is not in the document.";

val docRecord(const std::string& id) {
  const kindra::Document* doc = docById(id);
  if (doc == nullptr) return val::null();
  val out = val::object();
  out.set("id", doc->id);
  out.set("name", doc->name);
  out.set("w", doc->w);
  out.set("h", doc->h);
  out.set("dpi", doc->dpi);
  out.set("mode", doc->mode);
  out.set("dirty", doc->dirty);
  out.set("active", optionalValue(doc->active));
  val selected = val::array();
  unsigned i = 0;
  for (const std::string& s : doc->selected) selected.set(i++, s);
  out.set("selected", selected);
  val steps = val::array();
  i = 0;
  for (const kindra::Step& step : doc->history) {
    val item = val::object();
    item.set("label", step.label);
    item.set("icon", step.icon);
    item.set("t", step.t);
    steps.set(i++, item);
  }
  out.set("history", steps);
  out.set("hIndex", doc->hIndex);
  out.set("historyBytes", double(kindra::historyBytes(*doc)));
  out.set("created", doc->created);
  return out;
}

// Every layer in walk order (bottom first, parents before their children).
val layerRecords(const std::string& docId) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return val::null();
  val out = val::array();
  unsigned i = 0;
  kindra::walk(doc->root, [&](kindra::Layer& l, kindra::Layer& parent, int index, int depth) {
    val r = val::object();
    r.set("id", l.id);
    r.set("name", l.name);
    r.set("type", std::string(kindra::kindName(l.type)));
    r.set("parent", parent.id);
    r.set("index", index);
    r.set("depth", depth);
    r.set("visible", l.visible);
    r.set("opacity", l.opacity);
    r.set("fill", l.fill);
    r.set("blend", l.blend);
    val locks = val::object();
    locks.set("pixels", l.locks.pixels);
    locks.set("position", l.locks.position);
    locks.set("all", l.locks.all);
    r.set("locks", locks);
    r.set("link", optionalValue(l.link));
    r.set("x", l.x);
    r.set("y", l.y);
    r.set("clip", l.clip.value_or(false));
    r.set("alphaLock", l.alphaLock.value_or(false));
    r.set("mask", l.mask ? val(l.mask->enabled.value_or(true) ? "on" : "off") : val::null());
    r.set("rect", rectValue(kindra::layerRect(app(), l, *doc)));
    r.set("bounds", rectValue(kindra::contentBounds(app(), l, *doc)));
    if (l.isGroup()) {
      r.set("expanded", l.expanded.value_or(true));
      r.set("passThrough", l.passThrough.value_or(true));
    }
    out.set(i++, r);
    return true;
  });
  return out;
}

// {w, h, dpi?, name?, bg?, created?} → the new document's record; it becomes the active one.
val newDocument(const val& options) {
  kindra::NewDocOptions o;
  o.w = options["w"].isNumber() ? options["w"].as<double>() : 0;
  o.h = options["h"].isNumber() ? options["h"].as<double>() : 0;
  if (options["dpi"].isNumber()) o.dpi = options["dpi"].as<double>();
  if (options["name"].isString()) o.name = options["name"].as<std::string>();
  if (options["bg"].isString()) o.bg = options["bg"].as<std::string>();
  if (options["created"].isNumber()) o.created = options["created"].as<double>();
  auto made = kindra::newDoc(app(), std::move(o));
  if (!made.ok()) return failure(made.error());
  kindra::Document* doc = made.value().get();
  app().docs.push_back(std::move(made).value());
  app().doc = doc;
  pageEvents().push("docs");
  return docRecord(doc->id);
}

kindra::KStroke& strokes();
void forgetFilterSession(const std::string& docId);

bool closeDocument(const std::string& id) {
  auto& docs = app().docs;
  const auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d->id == id; });
  if (it == docs.end()) return false;
  strokes().documentClosing(**it);
  forgetFilterSession(id);
  kindra::forgetDocument(app(), **it);
  if (app().doc == it->get()) app().doc = nullptr;
  docs.erase(it);
  carriedFonts().erase(id);
  if (app().doc == nullptr && !docs.empty()) app().doc = docs.back().get();
  pageEvents().push("docs");
  return true;
}

// A twin of an open document (see kindra::dupDoc), appended to the open documents; the page
// opens it with its first history step. Yields its record.
val dupDocument(const std::string& id, double nowMs) {
  const kindra::Document* src = docById(id);
  if (src == nullptr) return failure(kNoDocument);
  auto twin = kindra::dupDoc(app(), *src, nowMs);
  const std::string twinId = twin->id;
  if (const auto fonts = carriedFonts().find(id); fonts != carriedFonts().end())
    carriedFonts()[twinId] = fonts->second;
  app().docs.push_back(std::move(twin));
  pageEvents().push("docs");
  return docRecord(twinId);
}

EMSCRIPTEN_BINDINGS(kindra_twin) { emscripten::function("dupDoc", &dupDocument); }

// A new layer ("raster": an empty document-sized surface, or "group") just above the active
// layer in the same parent, or on top; it becomes active and selected. Yields its id.
val addLayer(const std::string& docId, const std::string& kind, const val& name) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const std::optional<kindra::LayerKind> k = kindra::kindFromName(kind);
  if (k != kindra::LayerKind::Raster && k != kindra::LayerKind::Group)
    return failure("Only picture layers and groups can be added here.");
  kindra::Layer layer =
      kindra::newLayer(app(), *k, name.isString() ? std::optional(name.as<std::string>()) : std::nullopt);
  if (*k == kindra::LayerKind::Raster) {
    auto s = kindra::Surface::make(doc->w, doc->h);
    if (!s.ok()) return failure(s.error());
    layer.canvas = std::move(s).value();
  }
  const std::string id = layer.id;
  kindra::Layer* parent = &doc->root;
  std::size_t at = parent->children.size();
  if (doc->active)
    if (const auto f = kindra::findL(*doc, *doc->active)) parent = f->parent, at = std::size_t(f->index) + 1;
  parent->children.insert(parent->children.begin() + std::ptrdiff_t(at), std::move(layer));
  doc->active = id;
  doc->selected = {id};
  kindra::invalidate(*doc, pageEvents());
  pageEvents().push("layers", doc->id);
  val out = val::object();
  out.set("id", id);
  return out;
}

val deleteLayer(const std::string& docId, const std::string& layerId) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const auto f = kindra::findL(*doc, layerId);
  if (!f) return failure(kNoLayer);
  f->parent->children.erase(f->parent->children.begin() + f->index);
  doc->selected.erase(layerId);
  if (kindra::activeL(*doc) == nullptr) doc->active.reset();  // it was this layer or inside it
  if (const auto all = kindra::allLayers(*doc); !doc->active && !all.empty()) {
    doc->active = all.back().layer->id;
    doc->selected = {*doc->active};
  }
  kindra::invalidate(*doc, pageEvents());
  pageEvents().push("layers", doc->id);
  return val::object();
}

// Debug hook: paints a rectangle of one colour into a raster layer the way a brush would
// (copy-on-write first), so the page and its tests can exercise history with real pixels.
val debugFillRect(const std::string& docId, const std::string& layerId, int x, int y, int w, int h,
                  const std::string& colour) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const auto f = kindra::findL(*doc, layerId);
  if (!f) return failure(kNoLayer);
  const auto rgb = kindra::hexRgb(colour);
  if (!rgb) return failure("\"" + colour + "\" is not a colour.");
  kindra::Surface* s = kindra::cow(*f->layer);
  if (s == nullptr) return failure("That layer has no pixels to paint on.");
  // Only the part on the surface is painted, so the buffer is never larger than the surface.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = int(std::min<long long>(static_cast<long long>(x) + w, s->width()));
  const int y1 = int(std::min<long long>(static_cast<long long>(y) + h, s->height()));
  if (x0 >= x1 || y0 >= y1) return val::object();
  x = x0, y = y0, w = x1 - x0, h = y1 - y0;
  std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
  for (std::size_t i = 0; i < px.size(); i += 4)
    px[i] = std::uint8_t((*rgb)[0]), px[i + 1] = std::uint8_t((*rgb)[1]), px[i + 2] = std::uint8_t((*rgb)[2]),
    px[i + 3] = 255;
  if (kindra::Status st = s->writePixels({x, y, w, h}, px.data()); !st.ok()) return failure(st.message());
  // Effects and masks reach beyond the painted pixels, so such layers redo the whole composite.
  const kindra::Layer& l = *f->layer;
  if (kindra::hasFx(l) || l.mask)
    kindra::invalidate(*doc, pageEvents());
  else
    kindra::invalidate(*doc, pageEvents(), kindra::Rect{l.x + x, l.y + y, double(w), double(h)});
  return val::object();
}

// One pixel of a layer's source as [r, g, b, a] in document coordinates (transparent outside).
val layerPixel(const std::string& docId, const std::string& layerId, double x, double y) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const auto f = kindra::findL(*doc, layerId);
  if (!f) return failure(kNoLayer);
  auto src = kindra::layerSource(app(), *f->layer, *doc);
  if (!src.ok()) return failure(src.error());
  std::uint8_t px[4] = {0, 0, 0, 0};
  if (src.value())
    src.value()->canvas.readPixels(
        {int(std::floor(x - src.value()->x)), int(std::floor(y - src.value()->y)), 1, 1}, px);
  val out = val::array();
  for (unsigned i = 0; i < 4; ++i) out.set(i, px[i]);
  return out;
}

bool pushHistoryStep(const std::string& docId, const std::string& label, const std::string& icon, double nowMs) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return false;
  kindra::pushHistory(*doc, app().prefs, pageEvents(), label, icon, nowMs);
  return true;
}

bool undoStep(const std::string& docId) {
  kindra::Document* doc = docById(docId);
  return doc != nullptr && kindra::undo(*doc, pageEvents());
}

bool redoStep(const std::string& docId) {
  kindra::Document* doc = docById(docId);
  return doc != nullptr && kindra::redo(*doc, pageEvents());
}

bool jumpToStep(const std::string& docId, int index) {
  kindra::Document* doc = docById(docId);
  return doc != nullptr && kindra::jumpHistory(*doc, index, pageEvents());
}

// ---- Compositing ---------------------------------------------------------------------------

// Composites what is out of date; yields the rectangle redone {x, y, w, h} (all the viewport
// needs to upload; empty when nothing was) and the composite's count `compVer`. Layers that drew
// as nothing reach the page as "notice" events.
val renderComposite(const std::string& docId) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const auto redone = kindra::renderDoc(app(), *doc);
  kindra::passNotices(*doc, pageEvents());
  if (!redone.ok()) return failure(redone.error());
  const kindra::IntRect& r = redone.value();
  val out = rectValue(kindra::Rect{double(r.x), double(r.y), double(r.width), double(r.height)});
  out.set("compVer", doc->compVer.value_or(0));
  return out;
}

// One pixel of the composite as [r, g, b, a] (transparent outside or before the first composite).
val compositePixel(const std::string& docId, int x, int y) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  std::uint8_t px[4] = {0, 0, 0, 0};
  if (doc->comp) doc->comp->readPixels({x, y, 1, 1}, px);
  val out = val::array();
  for (unsigned i = 0; i < 4; ++i) out.set(i, px[i]);
  return out;
}

val layerClip(const std::string& docId, double nowMs) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const kindra::Status st = kindra::toggleClip(app(), *doc, pageEvents(), nowMs);
  return st.ok() ? val::object() : failure(st.message());
}

val layerAlphaLock(const std::string& docId, double nowMs) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const kindra::Status st = kindra::toggleAlphaLock(app(), *doc, pageEvents(), nowMs);
  return st.ok() ? val::object() : failure(st.message());
}

// The preferences table, for the page's controls: [{key, kind, fallback, min, max, choices}].
val prefsTable() {
  static const char* kinds[] = {"number", "flag", "choice", "colour", "text"};
  val out = val::array();
  unsigned i = 0;
  for (const kindra::PrefSpec& p : kindra::prefTable()) {
    val r = val::object();
    r.set("key", std::string(p.key));
    r.set("kind", std::string(kinds[int(p.kind)]));
    r.set("fallback", fromValue(p.fallback));
    if (p.kind == kindra::PrefSpec::Kind::Number) {
      r.set("min", p.min);
      r.set("max", p.max);
    }
    if (!p.choices.empty()) {
      val choices = val::array();
      unsigned j = 0;
      for (std::string_view c : p.choices) choices.set(j++, std::string(c));
      r.set("choices", choices);
    }
    out.set(i++, r);
  }
  return out;
}

// The stored record (anything) → {prefs, storeNow?, emitPrefs}; the engine keeps `prefs`.
val loadPrefsRecord(const val& stored) {
  kindra::PrefsLoad load = kindra::loadPrefs(toValue(stored));
  app().prefs = load.prefs;
  val out = val::object();
  out.set("prefs", fromValue(load.prefs));
  if (load.storeNow) out.set("storeNow", fromValue(*load.storeNow));
  out.set("emitPrefs", load.emitPrefs);
  return out;
}

val prefsRecord() { return fromValue(app().prefs); }

// Sets one preference, made valid against the table; yields the value kept, or an error.
val setPref(const std::string& key, const val& value) {
  const std::optional<kindra::Value> ok = kindra::validPref(key, toValue(value));
  if (!ok) return failure("\"" + key + "\" cannot be set to that value.");
  app().prefs.set(key, *ok);
  val out = val::object();
  out.set("value", fromValue(*ok));
  return out;
}

// The record to write to the settings store; queues "prefs" so listeners hear of it after the
// page has written it.
val savePrefs() {
  pageEvents().push("prefs");
  return fromValue(app().prefs);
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
  auto surface = kindra::decodeStoredMask(bytes);
  if (!surface.ok()) return surface.error();
  if (kind == "tip") return brushes().addTip(imageId, surface.value()).message();
  if (kind == "grain") return brushes().addGrain(imageId, surface.value()).message();
  return "Unknown picture kind: " + kind;
}

// A new personal tip or grain from page pixels: registered at once under "my:" + imageId, and
// handed back as PNG bytes for the object store.
emscripten::val brushNewImage(std::string kind, std::string imageId, emscripten::val pixels, double width, double height) {
  if (kind != "tip" && kind != "grain") return failure("Unknown picture kind: " + kind);
  auto picture = surfaceFromPage(pixels, width, height);
  if (!picture.ok()) return failure(picture.error());
  // Stored at the size strokes use it, so the object store never holds a larger copy.
  auto surface = kindra::fitWithin(picture.value(), kind == "tip" ? kindra::kMaxTipSide : kindra::kMaxGrainSide);
  if (!surface.ok()) return failure(surface.error());
  auto png = kindra::encodePng(surface.value(), kindra::PngLevel::Fast);
  if (!png.ok()) return failure(png.error());
  kindra::Status added = kind == "tip" ? brushes().addTip(imageId, surface.value())
                                       : brushes().addGrain(imageId, surface.value());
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

  emscripten::function("newDoc", &newDocument);
  emscripten::function("closeDoc", &closeDocument);
  emscripten::function("docRecord", &docRecord);
  emscripten::function("layerRecords", &layerRecords);
  emscripten::function("addLayer", &addLayer);
  emscripten::function("deleteLayer", &deleteLayer);
  emscripten::function("debugFillRect", &debugFillRect);
  emscripten::function("layerPixel", &layerPixel);
  emscripten::function("pushHistory", &pushHistoryStep);
  emscripten::function("undo", &undoStep);
  emscripten::function("redo", &redoStep);
  emscripten::function("jumpHistory", &jumpToStep);
  emscripten::function("prefsTable", &prefsTable);
  emscripten::function("loadPrefs", &loadPrefsRecord);
  emscripten::function("prefs", &prefsRecord);
  emscripten::function("setPref", &setPref);
  emscripten::function("savePrefs", &savePrefs);

  emscripten::function("renderDoc", &renderComposite);
  emscripten::function("compositePixel", &compositePixel);
  emscripten::function("layerClip", &layerClip);
  emscripten::function("layerAlphaLock", &layerAlphaLock);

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

// ---- The viewport ----------------------------------------------------------------------------
// The composite reaches the page's display as views into the engine's memory, one 64-row band at
// a time (bands are packed rows of width × 4 bytes), so nothing is copied on the way to a texture.
// A view is valid until the next call that may allocate: the page takes it, uploads and drops it.

namespace {

// Band `band` of the document's composite as a Uint8Array view; null before the first composite
// or past the last band.
val compositeBand(const std::string& docId, int band) {
  const kindra::Document* doc = docById(docId);
  if (doc == nullptr || !doc->comp || band < 0 || band >= doc->comp->bandCount()) return val::null();
  const std::uint8_t* data = doc->comp->bandData()[band];
  return val(emscripten::typed_memory_view(doc->comp->bandBytes(band), data));
}

// The document's guides: {h: [y...], v: [x...]} in document pixels.
val docGuides(const std::string& docId) {
  const kindra::Document* doc = docById(docId);
  if (doc == nullptr) return val::null();
  val out = val::object();
  for (const auto& [key, list] : {std::pair{"h", &doc->guides.h}, std::pair{"v", &doc->guides.v}}) {
    val items = val::array();
    unsigned i = 0;
    for (double p : *list) items.set(i++, p);
    out.set(key, items);
  }
  return out;
}

// Appends a guide on axis "h" or "v"; the page records the history step.
bool addGuide(const std::string& docId, const std::string& axis, double pos) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr || (axis != "h" && axis != "v") || !std::isfinite(pos)) return false;
  (axis == "h" ? doc->guides.h : doc->guides.v).push_back(pos);
  return true;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_view) {
  emscripten::function("compositeBand", &compositeBand);
  emscripten::function("docGuides", &docGuides);
  emscripten::function("addGuide", &addGuide);
}

// ---- Project files -----------------------------------------------------------------------
// Archives cross as byte copies: the page writes them to files and reads files into them.

namespace {

// The document as a project archive (a Uint8Array the page owns) with its file name and the
// save token markSaved takes, or {error}. A failure writes nothing and changes nothing.
val projectBytes(const std::string& docId) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const auto fonts = carriedFonts().find(docId);
  const std::uint64_t token = kindra::saveToken(*doc);
  auto blob = fonts == carriedFonts().end()
                  ? kindra::projectBlob(app(), *doc)
                  : kindra::projectBlob(app(), *doc, kindra::canvasPNG, *fonts->second);
  if (!blob.ok()) return failure(blob.error());
  val out = val::object();
  out.set("bytes", val(emscripten::typed_memory_view(blob.value().size(), blob.value().data())).call<val>("slice"));
  out.set("name", kindra::projectFileName(doc->name));
  out.set("token", double(token));
  return out;
}

// Opens archive bytes as a new document, appended to the open ones and made active; the page
// opens it with its first history step. Yields its record, or {error: "Could not open …"}, in
// which case nothing changed.
val openProject(const val& bytes, const std::string& fileName) {
  // A checked allocation: a file too large for the heap is a refusal, never an abort.
  const double length = bytes["length"].as<double>();
  std::unique_ptr<std::uint8_t[]> data;
  if (length >= 0 && length < double(kindra::kZipMaxBytes))
    data = kindra::tryAlloc<std::uint8_t>(std::size_t(length) + 1);
  if (!data) return failure("Could not open " + fileName + ": there is not enough memory for it");
  val(emscripten::typed_memory_view(std::size_t(length), data.get())).call<void>("set", bytes);
  std::vector<kindra::ProjectFont> fonts;
  auto doc = kindra::readProject(app(), {data.get(), std::size_t(length)}, fileName, &fonts);
  if (!doc.ok()) return failure(doc.error());
  data.reset();
  const std::string id = doc.value()->id;
  if (!fonts.empty()) carriedFonts()[id] = std::make_shared<const std::vector<kindra::ProjectFont>>(std::move(fonts));
  app().docs.push_back(std::move(doc).value());
  app().doc = app().docs.back().get();
  pageEvents().push("docs");
  return docRecord(id);
}

// After the archive projectBytes built with `token` has been written: the document is clean
// unless it changed while the file was written (an undo pressed meanwhile stays unsaved), and is
// renamed after the file when `name` is given either way. True when it is clean.
bool markSaved(const std::string& docId, const val& name, double token) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return false;
  // A token that is no count (not from projectBytes) matches nothing.
  const bool known = token >= 0 && token < 9.0e15;
  const bool clean = known ? kindra::markSaved(*doc, std::uint64_t(token)) : !doc->dirty;
  if (name.isString()) doc->name = name.as<std::string>();
  pageEvents().push("docs");
  pageEvents().push("history", docId);
  return clean;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_project) {
  emscripten::function("projectBytes", &projectBytes);
  emscripten::function("openProject", &openProject);
  emscripten::function("markSaved", &markSaved);
}

// ---- Strokes ---------------------------------------------------------------------------------
// The brush tools drive one live stroke: begin on pointer down, the samples of every move, the
// flush at the start of each frame, end on release (one history step) or cancel. Samples cross
// as plain records {x, y, sx, sy, pressure, tilt, t}; a move's samples as one array.

namespace {

kindra::KStroke& strokes() {
  static kindra::KStroke k(brushes());
  return k;
}

double numberOr(const val& record, const char* key, double fallback) {
  const val v = record[key];
  if (v.typeOf().as<std::string>() != "number") return fallback;
  const double d = v.as<double>();
  return std::isfinite(d) ? d : fallback;
}

std::string textOr(const val& record, const char* key, const std::string& fallback) {
  const val v = record[key];
  return v.isString() ? v.as<std::string>() : fallback;
}

kindra::PenSample sampleFrom(const val& v) {
  kindra::PenSample p;
  if (v.typeOf().as<std::string>() != "object" || v.isNull()) return p;
  p.x = numberOr(v, "x", NAN), p.y = numberOr(v, "y", NAN);
  p.sx = numberOr(v, "sx", 0), p.sy = numberOr(v, "sy", 0);
  p.pressure = numberOr(v, "pressure", 1), p.tilt = numberOr(v, "tilt", 0), p.t = numberOr(v, "t", 0);
  return p;
}

// The page's random number (0…1 from Math.random, or any integer) as a generator seed.
std::uint32_t seedFrom(double seed) {
  double s = std::fabs(seed);
  if (s < 1) s *= 4294967296.0;
  return static_cast<std::uint32_t>(std::fmod(std::floor(s), 4294967296.0));
}

// Starts a stroke on the document's active layer: {} or {notice}, or {error}.
val strokeBegin(const std::string& docId, const val& sample, const val& opts) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  kindra::StrokeSettings set;
  set.color = textOr(opts, "color", set.color);
  set.zoom = numberOr(opts, "zoom", 1);
  set.seed = seedFrom(numberOr(opts, "seed", 1));
  set.stab = textOr(opts, "stab", "off");
  set.stabAmt = numberOr(opts, "stabAmt", 0);
  set.sym = textOr(opts, "sym", "off");
  set.symN = numberOr(opts, "symN", 6);
  set.symMirror = opts["symMirror"].isTrue();
  set.symX = numberOr(opts, "symX", 0.5);
  set.symY = numberOr(opts, "symY", 0.5);
  const kindra::StrokeMode mode = textOr(opts, "mode", "paint") == "erase" ? kindra::StrokeMode::Erase
                                                                            : kindra::StrokeMode::Paint;
  const kindra::Brush& brush = brushes().brushNow(textOr(opts, "tool", "kbrush"));
  auto begun = strokes().begin(app(), *doc, kindra::activeL(*doc), sampleFrom(sample), brush, mode, set, pageEvents());
  if (!begun.ok()) return failure(begun.error());
  val out = val::object();
  if (begun.value().notice) out.set("notice", *begun.value().notice);
  return out;
}

// Feeds a move's samples in order; yields whether paint waits for the next frame.
bool strokeInput(const val& samples) {
  kindra::KStroke& k = strokes();
  if (!k.s || !val::global("Array").call<bool>("isArray", samples)) return false;
  const unsigned n = samples["length"].as<unsigned>();
  for (unsigned i = 0; i < n && k.s; ++i)
    if (!k.input(sampleFrom(samples[i])).ok()) break;
  return k.s && !k.s->ink.dirty.empty;
}

bool strokeBeforeDraw() {
  auto marked = strokes().beforeDraw();
  return marked.ok() && marked.value();
}

val strokeEnd(const std::string& label, double nowMs) {
  auto ended = strokes().end(label, nowMs);
  if (!ended.ok()) return failure(ended.error());
  val out = val::object();
  out.set("pushed", ended.value());
  return out;
}

void strokeCancel() { strokes().cancel(); }

bool stroking() { return strokes().s.has_value(); }

// The brush drawing an S-curve as PNG bytes; null for an unknown brush or a failed encode.
val brushPreview(const std::string& id, double width, double height, const std::string& color) {
  const kindra::Brush* b = brushes().brushById(id);
  if (b == nullptr || !std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
      width > 4096 || height > 4096)
    return val::null();
  auto png = strokes().brushPreview(*b, int(width), int(height), color);
  if (!png.ok()) return val::null();
  return val(emscripten::typed_memory_view(png.value().size(), png.value().data())).call<val>("slice");
}

void strokeWarmUp(const std::string& tool, const val& docId) {
  kindra::Document* doc = docId.isString() ? docById(docId.as<std::string>()) : nullptr;
  strokes().warmUp(tool, doc);
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_stroke) {
  emscripten::function("strokeBegin", &strokeBegin);
  emscripten::function("strokeInput", &strokeInput);
  emscripten::function("strokeBeforeDraw", &strokeBeforeDraw);
  emscripten::function("strokeEnd", &strokeEnd);
  emscripten::function("strokeCancel", &strokeCancel);
  emscripten::function("stroking", &stroking);
  emscripten::function("brushPreview", &brushPreview);
  emscripten::function("strokeWarmUp", &strokeWarmUp);
}

// ---- Selections ------------------------------------------------------------------------------
// One call per operation, each a thin wrapper over model/selection.h. Those that may record a
// step take the page's clock last. A change queues "selection" (the page reads the outline again
// then) and never costs a composite: the picture does not depend on the selection.

namespace {

// Runs `op` on the document; {} when it succeeds, else {error}.
template <class Op>
val onDocument(const std::string& docId, Op op) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const kindra::Status st = op(*doc);
  return st.ok() ? val::object() : failure(st.message());
}

// Runs `op` on the document with the combining mode named `mode`; an unknown name is refused.
template <class Op>
val onDocumentWithMode(const std::string& docId, const std::string& mode, Op op) {
  return onDocument(docId, [&](kindra::Document& doc) -> kindra::Status {
    const auto m = kindra::selModeFromName(mode);
    if (!m) return kindra::Status::failure("\"" + mode + "\" is not a way to combine wards.");
    return op(doc, *m);
  });
}

val selAll(const std::string& docId, double nowMs) {
  return onDocument(docId, [&](kindra::Document& doc) { return kindra::selectAll(app(), doc, pageEvents(), nowMs); });
}

val selNone(const std::string& docId, double nowMs) {
  return onDocument(docId, [&](kindra::Document& doc) { return kindra::deselect(app(), doc, pageEvents(), nowMs); });
}

val selInverse(const std::string& docId, double nowMs) {
  return onDocument(docId, [&](kindra::Document& doc) { return kindra::invertSel(app(), doc, pageEvents(), nowMs); });
}

val selFeather(const std::string& docId, double r, double nowMs) {
  return onDocument(docId,
                    [&](kindra::Document& doc) { return kindra::featherSel(app(), doc, pageEvents(), r, nowMs); });
}

val selGrow(const std::string& docId, double r, double nowMs) {
  return onDocument(docId, [&](kindra::Document& doc) { return kindra::growSel(app(), doc, pageEvents(), r, nowMs); });
}

val selFromLayer(const std::string& docId, const std::string& mode, double nowMs) {
  return onDocumentWithMode(docId, mode, [&](kindra::Document& doc, kindra::SelMode m) -> kindra::Status {
    const kindra::Layer* layer = kindra::activeL(doc);
    if (layer == nullptr) return kindra::Status::failure("Choose a veil (layer) first.");
    return kindra::selFromLayer(app(), doc, pageEvents(), *layer, m, nowMs);
  });
}

val selRect(const std::string& docId, double x, double y, double w, double h, const std::string& mode,
            double feather, double nowMs) {
  return onDocumentWithMode(docId, mode, [&](kindra::Document& doc, kindra::SelMode m) -> kindra::Status {
    return kindra::rectSel(app(), doc, pageEvents(), kindra::Rect{x, y, w, h}, m, feather, nowMs);
  });
}

val selEllipse(const std::string& docId, double x, double y, double w, double h, const std::string& mode,
               double feather, double nowMs) {
  return onDocumentWithMode(docId, mode, [&](kindra::Document& doc, kindra::SelMode m) -> kindra::Status {
    return kindra::ellipseSel(app(), doc, pageEvents(), kindra::Rect{x, y, w, h}, m, feather, nowMs);
  });
}

// `points` is [x0, y0, x1, y1, …]; its length is checked against the cap before anything is
// allocated, and it crosses in one copy rather than one call per number.
val selPoly(const std::string& docId, const val& points, const std::string& mode, double feather, double nowMs) {
  return onDocumentWithMode(docId, mode, [&](kindra::Document& doc, kindra::SelMode m) -> kindra::Status {
    if (!val::global("Array").call<bool>("isArray", points))
      return kindra::Status::failure("A ward's outline must be a list of numbers.");
    const double length = points["length"].as<double>();
    if (length / 2 > double(kindra::kMaxPolyPoints))
      return kindra::Status::failure("A ward's outline may have at most " + std::to_string(kindra::kMaxPolyPoints) +
                                     " points.");
    const std::size_t count = std::size_t(length) / 2;
    if (count < 3) return {};
    kindra::Buffer<double> numbers;
    kindra::Buffer<kindra::Point> corners;
    if (!numbers.resize(count * 2) || !corners.resize(count)) return kindra::Status::failure(kindra::kSelNoMemory);
    // Non-numbers become NaN here, which polySel refuses.
    val(emscripten::typed_memory_view(count * 2, numbers.data()))
        .call<void>("set", points.call<val>("slice", 0, double(count * 2)));
    for (std::size_t i = 0; i < count; ++i) corners[i] = kindra::Point{numbers[2 * i], numbers[2 * i + 1]};
    return kindra::polySel(app(), doc, pageEvents(), {corners.data(), corners.size()}, m, feather, nowMs);
  });
}

// From the active layer's own pixels, or from the composite when `sampleAll` (or there is no
// active layer). A point outside the document does nothing.
val selColorRegion(const std::string& docId, double x, double y, double tolerance, bool contiguous, bool sampleAll,
                   const std::string& mode, double nowMs) {
  return onDocumentWithMode(docId, mode, [&](kindra::Document& doc, kindra::SelMode m) -> kindra::Status {
    auto region = kindra::colorRegion(app(), doc, x, y, tolerance, contiguous, sampleAll, kindra::activeL(doc));
    if (!region.ok()) return kindra::Status::failure(region.error());
    if (!region.value()) return {};
    return kindra::combineSel(app(), doc, pageEvents(), std::move(*region.value()), m, nowMs);
  });
}

// The bounds {x, y, w, h} of the pixels above alpha 3, or null without a selection.
val selInfo(const std::string& docId) {
  const kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  return doc->sel ? rectValue(doc->sel->bounds) : val::null();
}

// A Float32Array copy of the outline, x1, y1, x2, y2 per segment in document pixels, or null
// without a selection. The page reads it once per "selection" event.
val selOutline(const std::string& docId) {
  const kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  if (!doc->sel) return val::null();
  static_assert(sizeof(kindra::OutlineSegment) == 4 * sizeof(float));
  const kindra::Buffer<kindra::OutlineSegment>& path = doc->sel->path;
  const auto* ends = reinterpret_cast<const float*>(path.data());
  return val(emscripten::typed_memory_view(path.size() * 4, ends)).call<val>("slice");
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_selection) {
  emscripten::function("selAll", &selAll);
  emscripten::function("selNone", &selNone);
  emscripten::function("selInverse", &selInverse);
  emscripten::function("selFeather", &selFeather);
  emscripten::function("selGrow", &selGrow);
  emscripten::function("selFromLayer", &selFromLayer);
  emscripten::function("selRect", &selRect);
  emscripten::function("selEllipse", &selEllipse);
  emscripten::function("selPoly", &selPoly);
  emscripten::function("selColorRegion", &selColorRegion);
  emscripten::function("selInfo", &selInfo);
  emscripten::function("selOutline", &selOutline);
}

// ---- Adjustments and filters -----------------------------------------------------------------
// The dialogs' tables, their live previews and the confirmed changes (model/layer_filter.h). One
// dialog is open at a time, so one preview session serves; it is ended by filterClose, by
// applying, by opening another and by its document closing.

namespace {

std::optional<kindra::FilterSession>& filterSession() {
  static std::optional<kindra::FilterSession> session;
  return session;
}

// Ends the session: its preview is dropped when its document is still open.
void endFilterSession() {
  auto& session = filterSession();
  if (!session) return;
  if (kindra::Document* doc = docById(session->docId)) kindra::endPreview(*doc, pageEvents(), *session);
  session.reset();
}

// A closing document takes its session along; there is no preview left to drop.
void forgetFilterSession(const std::string& docId) {
  if (filterSession() && filterSession()->docId == docId) filterSession().reset();
}

val slidersValue(const std::vector<kindra::SliderSpec>& sliders) {
  val out = val::array();
  unsigned i = 0;
  for (const kindra::SliderSpec& s : sliders) {
    val r = val::object();
    r.set("key", std::string(s.key));
    r.set("label", std::string(s.label));
    r.set("min", s.min);
    r.set("max", s.max);
    r.set("step", s.step);
    r.set("start", s.start);
    out.set(i++, r);
  }
  return out;
}

// {elixirs, looks, hexes, resample, neutral}: what the dialogs list, from the engine's tables.
val adjTables() {
  val elixirs = val::array();
  unsigned i = 0;
  for (const kindra::Elixir& e : kindra::elixirs()) {
    val r = val::object();
    r.set("key", std::string(e.key));
    r.set("name", std::string(e.name));
    r.set("plain", std::string(e.plain));
    r.set("sliders", slidersValue(e.sliders));
    elixirs.set(i++, r);
  }
  val looks = val::array();
  i = 0;
  for (const kindra::Look& l : kindra::looks()) {
    val r = val::object();
    r.set("key", std::string(l.key));
    r.set("name", std::string(l.name));
    r.set("values", fromValue(kindra::adjRecord(l.values, true)));
    looks.set(i++, r);
  }
  val hexes = val::array();
  i = 0;
  for (const kindra::Hex& h : kindra::hexes()) {
    val r = val::object();
    r.set("key", std::string(h.key));
    r.set("name", std::string(h.name));
    r.set("plain", std::string(h.plain));
    r.set("sliders", slidersValue(h.sliders));
    hexes.set(i++, r);
  }
  val resample = val::array();
  i = 0;
  for (const kindra::ResampleStyle& s : kindra::resampleStyles()) {
    val r = val::object();
    r.set("key", std::string(s.key));
    r.set("name", std::string(s.name));
    r.set("hint", std::string(s.hint));
    resample.set(i++, r);
  }
  val out = val::object();
  out.set("elixirs", elixirs);
  out.set("looks", looks);
  out.set("hexes", hexes);
  out.set("resample", resample);
  out.set("neutral", fromValue(kindra::adjRecord(kindra::ADJ0)));
  return out;
}

// Starts a preview session on the document's active layer: {layerId, layerName, hasSelection}.
val filterOpen(const std::string& docId) {
  endFilterSession();
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  auto session = kindra::openFilterSession(app(), *doc);
  if (!session.ok()) return failure(session.error());
  filterSession() = std::move(session.value());
  val out = val::object();
  out.set("layerId", filterSession()->layerId);
  out.set("layerName", kindra::findL(*doc, filterSession()->layerId)->layer->name);
  out.set("hasSelection", doc->sel != nullptr && doc->sel->bounds.has_value());
  return out;
}

// The open session when it belongs to `doc`, else the refusal.
kindra::Result<kindra::FilterSession*> sessionFor(const kindra::Document& doc) {
  auto& session = filterSession();
  if (!session || session->docId != doc.id) return kindra::Status::failure("No adjustment is being previewed.");
  return &*session;
}

val adjPreview(const std::string& docId, const val& values) {
  return onDocument(docId, [&](kindra::Document& doc) -> kindra::Status {
    auto session = sessionFor(doc);
    if (!session.ok()) return kindra::Status::failure(session.error());
    return kindra::previewAdjust(doc, pageEvents(), *session.value(), kindra::adjValuesFrom(toValue(values)));
  });
}

// The filter `key` with the page's parameters, as a pixel function.
kindra::PixelFunction hexFunction(const std::string& key, const val& params, double seed) {
  return [key, values = toValue(params), s = seedFrom(seed)](kindra::Surface& block) -> kindra::Status {
    auto out = kindra::runHex(block, key, values, s);
    if (!out.ok()) return kindra::Status::failure(out.error());
    block = std::move(out.value());
    return {};
  };
}

val hexPreview(const std::string& docId, const std::string& key, const val& params, double seed) {
  return onDocument(docId, [&](kindra::Document& doc) -> kindra::Status {
    if (kindra::findHex(key) == nullptr) return kindra::Status::failure("\"" + key + "\" is not a filter.");
    auto session = sessionFor(doc);
    if (!session.ok()) return kindra::Status::failure(session.error());
    return kindra::previewFilter(doc, pageEvents(), *session.value(), hexFunction(key, params, seed));
  });
}

// The session layer fitted into size × size with the look at `strength` %: {pixels, width, height}.
val adjLookThumb(const std::string& docId, const std::string& lookKey, double strength, double size) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const kindra::Look* look = kindra::findLook(lookKey);
  if (look == nullptr) return failure("\"" + lookKey + "\" is not a look.");
  auto session = sessionFor(*doc);
  if (!session.ok()) return failure(session.error());
  const int side = std::isfinite(size) ? int(std::clamp(size, 1.0, 512.0)) : 110;
  auto thumb = kindra::lookThumb(*session.value(), kindra::lookAt(*look, std::isfinite(strength) ? strength : 100), side);
  if (!thumb.ok()) return failure(thumb.error());
  val out = pixelsOf(thumb.value());
  out.set("pixels", val::global("Uint8ClampedArray").new_(out["pixels"]["buffer"]));
  return out;
}

val filterClose(const std::string& /*docId*/) {
  endFilterSession();
  return val::object();
}

// {} or {notice} once the change is applied (or was no change); the session ends either way.
val appliedValue(const kindra::Result<std::optional<std::string>>& done) {
  if (!done.ok()) return failure(done.error());
  val out = val::object();
  if (done.value()) out.set("notice", *done.value());
  return out;
}

val adjApply(const std::string& docId, const val& values, const std::string& label, double nowMs) {
  endFilterSession();
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  return appliedValue(
      kindra::quickElixir(app(), *doc, pageEvents(), kindra::adjValuesFrom(toValue(values)), label, nowMs));
}

val hexApply(const std::string& docId, const std::string& key, const val& params, double seed,
             const std::string& label, double nowMs) {
  endFilterSession();
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  if (kindra::findHex(key) == nullptr) return failure("\"" + key + "\" is not a filter.");
  return appliedValue(kindra::applyToLayer(app(), *doc, pageEvents(), hexFunction(key, params, seed), label, nowMs));
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_adjust) {
  emscripten::function("adjTables", &adjTables);
  emscripten::function("filterOpen", &filterOpen);
  emscripten::function("adjPreview", &adjPreview);
  emscripten::function("hexPreview", &hexPreview);
  emscripten::function("adjLookThumb", &adjLookThumb);
  emscripten::function("filterClose", &filterClose);
  emscripten::function("adjApply", &adjApply);
  emscripten::function("hexApply", &hexApply);
}
