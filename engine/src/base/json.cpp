#include "base/json.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace kindra {

namespace {

using Json = nlohmann::ordered_json;

// Depth-first with a bound, so a hostile file cannot exhaust the stack.
bool fromJson(const Json& j, Value& out, int depth, int maxDepth) {
  if (depth > maxDepth) return false;
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out = Value();
      return true;
    case Json::value_t::boolean:
      out = Value(j.get<bool>());
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out = Value(j.get<double>());
      return true;
    case Json::value_t::string:
      out = Value(j.get<std::string>());
      return true;
    case Json::value_t::array: {
      Value::Array items(j.size());
      for (std::size_t i = 0; i < j.size(); ++i)
        if (!fromJson(j[i], items[i], depth + 1, maxDepth)) return false;
      out = Value(std::move(items));
      return true;
    }
    case Json::value_t::object: {
      Value record = Value::object();
      for (const auto& [key, member] : j.items()) {
        Value v;
        if (!fromJson(member, v, depth + 1, maxDepth)) return false;
        record.set(key, std::move(v));  // a repeated key keeps its first place, last value
      }
      out = std::move(record);
      return true;
    }
    case Json::value_t::binary:
      return false;
  }
  return false;
}

Json toJsonValue(const Value& v) {
  if (v.isBool()) return v.asBool();
  if (v.isNumber()) {
    const double n = v.asNumber();
    if (!std::isfinite(n)) return nullptr;
    if (n == std::floor(n) && std::fabs(n) < 9.0e15) return std::int64_t(n);
    return n;
  }
  if (v.isString()) return v.asString();
  if (v.isArray()) {
    Json list = Json::array();
    for (const Value& item : v.items()) list.push_back(toJsonValue(item));
    return list;
  }
  if (v.isObject()) {
    Json record = Json::object();
    for (const auto& [k, item] : v.fields()) record[k] = toJsonValue(item);
    return record;
  }
  return nullptr;
}

}  // namespace

Result<Value> parseJson(std::string_view text, int maxDepth) {
  // No exceptions: the WebAssembly build cannot catch them. The parser keeps an explicit stack;
  // only the conversion below recurses, and it is bounded.
  const Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Status::failure("malformed JSON");
  Value out;
  if (!fromJson(j, out, 0, maxDepth)) return Status::failure("the data nests too deeply");
  return out;
}

std::string toJson(const Value& value) {
  // Invalid UTF-8 in a name is replaced rather than failing the whole save.
  return toJsonValue(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kindra
