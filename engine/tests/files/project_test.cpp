/*
 * Tests writing and reading project archives. projectBlob turns a Document into a zip holding
 * project.json, pixel entries and a thumbnail, and readProject turns such a zip back into a
 * Document or into a message naming the file. The helpers inspect archives from outside, through
 * minizip listings, Python's zipfile and the parsed manifest. They also build archives by hand
 * with ZipWriter or minizip, so tests can feed old, malformed or oversized manifests. Most cases
 * build a fresh Fixture, and later tests cover limits enforced before decoding, save tokens
 * against history, redraw marks and encoder failures.
 */
#include "files/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "files/png.h"
#include "files/zip.h"
#include "model/tree.h"
#include "support/pixels.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "base/events.h"
#include "model/composite.h"
#include "model/history.h"

namespace kindra {
namespace {

using test::readAll;

// Owns an App and a new document of the given size named "Study". The .value() call assumes newDoc
// succeeds.
struct Fixture {
  App app;
  std::unique_ptr<Document> doc;
  explicit Fixture(int w = 64, int h = 48) {
    NewDocOptions o;
    o.w = w, o.h = h;
    o.name = "Study";
    doc = newDoc(app, o).value();
  }
};

// Writes into gtest's temporary folder. A later call with the same name overwrites the earlier
// file.
std::string saveTo(const Bytes& bytes, const std::string& name) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Every entry in archive order with its method, folders included, as minizip lists them.
std::vector<std::pair<std::string, int>> listing(const Bytes& bytes) {
  // minizip reads from a path, so the bytes go to a file first.
  const std::string path = saveTo(bytes, "listing.zip");
  std::vector<std::pair<std::string, int>> out;
  unzFile z = unzOpen64(path.c_str());
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    unz_file_info64 info{};
    char name[512];
    // The method comes from the entry's record, and 0 means stored, without compression.
    unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    out.emplace_back(name, int(info.compression_method));
  }
  unzClose(z);
  return out;
}

// Python's zipfile as an outside judge of the archive (skipped where Python is missing).
void expectPythonAccepts(const Bytes& bytes) {
  // The first call only checks that python3 runs at all. Without it the test is skipped instead of
  // failed.
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  const std::string path = saveTo(bytes, "python-check.gpell");
  // testzip reads every member and returns the first one whose CRC is wrong, or None. The exit
  // code is 0 only when every CRC matched.
  const std::string cmd = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "sys.exit(1 if z.testzip() is not None else 0)\" " + path;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

Value manifestOf(const Bytes& bytes) {
  auto zip = ZipReader::open(bytes);
  auto json = zip.value().read("project.json");
  return parseJson(std::string_view(reinterpret_cast<const char*>(json.value().data()), json.value().size())).value();
}

// Keys come back in stored order, which the tests compare against the expected member order.
std::vector<std::string> keys(const Value& v) {
  std::vector<std::string> out;
  for (const auto& [k, item] : v.fields()) out.push_back(k);
  return out;
}

// Entries are written in the order given. A failed add marks the test failed but building goes on.
Bytes archiveOf(const std::vector<std::pair<std::string, std::string>>& files) {
  ZipWriter w;
  for (const auto& [name, data] : files)
    EXPECT_TRUE(w.addFile(name, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}).ok());
  return w.finish().value();
}

std::string pngOf(const Surface& s) {
  auto png = encodePng(s);
  return std::string(reinterpret_cast<const char*>(png.value().data()), png.value().size());
}

TEST(Project, SingleEmptyLayerWritesExactlyItsEntriesInManifestOrder) {
  Fixture f;
  // A new document holds one layer, and its id names that layer's pixel entry.
  const std::string id = f.doc->root.children[0].id;
  auto blob = projectBlob(f.app, *f.doc);
  ASSERT_TRUE(blob.ok()) << blob.error();
  // Every entry is stored with method 0. The "px/" folder is an entry of its own, placed between
  // the manifest and the pixels.
  const std::vector<std::pair<std::string, int>> want = {
      {"project.json", 0}, {"px/", 0}, {"px/" + id + ".png", 0}, {"thumbnail.png", 0}};
  EXPECT_EQ(listing(blob.value()), want);

  const Value m = manifestOf(blob.value());
  // The comparison is on order as well as names, so members must be written in exactly this
  // sequence.
  EXPECT_EQ(keys(m), (std::vector<std::string>{"app", "version", "w", "h", "dpi", "mode", "name", "guides", "comps",
                                               "active", "root"}));
  const Value& layer = m.get("root")->get("children")->items()[0];
  EXPECT_EQ(keys(layer), (std::vector<std::string>{"id", "type", "name", "visible", "opacity", "fill", "blend",
                                                   "locks", "link", "x", "y", "fx", "px"}));
  EXPECT_EQ(*m.get("app"), Value("Gloam Pell"));
  EXPECT_EQ(*m.get("version"), Value(2));
  EXPECT_EQ(*layer.get("px"), Value("px/" + id + ".png"));

  auto back = readProject(f.app, blob.value(), "Study.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value()->root.children.at(0).id, id);
  EXPECT_EQ(back.value()->name, "Study");
  EXPECT_EQ(*back.value()->active, id);
  // A freshly opened document starts clean.
  EXPECT_FALSE(back.value()->dirty);

  // The thumbnail is the composite fitted into 512: never enlarged.
  auto zip = ZipReader::open(blob.value());
  auto thumb = decodePng(zip.value().read("thumbnail.png").value());
  EXPECT_EQ(thumb.value().width(), 64);
  EXPECT_EQ(thumb.value().height(), 48);
  expectPythonAccepts(blob.value());
}

// Every alpha 1…254 under varied colours, so premultiplying anywhere would show.
Surface translucent(int w, int h) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    // n is the pixel index. Pixel 0 gets alpha 1, pixel 253 gets 254, and pixel 254 wraps back to
    // 1, so no pixel is ever fully clear or fully opaque.
    const std::size_t n = i / 4;
    px[i] = std::uint8_t(n * 7), px[i + 1] = std::uint8_t(n * 13), px[i + 2] = std::uint8_t(255 - n);
    px[i + 3] = std::uint8_t(1 + n % 254);
  }
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

TEST(Project, NestedGroupsMasksAndTranslucentPixelsRoundTripExactly) {
  Fixture f;
  f.doc->root.children.reserve(4);  // `base` stays valid while siblings are added
  Layer& base = f.doc->root.children[0];
  base.canvas = translucent(64, 48);
  // A fractional offset must survive the trip unrounded.
  base.x = -3, base.y = 5.5;
  base.opacity = 0.25, base.fill = 0.5, base.blend = "multiply";
  base.locks.position = true, base.link = "K1", base.clip = true, base.alphaLock = true, base.hold = 3;
  Value shadow = Value::object();
  shadow.set("on", true);
  shadow.set("blur", 4);
  base.fx.set("shadow", shadow);
  Mask mask;
  mask.canvas = translucent(20, 10);
  // The mask is smaller than the layer and has its own offset and flags, all of which must come
  // back.
  mask.x = 4, mask.y = 6, mask.enabled = false, mask.linked = false, mask.bg = kMaskRevealOutside;
  base.mask = mask;
  // extra holds members the reader did not recognise, here an array of mixed types.
  base.extra.set("futureField", Value(Value::Array{1, "two"}));

  Layer inner = newLayer(f.app, LayerKind::Group);
  inner.expanded = false, inner.passThrough = true;
  Layer leaf = newLayer(f.app, LayerKind::Raster);
  leaf.canvas = translucent(9, 7);
  inner.children.push_back(leaf);
  Layer outer = newLayer(f.app, LayerKind::Group);
  outer.expanded = true, outer.passThrough = false;
  Layer top = newLayer(f.app, LayerKind::Raster);
  top.canvas = translucent(5, 5);
  // Children are listed bottom first: inner, then top.
  outer.children = {inner, top};
  Layer vec = newLayer(f.app, LayerKind::Vector);
  vec.vector = Value::object();
  vec.vector->set("paths", Value::array());
  Layer filt = newLayer(f.app, LayerKind::Filter);
  filt.filter = Value::object();
  filt.filter->set("key", "blur");
  filt.filter->set("vals", Value::array());
  f.doc->root.children.push_back(outer);
  f.doc->root.children.push_back(vec);
  f.doc->root.children.push_back(filt);
  f.doc->guides.h = {10, 20.5};
  f.doc->guides.v = {3};
  LayerComp comp;
  comp.name = "A";
  // Comp states are keyed by layer id, so the id must stay stable across the round trip.
  comp.state[base.id] = CompLayerState{false, 1, 2, 0.5, {{"shadow", true}}};
  f.doc->comps = {comp};
  f.doc->extra.set("later", "kept");

  auto blob = projectBlob(f.app, *f.doc);
  ASSERT_TRUE(blob.ok()) << blob.error();
  auto back = readProject(f.app, blob.value(), "x.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  Document& d = *back.value();

  const Layer& b = d.root.children.at(0);
  // Translucent pixels are compared byte for byte.
  EXPECT_EQ(readAll(*b.canvas), readAll(*base.canvas));
  EXPECT_EQ(b.x, -3);
  EXPECT_EQ(b.y, 5.5);
  EXPECT_EQ(b.opacity, 0.25);
  EXPECT_EQ(b.fill, 0.5);
  EXPECT_EQ(b.blend, "multiply");
  EXPECT_EQ(b.locks, base.locks);
  EXPECT_EQ(b.link, base.link);
  EXPECT_EQ(b.clip, true);
  EXPECT_EQ(b.alphaLock, true);
  EXPECT_EQ(b.hold, 3);
  EXPECT_EQ(b.fx, base.fx);
  EXPECT_EQ(b.extra, base.extra);
  ASSERT_TRUE(b.mask);
  EXPECT_EQ(readAll(*b.mask->canvas), readAll(*mask.canvas));
  EXPECT_EQ(b.mask->x, 4);
  EXPECT_EQ(b.mask->enabled, false);
  EXPECT_EQ(b.mask->linked, false);
  EXPECT_EQ(b.mask->bg, kMaskRevealOutside);

  // outer was pushed right after base, so it sits at index 1, with vec at 2 and filt at 3.
  const Layer& o = d.root.children.at(1);
  ASSERT_TRUE(o.isGroup());
  EXPECT_EQ(o.passThrough, false);
  EXPECT_EQ(o.expanded, true);
  ASSERT_EQ(o.children.size(), 2u);
  EXPECT_EQ(o.children[0].id, inner.id);  // bottom first
  EXPECT_EQ(o.children[0].expanded, false);
  EXPECT_EQ(o.children[0].passThrough, true);
  EXPECT_EQ(readAll(*o.children[0].children.at(0).canvas), readAll(*leaf.canvas));
  EXPECT_EQ(o.children[1].id, top.id);
  EXPECT_EQ(d.root.children.at(2).vector, vec.vector);
  EXPECT_EQ(d.root.children.at(3).filter, filt.filter);
  EXPECT_EQ(d.guides, f.doc->guides);
  EXPECT_EQ(d.comps, f.doc->comps);
  EXPECT_EQ(d.extra, f.doc->extra);

  // Saving the reopened document writes the same manifest.
  auto again = projectBlob(f.app, d);
  ASSERT_TRUE(again.ok());
  // Comparing the serialised JSON text checks both the content and the member order.
  EXPECT_EQ(toJson(manifestOf(again.value())), toJson(manifestOf(blob.value())));
  expectPythonAccepts(blob.value());
}

TEST(Project, OldManifestWithMissingMembersOpensWithDefaults) {
  // A version-1 manifest without dpi, guides, comps, fill or locks. Its active names no layer, and
  // it carries an unknown top-level member.
  const std::string manifest =
      R"({"app":"Gloam Pell","version":1,"w":30,"h":20,"active":"nope","unknownTop":{"a":1},)"
      R"("root":{"id":"root","type":"group","children":[)"
      R"({"id":"a1","type":"raster","name":"Under","px":"px/a1.png"},)"
      R"({"id":"g1","type":"group","name":"G","children":[{"id":"b2","type":"raster","name":"Inside"}]}]}})";
  const Bytes zip = archiveOf({{"project.json", manifest}, {"px/a1.png", pngOf(translucent(3, 2))}});
  Fixture f;
  auto opened = readProject(f.app, zip, "Old sketch.gpell");
  ASSERT_TRUE(opened.ok()) << opened.error();
  Document& d = *opened.value();
  // The document name is the file name with ".gpell" dropped.
  EXPECT_EQ(d.name, "Old sketch");
  EXPECT_EQ(d.w, 30);
  // Missing members take defaults, for example dpi 300 and fill 1.
  EXPECT_EQ(d.dpi, 300);
  EXPECT_TRUE(d.guides.h.empty() && d.guides.v.empty() && d.comps.empty());
  const Layer& a = d.root.children.at(0);
  EXPECT_EQ(a.fill, 1);
  EXPECT_EQ(a.locks, Locks{});
  EXPECT_EQ(a.fx, Value::object());
  EXPECT_FALSE(a.clip.value_or(false));
  EXPECT_EQ(a.canvas->width(), 3);
  EXPECT_FALSE(d.root.children.at(1).children.at(0).canvas);  // no px: a layer without pixels
  // "nope" names no layer: the topmost, inside the topmost group.
  EXPECT_EQ(d.active, "b2");
  // The selection holds only the fallback active layer.
  EXPECT_EQ(d.selected, std::set<std::string>{"b2"});
  EXPECT_FALSE(d.sel);
  // The unknown member is kept verbatim in the document's extra.
  EXPECT_EQ(toJson(*d.extra.get("unknownTop")), R"({"a":1})");
}

TEST(Project, SelectionIsWrittenOnlyWhenThereIsOne) {
  Fixture f(8, 6);
  auto none = projectBlob(f.app, *f.doc);
  // Without a selection there is neither a "sel" member nor a sel.png entry.
  EXPECT_FALSE(manifestOf(none.value()).get("sel"));
  EXPECT_FALSE(ZipReader::open(none.value()).value().has("sel.png"));

  auto sel = std::make_shared<Selection>();
  // The mask comes from translucent, so none of its pixels is fully clear.
  sel->mask = translucent(8, 6);
  sel->bounds = Rect{0, 0, 8, 6};
  f.doc->sel = sel;
  auto with = projectBlob(f.app, *f.doc);
  EXPECT_EQ(*manifestOf(with.value()).get("sel"), Value("sel.png"));
  auto back = readProject(f.app, with.value(), "s.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back.value()->sel);
  EXPECT_EQ(readAll(*back.value()->sel->mask), readAll(*sel->mask));

  // An all-transparent selection picture reads as no selection.
  sel->mask = Surface::make(8, 6).value();
  auto empty = readProject(f.app, projectBlob(f.app, *f.doc).value(), "s.gpell");
  EXPECT_FALSE(empty.value()->sel);
}

TEST(Project, LayerIdsThatCannotBeEntryNamesGetFreshOnesAndReferencesFollow) {
  // The ids are a duplicate ok1, a path-like ../x, "root" reused as a layer id, and a plain L7.
  // The active layer and one comp state both name ../x.
  const std::string manifest =
      R"({"w":4,"h":4,"active":"../x","comps":[{"name":"c","state":{"../x":{"v":false},"ok1":{"v":true}}}],)"
      R"("root":{"id":"root","type":"group","children":[)"
      R"({"id":"ok1","type":"raster"},{"id":"ok1","type":"raster"},{"id":"../x","type":"raster"},)"
      R"({"id":"root","type":"raster"},{"id":"L7","type":"raster"}]}})";
  Fixture f;
  auto opened = readProject(f.app, archiveOf({{"project.json", manifest}}), "ids.gpell");
  ASSERT_TRUE(opened.ok()) << opened.error();
  Document& d = *opened.value();
  std::set<std::string> ids;
  for (const Layer& L : d.root.children) {
    EXPECT_TRUE(ids.insert(L.id).second) << L.id;
    // find_first_not_of returns 0 only when the first character is outside the set, so any other
    // result means it starts with a letter or digit.
    EXPECT_NE(L.id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
              0u);
    EXPECT_EQ(L.id.find('/'), std::string::npos);
  }
  EXPECT_EQ(d.root.children[0].id, "ok1");  // the first keeps its id
  // children[2] held "../x", and its new id must replace that name in active and in the comp
  // state.
  const std::string renamed = d.root.children[2].id;
  EXPECT_EQ(d.active, renamed);
  EXPECT_FALSE(d.comps[0].state.at(renamed).v);
  EXPECT_TRUE(d.comps[0].state.at("ok1").v);
  // L7 is valid and unique, so it keeps its id.
  EXPECT_EQ(d.root.children[4].id, "L7");
  // Layers made afterwards never collide with ids that came from the file.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(ids.contains(newLayer(f.app, LayerKind::Raster).id));
}

TEST(Project, BrokenArchivesFailWithTheFileNameAndReason) {
  std::string deep = R"({"id":"g","type":"group","children":[]})";
  // Each pass wraps the current group in another, named g0, g1 and so on, outermost last. That
  // nests kMaxGroupDepth + 2 groups above the innermost one.
  for (int i = 0; i < kMaxGroupDepth + 2; ++i) deep = R"({"id":"g)" + std::to_string(i) + R"(","type":"group","children":[)" + deep + "]}";
  // Starts with the PNG signature, but no valid chunk follows.
  const std::string badPng = "\x89PNG\r\n\x1a\n not really";
  struct Case {
    const char* what;
    Bytes zip;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"no manifest", archiveOf({{"thumbnail.png", pngOf(translucent(2, 2))}}),
                   "Could not open a.gpell: the archive holds no project.json"});
  cases.push_back({"malformed JSON", archiveOf({{"project.json", "{\"w\":"}}),
                   "Could not open a.gpell: project.json: malformed JSON"});
  cases.push_back({"too large", archiveOf({{"project.json", R"({"w":30001,"h":5})"}}),
                   "Could not open a.gpell: its size is outside what a document may have"});
  cases.push_back({"area over the cap", archiveOf({{"project.json", R"({"w":30000,"h":30000})"}}),
                   "Could not open a.gpell: its size is outside what a document may have"});
  cases.push_back({"deep nesting", archiveOf({{"project.json", R"({"w":4,"h":4,"root":)" + deep + "}"}}),
                   "Could not open a.gpell: its groups nest too deeply"});
  cases.push_back({"bad picture",
                   archiveOf({{"project.json", R"({"w":4,"h":4,"root":{"children":[{"id":"a","px":"px/a.png"}]}})"},
                              {"px/a.png", badPng}}),
                   ""});
  cases.push_back({"unknown kind", archiveOf({{"project.json", R"({"w":4,"h":4,"root":{"children":[{"type":"x"}]}})"}}),
                   "Could not open a.gpell: unknown layer type \"x\""});
  for (Case& c : cases) {
    Fixture f;
    auto r = readProject(f.app, c.zip, "a.gpell");
    ASSERT_FALSE(r.ok()) << c.what;
    // rfind(text, 0) == 0 tests whether the message starts with text.
    if (c.error.empty()) EXPECT_EQ(r.error().rfind("Could not open a.gpell: \"px/a.png\": ", 0), 0u) << r.error();
    else EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

// A one-entry archive deflated by minizip, as other programs write them.
std::vector<std::uint8_t> deflatedArchive(const std::string& name, const std::string& data) {
  // minizip writes to a file, and the whole file is read back as the archive.
  const std::string path = ::testing::TempDir() + "/deflated.gpell";
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  // The data is deflated at zlib's level 9, unlike the stored entries ZipWriter produces.
  EXPECT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0), ZIP_OK);
  EXPECT_EQ(zipWriteInFileInZip(z, data.data(), unsigned(data.size())), ZIP_OK);
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `count` empty records, comma separated.
std::string emptyRecords(std::size_t count) {
  std::string out;
  // Three characters per record: "{}" plus a comma.
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) out += i ? ",{}" : "{}";
  return out;
}

TEST(Project, LayerBombIsRefusedWhileItsManifestIsOnlyBeingCounted) {
  // Three million empty layers: 9 MB of manifest, about 9 KB once deflated. Building them would
  // take gigabytes; the refusal comes from the counting pass, before any record or layer exists.
  const std::string manifest = R"({"w":10,"h":10,"root":{"children":[)" + emptyRecords(3'000'000) + "]}}";
  const auto bomb = deflatedArchive("project.json", manifest);
  // 16u << 10 is 16384 bytes, which confirms that megabytes of manifest fit in a small archive.
  EXPECT_LT(bomb.size(), 16u << 10);
  Fixture f;
  auto r = readProject(f.app, bomb, "bomb.gpell");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not open bomb.gpell: it holds too many layers.");
}

// The signature and a header declaring w × h RGBA pixels, and nothing after: enough for the size
// check, a damaged picture to the decoder.
std::string pngClaiming(std::uint32_t w, std::uint32_t h) {
  // The string is built with an explicit length because the literal holds NUL bytes that would
  // otherwise end it. It gives length 13, then chunk type IHDR.
  std::string out = std::string("\x89PNG\r\n\x1a\n") + std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
  // Bit depth 8 and colour type 6 (RGBA), then the remaining header bytes and four checksum bytes,
  // all zero.
  return out + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
}

// `count` layers whose pixels are the entry `src`, comma separated.
std::string layersShowing(const std::string& src, std::size_t count) {
  std::string out;
  // The records carry only "px". The shared-picture test below shows that such records still open
  // as layers.
  for (std::size_t i = 0; i < count; ++i) out += std::string(i ? "," : "") + R"({"px":")" + src + R"("})";
  return out;
}

TEST(Project, PicturesTooLargeToHoldTogetherAreRefusedBeforeAnyIsDecoded) {
  // Each entry declares 16000 × 16000 pixels, a GiB of RGBA: two fit, three do not. Memory counts
  // a distinct entry once; its placements, each drawn by every composite, may reach 8 GiB.
  const std::string big = pngClaiming(16000, 16000);
  const std::string tooLarge = "Could not open a.gpell: its pictures are too large to open together.";
  const std::string damagedA = "Could not open a.gpell: \"px/a.png\": ";
  const struct {
    const char* what;
    std::string manifest;
    // A reference, so the loop can tell by address whether the exact tooLarge text is wanted.
    const std::string& error;  // exact, or the start of a damaged picture's message
  } cases[] = {
      {"three layers", R"({"w":4,"h":4,"root":{"children":[)" + layersShowing("px/a.png", 1) + "," +
                           layersShowing("px/b.png", 1) + "," + layersShowing("px/c.png", 1) + "]}}",
       tooLarge},
      {"a mask and an erase memory",
       R"({"w":4,"h":4,"root":{"children":[{"px":"px/a.png","mask":{"src":"px/b.png"},"orig":{"src":"px/c.png"}}]}})",
       tooLarge},
      {"inside a group", R"({"w":4,"h":4,"root":{"children":[{"px":"px/a.png"},{"type":"group","children":[)" +
                             layersShowing("px/b.png", 1) + "," + layersShowing("px/c.png", 1) + "]}]}}",
       tooLarge},
      // Shared, one picture costs its memory once, but every layer naming it is drawn.
      {"one entry named by 9000 layers",
       R"({"w":4,"h":4,"root":{"children":[)" + layersShowing("px/a.png", 9000) + "]}}", tooLarge},
      {"one entry named by seven layers, and a selection",
       R"({"w":4,"h":4,"sel":"px/b.png","root":{"children":[)" + layersShowing("px/a.png", 7) + "]}}", damagedA},
  };
  for (const auto& c : cases) {
    const Bytes zip = archiveOf({{"project.json", c.manifest}, {"px/a.png", big}, {"px/b.png", big}, {"px/c.png", big}});
    Fixture f;
    auto r = readProject(f.app, zip, "a.gpell");
    ASSERT_FALSE(r.ok()) << c.what;
    // The address comparison picks an exact match for tooLarge and a prefix match for everything
    // else.
    if (&c.error == &tooLarge) EXPECT_EQ(r.error(), tooLarge) << c.what;
    else EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.what << ": " << r.error();
  }
}

TEST(Project, PictureNamedByManyRecordsIsDecodedOnceAndShared) {
  const Surface pixels = translucent(5, 3);
  // The first record uses p.png for both its pixels and its mask, and 500 more layers follow.
  const std::string manifest = R"({"w":8,"h":8,"root":{"children":[{"px":"p.png","mask":{"src":"p.png"}},)" +
                               layersShowing("p.png", 500) + "]}}";
  Fixture f;
  auto doc = readProject(f.app, archiveOf({{"project.json", manifest}, {"p.png", pngOf(pixels)}}), "a.gpell");
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::vector<Layer>& layers = doc.value()->root.children;
  ASSERT_EQ(layers.size(), 501u);
  const Surface& first = *layers[0].canvas;
  EXPECT_EQ(readAll(first), readAll(pixels));
  // sharesStorageWith proves that one decoded surface backs the mask and all 501 layers, rather
  // than copies.
  EXPECT_TRUE(layers[0].mask->canvas->sharesStorageWith(first));
  for (const Layer& L : layers) ASSERT_TRUE(L.canvas->sharesStorageWith(first));
}

TEST(Project, LayerLimitCountsEveryLayerOfTheTreeAndNothingElse) {
  const std::size_t cap = kMaxProjectLayers;
  auto tree = [](const std::string& children, const std::string& more = "") {
    return R"({"w":4,"h":4,)" + more + R"("root":{"children":[)" + children + "]}}";
  };
  // A group record holding cap / 2 empty children. It sits next to cap / 2 siblings, so the group
  // itself must be counted as well.
  const std::string group = R"({"type":"group","children":[)" + emptyRecords(cap / 2) + "]}";
  // Lists named "children" outside the tree are not layers.
  const std::string elsewhere = R"("extra":{"children":[)" + emptyRecords(cap + 1) + "]},";
  // A single layer whose fx holds a "children" list.
  const std::string inFx = R"({"fx":{"children":[)" + emptyRecords(cap + 1) + "]}}";
  // Records long enough that the first look at a large manifest does not reach the limit; the
  // count over the whole of it does.
  auto named = [](std::size_t count) {
    std::string out = R"({"name":"a layer with a long name"})";
    for (std::size_t i = 1; i < count; ++i) out += R"(,{"name":"a layer with a long name"})";
    return out;
  };
  const struct {
    const char* what;
    std::string manifest;
    bool opens;
  } cases[] = {
      {"at the limit", tree(emptyRecords(cap)), true},
      {"one past it", tree(emptyRecords(cap + 1)), false},
      {"past it inside a group", tree(group + "," + emptyRecords(cap / 2)), false},
      {"at it in a large manifest", tree(named(cap)), true},
      {"past it in a large manifest", tree(named(cap + 1)), false},
      {"children lists outside the tree", tree(inFx, elsewhere), true},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto r = readProject(f.app, archiveOf({{"project.json", c.manifest}}), "many.gpell");
    if (c.opens) {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), "Could not open many.gpell: it holds too many layers.") << c.what;
    }
  }
  Fixture f;
  auto full = readProject(f.app, archiveOf({{"project.json", tree(emptyRecords(cap))}}), "full.gpell");
  // At the limit every one of the cap layers is actually built.
  EXPECT_EQ(full.value()->root.children.size(), cap);
}

