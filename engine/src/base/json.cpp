#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/buffer.h"

namespace kindra {

namespace {

using Json = nlohmann::ordered_json;
using Sax = nlohmann::json_sax<Json>;

// Why a read stopped. Cut is malformed text whose fault is only that it ends too soon.
enum class Stop { None, Malformed, Cut, Deep, Many, Watched, Memory };

// The first pass: nothing but counts, so a file of millions of empty records costs a few
// counters and one length per list or record (Buffer growth is checked), never a tree.
class Counter final : public Sax {
 public:
  Counter(std::size_t textSize, const JsonLimits& limits, JsonWatcher* watcher)
      : textSize_(textSize), limits_(limits), watcher_(watcher) {}

  std::size_t values = 0;
  std::size_t containers = 0;
  std::size_t texts = 0;      // strings and member names
  std::size_t textBytes = 0;
  Buffer<std::uint32_t> lengths;  // each list's or record's element count, in the order they open
  Stop stop = Stop::None;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& s) override {
    ++texts, textBytes += s.size();
    return scalar();
  }
  bool binary(binary_t&) override { return fail(Stop::Malformed); }
  bool start_object(std::size_t) override { return begin(false); }
  bool start_array(std::size_t) override { return begin(true); }
  bool key(string_t& k) override {
    ++texts, textBytes += k.size();
    memberLength_ = k.size() <= kWatchedNameMax ? k.size() : 0;
    std::memcpy(member_, k.data(), memberLength_);
    return true;
  }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  // `position` counts the characters read, the end of the text included when reached.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    return fail(position > textSize_ ? Stop::Cut : Stop::Malformed);
  }

 private:
  bool fail(Stop why) {
    if (stop == Stop::None) stop = why;
    return false;
  }
  // Every value, a list or record included, counts once and once in the length of its holder.
  bool value() {
    if (++values > limits_.maxValues) return fail(Stop::Many);
    if (open_.size() > std::size_t(limits_.maxDepth)) return fail(Stop::Deep);
    if (!open_.empty()) ++lengths[open_.back()];
    return true;
  }
  bool scalar() {
    memberLength_ = 0;
    return value();
  }
  bool begin(bool list) {
    if (!value()) return false;
    const std::string_view member(member_, memberLength_);
    memberLength_ = 0;
    if (watcher_ && !watcher_->open(list, member)) return fail(Stop::Watched);
    if (!open_.push_back(std::uint32_t(lengths.size())) || !lengths.push_back(0)) return fail(Stop::Memory);
    ++containers;
    return true;
  }
  bool end() {
    (void)open_.resize(open_.size() - 1);  // shrinking never allocates
    memberLength_ = 0;
    if (watcher_) watcher_->close();
    return true;
  }

  std::size_t textSize_;
  const JsonLimits& limits_;
  JsonWatcher* watcher_;
  Buffer<std::uint32_t> open_;  // indices into `lengths` of the lists and records still open
  char member_[kWatchedNameMax] = {};
  std::size_t memberLength_ = 0;
};

// The second pass: builds the tree with every list and record reserved to the length the first
// pass counted, so nothing regrows.
class Builder final : public Sax {
 public:
  Builder(const Counter& counts, int maxDepth) : lengths_(counts.lengths) { stack_.reserve(std::size_t(maxDepth) + 2); }

