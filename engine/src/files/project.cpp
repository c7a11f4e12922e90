#include "files/project.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/geometry.h"
#include "base/json.h"
#include "files/png.h"
#include "files/room.h"
#include "files/zip.h"
#include "model/composite.h"
#include "model/selection.h"
#include "model/tree.h"
#include "raster/context.h"
#include "raster/scale.h"

namespace kindra {

namespace {

constexpr int kThumbnailMax = 512;
constexpr const char* kNoMemoryToSave = "there is not enough memory to write the archive";
constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{64} << 20;
// How much of a large manifest is looked at before all of it is inflated: a file of a million
// tiny layers passes the layer limit within these bytes (up to 25 bytes a layer).
constexpr std::size_t kManifestGlance = 256 << 10;
// Positions read from a file are kept within this many pixels of the origin, so no later
// integer conversion can overflow.
constexpr double kMaxPosition = 1e7;
// The RGBA bytes all of a file's pictures may take once decoded, well within the page's heap. The
// archive's limits count compressed bytes, and a few hundred bytes of PNG can declare a picture
// of tens of megabytes.
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{2} << 30;
// The RGBA bytes of every placement of those pictures, a picture named by several layers counted
// each time: decoded once and shared they cost no memory, but every composite draws each layer,
// so a few hundred bytes naming one large picture from thousands of layers would freeze the page.
constexpr std::uint64_t kMaxPlacedPictureBytes = std::uint64_t{8} << 30;
constexpr const char* kPicturesTooLarge = "its pictures are too large to open together.";

// A record built member by member in linear time. Value::set looks through the record for the
// name every time, which a file holding a million unknown members (kept, and written back on
// save) would turn into hours of work.
class Record {
 public:
  // A member whose name the record does not hold yet, as the caller knows.
  void add(std::string_view name, Value value) {
    names_.emplace(name);
    fields_.emplace_back(std::string(name), std::move(value));
  }
  // The members of `from` the record does not hold yet and `keep` accepts, in their order.
  template <class Keep>
  void addMissing(const Value& from, Keep keep) {
    if (!from.isObject()) return;
    for (const auto& [name, item] : from.fields())
      if (keep(name) && names_.emplace(name).second) fields_.emplace_back(name, item);
  }
  void addMissing(const Value& from) {
    addMissing(from, [](const std::string&) { return true; });
  }
  Value done() && { return Value(std::move(fields_)); }

