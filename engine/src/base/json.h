#pragma once
// JSON text to and from Value, keeping the order of record members both ways. Reading is for
// outside files: malformed text or nesting deeper than `maxDepth` is an error text.
#include <string>
#include <string_view>

#include "model/value.h"
#include "raster/result.h"

namespace kindra {

inline constexpr int kMaxJsonDepth = 200;

Result<Value> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);
// Compact text (no indentation). Whole numbers are written without a fraction; numbers that are
// not finite, which JSON cannot hold, become null.
std::string toJson(const Value& value);

}  // namespace kindra
