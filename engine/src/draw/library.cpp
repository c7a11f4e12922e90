/*
 * Keeps the brush catalogue: built-in brushes, stored overrides of built-ins, personal brushes,
 * each tool's chosen brush, and caches of tip, grain and round-tip images. Lookups by id try
 * personal brushes first, then overrides (a built-in merged with its stored fields), then plain
 * built-ins. brushNow falls back from the tool's choice to the tool's default to the first
 * built-in. setSettings and settings read and write the choices and override fields as JSON, and
 * personal brushes are loaded, added and deleted with their index rebuilt and a "kbrushes" event
 * pushed. Generated tips and grains are made on first request and kept, so later calls hand back
 * the cached Surface.
 */
#include "draw/library.h"

#include <algorithm>
#include <cmath>

#include "draw/tips.h"

namespace kindra {

namespace {

// Tools not listed here get an empty default id from toolDefault.
constexpr std::pair<std::string_view, std::string_view> kToolDefaults[] = {
    {"kbrush", "pencil-hb"}, {"keraser", "eraser-soft"}, {"ksmudge", "smudge-soft"}};
// Caps how many tool choices setSettings keeps; later entries are ignored.
constexpr std::size_t kMaxTools = 16;

std::string_view toolDefault(std::string_view tool) {
  for (const auto& [t, id] : kToolDefaults)
    if (t == tool) return id;
  return {};
}

// Needs "my-" plus at least one more character, at most kMaxTextLength in all, and only printable
// ASCII without spaces; "my-" alone or "my-a b" fail.
bool validPersonalId(std::string_view id) {
  return id.starts_with("my-") && id.size() > 3 && id.size() <= kMaxTextLength &&
         std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Every tip or grain id a definition refers to.
std::vector<std::string> imagesOf(const Brush& b) {
  // The single tip is added even when tipIds is filled, and empty ids may be included; imageInUse
  // only compares them.
  std::vector<std::string> ids = b.tipIds;
  ids.push_back(b.tip);
  if (b.dual) ids.push_back(b.dual->tip);
  if (b.grain) ids.push_back(*b.grain);
  return ids;
}

}  // namespace

// emplace keeps the first position when two built-ins share an id.
BrushLibrary::BrushLibrary() : builtins_(KBRUSHES) {
  for (std::size_t i = 0; i < builtins_.size(); ++i) builtinIndex_.emplace(builtins_[i].id, i);
}

void BrushLibrary::setSettings(const Json& brushFor, const Json& over) {
  // Both maps are replaced wholesale, not merged with what was there.
  brushFor_.clear();
  if (brushFor.is_object())
    for (const auto& [tool, id] : brushFor.items()) {
      if (brushFor_.size() == kMaxTools) break;
      // Non-string ids and over-long texts are dropped without notice.
      if (id.is_string() && tool.size() <= kMaxTextLength && id.get_ref<const std::string&>().size() <= kMaxTextLength)
        brushFor_.emplace(tool, id.get<std::string>());
    }
  over_.clear();
  if (over.is_object())
    for (const auto& [id, fields] : over.items()) {
      // Overrides of ids that are not built-ins, or whose fields normalise to nothing, are
      // dropped.
      auto it = builtinIndex_.find(id);
      if (it == builtinIndex_.end()) continue;
      Json clean = normaliseDef(fields, DefScope::Override);
      if (clean.empty()) continue;
      // The merged brush is stored beside its fields so lookups need no re-merge; settings writes
      // back only the fields.
      Brush merged = overlayBrush(builtins_[it->second], clean);
      over_.insert_or_assign(id, Override{std::move(clean), std::move(merged)});
    }
}

Json BrushLibrary::settings() const {
  Json brushFor = Json::object(), over = Json::object();
  for (const auto& [tool, id] : brushFor_) brushFor[tool] = id;
  for (const auto& [id, o] : over_) over[id] = o.fields;
  return {{"brushFor", std::move(brushFor)}, {"over", std::move(over)}};
}

const Brush* BrushLibrary::brushById(std::string_view id) const {
  // A personal id shadows an override or built-in with the same id.
  if (auto it = mineIndex_.find(id); it != mineIndex_.end()) return &mine_[it->second];
  if (auto it = over_.find(id); it != over_.end()) return &it->second.merged;
  if (auto it = builtinIndex_.find(id); it != builtinIndex_.end()) return &builtins_[it->second];
  return nullptr;
}

std::vector<const Brush*> BrushLibrary::allBrushes() const {
  std::vector<const Brush*> out;
  out.reserve(builtins_.size() + mine_.size());
  // Going through brushById gives each built-in with its override applied.
  for (const Brush& b : builtins_) out.push_back(brushById(b.id));
  for (const Brush& b : mine_) out.push_back(&b);
  return out;
}

const Brush& BrushLibrary::brushNow(std::string_view toolId) const {
  if (auto it = brushFor_.find(toolId); it != brushFor_.end())
    if (const Brush* b = brushById(it->second)) return *b;
  if (const Brush* b = brushById(toolDefault(toolId))) return *b;
  // Relies on builtins_ holding at least one brush.
  return *brushById(builtins_.front().id);
}

Result<BrushChange> BrushLibrary::setBrushProp(std::string_view id, std::string_view field, const Json& value) {
  const std::string name(field);
  if (name == "id" || name == "cat" || name == "builtin" || name == "added")
    return Status::failure("The brush's " + name + " cannot be changed");
  // An id that is both built-in and personal counts as personal.
  const bool builtin = builtinIndex_.contains(id) && !mineIndex_.contains(id);
  if (!builtin && !mineIndex_.contains(id)) return Status::failure("No brush has the id " + std::string(id));
  const Json one = normaliseDef(Json{{name, value}}, builtin ? DefScope::Override : DefScope::Personal);
  // normaliseDef leaves out values it cannot use, so a missing key means the value was refused.
  if (!one.contains(name)) return Status::failure("Not a usable value for the brush's " + name);
  if (builtin) {
    // A new override record every time: the old fields plus this one.
    Json fields = over_.contains(id) ? over_.find(id)->second.fields : Json::object();
    fields[name] = one[name];
    Brush merged = overlayBrush(builtins_[builtinIndex_.find(id)->second], fields);
    over_.insert_or_assign(std::string(id), Override{fields, std::move(merged)});
    return BrushChange{true, std::move(fields)};
  }
  Brush& b = mine_[mineIndex_.find(id)->second];
  // Personal brushes change in place, and the caller gets the whole definition back.
  b = overlayBrush(std::move(b), one);
  return BrushChange{false, brushToJson(b)};
}

Status BrushLibrary::resetBrush(std::string_view id) {
  if (!builtinIndex_.contains(id)) return Status::failure("Only built-in brushes can be reset");
  if (auto it = over_.find(id); it != over_.end()) over_.erase(it);
  return {};
}

void BrushLibrary::reindexMine() {
  // Sorted by added time, ties and missing times (taken as 0) keeping their order; the index is
  // rebuilt because positions moved.
  std::stable_sort(mine_.begin(), mine_.end(),
                   [](const Brush& a, const Brush& b) { return a.added.value_or(0) < b.added.value_or(0); });
  mineIndex_.clear();
  for (std::size_t i = 0; i < mine_.size(); ++i) mineIndex_.emplace(mine_[i].id, i);
}

Json BrushLibrary::loadMyBrushes(const Json& defs, const std::vector<std::string>& freshIds, EventQueue& events) {
  Json ids = Json::array();
  if (defs.is_array())
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const Json clean = normaliseDef(defs[i], DefScope::Personal);
      Brush b = overlayBrush(BRUSH_BASE, clean);
      // A def without a usable id takes the fresh id at its own position: the third def gets "my-"
      // plus freshIds[2]; with no fresh id left it becomes empty and is skipped.
      if (!validPersonalId(b.id)) b.id = i < freshIds.size() ? "my-" + freshIds[i] : std::string();
      // ids lines up one-to-one with defs, null marking each def skipped as invalid or duplicate.
      if (!validPersonalId(b.id) || mineIndex_.contains(b.id)) {
        ids.push_back(nullptr);
        continue;
      }
      b.cat = "mine";
      b.builtin = false;
      ids.push_back(b.id);
      // Indexed at once so a repeated id later in the same batch is caught.
      mineIndex_.emplace(b.id, mine_.size());
      mine_.push_back(std::move(b));
    }
  reindexMine();
  events.push("kbrushes");
  return ids;
}

Result<Brush> BrushLibrary::addMyBrush(const Json& def, std::string_view freshId, double nowMs, EventQueue& events) {
  Brush b = overlayBrush(BRUSH_BASE, normaliseDef(def, DefScope::Personal));
  b.id = "my-" + std::string(freshId);
  if (!validPersonalId(b.id) || mineIndex_.contains(b.id)) return Status::failure("A new brush needs a fresh id");
  if (!std::isfinite(nowMs)) return Status::failure("A new brush needs the current time");
  b.cat = "mine";
  b.builtin = false;
  // Adding the brush count keeps stamps apart for brushes added in the same millisecond: nowMs
  // 1000 with 2 personal brushes gives 1002.
  b.added = nowMs + double(mine_.size());
  // Size is rounded and kept within 1 to 1000: 0.4 becomes 1, 2000 becomes 1000.
  b.size = std::clamp(std::round(b.size), 1.0, 1000.0);
  mine_.push_back(b);
  reindexMine();
  events.push("kbrushes");
  return b;
}

bool BrushLibrary::imageInUse(std::string_view tipId) const {
  for (const Brush& b : mine_)
    for (const std::string& used : imagesOf(b))
      if (used == tipId) return true;
  for (const auto& [id, o] : over_)
    for (const std::string& used : imagesOf(o.merged))
      if (used == tipId) return true;
  return false;
}

Result<std::vector<std::string>> BrushLibrary::deleteMyBrush(std::string_view id, EventQueue& events) {
  auto it = mineIndex_.find(id);
  if (it == mineIndex_.end()) return Status::failure("No personal brush has the id " + std::string(id));
  // Copied because erase invalidates the element.
  const Brush gone = mine_[it->second];
  mine_.erase(mine_.begin() + std::ptrdiff_t(it->second));
  reindexMine();

  std::vector<std::string> candidates = gone.tipIds;
  candidates.push_back(gone.tip);
  if (gone.dual) candidates.push_back(gone.dual->tip);
  std::vector<std::string> dropped;
  for (const std::string& tip : candidates) {
    const std::string_view image = personalImageId(tip);
    // Skips built-in tips, tips another personal brush or override still uses, and images already
    // dropped.
    if (image.empty() || imageInUse(tip) || std::find(dropped.begin(), dropped.end(), image) != dropped.end()) continue;
    if (auto t = myTips_.find(image); t != myTips_.end()) myTips_.erase(t);
    dropped.emplace_back(image);
  }
  // Tools that chose the deleted brush fall back to their default, or the first built-in when they
  // have none.
  for (auto& [tool, chosen] : brushFor_)
    if (chosen == gone.id) chosen = std::string(toolDefault(tool).empty() ? builtins_.front().id : toolDefault(tool));
  events.push("kbrushes");
  return dropped;
}

Status BrushLibrary::addTip(std::string_view imageId, const Surface& tip) {
  // The id is checked with the "my:" prefix but stored under the bare image id.
  if (!isTipId("my:" + std::string(imageId))) return Status::failure("Not a usable tip id");
  auto fitted = fitWithin(tip, kMaxTipSide);
  if (!fitted.ok()) return Status::failure(fitted.error());
  myTips_.insert_or_assign(std::string(imageId), std::move(fitted).value());
  return {};
}

Status BrushLibrary::addGrain(std::string_view imageId, const Surface& grain) {
  if (!isGrainId("my:" + std::string(imageId))) return Status::failure("Not a usable grain id");
  auto fitted = fitWithin(grain, kMaxGrainSide);
  if (!fitted.ok()) return Status::failure(fitted.error());
  myGrains_.insert_or_assign(std::string(imageId), std::move(fitted).value());
  return {};
}

std::optional<Surface> BrushLibrary::tipById(std::string_view id) {
  // Empty or "round" names no image; callers then use the round tip.
  if (id.empty() || id == "round") return std::nullopt;
  if (id.starts_with("my:")) {
    auto it = myTips_.find(personalImageId(id));
    return it == myTips_.end() ? std::nullopt : std::optional(it->second);
  }
  if (auto it = generatedTips_.find(id); it != generatedTips_.end()) return it->second;
  if (!isBuiltinTip(id)) return std::nullopt;
  auto made = generateTip(id);
  if (!made.ok()) return std::nullopt;
  // Built-in tips are generated once and cached; a failed generation is not cached, so the next
  // call tries again.
  return generatedTips_.emplace(std::string(id), std::move(made).value()).first->second;
}

std::vector<Surface> BrushLibrary::tipCanvases(const Brush& b) {
  std::vector<Surface> out;
  for (const std::string& id : b.tipIds)
    if (auto t = tipById(id)) out.push_back(*t);
  // The single tip is used only when none of tipIds resolved.
  if (out.empty())
    if (auto t = tipById(b.tip)) out.push_back(*t);
  return out;
}

Result<Surface> BrushLibrary::roundTip(double hard, double size) {
  // Cached by what roundTipHardness and roundTipResolution make of the values, so calls mapping to
  // the same pair share one tip.
  const std::pair key{roundTipHardness(hard), roundTipResolution(size)};
  if (auto it = roundTips_.find(key); it != roundTips_.end()) return it->second;
  auto made = drawRoundTip(key.first, key.second);
  if (!made.ok()) return made;
  return roundTips_.emplace(key, std::move(made).value()).first->second;
}

std::optional<Surface> BrushLibrary::grainCanvas(const Brush& b) {
  if (!b.grain) return std::nullopt;
  const std::string& id = *b.grain;
  if (id.starts_with("my:")) {
    auto it = myGrains_.find(personalImageId(id));
    return it == myGrains_.end() ? std::nullopt : std::optional(it->second);
  }
  if (auto it = generatedGrains_.find(id); it != generatedGrains_.end()) return it->second;
  auto made = generateGrain(id);
  if (!made.ok()) return std::nullopt;
  return generatedGrains_.emplace(id, std::move(made).value()).first->second;
}

std::optional<Surface> BrushLibrary::grainFor(const Brush& b) {
  // The negated test also turns away a NaN depth.
  if (!(b.grainDepth > 0)) return std::nullopt;
  auto grain = grainCanvas(b);
  if (!grain) return std::nullopt;
  // Each grain id and depth pair gets its own adjusted copy.
  const std::pair key{*b.grain, b.grainDepth};
  if (auto it = depthGrains_.find(key); it != depthGrains_.end()) return it->second;
  auto made = grainWithDepth(*grain, b.grainDepth);
  if (!made.ok()) return std::nullopt;
  return depthGrains_.emplace(key, std::move(made).value()).first->second;
}

std::optional<Surface> BrushLibrary::dualTipFor(const Brush& b) {
  if (!b.dual) return std::nullopt;
  if (b.dual->tip.empty() || b.dual->tip == "round") {
    // A round second tip is drawn at hardness 60 and resolution 64, whatever the brush's own
    // hardness.
    auto round = roundTip(60, 64);
    return round.ok() ? std::optional(round.value()) : std::nullopt;
  }
  return tipById(b.dual->tip);
}

}  // namespace kindra
