/*
 * Exercises BrushLibrary, which lays stored overrides over built-in brushes, keeps personal
 * brushes, and resolves tips, grains and second tips to surfaces. Edits go through setBrushProp
 * and setSettings, are normalised before they are stored and show through brushById and brushNow;
 * loading, adding and deleting personal brushes post a kbrushes event on the EventQueue. Tip and
 * grain lookups fall back when a picture is missing, cache what they generate and shrink large
 * pictures as they are registered, and decodeStoredMask refuses oversized PNGs.
 */
#include "draw/library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draw/tips.h"
#include "files/png.h"

namespace kindra {
namespace {

// Collects event names in order so a test can compare what was posted.
std::vector<std::string> names(const std::vector<EngineEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

Surface smallTip() { return Surface::make(4, 4).value(); }

TEST(BrushLibrary, OverrideHoldsOnlyTheChangeAndResetRestores) {
  BrushLibrary lib;
  const Brush* before = lib.brushById("pencil-hb");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->size, 7);

  auto change = lib.setBrushProp("pencil-hb", "size", 20);
  ASSERT_TRUE(change.ok()) << change.error();
  EXPECT_TRUE(change.value().builtin);
  // The change's record holds only the edited field, and settings()["over"] stores it under the
  // brush id.
  EXPECT_EQ(change.value().record, (Json{{"size", 20}}));
  EXPECT_EQ(lib.settings()["over"], (Json{{"pencil-hb", {{"size", 20}}}}));
  const Brush* after = lib.brushById("pencil-hb");
  EXPECT_EQ(after->size, 20);
  EXPECT_EQ(after->grain, "paper");  // everything else is the built-in's
  // Memoised: the same record until the override changes again.
  EXPECT_EQ(lib.brushById("pencil-hb"), after);
  ASSERT_TRUE(lib.setBrushProp("pencil-hb", "flow", 40).ok());
  EXPECT_EQ(lib.settings()["over"]["pencil-hb"], (Json{{"size", 20}, {"flow", 40}}));
  EXPECT_EQ(lib.brushById("pencil-hb")->size, 20);

  ASSERT_TRUE(lib.resetBrush("pencil-hb").ok());
  EXPECT_EQ(*lib.brushById("pencil-hb"), KBRUSHES[0]);
  EXPECT_TRUE(lib.settings()["over"].empty());
}

TEST(BrushLibrary, RefusedEditsChangeNothing) {
  BrushLibrary lib;
  const struct { const char* id; const char* field; Json value; } cases[] = {
      {"pencil-hb", "size", "huge"}, {"pencil-hb", "kind", "laser"}, {"pencil-hb", "id", "x"},
      {"pencil-hb", "cat", "ink"},   {"pencil-hb", "wobble", 3},     {"no-such", "size", 3},
  };
  // Each edit is refused: a non-numeric size, an unknown kind, the protected id and cat fields, an
  // unknown field, and a brush id that does not exist.
  for (const auto& c : cases) EXPECT_FALSE(lib.setBrushProp(c.id, c.field, c.value).ok()) << c.field;
  EXPECT_TRUE(lib.settings()["over"].empty());
  EXPECT_EQ(*lib.brushById("pencil-hb"), KBRUSHES[0]);
}

TEST(BrushLibrary, SettingsAreNormalisedOnTheWayIn) {
  BrushLibrary lib;
  lib.setSettings(Json{{"kbrush", "gpen"}, {"keraser", 7}},
                  Json::parse(R"({"gpen":{"size":1e9,"count":"x"},"nope":{"size":3},"maru":{},"fineliner":{"flow":"5"}})"));
  // The expected settings show the normalisation: size 1e9 clamps to 1000, the bad count and the
  // empty maru entry vanish, the unknown brush nope is dropped, the string "5" becomes 5, and the
  // numeric keraser choice is not kept.
  EXPECT_EQ(lib.settings(), Json::parse(R"({"brushFor":{"kbrush":"gpen"},"over":{"gpen":{"size":1000},"fineliner":{"flow":5}}})"));
  EXPECT_EQ(lib.brushNow("kbrush").id, "gpen");
  EXPECT_EQ(lib.brushNow("kbrush").size, 1000);
  EXPECT_EQ(lib.brushNow("keraser").id, "eraser-soft");  // not a text: the default
  EXPECT_EQ(lib.brushNow("ksmudge").id, "smudge-soft");
  EXPECT_EQ(lib.brushNow("dropper").id, "pencil-hb");    // not a brush tool: the first built-in
  lib.setSettings(Json{{"kbrush", "my-gone"}}, Json::object());
  // A choice naming a brush the library does not have falls back to pencil-hb.
  EXPECT_EQ(lib.brushNow("kbrush").id, "pencil-hb");
}

TEST(BrushLibrary, LoadingPersonalBrushes) {
  BrushLibrary lib;
  EventQueue events;
  const Json defs = Json::parse(R"([
    {"id":"my-b","name":"Second","added":20,"size":5000,"cat":"ink","builtin":true},
    {"id":"pencil-hb","name":"Impostor","added":10},
    {"id":"my-b","name":"Duplicate"},
    {"name":"No id"},
    "not a record"
  ])");
  // The second argument supplies ids by position for records without a usable one: the impostor
  // pencil-hb becomes my-f2 instead of replacing the built-in, the duplicate my-b gets null and is
  // not loaded, and the idless record and the plain string load as my-f4 and my-f5.
  const Json ids = lib.loadMyBrushes(defs, {"f1", "f2", "f3", "f4", "f5"}, events);
  EXPECT_EQ(ids, Json::parse(R"(["my-b","my-f2",null,"my-f4","my-f5"])"));
  EXPECT_EQ(names(events.drain()), std::vector<std::string>{"kbrushes"});
  // Sorted by `added` (absent counts as 0); the built-in keeps its id.
  std::vector<std::string> order;
  for (const Brush& b : lib.myBrushes()) order.push_back(b.id);
  // added is 0 for my-f4 and my-f5, 10 for my-f2 and 20 for my-b; the tie keeps the order the
  // records came in.
  EXPECT_EQ(order, (std::vector<std::string>{"my-f4", "my-f5", "my-f2", "my-b"}));
  const Brush* b = lib.brushById("my-b");
  // Size 5000 clamps to 1000, and cat and builtin become mine and false whatever the record said.
  EXPECT_EQ(b->size, 1000);
  EXPECT_EQ(b->cat, "mine");
  EXPECT_FALSE(b->builtin);
  EXPECT_EQ(lib.brushById("pencil-hb")->name, "HB Pencil");
  EXPECT_EQ(lib.allBrushes().size(), 49u + 4u);
  // The 49 built-ins come first, then personal brushes in sorted order, so index 49 is my-f4.
  EXPECT_EQ(lib.allBrushes()[49]->id, "my-f4");
}

TEST(BrushLibrary, AddAndEditAPersonalBrush) {
  BrushLibrary lib;
  EventQueue events;
  // The id is my- plus the given key, not the record's own id; 12.6 rounds to 13 and added is the
  // given 1000.
  auto made = lib.addMyBrush(Json{{"name", "Mine"}, {"size", 12.6}, {"id", "chosen"}}, "L1x", 1000, events);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value().id, "my-L1x");
  EXPECT_EQ(made.value().size, 13);
  EXPECT_EQ(made.value().added, 1000);
  auto second = lib.addMyBrush(Json::object(), "L2y", 1000, events);
  // A second brush added at the same time gets 1001, so the two do not tie.
  EXPECT_EQ(second.value().added, 1001);
  EXPECT_FALSE(lib.addMyBrush(Json::object(), "L2y", 1000, events).ok());  // id taken
  EXPECT_EQ(events.size(), 2u);

