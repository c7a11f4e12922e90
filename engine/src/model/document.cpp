/*
 * Makes layers and documents. Kind names map to and from their position in one list, and ids come
 * from the page-wide uid counter written in base 36. newLayer numbers groups and other layers on
 * separate counters. newDoc checks the size and background colour first, then builds a root group
 * holding one raster layer, and dupDoc copies a document's structure under a new id.
 */
#include "model/document.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/colour.h"
#include "model/history.h"

namespace kindra {
namespace {

// The order must match LayerKind's enumerators, because kindName indexes this array by the enum
// value and kindFromName returns the found index as the kind.
constexpr std::array<std::string_view, 7> kKindNames = {"raster", "group", "text", "fill",
                                                        "vector", "smart", "filter"};

bool plainNames(const App& app) { return prefFlag(app.prefs, "mortal"); }

Status fillOpaque(Surface& s, const std::array<int, 3>& rgb) {
  // Claims every row for writing before any byte changes; on failure the surface is returned
  // untouched.
  if (Status st = s.beginWrite(0, s.height()); !st.ok()) return st;
  for (int y = 0; y < s.height(); ++y) {
    std::uint8_t* p = s.writableRow(y);
    for (int x = 0; x < s.width(); ++x, p += 4)
      p[0] = std::uint8_t(rgb[0]), p[1] = std::uint8_t(rgb[1]), p[2] = std::uint8_t(rgb[2]), p[3] = 255;
  }
  return {};
}

}  // namespace

std::string_view kindName(LayerKind kind) { return kKindNames[std::size_t(kind)]; }

std::optional<LayerKind> kindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return LayerKind(i);
  return std::nullopt;
}

std::string uid(App& app) {
  std::uint64_t n = ++app.uidCounter;
  std::string digits;
  do {
    // Each remainder is inserted at the front, so digits come out most significant first: n = 37
    // gives 37 % 36 = 1 then 1 % 36 = 1, so the id is "L11".
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n != 0);
  return "L" + digits;
}

Layer newLayer(App& app, LayerKind kind, std::optional<std::string> name) {
  Layer layer;
  layer.id = uid(app);
  layer.type = kind;
  const bool group = kind == LayerKind::Group;
  const int number = group ? app.groupCounter++ : app.layerCounter++;
  const char* word = group ? (plainNames(app) ? "Group " : "Coven ") : (plainNames(app) ? "Layer " : "Veil ");
  layer.name = name ? std::move(*name) : word + std::to_string(number);
  if (group) {
    layer.expanded = true;
    layer.passThrough = true;
  }
  return layer;
}

double clampDpi(double dpi) { return std::isfinite(dpi) ? std::clamp(dpi, kMinDpi, kMaxDpi) : 300; }

Result<std::unique_ptr<Document>> newDoc(App& app, NewDocOptions o) {
  // Sizes are rounded before the range check, so 0.6 becomes 1 and passes, while NaN fails every
  // comparison and is refused.
  const double w = std::round(o.w), h = std::round(o.h);
  if (!(w >= 1 && h >= 1 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide))
    return Status::failure("A document must be 1 to 30000 pixels each way.");
  std::optional<std::array<int, 3>> colour;
  // A colour is parsed only when no canvas is given; "transparent" leaves the new surface empty.
  if (!o.canvas && o.bg && *o.bg != "transparent") {
    colour = hexRgb(*o.bg);
    if (!colour) return Status::failure("\"" + *o.bg + "\" is not a colour.");
  }
  Result<Surface> pixels = o.canvas ? Result<Surface>(*o.canvas) : Surface::make(int(w), int(h));
  if (!pixels.ok()) return Status::failure(pixels.error());
  if (colour)
    if (Status s = fillOpaque(pixels.value(), *colour); !s.ok()) return s;

  auto doc = std::make_unique<Document>();
  doc->id = uid(app);
  const bool plain = plainNames(app);
  doc->name = o.name.value_or(plain ? "Untitled" : "Untitled scroll");
  doc->w = int(w);
  doc->h = int(h);
  doc->dpi = clampDpi(o.dpi.value_or(300));
  doc->created = o.created;
  // The root takes a group number and a uid like any group, and then its id is replaced by the
  // fixed "root".
  doc->root = newLayer(app, LayerKind::Group, "root");
  doc->root.id = "root";
  const char* background = plain ? "Background" : "Hearthstone";
  Layer first = newLayer(app, LayerKind::Raster);
  // A layer built from a canvas or a colour takes the background name; an empty transparent layer
  // keeps its numbered default name.
  if (o.canvas) first.name = o.layerName.value_or(background);
  else if (colour) first.name = background;
  first.canvas = std::move(pixels).value();
  doc->active = first.id;
  doc->selected = {first.id};
  doc->root.children.push_back(std::move(first));
  return doc;
}

std::unique_ptr<Document> dupDoc(App& app, const Document& src, double created) {
  auto doc = std::make_unique<Document>();
  doc->id = uid(app);
  doc->name = src.name + " twin";
  doc->w = src.w;
  doc->h = src.h;
  doc->dpi = src.dpi;
  doc->mode = src.mode;
  doc->root = cloneTree(src.root);
  doc->active = src.active;
  doc->selected = src.selected;
  doc->guides = src.guides;
  doc->comps = src.comps;
  doc->created = created;
  return doc;
}

}  // namespace kindra