TEST(Project, UnknownMembersByTheHundredThousandAreKeptInOrderAndWrittenBack) {
  // Members this build does not know are kept; a file may hold very many, in a layer and at the
  // top. Reading and writing them stays linear (member-by-member lookups would take hours).
  std::string members;
  // Members u0 … u99999, each with its own index as value.
  for (int i = 0; i < 100000; ++i) members += ",\"u" + std::to_string(i) + "\":" + std::to_string(i);
  // The same members appear at the top and in the single layer.
  const std::string manifest = R"({"w":4,"h":4)" + members + R"(,"root":{"children":[{"id":"a1")" + members + "}]}}";
  Fixture f;
  auto r = readProject(f.app, archiveOf({{"project.json", manifest}}), "u.gpell");
  ASSERT_TRUE(r.ok()) << r.error();
  const Layer& a = r.value()->root.children.at(0);
  ASSERT_EQ(a.extra.fields().size(), 100000u);
  // Order is kept: the last unknown member is still last.
  EXPECT_EQ(a.extra.fields()[99999].first, "u99999");
  EXPECT_EQ(r.value()->extra.fields().size(), 100000u);
  auto blob = projectBlob(f.app, *r.value());
  ASSERT_TRUE(blob.ok()) << blob.error();
  const Value back = manifestOf(blob.value());
  // When written back, the unknown members keep their order and come after the known members.
  EXPECT_EQ(back.fields().back().first, "u99999");
  const Value& layer = back.get("root")->get("children")->items().at(0);
  EXPECT_EQ(layer.fields().back(), (std::pair<std::string, Value>{"u99999", 99999}));
}

