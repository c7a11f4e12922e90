/*
 * Tests the built-in brush table and the definition normaliser. KBRUSHES must hold 49 distinct
 * built-ins whose tips and grains are known ids and whose categories cover each KCATS entry but
 * `all` and `mine`, and isBlender must be true for the smudge and blur kinds. normaliseDef is
 * given hostile JSON and must clamp, round, wrap, convert or drop each field, cap lists and text,
 * strip fields an override may not carry, and return its own output unchanged when run again.
 */
#include "draw/brush.h"

#include <gtest/gtest.h>

#include <set>

namespace kindra {
namespace {

TEST(BrushTable, FortyNineBuiltInsInOrderWithTheirDifferences) {
  const auto& all = KBRUSHES;
  ASSERT_EQ(all.size(), 49u);
  EXPECT_EQ(all.front().id, "pencil-hb");
  EXPECT_EQ(all[3].id, "gpen");
  EXPECT_EQ(all.back().id, "wet-water");
  std::set<std::string> ids, cats;
  for (const Brush& b : all) {
    EXPECT_TRUE(b.builtin);
    EXPECT_TRUE(ids.insert(b.id).second) << "duplicate " << b.id;
    cats.insert(b.cat);
    EXPECT_TRUE(isTipId(b.tip)) << b.id;
    if (b.grain) EXPECT_TRUE(isGrainId(*b.grain)) << b.id;
  }
  EXPECT_EQ(cats.size(), 9u);  // every category but `all` and `mine`
  for (const auto& [id, label] : KCATS)
    if (id != "all" && id != "mine") EXPECT_TRUE(cats.contains(std::string(id))) << id;

  const Brush& hb = all[0];
  EXPECT_EQ(hb.tip, "pencil");
  EXPECT_EQ(hb.size, 7);
  EXPECT_EQ(hb.grain, "paper");
  EXPECT_EQ(hb.hard, 80);  // from the base
  const Brush& gpen = all[3];
  EXPECT_EQ(gpen.taperEnd, 2.5);
  EXPECT_EQ(gpen.stab, (Steadying{"smooth", 35}));
  const Brush& sumi = all[6];
  EXPECT_TRUE(sumi.follow);
  EXPECT_EQ(sumi.dual, (DualTip{"charcoal", 140, 20}));
  const Brush& water = all.back();
  EXPECT_EQ(water.kind, "wet");
  EXPECT_EQ(water.flow, 0);
  EXPECT_EQ(water.lift, 45);
  EXPECT_FALSE(hb.water.has_value());
}

TEST(BrushTable, BlendersAreSmudgeAndBlur) {
  int blenders = 0;
  for (const Brush& b : KBRUSHES) blenders += isBlender(b);
  EXPECT_EQ(blenders, 8);  // the Blending category
  Brush b;
  for (const auto& [kind, blender] : {std::pair{"paint", false}, {"wet", false}, {"smudge", true}, {"blur", true}}) {
    b.kind = kind;
    EXPECT_EQ(isBlender(b), blender) << kind;
  }
}

// The rows show the rules: count clamps to 30 and rounds 2.6 to 3, size is raised to at least 1
// and a numeric string converts, angles wrap so -10 gives 350, taperStart rounds 2.345 to 2.3,
// unknown kinds, blends, tips and grains are dropped, an empty tip becomes round, and builtin and
// canvas are removed.
TEST(Normaliser, HostileDefinitions) {
  const struct {
    const char* def;
    const char* field;
    Json want;  // null: the field is dropped, so the base value stands
  } cases[] = {
      {R"({"count":1e7})", "count", 30},
      {R"({"count":2.6})", "count", 3},
      {R"({"spacing":0})", "spacing", 1},
      {R"({"size":-4})", "size", 1},
      {R"({"size":"20"})", "size", 20},
      {R"({"size":"big"})", "size", nullptr},
      {R"({"size":null})", "size", nullptr},
      {R"({"size":[5]})", "size", nullptr},
      {R"({"speedSize":-400})", "speedSize", -100},
      {R"({"angle":-10})", "angle", 350},
      {R"({"angle":720})", "angle", 0},
      {R"({"angle":-1e-20})", "angle", 0},
      {R"({"taperStart":2.345})", "taperStart", 2.3},
      {R"({"follow":1})", "follow", true},
      {R"({"follow":"yes"})", "follow", nullptr},
      {R"({"kind":"laser"})", "kind", nullptr},
      {R"({"blend":"difference"})", "blend", nullptr},
      {R"({"blend":"soft-light"})", "blend", "soft-light"},
      {R"({"tip":"feather"})", "tip", nullptr},
      {R"({"tip":""})", "tip", "round"},
      {R"({"tip":"my:L1abc"})", "tip", "my:L1abc"},
      {R"({"tip":"my:"})", "tip", nullptr},
      {R"({"grain":"felt"})", "grain", nullptr},
      {R"({"grain":null})", "grain", nullptr},
      {R"({"water":900})", "water", 160},
      {R"({"dual":{"tip":"feather","size":9999}})", "dual", Json{{"tip", "round"}, {"size", 400}, {"scatter", 20}}},
      {R"({"dual":7})", "dual", nullptr},
      {R"({"stab":["rope",250]})", "stab", Json::array({"rope", 100})},
      {R"({"stab":["wobble",20]})", "stab", nullptr},
      {R"({"builtin":true})", "builtin", nullptr},
      {R"({"canvas":{"w":1}})", "canvas", nullptr},
  };
  // A null want means the field must be absent, except for grain: its check goes through value(),
  // which yields a null Json whether the key is missing or kept as null.
  for (const auto& c : cases) {
    const Json out = normaliseDef(Json::parse(c.def), DefScope::Personal);
    if (c.want.is_null() && std::string_view(c.field) != "grain")
      EXPECT_FALSE(out.contains(c.field)) << c.def << " gave " << out.dump();
    else
      EXPECT_EQ(out.value(c.field, Json()), c.want) << c.def;
  }
  // A normalised record is a fixed point, also for angles whose wrap rounds.
  for (const char* def : {R"({"angle":-10.435})", R"({"angle":-0.1})", R"({"angle":1e300})", R"({"angle":-719.9})"}) {
    const Json once = normaliseDef(Json::parse(def), DefScope::Personal);
    // The second pass must reproduce the first, so a wrapped angle must already lie inside the
    // range once it is rounded.
    EXPECT_EQ(normaliseDef(once, DefScope::Personal), once) << def << " gave " << once.dump();
  }
  // Numbers that JSON cannot carry but a record handed over in memory can.
  Json nan = Json::object();
  nan["size"] = NAN;
  nan["hard"] = INFINITY;
  // NaN and infinity cannot be parsed from JSON text, so they are set directly; both fields are
  // dropped and nothing else remains.
  EXPECT_TRUE(normaliseDef(nan, DefScope::Personal).empty());
  // Not a record at all.
  EXPECT_TRUE(normaliseDef(Json::parse("[1,2]"), DefScope::Personal).empty());
  EXPECT_TRUE(normaliseDef(Json("pencil"), DefScope::Personal).empty());
}

TEST(Normaliser, CapsListsAndText) {
  Json def = {{"tipIds", Json::array()}, {"name", std::string(5000, 'x')}};
  // Odd indices give valid personal ids and even ones the invalid "nonsense", so the first kept
  // entry is my:T1, and a million entries push far past the cap.
  for (int i = 0; i < 1000000; ++i) def["tipIds"].push_back(i % 2 ? "my:T" + std::to_string(i) : "nonsense");
  const Json out = normaliseDef(def, DefScope::Personal);
  ASSERT_EQ(out["tipIds"].size(), kMaxTipIds);
  EXPECT_EQ(out["tipIds"][0], "my:T1");
  EXPECT_EQ(out["name"].get<std::string>().size(), kMaxTextLength);
  // A name cut inside a two-byte character is cut before it.
  std::string accented(kMaxTextLength - 1, 'a');
  accented += "\xc3\xa9";
  // The two bytes of é would end one past kMaxTextLength, so the cut drops the whole character
  // instead of keeping its first byte, leaving kMaxTextLength - 1.
  EXPECT_EQ(normaliseDef({{"name", accented}}, DefScope::Personal)["name"].get<std::string>().size(), kMaxTextLength - 1);
}

TEST(Normaliser, OverridesCannotRenameOrRecategorise) {
  const Json def = {{"id", "x"}, {"cat", "mine"}, {"added", 5}, {"source", "GIMP"}, {"name", "Mine now"}, {"size", 20}};
  const Json over = normaliseDef(def, DefScope::Override);
  // In override scope only name and size survive here; id, cat, added and source are stripped.
  EXPECT_EQ(over, (Json{{"name", "Mine now"}, {"size", 20}}));
  const Json personal = normaliseDef(def, DefScope::Personal);
  EXPECT_EQ(personal["id"], "x");
  EXPECT_EQ(personal["source"], "GIMP");
  EXPECT_FALSE(personal.contains("cat"));  // always `mine`, set by the library
}

TEST(Normaliser, RecordRoundTripsThroughItsStoredForm) {
  for (const Brush& b : KBRUSHES) {
    // Each built-in goes to JSON, through personal normalisation and over BRUSH_BASE; cat is
    // dropped by personal normalisation and the JSON has no builtin, so both are put back by hand
    // before the rest must compare equal.
    Brush stored = overlayBrush(BRUSH_BASE, normaliseDef(brushToJson(b), DefScope::Personal));
    stored.cat = b.cat;
    stored.builtin = true;
    if (b.id == "wet-water") stored.flow = 0;  // below the editable range, kept only by the table
    EXPECT_EQ(stored, b) << b.id;
  }
  EXPECT_FALSE(brushToJson(KBRUSHES[0]).contains("builtin"));
}

}  // namespace
}  // namespace kindra