  auto change = lib.setBrushProp("my-L1x", "spacing", 0);
  ASSERT_TRUE(change.ok());
  EXPECT_FALSE(change.value().builtin);
  // Editing a personal brush rewrites its whole record, id included, with spacing 0 raised to 1,
  // and adds no override entry.
  EXPECT_EQ(change.value().record["spacing"], 1);
  EXPECT_EQ(change.value().record["id"], "my-L1x");
  EXPECT_EQ(lib.brushById("my-L1x")->spacing, 1);
  EXPECT_TRUE(lib.settings()["over"].empty());
}

TEST(BrushLibrary, DeletingKeepsTipsStillInUseAndReassignsTools) {
  BrushLibrary lib;
  EventQueue events;
  // my-a uses shared and alone in tipIds, byOverride as its tip and dualOnly as its second tip;
  // my-b also uses shared, and the gpen override below names byOverride.
  for (const char* id : {"shared", "alone", "byOverride", "dualOnly"}) ASSERT_TRUE(lib.addTip(id, smallTip()).ok());
  lib.loadMyBrushes(Json::parse(R"([
    {"id":"my-a","tipIds":["my:shared","my:alone"],"tip":"my:byOverride","dual":{"tip":"my:dualOnly"}},
    {"id":"my-b","tip":"my:shared"}
  ])"),
                    {}, events);
  lib.setSettings(Json{{"kbrush", "my-a"}, {"keraser", "my-a"}, {"ksmudge", "my-b"}}, Json::object());
  ASSERT_TRUE(lib.setBrushProp("gpen", "tip", "my:byOverride").ok());
  events.drain();

  auto dropped = lib.deleteMyBrush("my-a", events);
  ASSERT_TRUE(dropped.ok());
  // Deleting my-a drops only the tips no other brush or override still names, returned without the
  // my: prefix.
  EXPECT_EQ(dropped.value(), (std::vector<std::string>{"alone", "dualOnly"}));
  EXPECT_TRUE(lib.tipById("my:shared").has_value());
  EXPECT_TRUE(lib.tipById("my:byOverride").has_value());
  EXPECT_FALSE(lib.tipById("my:alone").has_value());
  // Tools that chose my-a go back to their defaults, while ksmudge keeps my-b.
  EXPECT_EQ(lib.settings()["brushFor"], (Json{{"kbrush", "pencil-hb"}, {"keraser", "eraser-soft"}, {"ksmudge", "my-b"}}));
  EXPECT_EQ(names(events.drain()), std::vector<std::string>{"kbrushes"});
  EXPECT_EQ(lib.brushById("my-a"), nullptr);
  EXPECT_FALSE(lib.deleteMyBrush("my-a", events).ok());
  EXPECT_FALSE(lib.deleteMyBrush("pencil-hb", events).ok());
}

