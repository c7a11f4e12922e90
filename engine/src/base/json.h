#pragma once
// JSON text to and from Value, keeping the order of record members both ways. Reading is for
// outside files: malformed text, nesting deeper than the limit, or more values than the limit is
// an error text. A read runs in two passes over the text: the first only counts (values, the
// length of every list and record, the text it will keep) and lets a watcher judge the shape,
// so a hostile file is refused before anything is built for it; the second builds the Value with
// every list sized exactly, once a checked allocation has shown the memory it needs is there.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "model/value.h"
#include "raster/result.h"

namespace kindra {

inline constexpr int kMaxJsonDepth = 200;
// Two million values: about 80 MB as a Value tree in the page. A project of 10,000 layers may
// spend 200 values on each (a plain layer record uses about 30).
inline constexpr std::size_t kMaxJsonValues = 2'000'000;

struct JsonLimits {
  int maxDepth = kMaxJsonDepth;
  std::size_t maxValues = kMaxJsonValues;  // every record, list, number, text, flag and null
};

// Sees every record and list open and close during the counting pass, before anything is built.
// Returning false stops the read; the watcher keeps its own reason.
class JsonWatcher {
 public:
  virtual ~JsonWatcher() = default;
  // `member` is the name this record or list has in the record holding it; empty inside a list,
  // at the top, and for names longer than kWatchedNameMax (no caller watches such names).
  virtual bool open(bool list, std::string_view member) = 0;
  virtual void close() = 0;
};
inline constexpr std::size_t kWatchedNameMax = 32;

Result<Value> parseJson(std::string_view text, const JsonLimits& limits = {}, JsonWatcher* watcher = nullptr);
// Only the counting pass, over the first bytes of a longer text: what is wrong in them is wrong in
// the whole, and fails with parseJson's text; only running out of text is not an error. A look
// at the start of a large file can so refuse it before all of it is read.
Status scanJsonStart(std::string_view start, const JsonLimits& limits, JsonWatcher& watcher);

// Compact text (no indentation), appended to `out`; false when memory ran out (`out` then holds
// a part). Whole numbers are written without a fraction; numbers that are not finite, which JSON
// cannot hold, become null; each broken UTF-8 sequence in a text becomes one U+FFFD.
[[nodiscard]] bool appendJson(const Value& value, Bytes& out);
// The same as a string, for small values.
std::string toJson(const Value& value);

}  // namespace kindra