 private:
  Value::Object fields_;
  std::unordered_set<std::string> names_;
};

// ---- writing ------------------------------------------------------------------------------------

struct Picture {
  std::string path;
  Surface surface;
};

Value textRecord(const TextSpec& t) {
  Value v = Value::object();
  v.set("str", t.str);
  v.set("family", t.family);
  v.set("size", t.size);
  v.set("color", t.color);
  v.set("bold", t.bold);
  v.set("italic", t.italic);
  v.set("align", t.align);
  if (t.lineHeight) v.set("lineHeight", *t.lineHeight);
  if (t.letter) v.set("letter", *t.letter);
  return v;
}

Value fillRecord(const FillSpec& f) {
  Value v = Value::object();
  v.set("kind", f.kind);
  if (f.kind == "solid") {
    v.set("color", f.color);
  } else {
    v.set("c1", f.c1);
    v.set("c2", f.c2);
    if (f.angle) v.set("angle", *f.angle);
    v.set("style", f.style);
  }
  return v;
}

// The erase memory as one surface: its pending pieces drawn over the merged part, in order.
Result<PlacedSurface> mergedEraseMemory(const EraseMemory& m) {
  std::optional<Rect> r;
  auto grow = [&](const Surface& s, double x, double y) {
    const Rect p{x, y, double(s.width()), double(s.height())};
    r = rectUnion(r, p);
  };
  if (m.canvas) grow(*m.canvas, m.x, m.y);
  for (const PlacedSurface& p : m.pending) grow(p.canvas, p.x, p.y);
  if (m.pending.empty()) return PlacedSurface{*m.canvas, m.x, m.y};
  const double x0 = std::floor(r->x), y0 = std::floor(r->y);
  auto out = mkCanvas(std::ceil(r->x + r->w) - x0, std::ceil(r->y + r->h) - y0);
  if (!out.ok()) return Status::failure(out.error());
  Context2D ctx(out.value());
  if (m.canvas)
    if (Status s = ctx.drawImage(*m.canvas, m.x - x0, m.y - y0); !s.ok()) return s;
  for (const PlacedSurface& p : m.pending)
    if (Status s = ctx.drawImage(p.canvas, p.x - x0, p.y - y0); !s.ok()) return s;
  return PlacedSurface{std::move(out).value(), x0, y0};
}

// One layer entry, reserving its pictures in `pictures` (a group's own before its children's).
Result<Value> layerEntry(const Layer& L, std::vector<Picture>& pictures) {
  Record v;
  v.add("id", L.id);
  v.add("type", std::string(kindName(L.type)));
  v.add("name", L.name);
  v.add("visible", L.visible);
  v.add("opacity", L.opacity);
  v.add("fill", L.fill);
  v.add("blend", L.blend);
  Value locks = Value::object();
  locks.set("pixels", L.locks.pixels);
  locks.set("position", L.locks.position);
  locks.set("all", L.locks.all);
  v.add("locks", std::move(locks));
  v.add("link", L.link ? Value(*L.link) : Value());
  v.add("x", L.x);
  v.add("y", L.y);
  v.add("fx", L.fx.isObject() ? L.fx : Value::object());
  if (L.clip.value_or(false)) v.add("clip", true);
  if (L.alphaLock.value_or(false)) v.add("alphaLock", true);
  if (L.canvas) {
    const std::string path = "px/" + L.id + ".png";
    v.add("px", path);
    pictures.push_back({path, *L.canvas});
  }
  if (L.mask && L.mask->canvas) {
    const std::string path = "mask/" + L.id + ".png";
    Value m = Value::object();
    m.set("x", L.mask->x);
    m.set("y", L.mask->y);
    m.set("enabled", L.mask->enabled.value_or(true));
    m.set("linked", L.mask->linked.value_or(true));
    m.set("src", path);
    // The outside value: a member older readers skip, so masks look the same after reopening.
    if (L.mask->bg) m.set("bg", *L.mask->bg);
    v.add("mask", std::move(m));
    pictures.push_back({path, *L.mask->canvas});
  }
  if (L.orig && (L.orig->canvas || !L.orig->pending.empty())) {
    auto merged = mergedEraseMemory(*L.orig);
    if (!merged.ok()) return Status::failure(merged.error());
    const std::string path = "orig/" + L.id + ".png";
    Record o;
    o.add("x", merged.value().x);
    o.add("y", merged.value().y);
    o.add("src", path);
    o.addMissing(L.orig->extra);
    v.add("orig", std::move(o).done());
    pictures.push_back({path, std::move(merged.value().canvas)});
  }
  if (L.text) v.add("text", textRecord(*L.text));
  if (L.fillSpec) v.add("fillSpec", fillRecord(*L.fillSpec));
  if (L.vector) v.add("vector", *L.vector);
  if (L.filter) v.add("filter", *L.filter);
  if (L.hold && *L.hold >= 2) v.add("hold", *L.hold);
  if (L.animPin) v.add("animPin", *L.animPin);
  if (L.smart) {
    Record s;
    s.addMissing(L.smart->record, [](const std::string& k) { return k != "src"; });
    if (L.smart->source) {
      const std::string path = "smart/" + L.id + ".png";
      s.add("src", path);
      pictures.push_back({path, *L.smart->source});
    }
    v.add("smart", std::move(s).done());
  }
  if (L.isGroup()) {
    Value children = Value::array();
    for (const Layer& child : L.children) {
      if (child.temp) continue;  // floating pieces are not part of the work
      auto entry = layerEntry(child, pictures);
      if (!entry.ok()) return entry;
      children.items().push_back(std::move(entry.value()));
    }
    v.add("children", std::move(children));
    v.add("expanded", L.expanded.value_or(true));
    v.add("passThrough", L.passThrough.value_or(true));
  }
  v.addMissing(L.extra);
  return std::move(v).done();
}

Value guidesRecord(const Guides& g) {
  Value v = Value::object();
  Value h = Value::array(), vv = Value::array();
  for (double y : g.h) h.items().push_back(y);
  for (double x : g.v) vv.items().push_back(x);
  v.set("h", std::move(h));
  v.set("v", std::move(vv));
  return v;
}

Value compsRecord(const std::vector<LayerComp>& comps) {
  Value list = Value::array();
  for (const LayerComp& c : comps) {
    Record state;
    for (const auto& [id, s] : c.state) {
      Value e = Value::object();
      e.set("v", s.v);
      e.set("x", s.x);
      e.set("y", s.y);
      e.set("o", s.o);
      Record fx;
      for (const auto& [k, on] : s.fx) fx.add(k, on);
      e.set("fx", std::move(fx).done());
      state.add(id, std::move(e));
    }
    Value comp = Value::object();
    comp.set("name", c.name);
    comp.set("state", std::move(state).done());
    list.items().push_back(std::move(comp));
  }
  return list;
}

// About what a copy of the value takes in memory: each value a member slot, each text and list
// its own block.
std::size_t footprint(const Value& v) {
  constexpr std::size_t kBlock = 16;
  std::size_t n = sizeof(Value::Object::value_type);
  if (v.isString()) n += v.asString().size() + kBlock;
  else if (v.isArray())
    for (const Value& item : v.items()) n += footprint(item) + kBlock / 4;
  else if (v.isObject())
    for (const auto& [k, item] : v.fields()) n += k.size() + kBlock + footprint(item);
  return n;
}

// About what the manifest's Value tree takes while a save builds it: every record the document
// carries, and for each layer its own members (about 30 slots with their short texts). The
// tree is made of standard containers, so the save asks for this much through a checked
// allocation before building it.
std::size_t manifestFootprint(const Document& doc) {
  constexpr std::size_t kLayerMembers = 30 * (sizeof(Value::Object::value_type) + 24);
  std::size_t n = footprint(doc.extra) + (doc.anim ? footprint(*doc.anim) : 0) +
                  (doc.guides.h.size() + doc.guides.v.size()) * sizeof(Value);
  for (const LayerComp& c : doc.comps) n += c.state.size() * 8 * sizeof(Value::Object::value_type);
  std::function<void(const Layer&)> add = [&](const Layer& L) {
    n += kLayerMembers + L.name.size() + footprint(L.fx) + footprint(L.extra);
    if (L.vector) n += footprint(*L.vector);
    if (L.filter) n += footprint(*L.filter);
    if (L.smart) n += footprint(L.smart->record);
    if (L.orig) n += footprint(L.orig->extra);
    if (L.text) n += L.text->str.size();
    for (const Layer& child : L.children) add(child);
  };
  add(doc.root);
  return n;
}

// A 1 × 1 transparent PNG: the thumbnail of last resort, needing neither memory nor an encoder.
constexpr std::uint8_t kEmptyThumbnail[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00,
    0x01, 0xe9, 0xfa, 0xdc, 0xd8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The composite fitted into 512 × 512, encoded. Only a preview, so it never costs the save: a
// composite that cannot be brought up to date is used as it last was, and when there is none or
// it cannot be scaled or encoded, the thumbnail is the 1 × 1 transparent picture.
Bytes thumbnailPng(App& app, Document& doc, const PngEncoder& encoder) {
  (void)currentComposite(app, doc);
  if (doc.comp) {
    const Fit fit = fitInto(doc.comp->width(), doc.comp->height(), kThumbnailMax);
    if (auto thumb = scaledCanvas(*doc.comp, fit.w, fit.h, "high"); thumb.ok())
      if (auto png = encoder(thumb.value()); png.ok()) return std::move(png).value();
  }
  Bytes empty;
  (void)empty.append(kEmptyThumbnail, sizeof kEmptyThumbnail);  // 68 bytes; a failure only empties it
  return empty;
}

// ---- reading ------------------------------------------------------------------------------------

double number(const Value& rec, std::string_view key, double fallback) {
  const Value* v = rec.get(key);
  return v && v->isNumber() && std::isfinite(v->asNumber()) ? v->asNumber() : fallback;
}
double position(const Value& rec, std::string_view key) {
  return std::clamp(number(rec, key, 0), -kMaxPosition, kMaxPosition);
}
double unit(const Value& rec, std::string_view key) { return std::clamp(number(rec, key, 1), 0.0, 1.0); }
bool flag(const Value& rec, std::string_view key, bool fallback) {
  const Value* v = rec.get(key);
  return v && v->isBool() ? v->asBool() : fallback;
}
std::optional<bool> optFlag(const Value& rec, std::string_view key) {
  const Value* v = rec.get(key);
  return v && v->isBool() ? std::optional<bool>(v->asBool()) : std::nullopt;
}
std::optional<std::string> text(const Value& rec, std::string_view key) {
  const Value* v = rec.get(key);
  return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}

bool acceptableId(const std::string& id) {
  return !id.empty() && id.size() <= kMaxLayerIdLength &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

class Reader {
 public:
  explicit Reader(ZipReader& zip) : zip_(zip) {}

  // Before anything is decoded: every entry the manifest names as a picture, counted once at the
  // size its header declares, must fit in memory together with the others.
  Status checkPictureSizes(const Value& manifest) {
    std::unordered_map<std::string_view, std::uint64_t> named;  // entry → how many records name it
    namePictures(manifest.get("root"), /*root=*/true, named);
    addPicture(manifest.get("sel"), named);
    std::uint64_t bytes = 0, placed = 0;
    for (const auto& [name, uses] : named) {
      auto header = zip_.readStart(name, kPngHeaderBytes);
      if (!header.ok()) return Status::failure(header.error());
      auto size = pngSize(header.value());
      if (!size.ok()) return Status::failure("\"" + std::string(name) + "\": " + size.error());
      const std::uint64_t one = std::uint64_t(size.value().width) * std::uint64_t(size.value().height) * 4;
      bytes += one;
      placed += one * uses;
      if (bytes > kMaxPictureBytes || placed > kMaxPlacedPictureBytes) return Status::failure(kPicturesTooLarge);
    }
    return {};
  }

  // A picture the manifest names; nothing when the entry is absent (the member's default). An
  // entry named again (a file may point every layer at one picture) is decoded once and shared:
  // surfaces copy their pixels only when written.
  Result<std::optional<Surface>> picture(const Value* src) {
    if (!src || !src->isString() || !zip_.has(src->asString())) return std::optional<Surface>();
    const std::string& name = src->asString();
    if (auto known = decoded_.find(name); known != decoded_.end()) return std::optional<Surface>(known->second);
    auto bytes = zip_.read(name);
    if (!bytes.ok()) return Status::failure(bytes.error());
    auto surface = decodePng(bytes.value());
    if (!surface.ok()) return Status::failure("\"" + name + "\": " + surface.error());
    decoded_.emplace(name, surface.value());
    return std::optional<Surface>(std::move(surface).value());
  }

  // The root is a group whatever its record says.
  Result<Layer> layer(const Value& rec, int depth, bool root = false) {
    if (!rec.isObject()) return Status::failure("a layer entry is not a record");
    Layer L;
    L.id = text(rec, "id").value_or("");
    const std::string type = root ? "group" : text(rec, "type").value_or("raster");
    const auto kind = kindFromName(type);
    if (!kind) return Status::failure("unknown layer type \"" + type + "\"");
    L.type = *kind;
    L.name = text(rec, "name").value_or("");
    L.visible = flag(rec, "visible", true);
    L.opacity = unit(rec, "opacity");
    L.fill = unit(rec, "fill");
    L.blend = text(rec, "blend").value_or("normal");
    if (const Value* locks = rec.get("locks")) {
      L.locks.pixels = flag(*locks, "pixels", false);
      L.locks.position = flag(*locks, "position", false);
      L.locks.all = flag(*locks, "all", false);
    }
    L.link = text(rec, "link");
    L.x = position(rec, "x");
    L.y = position(rec, "y");
    if (const Value* fx = rec.get("fx"); fx && fx->isObject()) L.fx = *fx;
    if (flag(rec, "clip", false)) L.clip = true;
    if (flag(rec, "alphaLock", false)) L.alphaLock = true;

    auto px = picture(rec.get("px"));
    if (!px.ok()) return Status::failure(px.error());
    L.canvas = std::move(px.value());
    if (const Value* m = rec.get("mask"); m && m->isObject()) {
      auto pixels = picture(m->get("src"));
      if (!pixels.ok()) return Status::failure(pixels.error());
      if (pixels.value()) {
        Mask mask;
        mask.canvas = std::move(pixels.value());
        mask.x = position(*m, "x");
        mask.y = position(*m, "y");
        mask.enabled = optFlag(*m, "enabled");
        mask.linked = optFlag(*m, "linked");
        if (const Value* bg = m->get("bg"); bg && bg->isNumber()) mask.bg = int(std::clamp(bg->asNumber(), 0.0, 255.0));
        L.mask = std::move(mask);
      }
    }
    if (const Value* o = rec.get("orig"); o && o->isObject()) {
      auto pixels = picture(o->get("src"));
      if (!pixels.ok()) return Status::failure(pixels.error());
      if (pixels.value()) {
        EraseMemory m;
        m.canvas = std::move(pixels.value());
        m.x = position(*o, "x");
        m.y = position(*o, "y");
        Record extra;
        extra.addMissing(*o, [](const std::string& k) { return k != "x" && k != "y" && k != "src"; });
        m.extra = std::move(extra).done();
        L.orig = std::move(m);
      }
    }
    if (const Value* t = rec.get("text"); t && t->isObject()) {
      TextSpec s;
      s.str = text(*t, "str").value_or("");
      s.family = text(*t, "family").value_or(s.family);
      s.size = std::clamp(number(*t, "size", s.size), kMinTextSize, kMaxTextSize);
      s.color = text(*t, "color").value_or(s.color);
      s.bold = flag(*t, "bold", false);
      s.italic = flag(*t, "italic", false);
      s.align = text(*t, "align").value_or(s.align);
      if (const Value* lh = t->get("lineHeight"); lh && lh->isNumber())
        s.lineHeight = std::clamp(lh->asNumber(), kMinLineHeight, kMaxLineHeight);
      if (const Value* l = t->get("letter"); l && l->isNumber())
        s.letter = std::clamp(l->asNumber(), -kMaxLetter, kMaxLetter);
      L.text = std::move(s);
    }
    if (const Value* f = rec.get("fillSpec"); f && f->isObject()) {
      FillSpec s;
      s.kind = text(*f, "kind").value_or(s.kind);
      s.color = text(*f, "color").value_or(s.color);
      s.c1 = text(*f, "c1").value_or(s.c1);
      s.c2 = text(*f, "c2").value_or(s.c2);
      if (const Value* a = f->get("angle"); a && a->isNumber()) s.angle = a->asNumber();
      s.style = text(*f, "style").value_or(s.style);
      L.fillSpec = std::move(s);
    }
    if (const Value* v = rec.get("vector")) L.vector = *v;
    if (const Value* v = rec.get("filter")) L.filter = *v;
    if (const Value* h = rec.get("hold"); h && h->isNumber() && h->asNumber() >= 2)
      L.hold = int(std::min(h->asNumber(), 99.0));
    L.animPin = text(rec, "animPin");
    if (const Value* s = rec.get("smart"); s && s->isObject()) {
      SmartObject smart;
      Record record;
      record.addMissing(*s, [](const std::string& k) { return k != "src"; });
      smart.record = std::move(record).done();
      auto pixels = picture(s->get("src"));
      if (!pixels.ok()) return Status::failure(pixels.error());
      if (pixels.value()) smart.source = std::move(pixels.value());
      else smart.source = mkCanvas(1, 1).value();  // a 1 × 1 transparent source
      L.smart = std::move(smart);
    }
    if (L.isGroup()) {
      if (depth >= kMaxGroupDepth) return Status::failure("its groups nest too deeply");
      if (const Value* children = rec.get("children"); children && children->isArray()) {
        L.children.reserve(children->items().size());
        for (const Value& child : children->items()) {
          auto c = layer(child, depth + 1);
          if (!c.ok()) return c;
          L.children.push_back(std::move(c).value());
        }
      }
      L.expanded = flag(rec, "expanded", true);
      L.passThrough = flag(rec, "passThrough", true);
    }
    static const std::set<std::string_view> kKnown = {
        "id",     "type", "name",  "visible",  "opacity", "fill",   "blend", "locks",   "link",
        "x",      "y",    "fx",    "clip",     "alphaLock", "px",   "mask",  "orig",    "text",
        "fillSpec", "vector", "filter", "hold", "animPin", "smart", "children", "expanded", "passThrough"};
    Record extra;
    extra.addMissing(rec, [](const std::string& k) { return !kKnown.contains(k); });
    L.extra = std::move(extra).done();
    return L;
  }

 private:
  void addPicture(const Value* src, std::unordered_map<std::string_view, std::uint64_t>& named) const {
    if (src && src->isString() && zip_.has(src->asString())) ++named[src->asString()];
  }
  // The pictures `layer` would decode for this record and the records under it.
  void namePictures(const Value* rec, bool root, std::unordered_map<std::string_view, std::uint64_t>& named) const {
    if (!rec || !rec->isObject()) return;
    addPicture(rec->get("px"), named);
    for (const char* member : {"mask", "orig", "smart"})
      if (const Value* r = rec->get(member); r && r->isObject()) addPicture(r->get("src"), named);
    if (!root && text(*rec, "type").value_or("raster") != "group") return;
    if (const Value* children = rec->get("children"); children && children->isArray())
      for (const Value& child : children->items()) namePictures(&child, false, named);
  }

  ZipReader& zip_;
  std::unordered_map<std::string, Surface> decoded_;
};

// Ids become entry paths on the next save, so only short alphanumeric ones that no other layer
// uses are kept; any other gets a fresh id, recorded in `renamed` (first occurrence only) so
// references to it can follow.
void settleIds(App& app, Layer& root, std::unordered_map<std::string, std::string>& renamed) {
  std::set<std::string> taken = {"root"};
  walk(root, [&](Layer& L, Layer&, int, int) {
    taken.insert(L.id);
    return true;
  });
  std::set<std::string> kept = {"root"};
  walk(root, [&](Layer& L, Layer&, int, int) {
    if (acceptableId(L.id) && kept.insert(L.id).second) return true;
    std::string fresh;
    do fresh = uid(app);
    while (taken.contains(fresh));
    taken.insert(fresh);
    kept.insert(fresh);
    // A duplicate's references stay with the layer that kept the id.
    if (!acceptableId(L.id)) renamed.emplace(L.id, fresh);
    L.id = fresh;
    return true;
  });
  // Later layers made in this page must not collide with ids that came from the file.
  for (const std::string& id : kept) {
    if (id.size() < 2 || id.size() > 13 || id[0] != 'L') continue;
    std::uint64_t n = 0;
    bool digits = true;
    for (char c : id.substr(1)) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : -1;
      if (d < 0) digits = false;
      else n = n * 36 + std::uint64_t(d);
    }
    if (digits) app.uidCounter = std::max(app.uidCounter, n);
  }
}

constexpr const char* kTooManyLayers = "it holds too many layers.";

std::string_view textOf(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Counts layer records while the manifest is only being scanned: the record under the
// manifest's "root" is the tree, and every record in a layer's "children" list is a layer.
class LayerCounter final : public JsonWatcher {
 public:
  bool tooMany = false;
  std::size_t layers = 0;

  bool open(bool list, std::string_view member) override {
    if (depth_ >= kSlots) return false;  // the parser's depth limit stops it well before this
    Role role = Role::Other;
    if (depth_ == 0) role = list ? Role::Other : Role::Manifest;
    else if (const Role parent = roles_[depth_ - 1]; parent == Role::Manifest && !list && member == "root")
      role = Role::Layer;
    else if (parent == Role::Layer && list && member == "children")
      role = Role::Children;
    else if (parent == Role::Children && !list) {
      role = Role::Layer;
      if (++layers > kMaxProjectLayers) {
        tooMany = true;
        return false;
      }
    }
    roles_[depth_++] = role;
    return true;
  }
  void close() override { --depth_; }

 private:
  enum class Role : unsigned char { Other, Manifest, Layer, Children };
  static constexpr std::size_t kSlots = std::size_t(kMaxJsonDepth) + 2;
  Role roles_[kSlots] = {};
  std::size_t depth_ = 0;
};

Result<std::unique_ptr<Document>> read(App& app, std::span<const std::uint8_t> bytes, std::string_view fileName,
                                       std::vector<ProjectFont>* fonts) {
  auto opened = ZipReader::open(bytes);
  if (!opened.ok()) return Status::failure(opened.error());
  ZipReader& zip = opened.value();
  const auto& entries = zip.entries();
  const auto manifest = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "project.json"; });
  if (manifest == entries.end()) return Status::failure("the archive holds no project.json");
  if (manifest->size > kMaxManifestBytes) return Status::failure("project.json is too large");
  if (manifest->size > kManifestGlance) {
    // A layer bomb is refused after inflating its first bytes, not all of its megabytes.
    auto start = zip.readStart("project.json", kManifestGlance);
    if (!start.ok()) return Status::failure(start.error());
    LayerCounter glance;
    const Status judged = scanJsonStart(textOf(start.value()), {}, glance);
    if (glance.tooMany) return Status::failure(kTooManyLayers);
    if (!judged.ok()) return Status::failure("project.json: " + judged.message());
  }
  auto manifestBytes = zip.read("project.json");
  if (!manifestBytes.ok()) return Status::failure(manifestBytes.error());
  LayerCounter counter;
  auto parsed = parseJson(textOf(manifestBytes.value()), {}, &counter);
  if (counter.tooMany) return Status::failure(kTooManyLayers);
  if (!parsed.ok()) return Status::failure("project.json: " + parsed.error());
  manifestBytes = Bytes();
  const Value& m = parsed.value();
  if (!m.isObject()) return Status::failure("project.json is not a project manifest");

  const double w = std::round(number(m, "w", 0)), h = std::round(number(m, "h", 0));
  if (!(w >= 1 && h >= 1 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide) || w * h > double(kMaxSurfaceArea))
    return Status::failure("its size is outside what a document may have");

  // The layers and the records they take over from the manifest are standard containers, whose
  // growth would abort the page's engine when memory runs out: their size is known now.
  if (!roomFor((counter.layers + 1) * sizeof(Layer) + footprint(m)))
    return Status::failure("there is not enough memory to open it");

  auto doc = std::make_unique<Document>();
  doc->w = int(w);
  doc->h = int(h);
  doc->dpi = clampDpi(number(m, "dpi", 300));
  doc->mode = text(m, "mode").value_or("RGB");
  std::string_view stem = fileName;
  if (auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  doc->name = text(m, "name").value_or(std::string(stem));

  // Everything that can fail comes first; `app` is touched only once the file has been read.
  Reader reader(zip);
  if (Status s = reader.checkPictureSizes(m); !s.ok()) return s;
  if (const Value* rootRec = m.get("root"); rootRec && rootRec->isObject()) {
    auto tree = reader.layer(*rootRec, 0, /*root=*/true);
    if (!tree.ok()) return Status::failure(tree.error());
    doc->root = std::move(tree).value();
  } else {
    doc->root.type = LayerKind::Group;
    doc->root.expanded = doc->root.passThrough = true;
  }
  doc->root.id = "root";
  if (doc->root.name.empty()) doc->root.name = "root";

  if (const Value* sel = m.get("sel"); sel && sel->isString()) {
    auto pixels = reader.picture(sel);
    if (!pixels.ok()) return Status::failure(pixels.error());
    if (pixels.value()) {
      Surface& s = *pixels.value();
      if (s.width() != doc->w || s.height() != doc->h) {  // any PNG is accepted: fit it to the document
        auto sized = Surface::make(doc->w, doc->h);
        if (!sized.ok()) return Status::failure(sized.error());
        Context2D ctx(sized.value());
        if (Status st = ctx.drawImage(s, 0, 0); !st.ok()) return st;
        s = std::move(sized).value();
      }
      // A mask with nothing above the selection threshold reads back as no selection.
      auto selection = makeSel(*doc, std::move(s));
      if (!selection.ok()) return Status::failure(selection.error());
      doc->sel = std::move(selection).value();
    }
  }

  std::vector<ProjectFont> carried;
  if (const Value* list = m.get("fonts"); list && list->isArray() && fonts)
    for (const Value& f : list->items()) {
      const auto src = text(f, "src");
      if (!src || !zip.has(*src)) continue;
      auto fontBytes = zip.read(*src);
      if (!fontBytes.ok()) return Status::failure(fontBytes.error());
      ProjectFont font;
      Record record;
      record.addMissing(f, [](const std::string& k) { return k != "src"; });
      font.record = std::move(record).done();
      font.bytes = std::move(fontBytes).value();
      carried.push_back(std::move(font));
    }

  doc->id = uid(app);
  std::unordered_map<std::string, std::string> renamed;
  settleIds(app, doc->root, renamed);
  auto follow = [&](const std::string& id) {
    auto it = renamed.find(id);
    return it == renamed.end() ? id : it->second;
  };

  if (const Value* g = m.get("guides"); g && g->isObject())
    for (auto [key, list] : {std::pair{"h", &doc->guides.h}, std::pair{"v", &doc->guides.v}})
      if (const Value* items = g->get(key); items && items->isArray())
        for (const Value& p : items->items())
          if (p.isNumber()) list->push_back(p.asNumber());
  if (const Value* comps = m.get("comps"); comps && comps->isArray())
    for (const Value& c : comps->items()) {
      if (!c.isObject()) continue;
      LayerComp comp;
      comp.name = text(c, "name").value_or("");
      if (const Value* state = c.get("state"); state && state->isObject())
        for (const auto& [id, s] : state->fields()) {
          if (!s.isObject()) continue;
          CompLayerState e;
          e.v = flag(s, "v", true);
          e.x = position(s, "x");
          e.y = position(s, "y");
          e.o = unit(s, "o");
          if (const Value* fx = s.get("fx"); fx && fx->isObject())
            for (const auto& [k, on] : fx->fields())
              if (on.isBool()) e.fx[k] = on.asBool();
          comp.state[follow(id)] = std::move(e);
        }
      doc->comps.push_back(std::move(comp));
    }
  if (const Value* anim = m.get("anim"); anim && !anim->isNull()) doc->anim = *anim;

  // The active layer, or the last one met walking the tree: the topmost, inside the topmost group.
  const std::optional<std::string> active = text(m, "active");
  Layer* last = nullptr;
  walk(doc->root, [&](Layer& L, Layer&, int, int) {
    last = &L;
    return true;
  });
  if (active && findL(*doc, follow(*active))) doc->active = follow(*active);
  else if (last) doc->active = last->id;
  if (doc->active) doc->selected = {*doc->active};

  static const std::set<std::string_view> kKnown = {"app",    "version", "w",      "h",    "dpi",
                                                    "mode",   "name",    "guides", "comps", "active",
                                                    "root",   "anim",    "sel",    "fonts"};
  Record extra;
  extra.addMissing(m, [](const std::string& k) { return !kKnown.contains(k); });
  doc->extra = std::move(extra).done();
  if (fonts)
    for (ProjectFont& font : carried) fonts->push_back(std::move(font));
  doc->dirty = false;
  doc->needsRender = true;
  return doc;
}

}  // namespace

Result<Bytes> canvasPNG(const Surface& surface) {
  // The fast level: on painted layers its files are only about a tenth larger, and it encodes
  // several times faster, which is what keeps saving a large document within a couple of seconds.
  auto png = encodePng(surface, PngLevel::Fast);
  if (!png.ok()) return Status::failure("encode failed");
  return png;
}

std::string projectFileName(std::string_view docName) {
  std::string_view stem = docName;
  if (auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  return std::string(stem) + "." + std::string(PROJECT_EXT);
}

Result<Bytes> projectBlob(App& app, Document& doc, const PngEncoder& encoder, std::span<const ProjectFont> fonts) {
  if (!roomFor(manifestFootprint(doc))) return Status::failure(kNoMemoryToSave);
  std::vector<Picture> pictures;
  auto root = layerEntry(doc.root, pictures);
  if (!root.ok()) return Status::failure(root.error());
  root.value().set("id", "root");

  Record manifest;
  manifest.add("app", "Gloam Pell");
  manifest.add("version", 2);
  manifest.add("w", doc.w);
  manifest.add("h", doc.h);
  manifest.add("dpi", doc.dpi);
  manifest.add("mode", doc.mode);
  manifest.add("name", doc.name);
  manifest.add("guides", guidesRecord(doc.guides));
  manifest.add("comps", compsRecord(doc.comps));
  manifest.add("active", doc.active ? Value(*doc.active) : Value());
  manifest.add("root", std::move(root.value()));
  if (doc.anim) manifest.add("anim", *doc.anim);
  if (doc.sel && doc.sel->mask) {
    manifest.add("sel", "sel.png");
    pictures.push_back({"sel.png", *doc.sel->mask});
  }
  if (!fonts.empty()) {
    Value list = Value::array();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      Value f = Value::object();
      for (const char* key : {"family", "weight", "italic", "file"})
        if (const Value* v = fonts[i].record.get(key)) f.set(key, *v);
      f.set("src", "fonts/" + std::to_string(i) + ".font");
      list.items().push_back(std::move(f));
    }
    manifest.add("fonts", std::move(list));
  }
  manifest.addMissing(doc.extra);
  const Value m = std::move(manifest).done();

  // Every picture is encoded before anything is written, so a failure leaves nothing half made.
  std::vector<Bytes> encoded;
  encoded.reserve(pictures.size() + 1);
  for (const Picture& p : pictures) {
    auto png = encoder(p.surface);
    if (!png.ok()) return Status::failure(png.error());
    encoded.push_back(std::move(png).value());
  }
  std::vector<std::string> paths;
  paths.reserve(pictures.size() + 1);
  for (const Picture& p : pictures) paths.push_back(p.path);
  pictures.clear();
  paths.push_back("thumbnail.png");
  encoded.push_back(thumbnailPng(app, doc, encoder));
  Bytes json;
  if (!appendJson(m, json)) return Status::failure(kNoMemoryToSave);

  // Folders in the order their first picture comes, each written just before it.
  std::vector<std::string> folders;
  std::vector<std::size_t> folderBefore;  // folderBefore[k]: the picture folders[k] precedes
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (auto slash = paths[i].find('/'); slash != std::string::npos) {
      std::string folder = paths[i].substr(0, slash + 1);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
        folderBefore.push_back(i);
      }
    }
  std::vector<std::string> fontPaths;
  for (std::size_t i = 0; i < fonts.size(); ++i) fontPaths.push_back("fonts/" + std::to_string(i) + ".font");