TEST(BrushLibrary, TipsResolveWithFallbacks) {
  BrushLibrary lib;
  ASSERT_TRUE(lib.addTip("pic", smallTip()).ok());
  EXPECT_FALSE(lib.addTip("", smallTip()).ok());
  Brush b = BRUSH_BASE;
  EXPECT_TRUE(lib.tipCanvases(b).empty());  // round: the round tip of its hardness
  b.tip = "pencil";
  ASSERT_EQ(lib.tipCanvases(b).size(), 1u);
  EXPECT_EQ(lib.tipCanvases(b)[0].width(), 64);
  // Only missing pictures among tipIds: the brush's own tip draws.
  b.tipIds = {"my:missing", "my:gone"};
  EXPECT_EQ(lib.tipCanvases(b)[0].width(), 64);
  b.tipIds = {"my:missing", "my:pic", "dot"};
  // Entries of tipIds that resolve are kept and the missing one is skipped, so my:pic and the
  // built-in dot give two canvases.
  EXPECT_EQ(lib.tipCanvases(b).size(), 2u);
  b.tip = "round";
  b.tipIds = {"my:missing"};
  EXPECT_TRUE(lib.tipCanvases(b).empty());
  // Generated once: the same pixels (shared bands) every time.
  EXPECT_TRUE(lib.tipById("chalk")->sharesStorageWith(*lib.tipById("chalk")));
  EXPECT_FALSE(lib.tipById("").has_value());
  EXPECT_FALSE(lib.tipById("my:").has_value());
}

