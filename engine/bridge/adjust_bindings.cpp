// The bindings of adjustments and filters: the dialogs' tables, their live previews and the
// confirmed changes (model/layer_filter.h). One dialog is open at a time, so one preview session
// serves; it is ended by filterClose, by applying, by opening another and by its document closing.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge.h"
#include "model/adjust.h"
#include "model/filters.h"
#include "model/layer_filter.h"
#include "model/resample.h"
#include "model/tree.h"

using namespace kindra::bridge;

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

// [{key, name, plain, sliders}] of adjustment or filter dialogs.
val dialogsValue(std::span<const kindra::PixelDialog> dialogs) {
  val out = val::array();
  unsigned i = 0;
  for (const kindra::PixelDialog& d : dialogs) {
    val r = val::object();
    r.set("key", std::string(d.key));
    r.set("name", std::string(d.name));
    r.set("plain", std::string(d.plain));
    r.set("sliders", slidersValue(d.sliders));
    out.set(i++, r);
  }
  return out;
}

// {elixirs, looks, hexes, resample, neutral}: what the dialogs list, from the engine's tables.
val adjTables() {
  val looks = val::array();
  unsigned i = 0;
  for (const kindra::Look& l : kindra::looks()) {
    val r = val::object();
    r.set("key", std::string(l.key));
    r.set("name", std::string(l.name));
    r.set("values", fromValue(kindra::adjRecord(l.values, true)));
    looks.set(i++, r);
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
  out.set("elixirs", dialogsValue(kindra::elixirs()));
  out.set("looks", looks);
  out.set("hexes", dialogsValue(kindra::hexes()));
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

// {} or {notice} once the change is applied (or was no change).
val appliedValue(const kindra::Result<std::optional<std::string>>& done) {
  if (!done.ok()) return failure(done.error());
  val out = val::object();
  if (done.value()) out.set("notice", *done.value());
  return out;
}

kindra::Value adjustmentRequest(const kindra::AdjValues& v) {
  kindra::Value r = kindra::Value::object();
  r.set("kind", "adjustment");
  r.set("values", kindra::adjRecord(v));
  return r;
}

kindra::Value filterRequest(const std::string& key, const val& params, double seed) {
  kindra::Value r = kindra::Value::object();
  r.set("kind", "filter");
  r.set("key", key);
  r.set("params", toValue(params));
  r.set("seed", double(seedFrom(seed)));
  return r;
}

// Confirms `request`, made by `fn`: through the session when one is open on this document (which
// keeps its preview when it shows exactly this change), else by `apply`. The session ends.
template <class Apply>
val confirm(kindra::Document& doc, const kindra::Value& request, const kindra::PixelFunction& fn,
            const std::string& label, double nowMs, Apply apply) {
  auto& session = filterSession();
  auto done = session && session->docId == doc.id
                  ? kindra::confirmChange(app(), doc, pageEvents(), *session, request, fn, label, nowMs)
                  : apply();
  endFilterSession();
  return appliedValue(done);
}

val adjPreview(const std::string& docId, const val& values) {
  return onDocument(docId, [&](kindra::Document& doc) -> kindra::Status {
    auto session = sessionFor(doc);
    if (!session.ok()) return kindra::Status::failure(session.error());
    const kindra::AdjValues v = kindra::adjValuesFrom(toValue(values));
    return kindra::previewFilter(doc, pageEvents(), *session.value(), kindra::adjustment(v), adjustmentRequest(v));
  });
}

// The filter `key` with the page's parameters, as a pixel function.
kindra::PixelFunction hexFunction(const std::string& key, const val& params, double seed) {
  return [key, values = toValue(params), s = seedFrom(seed)](kindra::Surface& block,
                                                            const kindra::Rect&) -> kindra::Status {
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
    return kindra::previewFilter(doc, pageEvents(), *session.value(), hexFunction(key, params, seed),
                                 filterRequest(key, params, seed));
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
  auto thumb = kindra::lookThumb(*doc, *session.value(), kindra::lookAt(*look, std::isfinite(strength) ? strength : 100), side);
  if (!thumb.ok()) return failure(thumb.error());
  val out = pixelsOf(thumb.value());
  out.set("pixels", val::global("Uint8ClampedArray").new_(out["pixels"]["buffer"]));
  return out;
}

val filterClose(const std::string& /*docId*/) {
  endFilterSession();
  return val::object();
}

val adjApply(const std::string& docId, const val& values, const std::string& label, double nowMs) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const kindra::AdjValues v = kindra::adjValuesFrom(toValue(values));
  return confirm(*doc, adjustmentRequest(v), kindra::adjustment(v), label, nowMs,
                 [&] { return kindra::quickElixir(app(), *doc, pageEvents(), v, label, nowMs); });
}

val hexApply(const std::string& docId, const std::string& key, const val& params, double seed,
             const std::string& label, double nowMs) {
  kindra::Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  if (kindra::findHex(key) == nullptr) return failure("\"" + key + "\" is not a filter.");
  const kindra::PixelFunction fn = hexFunction(key, params, seed);
  return confirm(*doc, filterRequest(key, params, seed), fn, label, nowMs,
                 [&] { return kindra::applyToLayer(app(), *doc, pageEvents(), fn, label, nowMs); });
}

}  // namespace

// A closing document takes its session along; there is no preview left to drop.
void kindra::bridge::forgetFilterSession(const std::string& docId) {
  if (filterSession() && filterSession()->docId == docId) filterSession().reset();
}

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