  const std::size_t entries = 1 + paths.size() + folders.size() + (fonts.empty() ? 0 : 1 + fonts.size());
  std::uint64_t names = std::string_view("project.json").size(), data = json.size();
  if (!fonts.empty()) names += std::string_view("fonts/").size();
  for (std::size_t i = 0; i < paths.size(); ++i) names += paths[i].size(), data += encoded[i].size();
  for (const std::string& folder : folders) names += folder.size();
  for (std::size_t i = 0; i < fonts.size(); ++i) names += fontPaths[i].size(), data += fonts[i].bytes.size();

  ZipWriter zip;
  if (Status s = zip.reserve(entries, names, data); !s.ok()) return s;
  if (!fonts.empty()) {
    if (Status s = zip.addDirectory("fonts/"); !s.ok()) return s;
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (Status s = zip.addFile(fontPaths[i], fonts[i].bytes); !s.ok()) return s;
  }
  if (Status s = zip.addFile("project.json", json); !s.ok()) return s;
  json = Bytes();
  for (std::size_t i = 0, k = 0; i < paths.size(); ++i) {
    if (k < folders.size() && folderBefore[k] == i)
      if (Status s = zip.addDirectory(folders[k++]); !s.ok()) return s;
    if (Status s = zip.addFile(paths[i], encoded[i]); !s.ok()) return s;
    encoded[i] = Bytes();  // the archive holds its copy now
  }
  return zip.finish();
}

std::uint64_t saveToken(const Document& doc) { return doc.changes; }

bool markSaved(Document& doc, std::uint64_t token) {
  if (doc.changes == token) doc.dirty = false;
  return !doc.dirty;
}

Result<std::unique_ptr<Document>> readProject(App& app, std::span<const std::uint8_t> bytes,
                                              std::string_view fileName, std::vector<ProjectFont>* fonts) {
  auto doc = read(app, bytes, fileName, fonts);
  if (!doc.ok()) return Status::failure("Could not open " + std::string(fileName) + ": " + doc.error());
  return doc;
}

}  // namespace kindra