TEST(BrushLibrary, GrainsAndSecondTips) {
  BrushLibrary lib;
  Brush b = KBRUSHES[0];  // paper grain at depth 70
  auto raw = lib.grainCanvas(b);
  auto deep = lib.grainFor(b);
  ASSERT_TRUE(raw && deep);
  EXPECT_EQ(deep->width(), 256);
  // grainFor applies the brush's depth to the raw grain, and the deepened alpha at the first pixel
  // must be no lower than the raw one.
  EXPECT_GE(deep->row(0)[3], raw->row(0)[3]);
  EXPECT_TRUE(lib.grainFor(b)->sharesStorageWith(*deep));  // cached per (grain, depth)
  b.grainDepth = 0;
  EXPECT_FALSE(lib.grainFor(b).has_value());
  b.grainDepth = 50;
  b.grain = "my:missing";
  EXPECT_FALSE(lib.grainFor(b).has_value());
  ASSERT_TRUE(lib.addGrain("mine", smallTip()).ok());
  b.grain = "my:mine";
  EXPECT_EQ(lib.grainFor(b)->width(), 4);

  Brush charcoal = *lib.brushById("charcoal");
  EXPECT_EQ(lib.dualTipFor(charcoal)->width(), 96);  // the chalk tip
  charcoal.dual->tip = "my:missing";
  EXPECT_FALSE(lib.dualTipFor(charcoal).has_value());
  charcoal.dual.reset();
  EXPECT_FALSE(lib.dualTipFor(charcoal).has_value());
}

// A stored picture larger than strokes use (another build, an import) is scaled down once when
// it is registered, keeping its shape; smaller ones are kept as they are.
TEST(BrushLibrary, PersonalTipsAndGrainsAreBoundedWhenAdded) {
  BrushLibrary lib;
  struct Case {
    int w, h;
    bool grain;
    int expectW, expectH;
  } cases[] = {{2000, 1000, false, 256, 128}, {300, 900, true, 171, 512}, {100, 40, false, 100, 40}, {600, 600, true, 512, 512}};
  for (const Case& c : cases) {
    Surface pic = Surface::make(c.w, c.h).value();
    ASSERT_TRUE(pic.beginWrite(0, c.h).ok());
    for (int y = 0; y < c.h; ++y) std::memset(pic.writableRow(y), 255, std::size_t(c.w) * 4);
    Brush b = BRUSH_BASE;
    b.grainDepth = 100;
    if (c.grain) {
      ASSERT_TRUE(lib.addGrain("g", pic).ok());
      b.grain = "my:g";
    } else {
      ASSERT_TRUE(lib.addTip("t", pic).ok());
      b.tip = "my:t";
    }
    const Surface got = c.grain ? *lib.grainCanvas(b) : lib.tipCanvases(b).at(0);
    EXPECT_EQ(got.width(), c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(got.height(), c.expectH) << c.w << "x" << c.h;
    // The picture is fully opaque, so the scaled centre pixel must keep alpha 255.
    EXPECT_EQ(got.row(got.height() / 2)[got.width() / 2 * 4 + 3], 255);
  }
}

TEST(BrushLibrary, AStoredPictureNamingAHugeSizeIsRefusedBeforeDecoding) {
  const auto png = [](int w, int h) {
    Bytes bytes = encodePng(Surface::make(w, h).value(), PngLevel::Fast).value();
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
  };
  EXPECT_TRUE(decodeStoredMask(png(kMaxStoredMaskSide, 1)).ok());
  // A width one past kMaxStoredMaskSide and a 20000 px height both get the size message; three
  // junk bytes fail as well.
  for (const auto& bytes : {png(kMaxStoredMaskSide + 1, 1), png(1, 20000)}) {
    auto refused = decodeStoredMask(bytes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The picture is too large for a tip or grain");
  }
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(decodeStoredMask(junk).ok());
}

TEST(BrushLibrary, RoundTipsAreCachedPerStep) {
  BrushLibrary lib;
  auto big = lib.roundTip(83, 700);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value().width(), 512);
  // Hardness 83 at size 700 gives a 512 px tip that shares storage with hardness 85 at size 512,
  // so both requests land on one cached entry, and size 5 gets an 8 px tip.
  EXPECT_TRUE(big.value().sharesStorageWith(lib.roundTip(85, 512).value()));
  EXPECT_EQ(lib.roundTip(50, 5).value().width(), 8);
  Brush sumi = *lib.brushById("sumi");
  sumi.dual->tip = "round";
  // A second tip named round resolves to the same cached surface as roundTip at hardness 60 and
  // size 64.
  EXPECT_TRUE(lib.dualTipFor(sumi)->sharesStorageWith(lib.roundTip(60, 64).value()));
}

}  // namespace
}  // namespace kindra
