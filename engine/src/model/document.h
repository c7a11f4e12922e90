#pragma once
// The document model: the page's application record, documents with their layer trees, layers
// and the records hung on them. Layers hold their children by value, so copying a layer copies
// its whole subtree; pixel surfaces inside are handles whose bands are shared until written
// (raster/surface.h), which is what lets history keep many copies of a tree cheaply.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/prefs.h"
#include "model/render.h"
#include "model/value.h"
#include "raster/buffer.h"
#include "raster/surface.h"

namespace kindra {

enum class LayerKind { Raster, Group, Text, Fill, Vector, Smart, Filter };
// "raster", "group", "text", "fill", "vector", "smart", "filter".
std::string_view kindName(LayerKind kind);
std::optional<LayerKind> kindFromName(std::string_view name);

struct Locks {
  bool pixels = false;
  bool position = false;
  bool all = false;
  friend bool operator==(const Locks&, const Locks&) = default;
};

// The outside value of a mask: what the mask is worth beyond its surface.
inline constexpr int kMaskRevealOutside = 255;
inline constexpr int kMaskHideOutside = 0;

// A layer mask: a white surface whose alpha is the mask value (opaque shows the layer).
struct Mask {
  std::optional<Surface> canvas;
  double x = 0;
  double y = 0;
  std::optional<bool> enabled;  // absent counts as on
  std::optional<bool> linked;   // absent counts as linked
  // 255: the layer stays visible outside the mask surface; anything else or absent: hidden.
  std::optional<int> bg;

  bool revealsOutside() const { return bg == kMaskRevealOutside; }
};

// A surface placed in the document.
struct PlacedSurface {
  Surface canvas;
  double x = 0;
  double y = 0;
};

// Erase memory: pixels erased earlier, kept so they can be painted back.
struct EraseMemory {
  std::optional<Surface> canvas;
  double x = 0;
  double y = 0;
  std::vector<PlacedSurface> pending;
  Value extra = Value::object();  // the rest of the record, kept as it is
};

// A smart object: its placement record (quad, file link, ...) and its source pixels, which are
// shared between copies.
struct SmartObject {
  Value record = Value::object();
  std::optional<Surface> source;
};

struct Layer {
  std::string id;
  LayerKind type = LayerKind::Raster;
  std::string name;
  bool visible = true;
  double opacity = 1;
  double fill = 1;
  std::string blend = "normal";
  Locks locks;
  std::optional<std::string> link;
  double x = 0;
  double y = 0;
  std::optional<Surface> canvas;
  std::optional<Mask> mask;
  Value fx = Value::object();
  // Groups only (set by newLayer for groups): children bottom first, shown open, pass-through.
  std::vector<Layer> children;
  std::optional<bool> expanded;
  std::optional<bool> passThrough;

  // Fields that compositing, text, fill, vector, smart and filter layers, erase memory and
  // animation set; absent until they do.
  std::optional<bool> clip;
  std::optional<bool> alphaLock;
  std::optional<TextSpec> text;
  std::optional<FillSpec> fillSpec;
  std::optional<Value> vector;
  std::optional<SmartObject> smart;
  std::optional<Value> filter;
  std::optional<EraseMemory> orig;
  std::optional<int> hold;
  std::optional<std::string> animPin;
  // A temporary pixel source while a dialog previews a change; never saved or kept in history.
  std::optional<PlacedSurface> preview;
  // A floating piece being moved; left out of history copies and saving.
  bool temp = false;
  // Fields a newer build wrote that this one does not know, kept so they survive.
  Value extra = Value::object();

