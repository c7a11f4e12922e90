/*
 * Checks and applies brush definitions held as Json. normaliseDef turns an untrusted definition
 * into a record holding only the recognised fields whose values pass their checks, clamped and
 * rounded through the kNumbers and kWet tables. overlayBrush lays a definition over a Brush by
 * type alone, without range checks, and brushToJson writes a Brush back out. The same tables drive
 * all three, so a number field added to kNumbers is read, checked and written with no further
 * code. KBRUSHES builds the built-in library by laying each row's differences over BRUSH_BASE.
 */
#include "draw/brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "draw/tips.h"

namespace kindra {

namespace {

// One numeric Brush member: its JSON name, a pointer to the member, its inclusive range and its
// rounding step. count (step 1) ends up whole, and the tapers (step 0.1) keep one decimal.
struct NumberField {
  const char* name;
  double Brush::*member;
  double lo, hi;
  double step;  // values are rounded to multiples of this (1 or 1/n); 0 keeps them as they are
};

// Every numeric Brush member that normaliseDef clamps, overlayBrush copies and brushToJson writes;
// a member left out of this table is handled by none of the three loops.
constexpr NumberField kNumbers[] = {
    {"hard", &Brush::hard, 0, 100, 0},          {"size", &Brush::size, 1, 1000, 0},
    {"min", &Brush::min, 1, 100, 0},            {"opacity", &Brush::opacity, 1, 100, 0},
    {"flow", &Brush::flow, 1, 100, 0},          {"spacing", &Brush::spacing, 1, 300, 0},
    {"pSize", &Brush::pSize, 0, 100, 0},        {"pOpac", &Brush::pOpac, 0, 100, 0},
    {"speedSize", &Brush::speedSize, -100, 100, 0}, {"jSize", &Brush::jSize, 0, 100, 0},
    {"jAngle", &Brush::jAngle, 0, 180, 0},      {"scatter", &Brush::scatter, 0, 300, 0},
    {"count", &Brush::count, 1, 30, 1},         {"psize", &Brush::psize, 1, 100, 0},
    {"angle", &Brush::angle, 0, 359, 0},        {"round", &Brush::round, 5, 100, 0},
    {"taperStart", &Brush::taperStart, 0, 10, 0.1}, {"taperEnd", &Brush::taperEnd, 0, 10, 0.1},
    {"grainScale", &Brush::grainScale, 10, 400, 0}, {"grainDepth", &Brush::grainDepth, 0, 100, 0},
    {"hueJ", &Brush::hueJ, 0, 100, 0},          {"valJ", &Brush::valJ, 0, 100, 0},
    {"strength", &Brush::strength, 1, 100, 0},  {"mix", &Brush::mix, 0, 100, 0},
    {"blurR", &Brush::blurR, 2, 50, 0},         {"tiltSize", &Brush::tiltSize, 0, 100, 0},
    {"tiltOpac", &Brush::tiltOpac, 0, 100, 0},
};

// Wet-paint fields: absent unless given.
struct WetField {
  const char* name;
  std::optional<double> Brush::*member;
  // The upper bound; the lower bound is 0 for each wet field, and water alone may reach 160.
  double hi;
};
// brushToJson writes these only when they are set, so a brush without wet values carries none of
// them.
constexpr WetField kWet[] = {{"water", &Brush::water, 160}, {"spread", &Brush::spread, 100},
                             {"edge", &Brush::edge, 100},   {"granulate", &Brush::granulate, 100},
                             {"lift", &Brush::lift, 100}};

// The accepted values of kind, blend and the steadying mode; normaliseDef drops anything else
// rather than replacing it.
constexpr std::string_view kKinds[] = {"paint", "wet", "smudge", "blur"};
constexpr std::string_view kBlends[] = {"normal", "multiply", "screen", "overlay", "soft-light", "color-dodge", "color-burn"};
constexpr std::string_view kStabModes[] = {"off", "smooth", "rope"};

// An exact, case-sensitive match against one of the lists above, so "Normal" is not "normal".
template <std::size_t N>
bool oneOf(const std::string_view (&list)[N], std::string_view v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

// A finite number from a JSON number or from text that holds one.
std::optional<double> numberOf(const Json& v) {
  // NaN stands for a value that is neither a number nor text, and the finiteness test below turns
  // it into nothing.
  double d = NAN;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Empty text and text over 40 bytes are refused before parsing. strtod skips leading
    // whitespace itself, and trailing spaces and tabs are skipped below, so " 12 " reads as 12
    // while "12px" is refused.
    if (s.empty() || s.size() > 40) return std::nullopt;
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (!end || *end != '\0') return std::nullopt;
  }
  // This also refuses text such as "inf" or "nan" that strtod accepts, as well as text like
  // "1e400" that overflows a double.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

double inRange(double v, double lo, double hi, double step) {
  // Rounding comes before clamping. With step 1, a count of 0.4 rounds to 0 and is then lifted to
  // 1; with step 0.1, 2.34 gives nearbyint(23.4) / nearbyint(10) = 2.3.
  if (step > 0) v = std::nearbyint(v / step) / std::nearbyint(1 / step);  // 2.3, not 23 × 0.1
  return std::clamp(v, lo, hi);
}

// A flag is a boolean or a JSON number, where non-zero means true. Text, even "1", gives nothing,
// because the is_number test shuts out what numberOf would read from text.
std::optional<bool> flagOf(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (auto n = numberOf(v); n && v.is_number()) return *n != 0;
  return std::nullopt;
}

// Text capped at kMaxTextLength bytes without cutting a UTF-8 sequence in two.
std::optional<std::string> textOf(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  std::string s = v.get<std::string>();
  if (s.size() > kMaxTextLength) {
    // s[cut] exists because the text is longer than the cap. Stepping back over continuation bytes
    // (10xxxxxx) lands on the first byte of the character the cap split, and that character is
    // dropped whole.
    std::size_t cut = kMaxTextLength;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  return s;
}

// An image id is 1 to kMaxTextLength bytes of printable ASCII, with no spaces and no control
// characters.
bool isImageId(std::string_view id) {
  if (id.empty() || id.size() > kMaxTextLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Empty text means the round tip and a known tip id is kept as it is; any other text, or a
// non-string, gives nothing, so the caller leaves the field out.
std::optional<std::string> tipOf(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty()) return std::string("round");
  if (isTipId(s)) return s;
  return std::nullopt;
}

// Null is kept as null. A record starts from DualTip's defaults and takes each valid member, with
// size clamped to 10…400 and scatter to 0…200; an invalid member keeps its default rather than
// failing the whole dual tip.
std::optional<Json> dualOf(const Json& v) {
  if (v.is_null()) return Json(nullptr);
  if (!v.is_object()) return std::nullopt;
  const DualTip base;
  Json out = {{"tip", base.tip}, {"size", base.size}, {"scatter", base.scatter}};
  if (auto it = v.find("tip"); it != v.end())
    if (auto t = tipOf(*it)) out["tip"] = *t;
  if (auto it = v.find("size"); it != v.end())
    if (auto n = numberOf(*it)) out["size"] = inRange(*n, 10, 400, 0);
  if (auto it = v.find("scatter"); it != v.end())
    if (auto n = numberOf(*it)) out["scatter"] = inRange(*n, 0, 200, 0);
  return out;
}

// Needs a list of at least two items, a known mode first and a number (or numeric text) second.
// Items past the second are dropped and the amount is clamped to 0…100, so ["rope", 150, 1]
// becomes ["rope", 100].
std::optional<Json> stabOf(const Json& v) {
  if (v.is_null()) return Json(nullptr);
  if (!v.is_array() || v.size() < 2 || !v[0].is_string()) return std::nullopt;
  const std::string& mode = v[0].get_ref<const std::string&>();
  const auto amount = numberOf(v[1]);
  if (!oneOf(kStabModes, mode) || !amount) return std::nullopt;
  return Json::array({mode, inRange(*amount, 0, 100, 0)});
}

}  // namespace

// A personal tip is "my:" followed by an image id. Without the prefix, personalImageId gives empty
// text, which isImageId refuses, so "my:" alone is refused and so is any other id that is not
// round or built in.
bool isTipId(std::string_view id) {
  return id == "round" || isBuiltinTip(id) || isImageId(personalImageId(id));
}

bool isGrainId(std::string_view id) { return isBuiltinGrain(id) || isImageId(personalImageId(id)); }

// Empty when the prefix is absent, so a caller cannot tell an id that is not personal from "my:"
// with nothing after it.
std::string_view personalImageId(std::string_view id) {
  return id.starts_with("my:") ? id.substr(3) : std::string_view{};
}

bool isBlender(const Brush& b) { return b.kind == "smudge" || b.kind == "blur"; }

// Builds a fresh record instead of editing def, so unknown members never pass through, and a field
// whose value fails its check is left out rather than defaulted; a def that is not a record gives
// an empty record.
Json normaliseDef(const Json& def, DefScope scope) {
  Json out = Json::object();
  if (!def.is_object()) return out;
  auto field = [&](const char* name) -> const Json* {
    auto it = def.find(name);
    return it == def.end() ? nullptr : &*it;
  };
  // Each table number may arrive as a number or as numeric text, and is stored as a number after
  // the clamping and rounding its row asks for.
  for (const NumberField& f : kNumbers)
    if (const Json* v = field(f.name))
      if (auto n = numberOf(*v)) {
        double x = *n;
        if (f.member == &Brush::angle) {
          // Turns wrap. Adding 360 only to a negative remainder keeps an angle already in range
          // bit for bit, so normalising twice gives what normalising once did (360 + fmod(x)
          // followed by fmod again rounds: -10.435 became 349.565 and then 349.56500000000005).
          x = std::fmod(x, 360);
          if (x < 0) x += 360;
          if (x >= 360) x = 0;  // a tiny negative turn rounds up to a whole one
        }
        // The wrapped angle must still fit the 0…359 range, so 359.5 is stored as 359.
        out[f.name] = inRange(x, f.lo, f.hi, f.step);
      }
  for (const WetField& f : kWet)
    if (const Json* v = field(f.name))
      if (auto n = numberOf(*v)) out[f.name] = inRange(*n, 0, f.hi, 0);
  // follow takes true or false, or a number, and is always stored as a boolean.
  if (const Json* v = field("follow"))
    if (auto b = flagOf(*v)) out["follow"] = *b;
  if (const Json* v = field("name"))
    if (auto t = textOf(*v)) out["name"] = *t;
  // kind and blend are copied only when they appear in their lists, and the Json value is stored
  // as it was given.
  if (const Json* v = field("kind"); v && v->is_string() && oneOf(kKinds, v->get_ref<const std::string&>()))
    out["kind"] = *v;
  if (const Json* v = field("blend"); v && v->is_string() && oneOf(kBlends, v->get_ref<const std::string&>()))
    out["blend"] = *v;
  if (const Json* v = field("tip"))
    if (auto t = tipOf(*v)) out["tip"] = *t;
  // Invalid ids are skipped without taking a place, so the cap counts only ids kept, and
  // kMaxTipIds valid ids are all kept however many bad ones come before them.
  if (const Json* v = field("tipIds"); v && v->is_array()) {
    Json ids = Json::array();
    for (const Json& id : *v) {
      if (ids.size() == kMaxTipIds) break;
      if (id.is_string() && isTipId(id.get_ref<const std::string&>())) ids.push_back(id);
    }
    out["tipIds"] = std::move(ids);
  }
  // A null grain is kept so it can clear a grain when laid over a brush; any other value must be a
  // known grain id.
  if (const Json* v = field("grain")) {
    if (v->is_null()) out["grain"] = nullptr;
    else if (v->is_string() && isGrainId(v->get_ref<const std::string&>())) out["grain"] = *v;
  }
  if (const Json* v = field("dual"))
    if (auto d = dualOf(*v)) out["dual"] = *d;
  if (const Json* v = field("stab"))
    if (auto s = stabOf(*v)) out["stab"] = *s;
  // id, source and added are kept only for personal definitions and dropped for every other scope;
  // added must be a JSON number, not numeric text.
  if (scope == DefScope::Personal) {
    if (const Json* v = field("id"))
      if (auto t = textOf(*v)) out["id"] = *t;
    if (const Json* v = field("source"))
      if (auto t = textOf(*v)) out["source"] = *t;
    if (const Json* v = field("added"))
      if (auto n = numberOf(*v); n && v->is_number()) out["added"] = *n;
  }
  return out;
}

// Copies each present member whose Json type matches and leaves a mismatched member as it was. No
// ranges are checked, so out-of-range values are taken as they are, as KBRUSHES needs for Clear
// Water's flow of 0.
Brush overlayBrush(Brush b, const Json& d) {
  if (!d.is_object()) return b;
  auto field = [&](const char* name) -> const Json* {
    auto it = d.find(name);
    return it == d.end() ? nullptr : &*it;
  };
  for (const NumberField& f : kNumbers)
    if (const Json* v = field(f.name); v && v->is_number()) b.*f.member = v->get<double>();
  for (const WetField& f : kWet)
    if (const Json* v = field(f.name); v && v->is_number()) b.*f.member = v->get<double>();
  auto text = [&](const char* name, std::string& to) {
    if (const Json* v = field(name); v && v->is_string()) to = v->get<std::string>();
  };
  text("id", b.id);
  text("name", b.name);
  text("cat", b.cat);
  text("kind", b.kind);
  text("tip", b.tip);
  text("blend", b.blend);
  if (const Json* v = field("source"); v && v->is_string()) b.source = v->get<std::string>();
  if (const Json* v = field("added"); v && v->is_number()) b.added = v->get<double>();
  if (const Json* v = field("follow"); v && v->is_boolean()) b.follow = v->get<bool>();
  // A list replaces the ids wholesale; non-string items are skipped, and the ids are neither
  // checked nor capped.
  if (const Json* v = field("tipIds"); v && v->is_array()) {
    b.tipIds.clear();
    for (const Json& id : *v)
      if (id.is_string()) b.tipIds.push_back(id.get<std::string>());
  }
  // Any grain that is not a string, null included, removes the grain.
  if (const Json* v = field("grain")) b.grain = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
  // A record becomes a DualTip, using round, 120 and 20 for any members it lacks; anything else,
  // null included, removes the dual tip.
  if (const Json* v = field("dual")) {
    if (v->is_object())
      b.dual = DualTip{v->value("tip", "round"), v->value("size", 120.0), v->value("scatter", 20.0)};
    else
      b.dual.reset();
  }
  // Exactly two items, text then number, are needed, or the steadying is removed; the mode is not
  // checked against kStabModes here.
  if (const Json* v = field("stab")) {
    if (v->is_array() && v->size() == 2 && (*v)[0].is_string() && (*v)[1].is_number())
      b.stab = Steadying{(*v)[0].get<std::string>(), (*v)[1].get<double>()};
    else
      b.stab.reset();
  }
  return b;
}

// Writes the texts and every table number each time, wet fields only when they are set, and null
// for an absent grain, dual tip or steadying, which overlayBrush reads back as removal; builtin is
// not written.
Json brushToJson(const Brush& b) {
  Json out = {{"id", b.id}, {"name", b.name}, {"cat", b.cat}, {"kind", b.kind}, {"tip", b.tip}};
  if (b.source) out["source"] = *b.source;
  if (b.added) out["added"] = *b.added;
  if (!b.tipIds.empty()) out["tipIds"] = b.tipIds;
  for (const NumberField& f : kNumbers) out[f.name] = b.*f.member;
  for (const WetField& f : kWet)
    if (b.*f.member) out[f.name] = *(b.*f.member);
  out["follow"] = b.follow;
  out["grain"] = b.grain ? Json(*b.grain) : Json(nullptr);
  out["dual"] = b.dual ? Json{{"tip", b.dual->tip}, {"size", b.dual->size}, {"scatter", b.dual->scatter}} : Json(nullptr);
  out["blend"] = b.blend;
  out["stab"] = b.stab ? Json::array({b.stab->mode, b.stab->amount}) : Json(nullptr);
  return out;
}

// Eleven category ids with their labels; each row's cat below uses an id from this list.
const std::array<std::pair<std::string_view, std::string_view>, 11> KCATS = {{
    {"all", "All"}, {"sketch", "Sketch"}, {"ink", "Ink"}, {"paint", "Paint"}, {"wet", "Wet"},
    {"air", "Airbrush"}, {"texture", "Texture"}, {"shade", "Shading"}, {"blend", "Blending"},
    {"erase", "Erasers"}, {"mine", "Mine"},
}};

namespace {

struct Row {
  const char* id;
  const char* name;
  const char* cat;
  const char* differs;  // JSON: the fields that differ from BRUSH_BASE
};

// KBRUSHES: the built-in brushes in library order.
constexpr Row kRows[] = {
    {"pencil-hb", "HB Pencil", "sketch", R"({"tip":"pencil","size":7,"min":60,"flow":75,"pSize":35,"pOpac":75,"spacing":8,"grain":"paper","grainDepth":70,"grainScale":70})"},
    {"pencil-6b", "6B Pencil", "sketch", R"({"tip":"pencil","size":14,"min":50,"flow":70,"pSize":40,"pOpac":80,"spacing":7,"grain":"rough","grainDepth":80,"grainScale":90,"jAngle":180})"},
    {"pencil-color", "Colored Pencil", "sketch", R"({"tip":"pencil","size":8,"min":70,"flow":60,"pOpac":70,"pSize":25,"spacing":8,"grain":"paper","grainDepth":85,"grainScale":55,"jAngle":180})"},
    {"gpen", "G-Pen", "ink", R"({"hard":98,"size":9,"min":8,"pSize":92,"spacing":4,"speedSize":15,"taperStart":2,"taperEnd":2.5,"stab":["smooth",35]})"},
    {"maru", "Maru Pen (fine)", "ink", R"({"hard":98,"size":3,"min":15,"pSize":85,"spacing":4,"taperStart":3,"taperEnd":3})"},
    {"fineliner", "Fineliner", "ink", R"({"hard":95,"size":4,"min":100,"pSize":0,"spacing":4})"},
    {"sumi", "Sumi Ink Brush", "ink", R"({"tip":"bristle","size":34,"min":12,"pSize":90,"spacing":3,"follow":true,"speedSize":25,"taperStart":1.5,"taperEnd":2,"dual":{"tip":"charcoal","size":140,"scatter":20}})"},
    {"inkwash", "Ink Wash", "ink", R"({"hard":30,"size":60,"min":40,"flow":50,"pOpac":50,"spacing":6,"grain":"watercolor","grainDepth":45})"},
    {"marker", "Marker", "paint", R"({"tip":"chisel","size":26,"min":100,"pSize":0,"flow":80,"spacing":4,"angle":35,"blend":"multiply"})"},
    {"feltpen", "Felt-tip", "paint", R"({"hard":70,"size":10,"min":80,"pSize":20,"flow":85,"spacing":5,"grain":"paper","grainDepth":25})"},
    {"oil", "Oil Paint", "paint", R"({"tip":"bristle","size":40,"min":50,"pSize":45,"pOpac":20,"spacing":4,"follow":true,"jSize":8,"dual":{"tip":"bristle","size":110,"scatter":12},"grain":"canvas","grainDepth":30,"grainScale":120})"},
    {"gouache", "Gouache", "paint", R"({"tip":"flat","size":36,"min":55,"pSize":50,"flow":90,"spacing":5,"follow":true,"grain":"paper","grainDepth":35})"},
    {"watercolor", "Watercolor (dry)", "paint", R"({"tip":"wash","size":60,"min":40,"flow":50,"pOpac":50,"pSize":40,"spacing":6,"grain":"watercolor","grainDepth":55,"blend":"multiply"})"},
    {"air-soft", "Soft Airbrush", "air", R"({"hard":0,"size":120,"min":100,"pSize":0,"pOpac":90,"flow":30,"spacing":6})"},
    {"air-hard", "Hard Airbrush", "air", R"({"hard":75,"size":40,"min":100,"pSize":0,"pOpac":80,"flow":22,"spacing":5})"},
    {"spray", "Spray Paint", "air", R"({"tip":"dot","size":70,"min":100,"pSize":0,"pOpac":60,"flow":100,"spacing":12,"count":18,"scatter":50,"psize":5,"jSize":70})"},
    {"splatter", "Splatter", "air", R"({"tip":"splatter","size":90,"min":100,"pSize":0,"spacing":65,"jAngle":180,"jSize":40,"scatter":30})"},
    {"stipple", "Stipple", "texture", R"({"tip":"dot","size":40,"min":100,"pSize":0,"spacing":35,"count":5,"scatter":50,"psize":14,"jSize":50})"},
    {"chalk", "Chalk", "texture", R"({"tip":"chalk","size":30,"min":60,"pSize":30,"pOpac":40,"flow":100,"spacing":8,"jAngle":180,"grain":"rough","grainDepth":75})"},
    {"charcoal", "Charcoal", "texture", R"({"tip":"charcoal","size":32,"min":55,"pSize":35,"pOpac":50,"flow":100,"spacing":7,"jAngle":180,"grain":"rough","grainDepth":55,"dual":{"tip":"chalk","size":80,"scatter":25}})"},
    {"shade-soft", "Soft Shader", "shade", R"({"hard":0,"size":110,"min":100,"pSize":0,"pOpac":85,"flow":20,"spacing":6})"},
    {"shade-pencil", "Pencil Shader", "shade", R"({"tip":"pencil","size":16,"min":70,"pSize":30,"pOpac":85,"flow":45,"spacing":6,"jAngle":180,"grain":"paper","grainDepth":80,"grainScale":60,"tiltSize":100,"tiltOpac":55})"},
    {"shade-graphite", "Graphite Side", "shade", R"({"tip":"flat","size":40,"min":60,"pSize":30,"pOpac":80,"flow":30,"spacing":5,"follow":true,"round":45,"grain":"rough","grainDepth":75,"grainScale":70,"tiltSize":80,"tiltOpac":40})"},
    {"shade-charcoal", "Charcoal Shade", "shade", R"({"tip":"charcoal","size":70,"min":70,"pSize":25,"pOpac":75,"flow":28,"spacing":7,"jAngle":180,"grain":"rough","grainDepth":65,"tiltSize":60,"tiltOpac":30})"},
    {"shade-hatch", "Hatching", "shade", R"({"hard":55,"size":50,"min":80,"pSize":20,"pOpac":75,"flow":60,"spacing":8,"grain":"hatch","grainDepth":100,"grainScale":100})"},
    {"shade-cross", "Cross-hatching", "shade", R"({"hard":55,"size":50,"min":80,"pSize":20,"pOpac":75,"flow":60,"spacing":8,"grain":"crosshatch","grainDepth":100,"grainScale":100})"},
    {"shade-stipple", "Stipple Shade", "shade", R"({"tip":"dot","size":50,"min":100,"pSize":0,"pOpac":80,"spacing":30,"count":6,"scatter":55,"psize":9,"jSize":40})"},
    {"shade-glaze", "Shadow Glaze", "shade", R"({"hard":10,"size":90,"min":100,"pSize":0,"pOpac":80,"flow":16,"spacing":6,"blend":"multiply"})"},
    {"shade-deep", "Deep Shadow", "shade", R"({"hard":0,"size":90,"min":100,"pSize":0,"pOpac":80,"flow":10,"spacing":6,"blend":"color-burn"})"},
    {"shade-glow", "Glow Highlight", "shade", R"({"hard":0,"size":90,"min":100,"pSize":0,"pOpac":80,"flow":14,"spacing":6,"blend":"screen"})"},
    {"shade-rim", "Rim Light", "shade", R"({"hard":20,"size":26,"min":50,"pSize":60,"pOpac":60,"flow":30,"spacing":5,"blend":"color-dodge","taperStart":1.5,"taperEnd":1.5})"},
    {"smudge-soft", "Soft Blend", "blend", R"({"kind":"smudge","hard":10,"size":50,"strength":70,"spacing":8,"pSize":0,"min":100})"},
    {"smudge-bristle", "Bristle Blend", "blend", R"({"kind":"smudge","tip":"bristle","size":45,"strength":80,"spacing":6,"pSize":0,"min":100})"},
    {"blend-soften", "Soften", "blend", R"({"kind":"blur","hard":0,"size":70,"strength":70,"spacing":20,"pSize":0,"min":100,"blurR":14})"},
    {"blend-water", "Water Blender", "blend", R"({"kind":"blur","hard":0,"size":110,"strength":45,"spacing":18,"pSize":0,"min":100,"blurR":22})"},
    {"blend-stump", "Blending Stump", "blend", R"({"kind":"smudge","tip":"pencil","size":22,"strength":60,"spacing":6,"pSize":40,"min":60})"},
    {"blend-knife", "Palette Knife", "blend", R"({"kind":"smudge","tip":"chisel","size":50,"strength":92,"spacing":4,"pSize":0,"min":100,"follow":true,"angle":90})"},
    {"blend-mixer", "Paint Mixer", "blend", R"({"kind":"smudge","tip":"bristle","size":45,"strength":75,"spacing":6,"pSize":30,"min":70,"mix":35})"},
    {"blend-oil", "Oil Mixer", "blend", R"({"kind":"smudge","hard":60,"size":40,"strength":85,"spacing":5,"pSize":30,"min":70,"mix":45})"},
    {"eraser-soft", "Soft Eraser", "erase", R"({"hard":35,"size":60,"min":100,"pSize":0,"pOpac":60,"flow":100,"spacing":6})"},
    {"eraser-hard", "Hard Eraser", "erase", R"({"hard":95,"size":24,"min":100,"pSize":0,"spacing":5})"},
    {"eraser-kneaded", "Kneaded Eraser (lift light)", "erase", R"({"hard":0,"size":70,"min":100,"pSize":0,"pOpac":80,"flow":18,"spacing":6})"},
    {"eraser-pencil", "Pencil Eraser", "erase", R"({"tip":"pencil","size":10,"min":60,"pSize":40,"flow":100,"spacing":5})"},
    {"wet-round", "Wet Round", "wet", R"({"kind":"wet","hard":40,"size":40,"min":45,"pSize":60,"flow":60,"spacing":8,"water":70,"spread":55,"edge":60,"granulate":30,"lift":15})"},
    {"wet-wash", "Wet Wash", "wet", R"({"kind":"wet","hard":20,"size":140,"min":80,"pSize":20,"flow":35,"spacing":8,"water":95,"spread":80,"edge":45,"granulate":20,"lift":10})"},
    {"wet-bloom", "Bloom Drop", "wet", R"({"kind":"wet","hard":30,"size":60,"min":60,"pSize":30,"flow":25,"spacing":10,"water":130,"spread":95,"edge":85,"granulate":15,"lift":35})"},
    {"wet-granulate", "Granulating Earth", "wet", R"({"kind":"wet","hard":30,"size":70,"min":55,"pSize":40,"flow":55,"spacing":8,"water":75,"spread":50,"edge":40,"granulate":95,"lift":10})"},
    {"wet-detail", "Wet Detail", "wet", R"({"kind":"wet","hard":60,"size":10,"min":25,"pSize":75,"flow":75,"spacing":6,"water":45,"spread":25,"edge":50,"granulate":15,"lift":5})"},
    {"wet-water", "Clear Water", "wet", R"({"kind":"wet","hard":25,"size":70,"min":70,"pSize":30,"flow":0,"spacing":8,"water":100,"spread":70,"edge":70,"granulate":10,"lift":45})"},
};

}  // namespace

// Built once at static initialisation, in kRows order.
const std::vector<Brush> KBRUSHES = [] {
  std::vector<Brush> out;
  for (const Row& row : kRows) {
    // The rows are this file's own constants, laid over the base as written (Clear Water's flow
    // of 0, pure water, is below the range offered for editing).
    Brush b = overlayBrush(BRUSH_BASE, Json::parse(row.differs, nullptr, false));
    // id, name and cat are set after the overlay, so a row's own columns win over any of those
    // members in differs; builtin is set to true only here.
    b.id = row.id;
    b.name = row.name;
    b.cat = row.cat;
    b.builtin = true;
    out.push_back(std::move(b));
  }
  return out;
}();

}  // namespace kindra
