#pragma once
// The preferences record (PREFS): one table of every key with its default and the values it
// may take. The page reads the stored record from its settings store and hands it here; what
// comes back is valid against the table, whatever was stored.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/value.h"

namespace kindra {

struct PrefSpec {
  enum class Kind { Number, Flag, Choice, Colour, Text };
  std::string_view key;
  Kind kind;
  // Absent (null) for keys that are off until set.
  Value fallback;
  double min = 0;
  double max = 0;
  std::vector<std::string_view> choices;
  bool whole = false;  // numbers that count something are rounded
};

// Every key, in the order the record is written.
std::span<const PrefSpec> prefTable();
const PrefSpec* findPref(std::string_view key);

// The table's defaults (keys without one left out).
Value defaultPrefs();

// `value` made valid for `key`: numbers clamped into the range (counts rounded), colours and
// choices checked; nothing when it cannot be used (wrong kind, "abc" for a number, an unknown
// choice). A key the table does not know is taken as it is: it belongs to a part that keeps its
// own settings in the record.
std::optional<Value> validPref(std::string_view key, const Value& value);

struct PrefsLoad {
  Value prefs;                    // the record to use
  std::optional<Value> storeNow;  // write this to the settings store at once
  bool emitPrefs = false;         // and announce the change (first-run steps that save)
};
// Defaults overlaid with the stored record (anything invalid falls back to the default), then
// the first-run steps: v2 (photo-edition background-removal settings, stored at once), v3 (the
// light transparency pattern, saved and announced), safetyNet on when absent (stored at once),
// penBarrel "wheel" when absent (kept until the next save).
PrefsLoad loadPrefs(const Value& stored);

// A number or flag from the record as it is (records from storage were validated on loading),
// the table's default when missing, of another kind or not finite.
double prefNumber(const Value& prefs, std::string_view key);
bool prefFlag(const Value& prefs, std::string_view key);

}  // namespace kindra