  bool isGroup() const { return type == LayerKind::Group; }
};

// One piece of a selection's outline, from (x1, y1) to (x2, y2) in document pixels.
struct OutlineSegment {
  float x1, y1, x2, y2;
};

// The selection record (model/selection.h makes it); never changed once made, only replaced, so
// history shares it.
struct Selection {
  std::optional<Surface> mask;  // document-sized coverage in alpha
  std::optional<Rect> bounds;   // the pixels above alpha 3
  // The outline the marching ants trace: separate segments, in no particular order.
  Buffer<OutlineSegment> path;
};

struct Guides {
  std::vector<double> h;
  std::vector<double> v;
  friend bool operator==(const Guides&, const Guides&) = default;
};

struct CompLayerState {
  bool v = true;
  double x = 0;
  double y = 0;
  double o = 1;
  std::map<std::string, bool> fx;
  friend bool operator==(const CompLayerState&, const CompLayerState&) = default;
};

struct LayerComp {
  std::string name;
  std::map<std::string, CompLayerState> state;
  friend bool operator==(const LayerComp&, const LayerComp&) = default;
};

struct View {
  double z = 1;
  double ox = 0;
  double oy = 0;
  double r = 0;
  bool fitted = true;
};

// What a history step restores: the document's structure, sharing every surface.
struct Snapshot {
  int w = 1;
  int h = 1;
  double dpi = 300;
  std::string mode = "RGB";
  Layer root;
  std::optional<std::string> active;
  std::vector<std::string> selected;
  std::shared_ptr<const Selection> sel;
  Guides guides;
  std::vector<LayerComp> comps;
};

struct Step {
  std::string label;
  std::string icon;
  Snapshot state;
  double t = 0;  // milliseconds, as the page's clock gave them
};

struct Compositor;  // model/composite.h

struct Document {
  std::string id;
  std::string name;
  int w = 1;
  int h = 1;
  double dpi = 300;
  std::string mode = "RGB";
  Layer root;
  std::optional<std::string> active;
  std::set<std::string> selected;
  std::shared_ptr<const Selection> sel;
  Guides guides;
  std::vector<LayerComp> comps;
  std::deque<Step> history;  // oldest first; trimmed from the front
  int hIndex = -1;
  bool dirty = false;
  // Counts every change that marks the document dirty (a step pushed, undone, redone or jumped
  // to), so a save that took seconds to write can tell whether the document still matches it.
  std::uint64_t changes = 0;
  View view;
  std::optional<Surface> comp;
  bool needsRender = true;
  std::optional<Rect> dirtyRect;  // absent with needsRender: the whole composite
  std::optional<int> compVer;
  // The processed-layer cache and scratch surfaces of compositing; dropped with the document.
  std::shared_ptr<Compositor> compositor;
  bool maskEdit = false;
  bool showMask = false;
  std::optional<std::string> handle;
  double created = 0;
  // Fields animation, linked files, colour management and recovery add; absent until they do.
  std::optional<Value> anim;
  std::optional<std::string> desktopPath;
  std::optional<std::string> smartOf;
  std::optional<std::string> profileName;
  std::optional<std::string> profileSpace;
  Value extra = Value::object();
};

struct Point {
  double x = 0;
  double y = 0;
};

// The studio's own clipboard.
struct Clip {
  Surface canvas;
  double x = 0;
  double y = 0;
  std::string docId;
};

// The page's application state. Documents are held by pointer so references to them stay valid
// while tabs open and close.
struct App {
  std::vector<std::unique_ptr<Document>> docs;
  Document* doc = nullptr;
  std::string toolId = "move";
  std::string fg = "#e7e5e4";
  std::string bg = "#0c0a09";
  std::optional<Clip> clip;
  std::optional<double> clipStamp;
  bool space = false;
  std::optional<Point> cursor;
  std::string workspace = "kindra";
  std::optional<std::string> beforeHand;
  std::optional<Value> kinShapeLabel;
  std::optional<bool> hideAnts;

  Value prefs = defaultPrefs();
  // Page-wide naming counters: one for groups, one for every other kind.
  int groupCounter = 1;
  int layerCounter = 1;
  std::uint64_t uidCounter = 0;
  // Rendered text and fill layers, and content bounds.
  SourceCache cache;
  // Draws text; the page installs one backed by browser fonts.
  std::shared_ptr<TextRasterizer> text;
};

// "L" followed by the page-wide counter in base 36; unique within the App.
std::string uid(App& app);

// Makes a layer (not inserted anywhere). Takes the next number of its counter even when a name
// is given; the default name is "Coven n"/"Group n" for groups, "Veil n"/"Layer n" otherwise,
// the plain word in Dizediv mode.
Layer newLayer(App& app, LayerKind kind, std::optional<std::string> name = {});

struct NewDocOptions {
  double w = 0;
  double h = 0;
  std::optional<double> dpi;
  std::optional<std::string> name;
  // At most one of these: a surface that becomes the single layer, or a background colour
  // ("transparent" or none: an empty, default-named layer).
  std::optional<Surface> canvas;
  std::optional<std::string> layerName;
  std::optional<std::string> bg;
  double created = 0;
};

// A new document with one document-sized layer, active and selected. Sizes are rounded and
// must be 1…30000; a colour that is not a colour is refused.
Result<std::unique_ptr<Document>> newDoc(App& app, NewDocOptions options);

// A twin of `src`: the same size, resolution, mode, layer tree (a structural copy sharing every
// pixel surface until one side writes), guides, comps, active layer and selected set, named with
// " twin" appended and a new id. Layer ids stay the same. The selection, animation, history,
// view and the composite are not copied: the twin renders its own composite, so nothing cached
// for one document is ever shown for the other.
std::unique_ptr<Document> dupDoc(App& app, const Document& src, double created);

// Resolutions arriving from files or dialogs are clamped into what the dialogs offer, so no
// division by a resolution ever sees 0.
inline constexpr double kMinDpi = 1;
inline constexpr double kMaxDpi = 4800;
double clampDpi(double dpi);

}  // namespace kindra
