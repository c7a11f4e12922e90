/*
 * Checks and loads the preferences record against one static table of keys, built once by small
 * row builders. findPref scans that table in order. validPref fixes or rejects a single value by
 * its kind. loadPrefs lays the stored record over the defaults, runs the first-run steps and
 * reports what must be written and announced. prefNumber and prefFlag read values back, falling to
 * the table's default.
 */
#include "model/prefs.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"

namespace kindra {
namespace {

using K = PrefSpec::Kind;

// `whole` marks a count, which validPref floors after clamping.
PrefSpec number(std::string_view key, Value fallback, double min, double max, bool whole = false) {
  return PrefSpec{key, K::Number, std::move(fallback), min, max, {}, whole};
}
PrefSpec flag(std::string_view key, Value fallback) { return PrefSpec{key, K::Flag, std::move(fallback), 0, 0, {}, false}; }
PrefSpec choice(std::string_view key, Value fallback, std::vector<std::string_view> choices) {
  return PrefSpec{key, K::Choice, std::move(fallback), 0, 0, std::move(choices), false};
}
PrefSpec colour(std::string_view key, Value fallback) { return PrefSpec{key, K::Colour, std::move(fallback), 0, 0, {}, false}; }
PrefSpec text(std::string_view key, Value fallback) { return PrefSpec{key, K::Text, std::move(fallback), 0, 0, {}, false}; }

// A function-local static: it is built on the first call and shared after that, and its row order
// is the order prefTable reports.
const std::vector<PrefSpec>& table() {
  static const std::vector<PrefSpec> t = {
      number("ui", 1.0, 0.75, 1.5),
      choice("units", "px", {"px", "in", "cm", "mm"}),
      number("historyStates", 40, 5, 200, true),
      number("memoryMB", 1500, 200, 16000, true),
      flag("gpu", true),
      number("autosaveMin", 0, 0, 120),
      number("gridSize", 64, 2, 2000),
      number("gridSub", 4, 1, 20, true),
      colour("gridColor", "#e2c58a"),
      colour("guideColor", "#56d4c8"),
      flag("snap", true),
      flag("showGrid", false),
      flag("showRulers", false),
      flag("showGuides", true),
      flag("plainFirst", false),
      flag("mortal", false),
      choice("wheel", "zoom", {"zoom", "pan"}),
      choice("checker", "dark", {"dark", "light"}),
      number("recentMax", 12, 0, 40, true),
      flag("safetyNet", true),
      // Off until set.
      flag("lowLatency", Value()),
      text("penBarrel", Value()),
      flag("calm", Value()),
      flag("lapse", Value()),
      choice("lapseFps", Value(), {"12", "18", "24", "30", "60"}),
      // The photo edition's background removal, kept for the shared record.
      text("model", "birefnet"),
      text("engine", "gpu"),
      flag("refineEdges", true),
      // First-run steps already taken.
      flag("v2", Value()),
      flag("v3", Value()),
  };
  return t;
}

// Whole numbers print without a fraction, so a stored 24 matches the choice text "24";
// std::to_string of a double would give "24.000000". The bound below 1e15 keeps the cast to long
// long in range.
std::string numberText(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return std::to_string(v);
}

}  // namespace

std::span<const PrefSpec> prefTable() { return table(); }

const PrefSpec* findPref(std::string_view key) {
  for (const PrefSpec& p : table())
    if (p.key == key) return &p;
  return nullptr;
}

// A key with a null fallback is left out, so it stays absent until set.
Value defaultPrefs() {
  Value out = Value::object();
  for (const PrefSpec& p : table())
    if (!p.fallback.isNull()) out.set(p.key, p.fallback);
  return out;
}

std::optional<Value> validPref(std::string_view key, const Value& value) {
  const PrefSpec* p = findPref(key);
  if (p == nullptr) return value;
  switch (p->kind) {
    case K::Number: {
      // NaN and infinities are refused here, because std::clamp gives no usable result for NaN.
      if (!value.isNumber() || !std::isfinite(value.asNumber())) return std::nullopt;
      // Example: historyStates 250 clamps to 200, and 7.9 floors to 7; ui 0.8 stays 0.8 because it
      // is not whole.
      double v = std::clamp(value.asNumber(), p->min, p->max);
      if (p->whole) v = std::floor(v);
      return Value(v);
    }
    case K::Flag:
      if (!value.isBool()) return std::nullopt;
      return value;
    case K::Colour:
      // The value must be exactly 7 characters, start with '#' and parse with hexRgb, so a short
      // form such as "#abc" is refused.
      if (!value.isString() || value.asString().size() != 7 || value.asString()[0] != '#' ||
          !hexRgb(value.asString()))
        return std::nullopt;
      return value;
    case K::Choice: {
      // Choices are texts; a numeric choice (lapseFps) is stored as a number.
      const std::string text = value.isString()   ? value.asString()
                               : value.isNumber() ? numberText(value.asNumber())
                                                  : std::string();
      // A value that is neither a string nor a number becomes empty text, which matches no choice,
      // so it is refused.
      if (std::find(p->choices.begin(), p->choices.end(), text) == p->choices.end()) return std::nullopt;
      return value;
    }
    case K::Text:
      if (!value.isString()) return std::nullopt;
      return value;
  }
  // Reached only for a kind outside the enum.
  return std::nullopt;
}

PrefsLoad loadPrefs(const Value& stored) {
  PrefsLoad out{defaultPrefs(), std::nullopt, false};
  Value& prefs = out.prefs;
  // Each valid stored field overwrites its default, and an invalid field leaves the default in
  // place. A stored value that is not an object yields pure defaults.
  if (stored.isObject())
    for (const auto& [key, value] : stored.fields())
      if (std::optional<Value> ok = validPref(key, value)) prefs.set(key, std::move(*ok));
  // This tests the stored record, not the merged one, so a step runs whenever its marker was never
  // stored.
  const auto absent = [&](std::string_view key) { return stored.get(key) == nullptr; };

  bool store = false;
  // When v2 is missing from storage, this overwrites any stored model and refineEdges values.
  if (absent("v2")) {
    prefs.set("model", "birefnet");
    prefs.set("refineEdges", true);
    prefs.set("v2", true);
    store = true;
  }
  if (absent("v3")) {
    prefs.set("checker", "light");
    prefs.set("v3", true);
    store = true;
    out.emitPrefs = true;
  }
  // safetyNet already defaults to true; this only forces a write so that the stored record gains
  // the key.
  if (absent("safetyNet")) store = true;  // on by default; written at once
  // The snapshot is taken before penBarrel is added, so "wheel" is in the returned prefs but not
  // in what is stored now.
  if (store) out.storeNow = prefs;
  if (prefs.get("penBarrel") == nullptr) prefs.set("penBarrel", "wheel");
  return out;
}

// A stored value of another kind, or one that is not finite, falls to the table's default; a key
// with no numeric default gives 0.
double prefNumber(const Value& prefs, std::string_view key) {
  if (const Value* v = prefs.get(key); v != nullptr && v->isNumber() && std::isfinite(v->asNumber()))
    return v->asNumber();
  const PrefSpec* p = findPref(key);
  return p != nullptr && p->fallback.isNumber() ? p->fallback.asNumber() : 0;
}

bool prefFlag(const Value& prefs, std::string_view key) {
  if (const Value* v = prefs.get(key); v != nullptr && v->isBool()) return v->asBool();
  const PrefSpec* p = findPref(key);
  // An unknown key, or one with a null fallback such as lowLatency, reads as false until it is
  // set.
  return p != nullptr && p->fallback.isBool() && p->fallback.asBool();
}

}  // namespace kindra