TEST(Project, ManifestWithTooManyValuesIsRefused) {
  // kMaxJsonValues zeros. Together with the record, the list and the values of w and h, the count
  // passes the cap.
  std::string zeros = "0";
  // Two characters per ",0", plus room for the first "0".
  zeros.reserve(kMaxJsonValues * 2 + 2);
  for (std::size_t i = 1; i < kMaxJsonValues; ++i) zeros += ",0";
  const std::string manifest = R"({"w":4,"h":4,"list":[)" + zeros + "]}";  // the cap plus the record and list
  Fixture f;
  auto r = readProject(f.app, archiveOf({{"project.json", manifest}}), "v.gpell");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not open v.gpell: project.json: it holds too many values");
}

TEST(Project, FailedOpenLeavesTheAppAndTheFontListAsTheyWere) {
  // Ids that need fresh ones, and a font whose bytes fail their checksum after another was read.
  const std::string manifest =
      R"({"w":4,"h":4,"root":{"children":[{"id":"../x"},{"id":"../y"}]},)"
      R"("fonts":[{"family":"A","src":"fonts/0.font"},{"family":"B","src":"fonts/1.font"}]})";
  Bytes zip = archiveOf({{"project.json", manifest}, {"fonts/0.font", "FONT-ONE"}, {"fonts/1.font", "FONT-TWO"}});
  const std::string_view all(reinterpret_cast<const char*>(zip.data()), zip.size());
  // Flips the first byte of the second font's bytes inside the archive. Its checksum fails only
  // when it is read, which comes after the first font was read.
  zip.data()[all.find("FONT-TWO")] ^= 0xFF;

  Fixture f;
  // Fresh ids for ../x and ../y would advance this counter, so a failed open must leave it where
  // it was.
  const std::uint64_t uids = f.app.uidCounter;
  // The list starts with one entry and must still hold just that entry after the failure.
  std::vector<ProjectFont> fonts(1);
  auto r = readProject(f.app, zip, "f.gpell", &fonts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not open f.gpell: \"fonts/1.font\" is damaged (bad checksum)");
  EXPECT_EQ(f.app.uidCounter, uids);
  EXPECT_EQ(fonts.size(), 1u);
}

