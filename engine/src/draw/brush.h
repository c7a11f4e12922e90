#pragma once
// The brush record: one flat record of numbers and ids. Built-in brushes are BRUSH_BASE overlaid
// with their row of KBRUSHES; personal brushes are BRUSH_BASE overlaid with a stored definition.
// Every definition that enters from outside (overrides of built-ins, stored personal brushes,
// single field edits, importers) goes through normaliseDef, which keeps only known fields with
// values inside their ranges.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kindra {

using Json = nlohmann::json;

// Second tip of a dual brush: `size` in % of each particle's size, `scatter` in % of its own.
struct DualTip {
  std::string tip = "round";
  double size = 120;
  double scatter = 20;
  bool operator==(const DualTip&) const = default;
};

// Preferred steadying: mode (off, smooth, rope) and amount 0…100.
struct Steadying {
  std::string mode;
  double amount = 0;
  bool operator==(const Steadying&) const = default;
};

struct Brush {
  std::string id;
  std::string name;
  std::string cat;
  bool builtin = false;
  std::optional<std::string> source;
  std::optional<double> added;
  std::string kind = "paint";
  std::string tip = "round";
  std::vector<std::string> tipIds;  // empty: absent
  double hard = 80, size = 12, min = 30, opacity = 100, flow = 100, spacing = 10;
  double pSize = 70, pOpac = 0, speedSize = 0, jSize = 0, jAngle = 0, scatter = 0;
  double count = 1, psize = 100, angle = 0;
  bool follow = false;
  double round = 100, taperStart = 0, taperEnd = 0;
  std::optional<std::string> grain;
  double grainScale = 100, grainDepth = 0;
  std::optional<DualTip> dual;
  std::string blend = "normal";
  double hueJ = 0, valJ = 0, strength = 60, mix = 0, blurR = 12;
  std::optional<Steadying> stab;
  double tiltSize = 0, tiltOpac = 0;
  std::optional<double> water, spread, edge, granulate, lift;

  bool operator==(const Brush&) const = default;
};

// The defaults every brush starts from.
inline const Brush BRUSH_BASE{};
// The 49 built-in brushes in library order.
extern const std::vector<Brush> KBRUSHES;
// Library categories in order: [id, label], `all` first and `mine` last.
extern const std::array<std::pair<std::string_view, std::string_view>, 11> KCATS;

// A blender carries no paint of its own: it pushes (smudge) or softens (blur) what is there.
bool isBlender(const Brush& b);

// A tip id is `round`, a built-in tip id or `my:` + a personal image id; a grain id is a
// built-in grain id or `my:` + an id.
bool isTipId(std::string_view id);
bool isGrainId(std::string_view id);
// The id after `my:`, or empty when the id is not a personal one.
std::string_view personalImageId(std::string_view id);

inline constexpr std::size_t kMaxTipIds = 32;
inline constexpr std::size_t kMaxTextLength = 120;

// Who a definition describes: a personal brush may carry its own id, name, source and `added`;
// an override of a built-in may change every field except id, category and built-in mark.
enum class DefScope { Personal, Override };

// The known fields of `def` (a JSON object; anything else gives an empty record) with every
// value made usable: numbers clamped to their ranges (numeric text is read as a number), flags
// from booleans or numbers, unknown kinds, blends, tip and grain ids, unreadable values and
// unknown fields dropped, so that the base record's value stands. Lists are capped.
Json normaliseDef(const Json& def, DefScope scope);
// `base` with the fields of a normalised definition laid over it.
Brush overlayBrush(Brush base, const Json& normalised);
// Every field of the brush as a record, without `builtin`; the form brushes are stored in and
// handed to the page.
Json brushToJson(const Brush& b);

}  // namespace kindra
