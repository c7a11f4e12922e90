/*
 * Builds the copy maps for a symmetry mode: the identity first, then one reflection for v or h,
 * three maps for quad, or for radial one rotation per further spoke plus, with mirror, one
 * reflection per spoke.
 */
#include "draw/symmetry.h"

#include <cmath>

#include "draw/procedural.h"

namespace kindra {

std::vector<SymMap> symmetryMaps(std::string_view mode, double n, bool mirror) {
  std::vector<SymMap> maps{SymMap{}};
  if (mode == "v") {
    maps.push_back({-1, 0, 0, 1});
  } else if (mode == "h") {
    maps.push_back({1, 0, 0, -1});
  } else if (mode == "quad") {
    maps.push_back({-1, 0, 0, 1});
    maps.push_back({1, 0, 0, -1});
    maps.push_back({-1, 0, 0, -1});
  } else if (mode == "radial") {
    // NaN and out-of-range spoke counts end up at the nearest valid count.
    const int spokes = std::isnan(n) ? 2 : static_cast<int>(std::trunc(std::fmax(2.0, std::fmin(24.0, n))));
    // k starts at 1 because the identity is already in the list; 4 spokes add rotations by ¼, ½
    // and ¾ turn.
    for (int k = 1; k < spokes; ++k) {
      double s, c;
      detSinCosTurns(static_cast<double>(k) / spokes, s, c);
      maps.push_back({c, -s, s, c});
    }
    if (mirror)
      for (int k = 0; k < spokes; ++k) {
        double s, c;
        detSinCosTurns(static_cast<double>(k) / spokes, s, c);
        // Determinant −c² − s² = −1, so mirrored() holds for each copy.
        maps.push_back({-c, -s, -s, c});
      }
  }
  return maps;
}

}  // namespace kindra