  Value result;

  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value(b)); }
  bool number_integer(number_integer_t n) override { return put(Value(double(n))); }
  bool number_unsigned(number_unsigned_t n) override { return put(Value(double(n))); }
  bool number_float(number_float_t n, const string_t&) override { return put(Value(double(n))); }
  bool string(string_t& s) override { return put(Value(std::move(s))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return begin(false); }
  bool start_array(std::size_t) override { return begin(true); }
  bool key(string_t& k) override {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override {
    Value::Object fields = std::move(stack_.back().fields);
    stack_.pop_back();
    keepFirstPlaceLastValue(fields);
    return put(Value(std::move(fields)));
  }
  bool end_array() override {
    Value::Array items = std::move(stack_.back().items);
    stack_.pop_back();
    return put(Value(std::move(items)));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    bool list = false;
    Value::Array items;
    Value::Object fields;
    std::string key;
  };

  bool begin(bool list) {
    const std::size_t length = lengths_[next_++];
    Frame& f = stack_.emplace_back();
    f.list = list;
    if (list) f.items.reserve(length);
    else f.fields.reserve(length);
    return true;
  }
  bool put(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.list) f.items.push_back(std::move(v));
    else f.fields.emplace_back(std::move(f.key), std::move(v));
    return true;
  }

  // A repeated member keeps its first place and takes the last value, as Value::set would give;
  // found by sorting positions rather than by set() member after member, which is quadratic in
  // a record a hostile file makes a million members long.
  static void keepFirstPlaceLastValue(Value::Object& fields) {
    const std::size_t n = fields.size();
    if (n < 2) return;
    Buffer<std::uint32_t> order;
    if (!order.resize(n)) return;  // keeps the repeats: a reader takes the first, harmless
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return fields[a].first < fields[b].first; });
    bool repeated = false;
    for (std::size_t i = 1; i < n && !repeated; ++i) repeated = fields[order[i]].first == fields[order[i - 1]].first;
    if (!repeated) return;
    Buffer<std::uint8_t> dropped;
    if (!dropped.assign(n, 0)) return;
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && fields[order[j]].first == fields[order[i]].first) ++j;
      if (j - i > 1) {
        fields[order[i]].second = std::move(fields[order[j - 1]].second);  // stable: i first, j − 1 last
        for (std::size_t k = i + 1; k < j; ++k) dropped[order[k]] = 1;
      }
      i = j;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!dropped[i]) {
        if (kept != i) fields[kept] = std::move(fields[i]);
        ++kept;
      }
    fields.erase(fields.begin() + std::ptrdiff_t(kept), fields.end());
  }

  const Buffer<std::uint32_t>& lengths_;
  std::size_t next_ = 0;
  std::vector<Frame> stack_;
};

// ---- writing ------------------------------------------------------------------------------------

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  bool ok = true;

  void value(const Value& v) {
    if (!ok) return;
    if (v.isBool()) return raw(v.asBool() ? "true" : "false");
    if (v.isNumber()) return number(v.asNumber());
    if (v.isString()) return text(v.asString());
    if (v.isArray()) {
      raw("[");
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) raw(",");
        first = false;
        value(item);
      }
      return raw("]");
    }
    if (v.isObject()) {
      raw("{");
      bool first = true;
      for (const auto& [k, item] : v.fields()) {
        if (!first) raw(",");
        first = false;
        text(k);
        raw(":");
        value(item);
      }
      return raw("}");
    }
    raw("null");
  }

 private:
  void raw(std::string_view s) { ok = ok && out_.append(s.data(), s.size()); }

  void number(double n) {
    if (!std::isfinite(n)) return raw("null");
    if (n == std::floor(n) && std::fabs(n) < 9.0e15) return raw(std::to_string(std::int64_t(n)));
    raw(Json(n).dump());  // the shortest text that reads back as the same double
  }

  // Escapes as JSON requires; bytes that are not UTF-8 become U+FFFD, so one bad name cannot
  // make the whole file unreadable.
  void text(const std::string& s) {
    raw("\"");
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the bytes still to copy as they are
    auto flush = [&](std::size_t upTo) {
      if (upTo > run) ok = ok && out_.append(p + run, upTo - run);
    };
    for (std::size_t i = 0; i < n;) {
      const unsigned char c = p[i];
      if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
        ++i;
        continue;
      }
      if (c >= 0x80) {
        std::size_t bad = 0;
        const std::size_t len = utf8Length(p + i, n - i, bad);
        if (len > 0) {
          i += len;
          continue;
        }
        flush(i);
        raw("\xEF\xBF\xBD");
        run = i += bad;
        continue;
      }
      flush(i);
      switch (c) {
        case '"': raw("\\\""); break;
        case '\\': raw("\\\\"); break;
        case '\b': raw("\\b"); break;
        case '\f': raw("\\f"); break;
        case '\n': raw("\\n"); break;
        case '\r': raw("\\r"); break;
        case '\t': raw("\\t"); break;
        default: {
          static const char kHex[] = "0123456789abcdef";
          const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          raw(std::string_view(esc, sizeof esc));
        }
      }
      run = ++i;
    }
    flush(n);
    raw("\"");
  }

  // The length of the well-formed UTF-8 sequence at p (no overlong forms, no surrogates, at most
  // U+10FFFF), or 0 with `bad` set to the bytes one replacement character stands for: the start
  // of a sequence as far as it went right, or the one byte that cannot start one.
  static std::size_t utf8Length(const unsigned char* p, std::size_t left, std::size_t& bad) {
    const unsigned char c = p[0];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    std::size_t k = 1;
    if (len > 0 && k < left && p[k] >= lo && p[k] <= hi)
      for (++k; k < len && k < left && p[k] >= 0x80 && p[k] <= 0xBF;) ++k;
    if (len > 0 && k == len) return len;
    bad = k;
    return 0;
  }

  Bytes& out_;
};

