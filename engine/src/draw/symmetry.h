#pragma once
// Symmetry copies of a stroke: 2×2 matrices applied about the symmetry centre. The identity
// always comes first; a map with a negative determinant mirrors, so its copies turn their tips
// the other way.
#include <string_view>
#include <vector>

namespace kindra {

struct SymMap {
  double a = 1, b = 0, c = 0, d = 1;  // [x', y'] = [a·x + b·y, c·x + d·y]
  bool mirrored() const { return a * d - b * c < 0; }
  bool operator==(const SymMap&) const = default;
};

// Modes: `off`, `v` (left ⇄ right), `h` (top ⇅ bottom), `quad` and `radial` with `n` spokes
// (integer part, held to 2…24) and, with `mirror`, a reflection across every spoke as well.
// An unknown mode counts as `off`.
std::vector<SymMap> symmetryMaps(std::string_view mode, double n, bool mirror);

}  // namespace kindra