TEST(Project, ThumbnailThatCannotBeMadeNeverFailsTheSave) {
  // The encoder refuses the thumbnail (the only picture of the document's size).
  Fixture a;
  a.doc->root.children[0].canvas = translucent(10, 10);
  // Fails only for 64 × 48. The 10 × 10 layer pixels still encode.
  auto refusing = [](const Surface& s) -> Result<Bytes> {
    if (s.width() == 64 && s.height() == 48) return Status::failure("encode failed");
    return encodePng(s, PngLevel::Fast);
  };
  auto blob = projectBlob(a.app, *a.doc, refusing);
  ASSERT_TRUE(blob.ok()) << blob.error();
  auto thumb = decodePng(ZipReader::open(blob.value()).value().read("thumbnail.png").value());
  ASSERT_TRUE(thumb.ok()) << thumb.error();
  // The fallback thumbnail is a single fully transparent pixel.
  EXPECT_EQ(readAll(thumb.value()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(readProject(a.app, blob.value(), "a.gpell").ok());

  // A text layer with no way to draw text: the composite cannot be made, the save goes on and
  // the text record comes back whole.
  Fixture b;
  // The app has no text drawing, so a text layer cannot be composited.
  ASSERT_FALSE(b.app.text);
  Layer words = newLayer(b.app, LayerKind::Text);
  words.text = TextSpec{};
  words.text->str = "moth";
  words.text->size = 30;
  b.doc->root.children.push_back(words);
  // needsRender forces the composite, which cannot be made here.
  b.doc->needsRender = true;
  auto saved = projectBlob(b.app, *b.doc);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(decodePng(ZipReader::open(saved.value()).value().read("thumbnail.png").value()).ok());
  auto back = readProject(b.app, saved.value(), "b.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back.value()->root.children.at(1).text);
  // The text layer sits at index 1, after the fixture's layer, and its record comes back
  // unchanged.
  EXPECT_EQ(*back.value()->root.children.at(1).text, *words.text);
}

TEST(Project, SaveLeavesTheDocumentDirtyWhenItChangedAfterTheArchiveWasBuilt) {
  using Change = void (*)(Fixture&, EventQueue&);
  const struct {
    const char* what;
    Change change;
    bool clean;
  } cases[] = {
      {"nothing", [](Fixture&, EventQueue&) {}, true},
      {"undo", [](Fixture& f, EventQueue& ev) { EXPECT_TRUE(undo(*f.doc, ev)); }, false},
      {"undo and redo", [](Fixture& f, EventQueue& ev) { EXPECT_TRUE(undo(*f.doc, ev) && redo(*f.doc, ev)); }, false},
      {"a new step", [](Fixture& f, EventQueue& ev) { pushHistory(*f.doc, f.app.prefs, ev, "Brush", "brush", 2); }, false},
      {"a history jump", [](Fixture& f, EventQueue& ev) { EXPECT_TRUE(jumpHistory(*f.doc, 0, ev)); }, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    EventQueue ev;
    // Two history steps leave the document dirty.
    pushHistory(*f.doc, f.app.prefs, ev, "Opened", "file", 0);
    pushHistory(*f.doc, f.app.prefs, ev, "Brush", "brush", 1);
    ASSERT_TRUE(f.doc->dirty);
    // The token is taken before the archive is built, as a save does. Each case then changes the
    // document between building the archive and calling markSaved.
    const std::uint64_t token = saveToken(*f.doc);
    ASSERT_TRUE(projectBlob(f.app, *f.doc).ok());
    c.change(f, ev);
    // markSaved clears dirty only if nothing changed since the token. An undo followed by a redo
    // still counts as a change.
    EXPECT_EQ(markSaved(*f.doc, token), c.clean) << c.what;
    EXPECT_EQ(f.doc->dirty, !c.clean) << c.what;
    // The next save, built after the change, cleans it.
    EXPECT_TRUE(markSaved(*f.doc, saveToken(*f.doc))) << c.what;
  }
}

TEST(Project, SaveLeavesWhatTheThumbnailCompositedMarkedForTheView) {
  // The thumbnail composites what is marked; the page's next frame must still redo and upload it.
  const struct {
    const char* what;
    std::optional<Rect> marked;  // nothing: a document never composited
    IntRect want;
  } cases[] = {
      {"a marked rectangle", Rect{5, 6, 10, 7}, IntRect{5, 6, 10, 7}},
      {"never composited", std::nullopt, IntRect{0, 0, 64, 48}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.doc->root.children[0].canvas = translucent(64, 48);
    // Rendering once first makes the later mark a partial region rather than the whole canvas.
    if (c.marked) {
      ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
      markForRedraw(*f.doc, c.marked);
    }
    ASSERT_TRUE(projectBlob(f.app, *f.doc).ok()) << c.what;
    // After the save, the next render must still redo the marked rectangle, or all of 64 × 48 for
    // a document never composited. Compositing for the thumbnail does not use up the mark.
    auto redone = renderDoc(f.app, *f.doc);
    ASSERT_TRUE(redone.ok()) << c.what;
    EXPECT_EQ(redone.value().x, c.want.x) << c.what;
    EXPECT_EQ(redone.value().y, c.want.y) << c.what;
    EXPECT_EQ(redone.value().width, c.want.width) << c.what;
    EXPECT_EQ(redone.value().height, c.want.height) << c.what;
  }
}

TEST(Project, EncoderFailureAbortsTheSave) {
  Fixture f;
  // The encoder fails for every picture, layer pixels included. Unlike the thumbnail, that failure
  // ends the save, and its message is passed through unchanged.
  auto blob = projectBlob(f.app, *f.doc, [](const Surface&) -> Result<Bytes> { return Status::failure("encode failed"); });
  ASSERT_FALSE(blob.ok());
  EXPECT_EQ(blob.error(), "encode failed");
}

}  // namespace
}  // namespace kindra