// Whether `bytes` can be allocated right now, asked through Bytes on purpose: its reserve is
// realloc, compiled out of line. An allocation nothing uses may be dropped by the optimiser
// (clang does so for new-expressions in the WebAssembly build, making the check always pass),
// and operator new, nothrow included, aborts there when the heap cannot grow.
bool haveRoom(std::size_t bytes) {
  Bytes probe;
  return probe.reserve(bytes);
}

Status refusal(Stop stop) {
  switch (stop) {
    case Stop::Deep: return Status::failure("the data nests too deeply");
    case Stop::Many: return Status::failure("it holds too many values");
    case Stop::Watched: return Status::failure("its contents were refused");
    case Stop::Memory: return Status::failure("there is not enough memory to read it");
    default: return Status::failure("malformed JSON");
  }
}

// The counting pass. No exceptions: the WebAssembly build cannot catch them, and SAX parsing
// reports errors through the handler. The parser keeps an explicit stack; nothing here recurses.
Status count(std::string_view text, Counter& counter) {
  if (!Json::sax_parse(text.begin(), text.end(), &counter) || counter.stop != Stop::None) return refusal(counter.stop);
  return {};
}

}  // namespace

Status scanJsonStart(std::string_view start, const JsonLimits& limits, JsonWatcher& watcher) {
  Counter counter(start.size(), limits, &watcher);
  if (Status s = count(start, counter); !s.ok() && counter.stop != Stop::Cut) return s;
  return {};
}

Result<Value> parseJson(std::string_view text, const JsonLimits& limits, JsonWatcher* watcher) {
  Counter counter(text.size(), limits, watcher);
  if (Status s = count(text, counter); !s.ok()) return s;
  // The tree is made of standard containers, whose growth aborts the WebAssembly module when
  // memory runs out. Everything it will take is known now: ask for that much (the text again for
  // the parser's token buffer, each value as a member slot, each container and text its own
  // block) through a checked allocation first, and refuse when it is not there.
  constexpr std::size_t kBlock = 16;  // an allocator's bookkeeping per block
  const std::size_t need = text.size() + counter.values * sizeof(Value::Object::value_type) +
                           counter.containers * kBlock + counter.textBytes + counter.texts * kBlock +
                           (std::size_t(limits.maxDepth) + 2) * 128;
  if (!haveRoom(need)) return refusal(Stop::Memory);
  Builder builder(counter, limits.maxDepth);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return refusal(Stop::Malformed);
  return std::move(builder.result);
}

bool appendJson(const Value& value, Bytes& out) {
  Writer w(out);
  w.value(value);
  return w.ok;
}

std::string toJson(const Value& value) {
  Bytes bytes;
  if (!appendJson(value, bytes)) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace kindra
