#pragma once
// A JSON-shaped value: null, flag, number, text, list or record. Holds the parts of a record this
// build does not interpret (effects, vector paths, filter settings, fields a newer build wrote)
// so they survive copies, history and saving unchanged. Copies are deep.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kindra {

class Value {
 public:
  using Array = std::vector<Value>;
  // Fields in the order they were set, so a record is written back the way it was read.
  using Object = std::vector<std::pair<std::string, Value>>;

  Value() = default;
  Value(bool b) : v_(b) {}                      // NOLINT: implicit on purpose
  Value(double n) : v_(n) {}                    // NOLINT
  Value(int n) : v_(double(n)) {}               // NOLINT
  Value(std::string s) : v_(std::move(s)) {}    // NOLINT
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(Array a) : v_(std::move(a)) {}          // NOLINT
  Value(Object o) : v_(std::move(o)) {}         // NOLINT
  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isNumber() const { return std::holds_alternative<double>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isArray() const { return std::holds_alternative<Array>(v_); }
  bool isObject() const { return std::holds_alternative<Object>(v_); }

  // Each accessor expects the matching kind (check first).
  bool asBool() const { return std::get<bool>(v_); }
  double asNumber() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Array& items() const { return std::get<Array>(v_); }
  Array& items() { return std::get<Array>(v_); }
  const Object& fields() const { return std::get<Object>(v_); }

  // Record access; get() is nothing for a missing field or a value that is not a record.
  const Value* get(std::string_view key) const {
    if (!isObject()) return nullptr;
    for (const auto& [k, v] : fields())
      if (k == key) return &v;
    return nullptr;
  }
  // Replaces the field or appends it; a value that is not a record becomes an empty one first.
  void set(std::string_view key, Value value) {
    if (!isObject()) v_ = Object{};
    for (auto& [k, v] : std::get<Object>(v_))
      if (k == key) {
        v = std::move(value);
        return;
      }
    std::get<Object>(v_).emplace_back(std::string(key), std::move(value));
  }
  void erase(std::string_view key) {
    if (!isObject()) return;
    auto& f = std::get<Object>(v_);
    std::erase_if(f, [&](const auto& kv) { return kv.first == key; });
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
};

}  // namespace kindra
