#pragma once
// The brushes the studio knows and the tips and grains they use: the built-ins with the user's
// overrides, the personal brushes, and the caches of generated pictures. The page keeps the
// stored copies (settings and object store); this library is what strokes and the brush
// interface read, and every change to it goes through the operations here.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/events.h"
#include "draw/brush.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// What a field edit changed and the page must store: for a built-in, its whole new override
// record (kept under the brush id in the settings); for a personal brush, its storable record.
struct BrushChange {
  bool builtin = false;
  Json record;
};

class BrushLibrary {
 public:
  BrushLibrary();

  // The tools' chosen brushes and the overrides, as stored in the settings. Overrides are
  // normalised; overrides of unknown brushes, empty overrides and non-text choices are dropped.
  void setSettings(const Json& brushFor, const Json& over);
  // {"brushFor": {...}, "over": {...}} as they should be stored now.
  Json settings() const;

  // A personal brush with this id, else the built-in overlaid with its override, else nothing.
  // The overlaid record is built when the override changes, never per call. The pointer stays
  // valid until the next change to the library.
  const Brush* brushById(std::string_view id) const;
  // Built-ins in library order (each with its override), then personal brushes in list order.
  std::vector<const Brush*> allBrushes() const;
  // The brush of a brush tool (kbrush, keraser, ksmudge): its chosen brush, else the tool's
  // default, else the first built-in.
  const Brush& brushNow(std::string_view toolId) const;

  // Sets one field of a brush. The value is normalised like any stored definition; a value that
  // cannot be used, an unknown field, a field that cannot be edited (id, category) or an unknown
  // brush is refused and nothing changes.
  Result<BrushChange> setBrushProp(std::string_view id, std::string_view field, const Json& value);
  // Drops a built-in's override, restoring every built-in value.
  Status resetBrush(std::string_view id);

  // Stored personal brushes (a JSON array of definitions), with one fresh id per definition for
  // those whose id does not start with "my-". Definitions whose id is already known are skipped.
  // The list is kept sorted by `added`. Yields, per definition, the id it now has (null when it
  // was skipped), so the page can store renamed ones under their new key. Emits `kbrushes`.
  Json loadMyBrushes(const Json& defs, const std::vector<std::string>& freshIds, EventQueue& events);
  // A new personal brush: the base overlaid with `def`, id "my-" + freshId, category `mine`,
  // `added` = now + the number of personal brushes, size rounded into 1…1000. Emits `kbrushes`.
  Result<Brush> addMyBrush(const Json& def, std::string_view freshId, double nowMs, EventQueue& events);
  // Removes a personal brush. Its personal tips that nothing else uses (another personal brush
  // or an override) are dropped and their image ids returned; tools that had chosen it go back
  // to their default brush. Emits `kbrushes`.
  Result<std::vector<std::string>> deleteMyBrush(std::string_view id, EventQueue& events);
  const std::vector<Brush>& myBrushes() const { return mine_; }

  // Personal tip and grain pictures under their image id (without "my:"), scaled down to at most
  // kMaxTipSide and kMaxGrainSide: a picture stored by another build, or an import, can be larger.
  Status addTip(std::string_view imageId, const Surface& tip);
  Status addGrain(std::string_view imageId, const Surface& grain);

  // Nothing for an empty id or `round`; the personal tip for a `my:` id; otherwise the built-in
  // tip, generated on first use.
  std::optional<Surface> tipById(std::string_view id);
  // The brush's tips: `tipIds` when one of them resolves, else `tip` when it is not round and
  // resolves; empty means the round tip of the brush's hardness.
  std::vector<Surface> tipCanvases(const Brush& b);
  // The round tip for a hardness and a dab size, cached per (hardness step, resolution).
  Result<Surface> roundTip(double hard, double size);
  std::optional<Surface> grainCanvas(const Brush& b);
  // The grain with the brush's depth applied; nothing without a grain or at depth 0.
  std::optional<Surface> grainFor(const Brush& b);
  // The second tip: nothing without one; the round tip of hardness 60 at 64 px for `round`.
  std::optional<Surface> dualTipFor(const Brush& b);

 private:
  struct Override {
    Json fields;
    Brush merged;
  };
  void reindexMine();
  bool imageInUse(std::string_view tipId) const;

  std::vector<Brush> builtins_;
  std::map<std::string, std::size_t, std::less<>> builtinIndex_;
  std::map<std::string, Override, std::less<>> over_;
  std::map<std::string, std::string, std::less<>> brushFor_;
  std::vector<Brush> mine_;
  std::map<std::string, std::size_t, std::less<>> mineIndex_;
  std::map<std::string, Surface, std::less<>> generatedTips_, generatedGrains_, myTips_, myGrains_;
  std::map<std::pair<int, int>, Surface> roundTips_;
  std::map<std::pair<std::string, double>, Surface> depthGrains_;
};

}  // namespace kindra
